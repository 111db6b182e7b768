// libFuzzer target: arbitrary bytes as a saved plug-in state. Restoring must never crash or trip
// a sanitizer, a blob that is not accepted must change nothing, and the state saved afterwards
// must load again.

#include "plugin/TarvenHolmProcessor.h"

#include <cstdint>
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

    /** Whether the blob passes the acceptance rules: header, XML document, root tag. */
    bool isAccepted (const uint8_t* data, size_t size)
    {
        if (size < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
            return false;

        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (data + 4);

        if (length <= 0)
            return false;

        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8,
                                                  (int) std::min ((size_t) length, size - 8));
        const auto xml = juce::parseXML (text);
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("TarvenHolm");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::ScopedJuceInitialiser_GUI juce;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TarvenHolmProcessor processor;
    const auto before = save (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = save (processor);

    if (! isAccepted (data, size) && after != before)
        std::abort();   // a rejected blob changed the state

    // What we save must restore to the same state.
    TarvenHolmProcessor second;
    second.setStateInformation (after.getData(), (int) after.getSize());

    if (save (second) != after)
        std::abort();

    return 0;
}
