#pragma once

#include "audiofile/AudioFileFormat.h"

#include <functional>

namespace tarven::audiofile
{
    /** FLAC and Ogg Vorbis files read through the system's libFLAC, libogg and libvorbis.

        Neither format's header can be trusted for its length (FLAC may leave it out, and both
        can lie), nor do the libraries stop at damage on their own: they skip what they cannot
        decode. So a file is decoded once, whole, when it is opened, only counting: its length is
        then the number of frames really there, and any damage, cut-off frame, checksum mismatch
        or length that disagrees with the header is an error before any output has begun. Reading
        decodes it a second time, a frame at a time, so memory stays bounded by one frame.

        What a file holds besides the audio is not kept, so that memory does not grow with what
        its headers claim: only FLAC's stream information block is asked of libFLAC, Ogg Vorbis
        comments are skipped as they arrive, and each section of a chained Ogg file is let go
        when the next begins.
    */
    class CompressedAudioReader
    {
    public:
        virtual ~CompressedAudioReader() = default;

        /** True for a stream that starts as a FLAC or an Ogg file does, or with an ID3v2 tag (which
            taggers put in front of FLAC); leaves it at its start. */
        static bool recognises (juce::InputStream&);

        /** Takes the stream, checks the whole file and fills in its format (FLAC, or
            Ogg Vorbis with 0 bits: a lossy file has no depth of its own). The check decodes
            the whole file, which can take seconds: it asks shouldStop (if given) as it goes and
            fails with "interrupted" once that says yes. */
        static juce::Result open (std::unique_ptr<juce::InputStream>, AudioFileFormat&, std::unique_ptr<CompressedAudioReader>&,
                                  const std::function<bool()>& shouldStop = {});

        /** Reads the next numFrames frames (no more than remain) into the buffer from its start. */
        virtual juce::Result read (juce::AudioBuffer<float>& into, int numFrames) = 0;
    };

    /** Writes a FLAC file of 16 or 24 bits into a stream, which must be able to seek back: the
        header is completed (its checksum and frame sizes) once all the audio is written. */
    class FlacEncoder
    {
    public:
        FlacEncoder (juce::OutputStream&, const AudioFileFormat&);
        ~FlacEncoder();

        juce::Result start();

        /** Rounds to the nearest step and clips to full scale. */
        juce::Result write (const juce::AudioBuffer<float>& from, int startSample, int numFrames);

        juce::Result finish();

        /** The highest sample rate a FLAC file for any player may have. */
        static constexpr double maxSampleRate = 655350.0;

    private:
        struct Callbacks;

        juce::OutputStream& stream;
        AudioFileFormat info;
        void* encoder = nullptr;   // FLAC__StreamEncoder, whose header only the source includes
        bool abandoned = false;
        std::vector<int> interleaved;
    };
}
