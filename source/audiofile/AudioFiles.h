#pragma once

#include "audiofile/AudioFileFormat.h"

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
        juce::String formatName;   // "WAV", "AIFF", "FLAC" or "Ogg Vorbis"
    };

    /** Reading WAV, AIFF, FLAC and Ogg Vorbis, writing WAV, AIFF and FLAC, and writing any file
        without ever leaving half of it. */
    struct AudioFiles
    {
        /** "WAV", "AIFF", "FLAC" or an empty string for a file name this tool cannot write. */
        static juce::String formatForExtension (const juce::File&);

        /** True for a name of a file this tool reads: those it writes, and Ogg Vorbis (.ogg, .oga). */
        static bool isReadableExtension (const juce::File&);

        /** The format out's extension chooses ("WAV", "AIFF" or "FLAC"), checked against asFloat
            without looking at any input: fails for a name it cannot write or float asked of
            AIFF or FLAC. */
        static juce::Result outputFormatName (const juce::File& out, bool asFloat, juce::String& name);

        /** The format a render of input writes to out: chosen by out's extension, at the input's
            depth where the format holds it (the nearest deeper one otherwise, 24 bits for FLAC
            from deeper or float input and for lossy input), or 32-bit float WAV if asFloat.
            Fails for a name it cannot write or float asked of AIFF or FLAC; notice is set when
            float input is written as integers. */
        static juce::Result outputFormat (const juce::File& out, const AudioFileFormat& input, bool asFloat,
                                          AudioFileFormat& output, juce::String& notice);

        /** Opens a file for reading if it is a regular file, and says what it is otherwise (not
            there, a folder, a FIFO or pipe, a device). Never blocks on a FIFO. The stream knows
            the file's real size. */
        static juce::Result openRegularFile (const juce::File&, std::unique_ptr<juce::InputStream>&);

        /** Opens a WAV, AIFF, FLAC or Ogg Vorbis file, mono or stereo, for reading block by block. */
        static juce::Result open (const juce::File&, AudioFileReader&);

        /** Reads a whole audio file, mono or stereo, into memory. */
        static juce::Result read (const juce::File&, AudioFile&);

        /** Writes samples in the given format at the given depth through writeAtomically. */
        static juce::Result write (const juce::File&, const juce::AudioBuffer<float>& samples,
                                   double sampleRate, const juce::String& formatName, int bitsPerSample, bool isFloat);

        /** Writes an image as PNG through writeAtomically. */
        static juce::Result writePng (const juce::File& target, const juce::Image& image);

        /** Fails for a target that exists and is not a regular file, also behind a link: a
            folder, a FIFO, a device or a socket is never replaced (nor written into, nor waited on). */
        static juce::Result checkTargetKind (const juce::File& target);

        /** checkTargetKind, and the folder the target goes in exists, is a folder and can be
            written: every check writeAtomically makes before it begins. */
        static juce::Result checkTarget (const juce::File& target);

        /** Calls writeTo with a stream into a new temporary file beside target; if it succeeds,
            and every write, the final flush, the sync to disk and the close succeed too, and no
            stop signal came, moves the file over target (a link there is replaced, not followed;
            checkTarget refuses anything else that is not a regular file). Otherwise the temporary file is removed
            and target is left as it was. */
        static juce::Result writeAtomically (const juce::File& target,
                                             const std::function<juce::Result (juce::OutputStream&)>& writeTo);

        /** True when both names lead to the same file: the same path after resolving links and
            relative parts, or the same inode (a hard link). */
        static bool isSameFile (const juce::File&, const juce::File&);
    };
}
