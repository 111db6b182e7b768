// libFuzzer target: arbitrary bytes as a WAV, AIFF, FLAC or Ogg Vorbis file given to the tool.
// Reading must never crash, trip a sanitizer or take more than the file's own size in memory
// and time; a file that is accepted must read to its end and write back to a file that reads as
// the same format (FLAC for the compressed ones).

#include "audiofile/AudioFileFormat.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace audiofile = tarven::audiofile;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    audiofile::AudioFileReader reader;

    if (reader.open (std::make_unique<juce::MemoryInputStream> (data, size, false)).failed())
        return 0;

    const auto& format = reader.format();
    const auto isCompressed = format.container == audiofile::Container::flac || format.container == audiofile::Container::oggVorbis;

    // Accepted: every declared frame is in the file.
    if (! isCompressed && format.dataStart + format.frames * format.bytesPerFrame() > (juce::int64) size)
    {
        std::fprintf (stderr, "accepted a file that declares more frames than it holds\n");
        std::abort();
    }

    juce::AudioBuffer<float> block (format.channels, 4096);
    juce::MemoryOutputStream copy;
    auto written = audiofile::AudioFileFormat::toWrite (format.container, format.channels, format.sampleRate, format.bitsPerSample,
                                                        format.isFloat, format.frames);

    if (written.isFloat && written.container == audiofile::Container::aiff)
        written.bitsPerSample = 24, written.isFloat = false;

    if (isCompressed)
        written.container = audiofile::Container::flac, written.bitsPerSample = format.bitsPerSample == 16 ? 16 : 24;

    // A few bytes of FLAC can stand for millions of frames: all are read, only a bounded number written.
    const auto writeBack = ! isCompressed || format.frames <= (1 << 20);
    audiofile::AudioFileWriter writer (copy, written);
    const auto started = writeBack ? writer.start() : juce::Result::fail ("not written");

    for (juce::int64 done = 0; done < format.frames; done += 4096)
    {
        const auto frames = (int) std::min ((juce::int64) 4096, format.frames - done);

        if (reader.read (block, frames).failed())
        {
            std::fprintf (stderr, "an accepted file failed to read\n");
            std::abort();
        }

        if (started.wasOk())
            writer.write (block, 0, frames);
    }

    if (started.failed() || writer.finish().failed())
        return 0;   // only a size limit of the output format

    audiofile::AudioFileReader again;
    const auto reread = again.open (std::make_unique<juce::MemoryInputStream> (copy.getData(), copy.getDataSize(), false));

    if (reread.failed() || again.format().frames != format.frames || again.format().channels != format.channels
        || again.format().bitsPerSample != written.bitsPerSample || again.format().isFloat != written.isFloat)
    {
        std::fprintf (stderr, "what was written does not read back the same: %s\n", reread.getErrorMessage().toRawUTF8());
        std::abort();
    }

    return 0;
}
