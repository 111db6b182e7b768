/*
 * Decides whether bytes are acceptable JSON without building anything from them. isPlainJson makes
 * one Recogniser for one pass; its methods share a single position that only moves forward. value
 * looks at the first byte and picks the rule to follow, and objects and arrays call value again
 * for what they hold. A method that fails leaves the position where it stopped, and its false
 * passes up through the callers to end the check, so nothing is tried a second way.
 */
#include "tessel/update/JsonCheck.h"

#include "tessel/text/Utf8.h"

namespace tarven::tessel
{

    namespace
    {
        // A recursive-descent recogniser: the recursion is bounded by maxDepth.
        class Recogniser
        {
        public:
            Recogniser (const unsigned char* begin, const unsigned char* end, int depthLimit)
                : p (begin), last (end), maxDepth (depthLimit) {}

            bool document()
            {
                // Blanks may follow the value but nothing else: "1 2" fails here. Empty or blank
                // input already fails in value.
                return value (0) && (skipBlanks(), p == last);
            }

        private:
            // depth is the number of containers around this value. With maxDepth 2, [[1]] passes,
            // as its arrays are at depths 1 and 2, while [[[1]]] fails at the third.
            bool value (int depth)
            {
                skipBlanks();

                if (p == last)
                    return false;

                switch (*p)
                {
                    case '{': return object (depth + 1);
                    case '[': return array (depth + 1);
                    case '"': return string();
                    case 't': return word ("true");
                    case 'f': return word ("false");
                    case 'n': return word ("null");
                    // Any other byte ends up here and is refused for want of a digit.
                    default: return number();
                }
            }

            bool object (int depth)
            {
                if (depth > maxDepth)
                    return false;

                ++p;
                skipBlanks();

                // The empty object is settled before the loop, which wants a name after each
                // comma; so {} passes and {"a":1,} does not.
                if (accept ('}'))
                    return true;

                for (;;)
                {
                    skipBlanks();

                    // Names are not compared with each other, so a repeated one passes.
                    if (p == last || *p != '"' || ! string())
                        return false;

                    skipBlanks();

                    if (! accept (':') || ! value (depth))
                        return false;

                    skipBlanks();

                    if (accept ('}'))
                        return true;

                    if (! accept (','))
                        return false;
                }
            }

            bool array (int depth)
            {
                if (depth > maxDepth)
                    return false;

                ++p;
                skipBlanks();

                // As in object: [] passes here, while in [1,] the bracket after the comma is no
                // value.
                if (accept (']'))
                    return true;

                for (;;)
                {
                    if (! value (depth))
                        return false;

                    skipBlanks();

                    if (accept (']'))
                        return true;

                    if (! accept (','))
                        return false;
                }
            }

            bool string()
            {
                ++p;   // the opening quote

                while (p != last)
                {
                    const auto c = *p;

                    if (c == '"')
                    {
                        ++p;
                        return true;
                    }

                    // Control characters, line breaks and tabs among them, may only appear
                    // escaped.
                    if (c < 0x20)
                        return false;

                    if (c == '\\')
                    {
                        if (! escape())
                            return false;
                    }
                    else if (c >= 0x80)
                    {
                        if (! utf8Sequence())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                return false;
            }

            bool escape()
            {
                // The backslash and the character after it must both be there before p[1] is read.
                if (last - p < 2)
                    return false;

                const auto c = p[1];
                p += 2;

                switch (c)
                {
                    case '"':
                    case '\\':
                    case '/':
                    case 'b':
                    case 'f':
                    case 'n':
                    case 'r':
                    case 't':
                        return true;

                    case 'u':
                        for (int i = 0; i < 4; ++i, ++p)
                            if (p == last || ! isHexDigit (*p))
                                return false;

                        return true;

                    default:
                        return false;
                }
            }

            // One well-formed multi-byte character.
            bool utf8Sequence()
            {
                const auto length = utf8SequenceLength (p, last);

                if (length < 2)
                    return false;

                p += length;
                return true;
            }

            // JSON's number grammar, with at most 18 integer digits, 18 fraction digits and a
            // three-digit exponent: the framework accumulates the integer part in 64 bits.
            bool number()
            {
                accept ('-');

                if (accept ('0'))
                {
                    // A leading zero stands alone: 0.5 passes, 01 does not.
                    if (p != last && isDigit (*p))
                        return false;
                }
                else if (digits (18) == 0)
                {
                    return false;
                }

                if (accept ('.') && digits (18) == 0)
                    return false;

                if (accept ('e') || accept ('E'))
                {
                    // Takes one sign at most, so 1e+-5 finds no digit next and fails.
                    if (! accept ('+'))
                        accept ('-');

                    if (digits (3) == 0)
                        return false;
                }

                return p == last || ! isDigit (*p);
            }

            // Reads up to limit digits; 0 when there are none or more than limit.
            int digits (int limit)
            {
                int count = 0;

                while (p != last && isDigit (*p))
                {
                    // Too many digits give 0 just as none do, so callers need one test for both.
                    // Eighteen nines still fit in a signed 64-bit integer, whose maximum is about
                    // 9.2e18.
                    if (++count > limit)
                        return 0;

                    ++p;
                }

                return count;
            }

            // Does not look past the word: in "truex" the x is refused by the caller, which
            // expects a comma, a closing bracket or the end.
            bool word (const char* text)
            {
                for (; *text != 0; ++text, ++p)
                    if (p == last || *p != (unsigned char) *text)
                        return false;

                return true;
            }

            // Moves on only when the byte matches, so callers can use it to test for optional
            // parts.
            bool accept (unsigned char c)
            {
                if (p == last || *p != c)
                    return false;

                ++p;
                return true;
            }

            void skipBlanks()
            {
                while (p != last && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                    ++p;
            }

            static bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }
            static bool isHexDigit (unsigned char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

            const unsigned char* p;
            const unsigned char* const last;
            const int maxDepth;
        };
    }

    bool isPlainJson (const char* data, size_t size, int maxDepth)
    {
        if (data == nullptr)
            return false;

        // Unsigned bytes make the comparisons with 0x20 and 0x80 hold whether or not plain char is
        // signed.
        const auto* begin = reinterpret_cast<const unsigned char*> (data);
        return Recogniser (begin, begin + size, maxDepth).document();
    }

}   // namespace tessel
