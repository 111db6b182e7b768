#pragma once

#include "audiofile/AudioFileFormat.h"

namespace tarven::audiofile
{
    /** The format a render writes: the container the output's name asks for, at the depth of the
        input where that container holds it. */
    struct OutputFormat
    {
        /** The container out's extension chooses (WAV, AIFF or FLAC), checked against asFloat
            without looking at any input: fails for a name it cannot write or float asked of
            AIFF or FLAC. */
        static juce::Result containerFor (const juce::File& out, bool asFloat, Container& container);

        /** The format a render of input writes to out: chosen by out's extension, at the input's
            depth where the container holds it (the nearest deeper one otherwise, 24 bits for FLAC
            from deeper or float input and for lossy input), or 32-bit float WAV if asFloat.
            Fails for a name it cannot write or float asked of AIFF or FLAC; notice is set when
            float input is written as integers. */
        static juce::Result choose (const juce::File& out, const AudioFileFormat& input, bool asFloat,
                                    AudioFileFormat& output, juce::String& notice);
    };
}
