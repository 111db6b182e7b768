#include "plugin/StateXml.h"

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

    bool isStrictUtf8 (const char* text, int length) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text);
        int i = 0;

        while (i < length && bytes[i] != 0)
        {
            const auto lead = bytes[i];
            int extra;
            uint8_t low = 0x80, high = 0xbf;   // the range of the byte after the lead

            if (lead < 0x80)                      extra = 0;
            else if (lead >= 0xc2 && lead <= 0xdf) extra = 1;
            else if (lead == 0xe0)                { extra = 2; low = 0xa0; }    // no overlong forms
            else if (lead == 0xed)                { extra = 2; high = 0x9f; }   // no surrogates
            else if (lead >= 0xe1 && lead <= 0xef) extra = 2;
            else if (lead == 0xf0)                { extra = 3; low = 0x90; }
            else if (lead == 0xf4)                { extra = 3; high = 0x8f; }   // nothing above U+10FFFF
            else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
            else                                   return false;

            if (i + extra >= length && extra > 0)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];

                if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                    return false;
            }

            i += extra + 1;
        }

        return true;
    }

    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
    {
        constexpr uint32_t magic = 0x21324356;   // "VC2!", the framework's XML-in-binary marker

        if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto available = std::min (length, sizeInBytes - 8);

        if (! isStrictUtf8 (text, available))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, available));
        return xml != nullptr && ! hasRepeatedAttributes (*xml) ? std::move (xml) : nullptr;
    }
}
