#include "AudioFiles.h"
#include "Commands.h"
#include "OfflineRenderer.h"
#include "ParameterFlags.h"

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
                const auto filled = juce::jlimit (0, width, (int) (done * width));
                std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                          << "] " << juce::jlimit (0, 100, (int) (done * 100.0)) << "%" << (done >= 1.0 ? "\n" : "") << std::flush;
            }
        };

        juce::Result checkOutputName (const juce::File& in, const juce::File& out, const juce::String& inputFormat)
        {
            const auto format = AudioFiles::formatForExtension (out);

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
        valueFlags.insert ({ "state", "save-state", "block" });

        if (auto result = line.parse (args, valueFlags, { "keep-latency", "float" }); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto stateOnly = line.positional.isEmpty() && line.has ("save-state");

        if (! stateOnly && line.positional.size() != 2)
            return fail ("render: needs IN and OUT (tarven-holm render --help)");

        double block = 512.0;
        if (auto result = line.getNumber ("block", 1.0, 65536.0, block); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (block != std::floor (block))
            return fail ("render: --block needs a whole number, not " + line.get ("block"));

        TarvenHolmProcessor processor;

        if (auto result = ParameterFlags::configure (line, processor); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto here = juce::File::getCurrentWorkingDirectory();
        const auto stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

        if (stateOnly)
        {
            if (auto result = ParameterFlags::saveState (stateOut, processor); result.failed())
                return fail ("render: " + result.getErrorMessage());

            return 0;
        }

        const auto in = here.getChildFile (line.positional[0]);
        const auto out = here.getChildFile (line.positional[1]);

        if (! in.existsAsFile())
            return fail ("render: file not found: " + in.getFullPathName());

        if (AudioFiles::isSameFile (in, out))
            return fail ("render: OUT is the same file as IN: " + out.getFullPathName());

        if (stateOut != juce::File() && (AudioFiles::isSameFile (stateOut, in) || AudioFiles::isSameFile (stateOut, out)))
            return fail ("render: --save-state must not name IN or OUT: " + stateOut.getFullPathName());

        AudioFile audio;

        if (auto result = AudioFiles::read (in, audio); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (auto result = checkOutputName (in, out, audio.formatName); result.failed())
            return fail ("render: " + result.getErrorMessage());

        auto bits = line.has ("float") ? 32 : audio.bitsPerSample;

        if (audio.formatName == "AIFF" && bits == 32)
        {
            if (line.has ("float"))
                return fail ("render: --float needs WAV; AIFF is written at 8, 16 or 24 bits");

            std::cerr << "tarven-holm: render: AIFF cannot be written at 32 bits here, writing 24 bits" << std::endl;
            bits = 24;
        }

        OfflineRenderer renderer;
        renderer.sampleRate = audio.sampleRate;
        renderer.blockSize = (int) block;
        renderer.keepLatency = line.has ("keep-latency");

        if (::isatty (STDERR_FILENO) && audio.samples.getNumSamples() > 5.0 * audio.sampleRate)
            renderer.progress = ProgressBar();

        const auto rendered = renderer.render (processor, audio.samples);

        if (auto result = AudioFiles::write (out, rendered, audio.sampleRate, audio.formatName, bits); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (stateOut != juce::File())
            if (auto result = ParameterFlags::saveState (stateOut, processor); result.failed())
                return fail ("render: " + result.getErrorMessage());

        return 0;
    }
}
