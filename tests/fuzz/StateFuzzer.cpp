// libFuzzer target: arbitrary bytes as a saved plug-in state. Restoring must never crash or trip
// a sanitizer, a blob that is not accepted must change nothing, and the state saved afterwards
// must load again.

#include "plugin/TarvenHolmProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    juce::MemoryBlock save (TarvenHolmProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    [[noreturn]] void fail (const char* what, const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
    {
        const auto text = [] (const juce::MemoryBlock& b) { return b.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 9) : juce::String(); };
        std::fprintf (stderr, "%s\nexpected: %s\nactual:   %s\n", what, text (expected).toRawUTF8(), text (actual).toRawUTF8());
        std::abort();
    }

    bool hasRepeatedAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            for (int j = 0; j < i; ++j)
                if (element.getAttributeName (i) == element.getAttributeName (j))
                    return true;

        for (auto* child : element.getChildIterator())
            if (hasRepeatedAttributes (*child))
                return true;

        return false;
    }

    /** Whether the blob passes the acceptance rules: header, UTF-8 text, XML document without
        repeated attributes, root tag. */
    bool isAccepted (const uint8_t* data, size_t size)
    {
        if (size < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
            return false;

        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (data + 4);

        if (length <= 0)
            return false;

        const auto* start = reinterpret_cast<const char*> (data) + 8;
        const auto available = (int) std::min ((size_t) length, size - 8);

        if (! juce::CharPointer_UTF8::isValidString (start, available))
            return false;

        const auto text = juce::String::fromUTF8 (start, available);
        const auto xml = juce::parseXML (text);
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("TarvenHolm") && ! hasRepeatedAttributes (*xml);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();

    // A first processor brings JUCE's shutdown-time statics into being; registered after them,
    // the shutdown runs at exit while they still exist.
    delete new TarvenHolmProcessor();
    std::atexit (juce::shutdownJuce_GUI);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TarvenHolmProcessor processor;
    const auto before = save (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = save (processor);

    if (! isAccepted (data, size) && after != before)
        fail ("a rejected blob changed the state", before, after);

    // What we save must restore to the same parameter values.
    TarvenHolmProcessor second;
    second.setStateInformation (after.getData(), (int) after.getSize());

    for (auto* id : { "drive", "character", "tubetype", "tapespeed", "tone", "mix", "output" })
    {
        const auto value = processor.parameters.getRawParameterValue (id)->load();

        if (! std::isfinite (value))
            fail ("a restored parameter is not a number", after, after);

        if (second.parameters.getRawParameterValue (id)->load() != value)
        {
            std::fprintf (stderr, "%s: %g restored as %g\n", id, (double) value, (double) second.parameters.getRawParameterValue (id)->load());
            fail ("the saved state did not restore to the same values", after, save (second));
        }
    }

    return 0;
}
