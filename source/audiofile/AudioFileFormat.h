#pragma once

#include "audiofile/Container.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace tarven::audiofile
{
    class CompressedAudioReader;
    class FlacEncoder;

    /** What an audio file holds and, for WAV and AIFF, where its samples are and how they are stored. */
    struct AudioFileFormat
    {
        Container container = Container::wav;
        int channels = 0;
        double sampleRate = 0.0;
        int bitsPerSample = 0;   // 8, 16, 24 or 32 (FLAC: 4 to 32; Ogg Vorbis, lossy: 0)
        bool isFloat = false;    // only at 32 bits
        bool isBigEndian = false;
        juce::int64 frames = 0;
        juce::int64 dataStart = 0;   // byte offset of the first frame

        int bytesPerFrame() const noexcept { return channels * bitsPerSample / 8; }

        /** A file to write: AIFF big-endian (AIFC is read, not written), the others as they
            always are. */
        static AudioFileFormat toWrite (Container, int channels, double sampleRate, int bitsPerSample, bool isFloat,
                                        juce::int64 frames) noexcept;

        /** Fails for what the tool does not process: more than two channels, absurd rates. */
        juce::Result checkLayout() const;

        /** Reads the chunk structure of a WAV or AIFF file from the start of the stream and
            checks it against the stream's real length before anything is believed: every chunk
            must lie inside the file, and the samples the header declares must all be there.
            Reads only chunk headers and the format chunk, so memory and time are bounded by the
            number of chunks, itself bounded. The message of a failure names the problem. */
        static juce::Result parse (juce::InputStream&, AudioFileFormat&);

        /** Writes the header of a file of this format (frames known in advance), so that the
            samples follow and nothing needs to be rewritten at the end. WAV is limited to 4 GB. */
        juce::Result writeHeader (juce::OutputStream&) const;

        /** The pad byte that keeps the data chunk even, if it is odd; to be written last. */
        juce::Result writeTrailer (juce::OutputStream&) const;

        /** Converts frames stored in this format to floats, one channel per buffer channel. */
        void decode (const void* bytes, juce::AudioBuffer<float>& into, int startSample, int numFrames) const;

        /** Converts floats to this format (integers clipped to full scale), interleaved. */
        void encode (const juce::AudioBuffer<float>& from, int startSample, int numFrames, void* bytes) const;
    };

    /** Reads a file's samples block by block from a stream it owns: WAV and AIFF parsed here,
        FLAC and Ogg Vorbis through CompressedAudioReader. */
    class AudioFileReader
    {
    public:
        AudioFileReader();
        ~AudioFileReader();

        /** Parses the stream's header (for FLAC and Ogg Vorbis, checks the whole file, asking
            shouldStop as it goes); on failure the reader is unusable. */
        juce::Result open (std::unique_ptr<juce::InputStream>, const std::function<bool()>& shouldStop = {});

        const AudioFileFormat& format() const noexcept { return info; }

        /** Reads the next numFrames frames (no more than remain) into the buffer from its start. */
        juce::Result read (juce::AudioBuffer<float>& into, int numFrames);

    private:
        std::unique_ptr<juce::InputStream> stream;
        AudioFileFormat info;
        juce::int64 position = 0;
        juce::HeapBlock<char> scratch;
        std::unique_ptr<CompressedAudioReader> compressed;
    };

    /** Reading and writing go through a scratch buffer of this many frames at most. */
    constexpr int framesPerPiece = 16384;

    /** A sample as a signed integer of the given depth, the way it is read back (value / 2^(bits - 1)):
        rounded to the nearest step, clipped to full scale, NaN as silence. */
    inline int toIntegerSample (float value, int bitsPerSample) noexcept
    {
        const auto scale = std::ldexp (1.0, bitsPerSample - 1);
        const auto rounded = std::isnan (value) ? 0.0 : std::round ((double) value * scale);
        return (int) juce::jlimit (-scale, scale - 1.0, rounded);
    }

    /** Writes a WAV, AIFF or FLAC file of a known format and length block by block into a
        stream (for FLAC, one that can seek). */
    class AudioFileWriter
    {
    public:
        AudioFileWriter (juce::OutputStream&, const AudioFileFormat&);
        ~AudioFileWriter();

        /** Writes the header; call once first. */
        juce::Result start();

        juce::Result write (const juce::AudioBuffer<float>& from, int startSample, int numFrames);

        /** Fails unless exactly the declared frames were written; writes the pad byte. */
        juce::Result finish();

    private:
        juce::OutputStream& stream;
        AudioFileFormat info;
        juce::int64 written = 0;
        juce::HeapBlock<char> scratch;
        std::unique_ptr<FlacEncoder> flac;
    };
}
