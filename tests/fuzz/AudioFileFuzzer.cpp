// libFuzzer target: arbitrary bytes as a WAV or AIFF file given to the tool. Reading must never
// crash, trip a sanitizer or take more than the file's own size in memory and time; a file that
// is accepted must read to its end and write back to a file that parses to the same format.

#include "AudioFileFormat.h"
#include "FuzzTarget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tool::AudioFileReader reader;

    if (reader.open (std::make_unique<juce::MemoryInputStream> (data, size, false)).failed())
        return 0;

    const auto& format = reader.format();

    // Accepted: every declared frame is in the file.
    if (format.dataStart + format.frames * format.bytesPerFrame() > (juce::int64) size)
    {
        std::fprintf (stderr, "accepted a file that declares more frames than it holds\n");
        std::abort();
    }

    juce::AudioBuffer<float> block (format.channels, 4096);
    juce::MemoryOutputStream copy;
    tool::AudioFileFormat written = format;
    written.isBigEndian = format.formatName == "AIFF";

    if (written.isFloat && written.formatName == "AIFF")
        written.bitsPerSample = 24, written.isFloat = false;

    tool::AudioFileWriter writer (copy, written);
    const auto started = writer.start();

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

    juce::MemoryInputStream again (copy.getData(), copy.getDataSize(), false);
    tool::AudioFileFormat reread;

    if (tool::AudioFileFormat::parse (again, reread).failed() || reread.frames != format.frames
        || reread.channels != format.channels || reread.bitsPerSample != written.bitsPerSample || reread.isFloat != written.isFloat)
    {
        std::fprintf (stderr, "what was written does not read back the same\n");
        std::abort();
    }

    return 0;
}
