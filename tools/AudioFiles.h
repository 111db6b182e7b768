#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tool
{
    /** An audio file in memory, with what is needed to write its twin. */
    struct AudioFile
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        int bitsPerSample = 24;
        bool isFloat = false;
        juce::String formatName;   // "WAV" or "AIFF"
    };

    /** Reading and writing WAV and AIFF, and writing any file without ever leaving half of it.

        FLAC and Ogg are not compiled into this build's JUCE; a .flac file is refused with a clear
        message rather than misread.
    */
    struct AudioFiles
    {
        /** "WAV", "AIFF" or an empty string for a file name this tool cannot write. */
        static juce::String formatForExtension (const juce::File&);

        /** Reads a whole WAV or AIFF file, mono or stereo, into memory. */
        static juce::Result read (const juce::File&, AudioFile&);

        /** Writes samples in the given format at the given depth (32 = float in WAV). */
        static juce::Result write (const juce::File&, const juce::AudioBuffer<float>& samples,
                                   double sampleRate, const juce::String& formatName, int bitsPerSample);

        /** Calls writeTo on a temporary file beside target and moves it over target only if it
            succeeds; on failure the temporary file is removed and target is left as it was. */
        /** Writes an image as PNG through writeAtomically. */
        static juce::Result writePng (const juce::File& target, const juce::Image& image);

        static juce::Result writeAtomically (const juce::File& target,
                                             const std::function<juce::Result (const juce::File&)>& writeTo);

        /** True when both names lead to the same file: the same path after resolving links and
            relative parts, or the same inode (a hard link). */
        static bool isSameFile (const juce::File&, const juce::File&);
    };
}
