/*
 * Checks text from outside before JUCE's XML parser may see it. xmlTextFault is the outer step: it
 * tests the encoding, then hands the same bytes to plainXmlFault and turns the fault it returns
 * into words. plainXmlFault moves one pointer forward over the bytes, never back, and builds no
 * tree; its small lambdas share that pointer and move it past what they recognise. Open tags wait
 * on a stack until their closing tags arrive, and the first fault ends the scan.
 */
#include "tessel/text/PlainXml.h"

#include "tessel/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace tarven::tessel
{
    XmlFault plainXmlFault (const char* text, int length, XmlLimits limits) noexcept
    {
        // A linear scan with a stack of open tags. The framework's parser re-reads the text of
        // unclosed elements at every level (exponential time) and recurses once per level, so
        // what it is given must already be well formed and shallow; and its tree looks attributes
        // and children up by walking lists, and pools every name, so their numbers are bounded
        // here too.
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        // The end is the first zero byte or length, whichever comes first, so whatever follows a
        // zero byte is not looked at.
        const auto* end = p;

        while (end - p < length && *end != 0)
            ++end;

        using Name = std::pair<const uint8_t*, const uint8_t*>;
        const auto isSpace = [] (uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const auto isNameStart = [] (uint8_t c) { return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80; };
        const auto isNameChar = [&] (uint8_t c) { return isNameStart (c) || std::isdigit (c) || c == '-' || c == '.'; };
        const auto skipSpace = [&] { while (p < end && isSpace (*p)) ++p; };
        const auto startsWith = [&] (const char* word) {
            const auto n = (std::ptrdiff_t) std::strlen (word);
            return end - p >= n && std::memcmp (p, word, (size_t) n) == 0;
        };
        // Gives an empty range and leaves p alone when no name starts here; callers detect that by
        // comparing the two pointers.
        const auto name = [&]() -> Name {
            const auto* start = p;
            if (p < end && isNameStart (*p))
                while (p < end && isNameChar (*p))
                    ++p;
            return { start, p };
        };
        // Called with p on the ampersand; on success p stands just after the semicolon.
        const auto reference = [&] {   // &amp; &lt; &gt; &quot; &apos; &#123; &#x7b;
            ++p;
            for (auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (startsWith (entity))
                {
                    p += std::strlen (entity);
                    return true;
                }
            if (p >= end || *p != '#')
                return false;
            // Steps over the '#' and looks for the 'x' in one go. At most eight digits are taken,
            // so a ninth stands where the semicolon must be and the reference is refused.
            const auto hex = ++p < end && *p == 'x';
            p += hex ? 1 : 0;
            const auto* digits = p;
            while (p < end && (hex ? std::isxdigit (*p) : std::isdigit (*p)) && p - digits < 8)
                ++p;
            return p > digits && p < end && *p++ == ';';
        };

        skipSpace();

        if (startsWith ("<?xml"))
        {
            p += 5;

            while (p < end && ! startsWith ("?>"))
                if (*p++ == '<')
                    return XmlFault::notPlain;
            if (p >= end)
                return XmlFault::notPlain;
            p += 2;
            skipSpace();
        }

        const auto same = [] (Name a, Name b) {
            return a.second - a.first == b.second - b.first && std::memcmp (a.first, b.first, (size_t) (a.second - a.first)) == 0;
        };

        struct OpenElement
        {
            // Points into the text being scanned, so no name is copied.
            Name tag;
            int children;
        };

        std::vector<OpenElement> open;
        // Allocated once and reused by each element; numAttributes tells how many entries belong
        // to the current one.
        std::vector<Name> attributes ((size_t) std::max (limits.attributes, 0));
        // Runs over the whole document and is not reset per element.
        int nodes = 0;

        // The stack is empty on the first pass, so the text must open with a tag here. It is empty
        // again once the root is closed, which ends the loop.
        do
        {
            // Character data between elements (none at the top level).
            while (! open.empty() && p < end && *p != '<')
                if (*p == '&' ? ! reference() : (++p, false))
                    return XmlFault::notPlain;

            if (p >= end || *p != '<')
                return XmlFault::notPlain;

            ++p;

            if (p < end && *p == '/')   // a closing tag must match the innermost open one
            {
                ++p;
                const auto closing = name();
                if (open.empty() || ! same (closing, open.back().tag))
                    return XmlFault::notPlain;
                skipSpace();
                if (p >= end || *p++ != '>')
                    return XmlFault::notPlain;
                open.pop_back();
                // In a do loop this goes to the condition, so the root's closing tag ends the scan
                // instead of asking for another tag.
                continue;
            }

            const auto tag = name();
            if (tag.first == tag.second)
                return XmlFault::notPlain;
            // The root has no parent and is not counted as a child. With a limit of 256, the 257th
            // child is refused.
            if (! open.empty() && ++open.back().children > limits.children)
                return XmlFault::tooManyChildren;
            if (++nodes > limits.nodes)
                return XmlFault::tooManyNodes;

            // At most limits.attributes names to compare each new one with: linear in the text.
            size_t numAttributes = 0;

            for (;;)
            {
                // Remembered before the blanks are skipped, because an attribute needs one in
                // front of it: a="1"b="2" is refused at b.
                const auto spaced = p < end && isSpace (*p);
                skipSpace();

                if (startsWith ("/>"))
                {
                    // An element closed in its own tag is not pushed, so it does not count towards
                    // the depth. As the root, it leaves the stack empty and ends the loop.
                    p += 2;
                    break;
                }
                if (p < end && *p == '>')
                {
                    ++p;
                    open.push_back ({ tag, 0 });
                    if ((int) open.size() > limits.depth)
                        return XmlFault::notPlain;
                    break;
                }

                const auto attribute = name();
                if (! spaced || attribute.first == attribute.second)
                    return XmlFault::notPlain;
                // Tested before the name is stored, which keeps the write below inside the vector.
                if (numAttributes == attributes.size())
                    return XmlFault::tooManyAttributes;
                for (size_t i = 0; i < numAttributes; ++i)
                    if (same (attribute, attributes[i]))
                        return XmlFault::repeatedAttribute;
                attributes[numAttributes++] = attribute;
                if (++nodes > limits.nodes)
                    return XmlFault::tooManyNodes;
                skipSpace();
                if (p >= end || *p++ != '=')
                    return XmlFault::notPlain;
                skipSpace();
                if (p >= end || (*p != '"' && *p != '\''))
                    return XmlFault::notPlain;
                // The value runs to the same kind of quote that opened it; the other kind is
                // ordinary text inside it.
                const auto quote = *p++;
                while (p < end && *p != quote)
                    if (*p == '<' || (*p == '&' ? ! reference() : (++p, false)))
                        return XmlFault::notPlain;
                if (p >= end)
                    return XmlFault::notPlain;
                ++p;
            }
        } while (! open.empty());

        // Only blanks may follow the root, so a second element or stray text is a fault.
        skipSpace();
        return p == end ? XmlFault::none : XmlFault::notPlain;
    }

    juce::String xmlTextFault (const char* text, int length, const XmlLimits& limits)
    {
        // Must come first: the scan below takes any byte from 0x80 up as part of a name or text
        // without looking at its sequence.
        if (! isStrictUtf8 (text, length))
            return "text is not valid UTF-8";

        switch (plainXmlFault (text, length, limits))
        {
            case XmlFault::none:
                return {};
            case XmlFault::notPlain:
                return "not plain XML (comments, CDATA, processing instructions, DOCTYPE or nesting over "
                       + juce::String (limits.depth) + " deep are refused)";
            case XmlFault::tooManyAttributes:
                return "an element has more than " + juce::String (limits.attributes) + " attributes";
            case XmlFault::tooManyChildren:
                return "an element has more than " + juce::String (limits.children) + " child elements";
            case XmlFault::tooManyNodes:
                return "more than " + juce::String (limits.nodes) + " elements and attributes in all";
            case XmlFault::repeatedAttribute:
                return "an attribute is given twice";
        }

        return "not plain XML";
    }
}
