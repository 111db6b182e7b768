/*
 * Renders one audio file into another by joining a reader, a configured processor and a writer
 * through the callbacks of OfflineRenderer. Opening the input, choosing the output format and
 * configuring the processor come first, and a failure of any of them returns before the output is
 * begun. AtomicFile::write then supplies the stream that renderInto fills. Reader, processor and
 * writer belong to the single call; the stop signal is looked up in StopSignals.
 */
#include "cli/FileRender.h"

#include "audiofile/AtomicFile.h"
#include "audiofile/AudioFiles.h"
#include "audiofile/OutputFormat.h"
#include "cli/process/StopSignals.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace tarven::cli
{
    namespace
    {
        /** A bar on standard error, redrawn in place, only when someone is watching. */
        struct ProgressBar
        {
            void operator() (double done) const
            {
                constexpr int width = 40;
                // Both figures are cut, not rounded: 0.625 gives 25 of the 40 marks and 62%. The
                // limits keep the two string lengths below from going negative.
                const auto filled = juce::jlimit (0, width, (int) (done * width));
                std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                          << "] " << juce::jlimit (0, 100, (int) (done * 100.0)) << "%" << (done >= 1.0 ? "\n" : "") << std::flush;
            }
        };

        /** The renderer for one input with the command's settings, with a progress bar if asked
            for, on a terminal, and the input is longer than five seconds. */
        OfflineRenderer rendererFor (const audiofile::AudioFileFormat& input, const FileRender::Settings& settings, bool showProgress)
        {
            OfflineRenderer renderer;
            renderer.sampleRate = input.sampleRate;
            renderer.blockSize = settings.blockSize;
            renderer.keepLatency = settings.keepLatency;
            renderer.quality = settings.quality;

            // Exactly five seconds draws no bar: at 48000 Hz it takes 240001 frames. Otherwise
            // progress stays empty, which the renderer checks before calling it.
            if (showProgress && ::isatty (STDERR_FILENO) && (double) input.frames > 5.0 * input.sampleRate)
                renderer.progress = ProgressBar();

            return renderer;
        }
    }

    juce::Result FileRender::render (const juce::File& in, const juce::File& out, const Settings& settings, bool showProgress,
                                     const std::function<void (const juce::String&)>& warn, double& seconds)
    {
        audiofile::AudioFileReader reader;

        if (auto result = audiofile::AudioFiles::open (in, reader, StopSignals::stopRequested); result.failed())
            return result;

        const auto& input = reader.format();

        audiofile::AudioFileFormat output;
        juce::String notice;

        if (auto result = audiofile::OutputFormat::choose (out, input, settings.asFloat, output, notice); result.failed())
            return result;

        if (notice.isNotEmpty())
            warn (notice);

        plugin::TarvenHolmProcessor processor;

        // This has to precede the render, which prepares the processor with the parameters as they
        // are set at that moment.
        if (auto result = settings.parameters.configure (processor); result.failed())
            return result;

        const auto renderer = rendererFor (input, settings, showProgress);

        // A stop signal ends the render at its next block and removes the temporary file;
        // the target stays as it was. Integer samples over full scale are clipped: counted,
        // so that the user hears of it.
        juce::int64 clipped = 0;

        const auto renderInto = [&] (juce::OutputStream& stream) {
            std::unique_ptr<audiofile::AudioFileWriter> writer;
            OfflineRenderer::Streams streams;

            streams.read = [&reader] (juce::AudioBuffer<float>& into, int frames) { return reader.read (into, frames); };

            // The writer can only be made here, because the output's length depends on the
            // latency, known once the renderer has prepared the processor. The renderer calls
            // begin before any write, so streams.write may use the pointer unchecked.
            streams.begin = [&] (juce::int64 frames) {
                output.frames = frames;
                writer = std::make_unique<audiofile::AudioFileWriter> (stream, output);
                return writer->start();
            };

            streams.write = [&writer, &clipped, &output] (const juce::AudioBuffer<float>& from, int start, int frames) {
                if (StopSignals::received() != 0)
                    return juce::Result::fail ("interrupted");

                // Samples are counted per channel: a stereo frame at 1.25 and -1.25 adds two,
                // while exactly 1.0 or -1.0 adds none. Float output skips the count, as it keeps
                // such values.
                if (! output.isFloat)
                    for (int ch = 0; ch < from.getNumChannels(); ++ch)
                        for (const auto *x = from.getReadPointer (ch, start), *end = x + frames; x != end; ++x)
                            clipped += std::abs (*x) > 1.0f ? 1 : 0;

                return writer->write (from, start, frames);
            };

            if (auto result = renderer.render (processor, input.channels, input.frames, streams); result.failed())
                return result;

            return writer->finish();
        };

        const auto written = audiofile::AtomicFile::write (out, renderInto, StopSignals::stopRequested);

        // This is the input's length without the latency, also with --keep-latency: 96000 frames
        // at 48000 Hz give 2. It is set even if writing failed, but not on the earlier returns.
        seconds = (double) input.frames / input.sampleRate;

        if (written.wasOk() && clipped > 0)
            warn (juce::String (clipped) + (clipped == 1 ? " sample was" : " samples were") + " over full scale and clipped in "
                  + out.getFileName() + " (--float keeps them as they are; or lower --output)");

        return written;
    }
}
