#include "plugin/StateXml.h"

#include "tessel/Utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace holm
{
    namespace
    {
        bool hasRepeatedAttributes (const juce::XmlElement& element)
        {
            juce::StringArray names;

            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (! names.addIfNotAlreadyThere (element.getAttributeName (i)))
                    return true;

            for (auto* child : element.getChildIterator())
                if (hasRepeatedAttributes (*child))
                    return true;

            return false;
        }
    }

    bool isPlainXml (const char* text, int length, int maxDepth) noexcept
    {
        // A linear scan with a stack of open tags. The framework's parser re-reads the text of
        // unclosed elements at every level (exponential time) and recurses once per level, so
        // what it is given must already be well formed and shallow.
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        const auto* end = p;

        while (end - p < length && *end != 0)
            ++end;

        const auto isSpace = [] (uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const auto isNameStart = [] (uint8_t c) { return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80; };
        const auto isNameChar = [&] (uint8_t c) { return isNameStart (c) || std::isdigit (c) || c == '-' || c == '.'; };
        const auto skipSpace = [&] { while (p < end && isSpace (*p)) ++p; };
        const auto startsWith = [&] (const char* word) {
            const auto n = (std::ptrdiff_t) std::strlen (word);
            return end - p >= n && std::memcmp (p, word, (size_t) n) == 0;
        };
        const auto name = [&]() -> std::pair<const uint8_t*, const uint8_t*> {
            const auto* start = p;
            if (p < end && isNameStart (*p))
                while (p < end && isNameChar (*p))
                    ++p;
            return { start, p };
        };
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
                    return false;
            if (p >= end)
                return false;
            p += 2;
            skipSpace();
        }

        std::vector<std::pair<const uint8_t*, const uint8_t*>> open;

        do
        {
            // Character data between elements (none at the top level).
            while (! open.empty() && p < end && *p != '<')
                if (*p == '&' ? ! reference() : (++p, false))
                    return false;

            if (p >= end || *p != '<')
                return false;

            ++p;

            if (p < end && *p == '/')   // a closing tag must match the innermost open one
            {
                ++p;
                const auto closing = name();
                if (open.empty() || ! std::equal (closing.first, closing.second, open.back().first, open.back().second))
                    return false;
                skipSpace();
                if (p >= end || *p++ != '>')
                    return false;
                open.pop_back();
                continue;
            }

            const auto tag = name();
            if (tag.first == tag.second)
                return false;

            for (;;)
            {
                const auto spaced = p < end && isSpace (*p);
                skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    break;
                }
                if (p < end && *p == '>')
                {
                    ++p;
                    open.push_back (tag);
                    if ((int) open.size() > maxDepth)
                        return false;
                    break;
                }

                const auto attribute = name();
                if (! spaced || attribute.first == attribute.second)
                    return false;
                skipSpace();
                if (p >= end || *p++ != '=')
                    return false;
                skipSpace();
                if (p >= end || (*p != '"' && *p != '\''))
                    return false;
                const auto quote = *p++;
                while (p < end && *p != quote)
                    if (*p == '<' || (*p == '&' ? ! reference() : (++p, false)))
                        return false;
                if (p >= end)
                    return false;
                ++p;
            }
        } while (! open.empty());

        skipSpace();
        return p == end;
    }

    bool isStrictUtf8 (const char* text, int length) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text);

        for (int i = 0; i < length && bytes[i] != 0;)
        {
            const auto sequence = tessel::utf8SequenceLength (bytes + i, bytes + length);

            if (sequence == 0)
                return false;

            i += sequence;
        }

        return true;
    }

    double readStateValue (const juce::String& text, double fallback) noexcept
    {
        const auto utf8 = text.toStdString();
        const auto* p = utf8.data();
        const auto* end = p + utf8.size();

        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;

        if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;

        double value = 0.0;
        const auto [stop, error] = std::from_chars (p, end, value, std::chars_format::general);

        if (error == std::errc::invalid_argument)
            return 0.0;

        return error == std::errc() && std::isfinite (value) ? value : fallback;
    }

    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes, juce::String* whyNot)
    {
        constexpr uint32_t magic = 0x21324356;   // "VC2!", the framework's XML-in-binary marker

        const auto refuse = [whyNot] (const char* reason) -> std::unique_ptr<juce::XmlElement> {
            if (whyNot != nullptr)
                *whyNot = reason;
            return {};
        };

        if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
            return refuse ("no state marker");

        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return refuse ("empty or negative length");

        const auto* text = static_cast<const char*> (data) + 8;
        const auto available = std::min (length, sizeInBytes - 8);

        if (! isStrictUtf8 (text, available))
            return refuse ("text is not valid UTF-8");

        if (! isPlainXml (text, available, 16))
            return refuse ("not plain XML (comments, CDATA, processing instructions, DOCTYPE or nesting over 16 deep are refused)");

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, available));

        if (xml == nullptr)
            return refuse ("XML does not parse");

        if (hasRepeatedAttributes (*xml))
            return refuse ("an attribute is given twice");

        return xml;
    }
}
