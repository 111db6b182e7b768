/*
 * Carries out the render command: it parses and checks the arguments, sets up a processor from
 * them, then either writes just the state blob or streams the input file through the processor
 * into the output file. Flags, names and formats are checked before the output is begun, so a bad
 * command line leaves the target alone. The reader, the processor and the output format are locals
 * of Commands::render, shared by reference with the callbacks that read, begin and write the
 * audio. Errors come back as juce::Result and are turned into the exit code here.
 */
#include "AudioFiles.h"
#include "Commands.h"
#include "OfflineRenderer.h"
#include "ParameterFlags.h"
#include "StopSignals.h"

#include <csignal>

#include <iostream>
#include <unistd.h>

namespace tool
{
    namespace
    {
        /** A bar on standard error, redrawn in place, only when someone is watching. */
        struct ProgressBar
        {
            void operator() (double done) const
            {
                constexpr int width = 40;
                // Half done fills 20 of the 40 cells. The clamp keeps both counts at zero or
                // above; a negative one cast to size_t would ask for an enormous string.
                const auto filled = juce::jlimit (0, width, (int) (done * width));
                // The carriage return makes each call overwrite the bar before it, and the newline
                // comes only at 1.0, so that later output starts on a fresh line.
                std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                          << "] " << juce::jlimit (0, 100, (int) (done * 100.0)) << "%" << (done >= 1.0 ? "\n" : "") << std::flush;
            }
        };

        // Compares the format that OUT's name stands for with the one found in IN. Nothing is
        // converted between containers: WAV input with an OUT of x.aiff is refused.
        juce::Result checkOutputName (const juce::File& in, const juce::File& out, const juce::String& inputFormat)
        {
            const auto format = AudioFiles::formatForExtension (out);

            // Tested ahead of the general check so that FLAC gets a message of its own.
            if (out.hasFileExtension ("flac"))
                return juce::Result::fail ("FLAC is not supported by this build (WAV and AIFF only): " + out.getFullPathName());

            if (format.isEmpty())
                return juce::Result::fail ("OUT must end in .wav or .aiff: " + out.getFullPathName());

            if (format != inputFormat)
                return juce::Result::fail ("OUT must be " + inputFormat + " like IN (" + in.getFileName() + "): " + out.getFullPathName());

            return juce::Result::ok();
        }
    }

    int Commands::render (const juce::StringArray& args)
    {
        CommandLine line;
        auto valueFlags = ParameterFlags::names();
        valueFlags.insert ({ "state", "save-state", "block", "quality" });

        if (auto result = line.parse (args, valueFlags, { "keep-latency", "float" }); result.failed())
            return fail ("render: " + result.getErrorMessage());

        // With --save-state and no file names, the command writes the state and renders no audio.
        // A single name is still an error, because a render takes exactly two.
        const auto stateOnly = line.positional.isEmpty() && line.has ("save-state");

        if (! stateOnly && line.positional.size() != 2)
            return fail ("render: needs IN and OUT (tarven-holm render --help)");

        double block = 512.0;
        if (auto result = line.getNumber ("block", 1.0, 65536.0, block); result.failed())
            return fail ("render: " + result.getErrorMessage());

        // The range check works on a double, so 512.5 would pass it and then be cut to 512 by the
        // cast to int further down.
        if (block != std::floor (block))
            return fail ("render: --block needs a whole number, not " + line.get ("block"));

        auto quality = OfflineRenderer::Quality::standard;

        if (line.has ("quality"))
            if (auto result = OfflineRenderer::parseQuality (line.get ("quality"), quality); result.failed())
                return fail ("render: " + result.getErrorMessage());

        TarvenHolmProcessor processor;

        if (auto result = ParameterFlags::configure (line, processor); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto here = juce::File::getCurrentWorkingDirectory();
        // An empty File stands for "no --save-state" and is tested as such below.
        const auto stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

        if (stateOnly)
        {
            if (auto result = ParameterFlags::saveState (stateOut, processor); result.failed())
                return fail ("render: " + result.getErrorMessage());

            return 0;
        }

        const auto in = here.getChildFile (line.positional[0]);
        const auto out = here.getChildFile (line.positional[1]);

        if (AudioFiles::isSameFile (in, out))
            return fail ("render: OUT is the same file as IN: " + out.getFullPathName());

        // The state is saved after the audio, so sharing a name with OUT would replace the
        // finished render, and sharing one with IN would replace the source.
        if (stateOut != juce::File() && (AudioFiles::isSameFile (stateOut, in) || AudioFiles::isSameFile (stateOut, out)))
            return fail ("render: --save-state must not name IN or OUT: " + stateOut.getFullPathName());

        AudioFileReader reader;

        if (auto result = AudioFiles::open (in, reader); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto& input = reader.format();

        if (auto result = checkOutputName (in, out, input.formatName); result.failed())
            return fail ("render: " + result.getErrorMessage());

        // The input's sample format, or 32-bit float; AIFF is written as big-endian integers.
        auto output = input;
        output.isFloat = line.has ("float") || input.isFloat;
        // Float output is 32-bit whatever the input's depth, while integer output keeps that
        // depth: 16-bit in, 16-bit out.
        output.bitsPerSample = output.isFloat ? 32 : input.bitsPerSample;
        output.isBigEndian = output.formatName == "AIFF";

        // Float can come from the flag or from the input itself. An explicit --float is refused,
        // since it cannot be honoured; a float input only falls back to 24-bit integers, with a
        // warning.
        if (output.formatName == "AIFF" && output.isFloat)
        {
            if (line.has ("float"))
                return fail ("render: --float needs WAV; AIFF is written as 8, 16, 24 or 32-bit integers");

            std::cerr << "tarven-holm: render: float AIFF cannot be written here, writing 24-bit integers" << std::endl;
            output.isFloat = false;
            output.bitsPerSample = 24;
        }

        OfflineRenderer renderer;
        renderer.sampleRate = input.sampleRate;
        renderer.blockSize = (int) block;
        renderer.keepLatency = line.has ("keep-latency");
        renderer.quality = quality;

        // The bar appears only if standard error is a terminal and the input lasts more than five
        // seconds, which at 48000 Hz means over 240000 frames. Otherwise progress stays empty.
        if (::isatty (STDERR_FILENO) && (double) input.frames > 5.0 * input.sampleRate)
            renderer.progress = ProgressBar();

        // From here on Ctrl-C and kill stop the render at its next block and remove the
        // temporary file; the target stays as it was.
        StopSignals::catchThem();

        const auto written = AudioFiles::writeAtomically (out, [&] (juce::OutputStream& stream)
        {
            // Stays null until the begin callback has run. The write callback and the closing
            // finish() both dereference it, so begin must come before either.
            std::unique_ptr<AudioFileWriter> writer;
            OfflineRenderer::Streams streams;

            streams.read = [&reader] (juce::AudioBuffer<float>& into, int frames) { return reader.read (into, frames); };

            streams.begin = [&] (juce::int64 frames)
            {
                // Must be set before the writer is built from output. It replaces the count copied
                // from the input, which is too small when the latency is kept.
                output.frames = frames;
                writer = std::make_unique<AudioFileWriter> (stream, output);
                return writer->start();
            };

            streams.write = [&writer] (const juce::AudioBuffer<float>& from, int start, int frames)
            {
                // Polled before each write, so a stop takes the same way out as a failed write:
                // the error leaves this callback and finish() is not reached.
                if (StopSignals::received() != 0)
                    return juce::Result::fail ("interrupted");

                return writer->write (from, start, frames);
            };

            if (auto result = renderer.render (processor, input.channels, input.frames, streams); result.failed())
                return result;

            return writer->finish();
        });

        // A failure after a stop signal is the stop; the shell's convention is 128 + the signal.
        const auto failWith = [] (const juce::Result& result, const juce::File& file)
        {
            if (StopSignals::received() == 0)
                return fail ("render: " + result.getErrorMessage());

            // Called for its message alone; its return value is dropped so that the exit code
            // tells which signal came.
            fail ("render: stopped by " + juce::String (StopSignals::received() == SIGINT ? "SIGINT" : "SIGTERM")
                  + ", nothing written: " + file.getFullPathName());
            return StopSignals::exitCode();
        };

        if (written.failed())
            return failWith (written, out);

        // Reached only once the audio has been written, so a failed render leaves an existing
        // state file untouched.
        if (stateOut != juce::File())
            if (auto result = ParameterFlags::saveState (stateOut, processor); result.failed())
                return failWith (result, stateOut);

        return 0;
    }
}
