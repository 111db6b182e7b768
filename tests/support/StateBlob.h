#pragma once

// State blobs as a host keeps them: "VC2!", the length of the XML text, the text, a zero byte.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>

namespace tarven::testing
{
    /** What the processor hands the host to keep. */
    inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The XML text inside a blob (empty for one too short to hold any). */
    inline std::string stateText (const juce::MemoryBlock& blob)
    {
        return blob.getSize() > 9 ? std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9) : std::string();
    }

    /** A blob in the host's format around any text, with the length field as given (or correct). */
    inline juce::MemoryBlock makeStateBlob (const std::string& xml, int64_t lengthField = -1, uint32_t magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) (lengthField >= 0 ? lengthField : (int64_t) xml.size()));
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** ' a0="1" a1="1" ...': attributes enough to make a state too large (20000 of them make 209 KB). */
    inline std::string manyAttributes (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text;
    }
}
