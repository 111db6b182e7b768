#pragma once

#include "audiofile/AudioFileFormat.h"

#include <functional>

namespace tarven::audiofile
{
    /** An audio file in memory, with what is needed to write its twin. */
    struct AudioFile
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        int bitsPerSample = 24;
        bool isFloat = false;
        Container container = Container::wav;
    };

    /** Whole audio files by name: opening one for reading (WAV, AIFF, FLAC, Ogg Vorbis), reading
        it into memory, writing one (WAV, AIFF, FLAC) through AtomicFile. Each asks shouldStop (if
        given) while it works: FLAC and Ogg Vorbis are decoded whole when opened, to check them. */
    struct AudioFiles
    {
        /** Opens a file for reading if it is a regular file, and says what it is otherwise (not
            there, a folder, a FIFO or pipe, a device). Never blocks on a FIFO. The stream knows
            the file's real size. */
        static juce::Result openRegularFile (const juce::File&, std::unique_ptr<juce::InputStream>&);

        /** Opens a WAV, AIFF, FLAC or Ogg Vorbis file, mono or stereo, for reading block by block. */
        static juce::Result open (const juce::File&, AudioFileReader&, const std::function<bool()>& shouldStop);

        /** Reads a whole audio file, mono or stereo, into memory. */
        static juce::Result read (const juce::File&, AudioFile&, const std::function<bool()>& shouldStop = {});

        /** Writes samples in the given container at the given depth through AtomicFile. */
        static juce::Result write (const juce::File&, const juce::AudioBuffer<float>& samples, double sampleRate,
                                   Container, int bitsPerSample, bool isFloat, const std::function<bool()>& shouldStop = {});
    };
}
