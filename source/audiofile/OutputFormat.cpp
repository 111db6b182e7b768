/*
 * Settles what a render writes before any audio is processed, from the output's name, the float
 * switch and the input's format. The container comes first, since it limits the sample rate,
 * whether float is possible and which depths can be chosen. The container check needs no input, so
 * it can also run alone, and the full choice repeats it.
 */
#include "audiofile/OutputFormat.h"

#include "audiofile/CompressedAudio.h"

#include <initializer_list>

namespace tarven::audiofile
{
    juce::Result OutputFormat::containerFor (const juce::File& out, bool asFloat, Container& container)
    {
        // Tested first to give Ogg its own message; the lookup below would refuse it like any
        // unknown name.
        if (out.hasFileExtension ("ogg;oga"))
            return juce::Result::fail ("Ogg Vorbis is read but not written; OUT must end in .wav, .aiff or .flac: " + out.getFullPathName());

        const auto chosen = writableContainerFor (out);

        if (! chosen.has_value())
            return juce::Result::fail ("OUT must end in .wav, .aiff or .flac: " + out.getFullPathName());

        container = *chosen;

        if (asFloat && container != Container::wav)
            return juce::Result::fail ("--float needs WAV; " + juce::String (nameOf (container)) + " is written as "
                                       + (container == Container::aiff ? "8, 16, 24 or 32" : "16 or 24") + "-bit integers");

        return juce::Result::ok();
    }

    juce::Result OutputFormat::choose (const juce::File& out, const AudioFileFormat& input, bool asFloat,
                                       AudioFileFormat& output, juce::String& notice)
    {
        auto container = Container::wav;

        if (auto result = containerFor (out, asFloat, container); result.failed())
            return result;

        // A rate of exactly the maximum passes. The test comes before output is assigned, so a
        // refusal leaves the caller's format as it was.
        if (container == Container::flac && input.sampleRate > FlacEncoder::maxSampleRate)
            return juce::Result::fail ("FLAC holds sample rates up to " + juce::String ((int) FlacEncoder::maxSampleRate)
                                       + " Hz, IN has " + juce::String (input.sampleRate) + "; write WAV or AIFF");

        // The least depth of the container that holds the input's, or its deepest.
        const auto depthFor = [] (int bits, std::initializer_list<int> depths) {
            // The depths must be listed in ascending order: the first that is large enough is then
            // the least, and the last is the deepest. For FLAC, 12 bits give 16, 20 give 24, and
            // 32 find no match and fall back to 24.
            for (auto depth : depths)
                if (depth >= bits)
                    return depth;

            return *std::prev (depths.end());
        };

        // Float input stays float in WAV even without the switch.
        const auto isFloat = container == Container::wav && (asFloat || input.isFloat);

        // Lossy input has no depth of its own: 24 bits keep all it has.
        const auto bits = input.isFloat || input.bitsPerSample == 0 ? 24 : input.bitsPerSample;
        // The 24 bits assumed for float input matter only for AIFF and FLAC, as float WAV takes 32
        // here.
        const auto depth = isFloat                        ? 32
                           : container == Container::flac ? depthFor (bits, { 16, 24 })
                                                          : depthFor (bits, { 8, 16, 24, 32 });

        output = AudioFileFormat::toWrite (container, input.channels, input.sampleRate, depth, isFloat, input.frames);

        // The text can say 24-bit because float input to AIFF or FLAC counts as 24 bits above, a
        // depth both lists hold. Otherwise notice keeps whatever the caller had in it.
        if (input.isFloat && ! output.isFloat)
            notice = "float " + juce::String (nameOf (container)) + " cannot be written here, writing 24-bit integers";

        return juce::Result::ok();
    }
}
