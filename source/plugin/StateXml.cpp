/*
 * Vets the bytes of a saved state before the framework's XML parser sees them, then checks the
 * parsed tree and reads its numbers. parseStateXml unpacks the binary header and hands the text to
 * stateTextFault, which tests size, then UTF-8, then XML form, and the parser runs only if all
 * three pass. The caller then passes the tree to stateLayoutFault and reads values through
 * readStateValue. The processor also calls stateTextFault on the text it would save again. No
 * state is shared between the functions; a refusal travels back as a reason, and an empty reason
 * means accepted.
 */
#include "plugin/StateXml.h"

#include "tessel/text/Utf8.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace holm
{
    XmlFault plainXmlFault (const char* text, int length) noexcept
    {
        // A linear scan with a stack of open tags. The framework's parser re-reads the text of
        // unclosed elements at every level (exponential time) and recurses once per level, so
        // what it is given must already be well formed and shallow; and its tree looks attributes
        // and children up by walking lists, and pools every name, so their numbers are bounded
        // here too.
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        // The end is the first zero byte or length bytes, whichever comes first. An empty text
        // leaves p equal to end and is refused as notPlain in the first pass of the main loop.
        const auto* end = p;

        while (end - p < length && *end != 0)
            ++end;

        using Name = std::pair<const uint8_t*, const uint8_t*>;
        const auto isSpace = [] (uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        // Bytes from 0x80 up are accepted without decoding, so a multi-byte name passes as a run
        // of name bytes. Whether they form valid UTF-8 is settled by isStrictUtf8, which
        // stateTextFault runs first.
        const auto isNameStart = [] (uint8_t c) { return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80; };
        const auto isNameChar = [&] (uint8_t c) { return isNameStart (c) || std::isdigit (c) || c == '-' || c == '.'; };
        const auto skipSpace = [&] { while (p < end && isSpace (*p)) ++p; };
        const auto startsWith = [&] (const char* word) {
            const auto n = (std::ptrdiff_t) std::strlen (word);
            return end - p >= n && std::memcmp (p, word, (size_t) n) == 0;
        };
        // Returns a pair of pointers into the text, not a copy. When no name starts at p the two
        // are equal, which callers test for.
        const auto name = [&]() -> Name {
            const auto* start = p;
            if (p < end && isNameStart (*p))
                while (p < end && isNameChar (*p))
                    ++p;
            return { start, p };
        };
        // Entered with p on the '&'; on success p is just past the ';'. On failure p may stop
        // midway, so callers must give up at once.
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
            const auto hex = ++p < end && *p == 'x';
            p += hex ? 1 : 0;
            const auto* digits = p;
            // At most eight digits are taken; a ninth then stands where the ';' must be and fails
            // the test below. For &#x7b; the digits are "7b" and p stops on the ';', while &#; has
            // no digits and is refused.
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

        // Lengths are compared first, so "id" does not match "idx" and memcmp stays inside both
        // names. The match is by bytes, case included.
        const auto same = [] (Name a, Name b) {
            return a.second - a.first == b.second - b.first && std::memcmp (a.first, b.first, (size_t) (a.second - a.first)) == 0;
        };

        struct OpenElement
        {
            Name tag;
            int children;
        };

        // Its size is the current depth. The tags point into the text, so closing tags are
        // compared without copying.
        std::vector<OpenElement> open;
        // Reused for each element; only the first numAttributes entries belong to the current one.
        std::array<Name, StateLimits::attributes> attributes;
        int nodes = 0;

        // Each pass handles one tag. The stack is empty before the root as well as after it, so
        // the test has to come last.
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
                // In a do loop this jumps to the condition, so closing the root ends the scan.
                continue;
            }

            const auto tag = name();
            // Comments, CDATA, DOCTYPE and processing instructions end here, since neither '!' nor
            // '?' can start a name.
            if (tag.first == tag.second)
                return XmlFault::notPlain;
            // Counted on the parent before this element is pushed: the 64th child passes and the
            // 65th is refused. The root has no parent to count it.
            if (! open.empty() && ++open.back().children > StateLimits::children)
                return XmlFault::tooManyChildren;
            if (++nodes > StateLimits::nodes)
                return XmlFault::tooManyNodes;

            // At most 64 names to compare each new one with: linear in the text.
            size_t numAttributes = 0;

            for (;;)
            {
                // Remembered before the blanks are skipped, because an attribute needs one in
                // front of it: in <a b="1"c="2"> the c is refused. The closing "/>" or '>' needs
                // none.
                const auto spaced = p < end && isSpace (*p);
                skipSpace();

                // An empty element never goes on the stack, so a root written this way ends the
                // loop at once.
                if (startsWith ("/>"))
                {
                    p += 2;
                    break;
                }
                if (p < end && *p == '>')
                {
                    ++p;
                    open.push_back ({ tag, 0 });
                    if ((int) open.size() > StateLimits::depth)
                        return XmlFault::notPlain;
                    break;
                }

                const auto attribute = name();
                if (! spaced || attribute.first == attribute.second)
                    return XmlFault::notPlain;
                // Tested before the name is stored, so the index cannot run past the array.
                if (numAttributes == attributes.size())
                    return XmlFault::tooManyAttributes;
                for (size_t i = 0; i < numAttributes; ++i)
                    if (same (attribute, attributes[i]))
                        return XmlFault::repeatedAttribute;
                attributes[numAttributes++] = attribute;
                if (++nodes > StateLimits::nodes)
                    return XmlFault::tooManyNodes;
                skipSpace();
                if (p >= end || *p++ != '=')
                    return XmlFault::notPlain;
                skipSpace();
                if (p >= end || (*p != '"' && *p != '\''))
                    return XmlFault::notPlain;
                const auto quote = *p++;
                // The value ends at the same kind of quote that opened it, so "it's" is one value.
                // The comma expression steps over a plain character and yields false, while
                // reference moves p itself.
                while (p < end && *p != quote)
                    if (*p == '<' || (*p == '&' ? ! reference() : (++p, false)))
                        return XmlFault::notPlain;
                if (p >= end)
                    return XmlFault::notPlain;
                ++p;
            }
        } while (! open.empty());

        skipSpace();
        // Only blanks may follow the root; a second element or stray text leaves p short of end.
        return p == end ? XmlFault::none : XmlFault::notPlain;
    }

    bool isStrictUtf8 (const char* text, int length) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text);

        for (int i = 0; i < length && bytes[i] != 0;)
        {
            // The end of the text is passed along so that a sequence cut short there can be told
            // from a whole one. Zero means malformed, and leaving on it also keeps the loop from
            // standing still.
            const auto sequence = tessel::utf8SequenceLength (bytes + i, bytes + length);

            if (sequence == 0)
                return false;

            i += sequence;
        }

        return true;
    }

    // Examples: "1.5 dB" gives 1.5, "abc" gives 0, and "1e999" or "inf" gives fallback.
    double readStateValue (const juce::String& text, double fallback) noexcept
    {
        const auto utf8 = text.toStdString();
        const auto* p = utf8.data();
        const auto* end = p + utf8.size();

        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;

        // from_chars does not accept a leading '+', so it is skipped here. In "+-5" it is left in
        // place, so the text reads as no number instead of -5.
        if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;

        double value = 0.0;
        const auto [stop, error] = std::from_chars (p, end, value, std::chars_format::general);

        // Must come before the last test, which would turn a text without a number into fallback
        // instead of 0.
        if (error == std::errc::invalid_argument)
            return 0.0;

        return error == std::errc() && std::isfinite (value) ? value : fallback;
    }

    juce::String stateTextFault (const char* text, int length, int bytesToSpare)
    {
        // Rounds up, so a text one byte over the limit (262145 bytes) is reported as 257 KB and
        // not as the limit itself.
        const auto kilobytes = [] (int bytes) { return juce::String ((bytes + 1023) / 1024) + " KB"; };

        // Bounded before anything else reads it: every later step is linear in it, or nearly.
        if (length > StateLimits::textBytes - bytesToSpare)
            return "XML text of " + kilobytes (length + bytesToSpare) + ", over the limit of " + kilobytes (StateLimits::textBytes);

        if (! isStrictUtf8 (text, length))
            return "text is not valid UTF-8";

        switch (plainXmlFault (text, length))
        {
            case XmlFault::none:
                return {};
            case XmlFault::notPlain:
                return "not plain XML (comments, CDATA, processing instructions, DOCTYPE or nesting over "
                       + juce::String (StateLimits::depth) + " deep are refused)";
            case XmlFault::tooManyAttributes:
                return "an element has more than " + juce::String (StateLimits::attributes) + " attributes";
            case XmlFault::tooManyChildren:
                return "an element has more than " + juce::String (StateLimits::children) + " child elements";
            case XmlFault::tooManyNodes:
                return "more than " + juce::String (StateLimits::nodes) + " elements and attributes in all";
            case XmlFault::repeatedAttribute:
                return "an attribute is given twice";
        }

        // Reached only by a value outside the enum, as each named fault returns above.
        return "not plain XML";
    }

    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes, juce::String* whyNot)
    {
        constexpr uint32_t magic = 0x21324356;   // "VC2!", the framework's XML-in-binary marker

        const auto refuse = [whyNot] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement> {
            if (whyNot != nullptr)
                *whyNot = reason;
            return {};
        };

        // Nine bytes are the marker, the length and at least one byte of text. The size is tested
        // before the marker is read.
        if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
            return refuse ("no state marker");

        // Read as signed, so a stored length of 2^31 or more turns negative and is refused below.
        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return refuse ("empty or negative length");

        const auto* text = static_cast<const char*> (data) + 8;
        // The stored length may exceed what is there, so the search is capped at the bytes after
        // the header: a blob of 108 bytes claiming 500 is searched for 100.
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) std::min (length, sizeInBytes - 8)));
        const auto available = zero != nullptr ? (int) (zero - text) : std::min (length, sizeInBytes - 8);

        if (const auto fault = stateTextFault (text, available); fault.isNotEmpty())
            return refuse (fault);

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, available));

        if (xml == nullptr)
            return refuse ("XML does not parse");

        return xml;
    }

    juce::String stateLayoutFault (const juce::XmlElement& root)
    {
        // An id may hold any character, line breaks too, and the reason is shown on one line.
        const auto quoted = [] (const juce::String& name) {
            juce::String shown;
            // Cut to 40 characters, which keeps a long id from flooding the message.
            for (auto c : name.substring (0, 40))
                shown += c < 0x20 || c == 0x7f ? (juce::juce_wchar) '?' : c;
            return shown.quoted();
        };

        if (root.getNumAttributes() > 0)
            return "unknown attribute " + quoted (root.getAttributeName (0)) + " on <" + root.getTagName().substring (0, 40) + ">";

        juce::StringArray ids;

        // At most 64 children of at most 64 attributes each (plainXmlFault): the lookups by index,
        // which walk lists, stay cheap. The tag as the value tree names its type, case and all.
        for (auto* child : root.getChildIterator())
        {
            // Exact comparison: an element named "param" is skipped like any other.
            if (child->getTagName() != "PARAM")
                continue;

            for (int i = 0; i < child->getNumAttributes(); ++i)
                if (const auto name = child->getAttributeName (i); name != "id" && name != "value")
                    return "unknown attribute " + quoted (name) + " on a PARAM element";

            // hasAttribute comes first so that several PARAM elements without an id do not count
            // as sharing an empty one. Ids differing only in case are distinct.
            if (child->hasAttribute ("id") && ! ids.addIfNotAlreadyThere (child->getStringAttribute ("id")))
                return "two PARAM elements with the id " + quoted (child->getStringAttribute ("id"));
        }

        return {};
    }
}
