/*
 * Runs the render command in its three forms: one file, a batch into a folder, or only saving a
 * state. Control passes from the form of the command line to the counts, the settings and a
 * configured processor, each step returning before the next if it fails, and only then to the code
 * that writes. The same processor is used for checking the parameters and for saving the state, so
 * what is saved is what was checked. Errors travel up as juce::Result and become a message and
 * exit code in render or renderOne.
 */
#include "audiofile/AtomicFile.h"
#include "audiofile/OutputFormat.h"
#include "cli/Commands.h"
#include "cli/FileRender.h"
#include "cli/ParameterFlags.h"
#include "cli/batch/BatchRender.h"
#include "cli/batch/BatchShard.h"
#include "cli/process/StopSignals.h"

#include <cmath>
#include <thread>
#include <tuple>

namespace tarven::cli
{
    namespace
    {
        /** IN OUT, IN... --out-dir DIR, or --save-state alone, each with the flags it takes. */
        juce::Result checkForm (const CommandLine& line, bool batch, bool stateOnly)
        {
            // A batch needs at least one input and takes any number. stateOnly skips the count
            // because it is true only when there are no positionals.
            if (batch ? line.positional.isEmpty() : (! stateOnly && line.positional.size() != 2))
                return juce::Result::fail ("needs IN and OUT, or IN... --out-dir DIR (tarven-holm render --help)");

            if (! batch)
            {
                for (auto* flag : { "jobs", "overwrite", "shard", "dry-run" })
                    if (line.has (flag))
                        return juce::Result::fail ("--" + juce::String (flag) + " goes with --out-dir");

                if (line.has ("format"))
                    return juce::Result::fail ("--format goes with --out-dir; OUT's extension chooses the format of a single render");
            }

            return juce::Result::ok();
        }

        /** --block and --jobs, whole numbers in their ranges, and a batch's --shard. */
        juce::Result readCounts (const CommandLine& line, double& block, double& jobs, BatchShard& shard)
        {
            // The range is checked first, then the fraction: 2.5 differs from its floor 2 and is
            // refused, while 4.0 passes. This makes the later casts to int exact.
            const auto wholeNumber = [&line] (const juce::String& flag, double low, double high, double& value) {
                if (auto result = line.getNumber (flag, low, high, value); result.failed())
                    return result;

                return value == std::floor (value) ? juce::Result::ok() : juce::Result::fail ("--" + flag + " needs a whole number, not " + line.get (flag));
            };

            // Both ranges start at 1, so neither an empty block nor a batch without workers can be
            // asked for.
            for (auto [flag, high, value] : { std::tuple { "block", 65536.0, &block }, { "jobs", 256.0, &jobs } })
                if (auto result = wholeNumber (flag, 1.0, high, *value); result.failed())
                    return result;

            // Before anything is read, the state file and the inputs' folders included.
            if (line.has ("shard"))
                return BatchShard::parse (line.get ("shard"), shard);

            return juce::Result::ok();
        }

        /** What every file gets: --keep-latency, --float, --quality, --format, and the
            parameters (--state or --preset, and the flags) read, not yet applied. */
        juce::Result readSettings (const CommandLine& line, FileRender::Settings& settings)
        {
            settings.keepLatency = line.has ("keep-latency");
            settings.asFloat = line.has ("float");

            if (line.has ("quality"))
                if (auto result = OfflineRenderer::parseQuality (line.get ("quality"), settings.quality); result.failed())
                    return result;

            if (line.has ("format"))
            {
                const auto word = line.get ("format");
                // nullopt marks an unknown word and is refused just below. The comparison is
                // case-sensitive, so "WAV" is refused too.
                settings.format = word == "wav"    ? std::optional (audiofile::Container::wav)
                                  : word == "aiff" ? std::optional (audiofile::Container::aiff)
                                  : word == "flac" ? std::optional (audiofile::Container::flac)
                                                   : std::nullopt;

                if (! settings.format.has_value())
                    return juce::Result::fail ("--format must be wav, aiff or flac, not \"" + word + "\"");
            }

            // Only reads the parameters; render applies them to a processor afterwards, where
            // configure can still refuse them.
            return settings.parameters.read (line);
        }

        /** render IN OUT: everything about the outputs checked before IN is opened (decoding a
            compressed file whole, to check it, takes seconds), then the one file, then the state. */
        int renderOne (const CommandLine& line, const FileRender::Settings& settings, const juce::File& stateOut, plugin::TarvenHolmProcessor& configured)
        {
            // getChildFile resolves a relative path against the working folder and takes an
            // absolute one as it is.
            const auto here = juce::File::getCurrentWorkingDirectory();
            const auto in = here.getChildFile (line.positional[0]);
            const auto out = here.getChildFile (line.positional[1]);

            // Only an out parameter for containerFor; the call is made for its verdict on OUT's
            // extension together with --float.
            auto outContainer = audiofile::Container::wav;

            if (auto result = audiofile::OutputFormat::containerFor (out, settings.asFloat, outContainer); result.failed())
                return Commands::fail ("render: " + result.getErrorMessage());

            if (auto result = audiofile::AtomicFile::checkTarget (out); result.failed())
                return Commands::fail ("render: " + result.getErrorMessage());

            // An empty File means that --save-state was not given.
            if (stateOut != juce::File())
                if (auto result = audiofile::AtomicFile::checkTarget (stateOut); result.failed())
                    return Commands::fail ("render: --save-state: " + result.getErrorMessage());

            // Needs its own check: an IN that exists and can be replaced may be a perfectly good
            // target, and the render would then overwrite its own source.
            if (audiofile::AtomicFile::isSameFile (in, out))
                return Commands::fail ("render: OUT is the same file as IN: " + out.getFullPathName());

            // The state is written last, so a shared name would put it in place of the source or
            // of the audio just rendered.
            if (stateOut != juce::File() && (audiofile::AtomicFile::isSameFile (stateOut, in) || audiofile::AtomicFile::isSameFile (stateOut, out)))
                return Commands::fail ("render: --save-state must not name IN or OUT: " + stateOut.getFullPathName());

            // From here on Ctrl-C, kill and a closed terminal stop the render at its next block and
            // remove the temporary file; the target stays as it was.
            StopSignals::catchThem();

            double seconds = 0.0;
            // Prints through fail but drops the value it returns, so a warning does not change the
            // exit code.
            const auto warn = [] (const juce::String& text) { Commands::fail ("render: " + text); };
            const auto written = FileRender::render (in, out, settings, true, warn, seconds);

            // A failure after a stop signal is the stop; the shell's convention is 128 + the signal.
            const auto failWith = [] (const juce::Result& result, const juce::File& file) {
                // With no signal received this is an ordinary error. After Ctrl-C (SIGINT, 2) the
                // exit code is 130, after a plain kill (SIGTERM, 15) it is 143.
                if (StopSignals::received() == 0)
                    return Commands::fail ("render: " + result.getErrorMessage());

                Commands::fail (juce::String ("render: stopped by ") + StopSignals::name() + ", nothing written: " + file.getFullPathName());
                return StopSignals::exitCode();
            };

            if (written.failed())
                return failWith (written, out);

            // The state follows the audio, so a failed render leaves no new state file. If saving
            // the state fails, the finished OUT stays and the message names the state file.
            if (stateOut != juce::File())
                if (auto result = ParameterFlags::saveState (stateOut, configured); result.failed())
                    return failWith (result, stateOut);

            return 0;
        }
    }

    int Commands::render (const juce::StringArray& args)
    {
        CommandLine line;
        // The parameter flags come from ParameterFlags, so only the flags special to this command
        // are listed here.
        auto valueFlags = ParameterFlags::names();
        valueFlags.insert ({ "state", "preset", "save-state", "block", "out-dir", "jobs", "quality", "format", "shard" });

        if (auto result = line.parse (args, valueFlags, { "keep-latency", "float", "overwrite", "dry-run" }); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto batch = line.has ("out-dir");
        // True for a line such as "render --save-state FILE" with no inputs; with --out-dir the
        // line is a batch, which must have inputs.
        const auto stateOnly = ! batch && line.positional.isEmpty() && line.has ("save-state");

        if (auto result = checkForm (line, batch, stateOnly); result.failed())
            return fail ("render: " + result.getErrorMessage());

        // hardware_concurrency may return 0 when the number is unknown; jmax turns that into one
        // worker.
        double block = 512.0, jobs = juce::jmax (1.0, (double) std::thread::hardware_concurrency());
        BatchShard shard;
        FileRender::Settings settings;

        if (auto result = readCounts (line, block, jobs, shard); result.failed())
            return fail ("render: " + result.getErrorMessage());

        settings.blockSize = (int) block;

        if (auto result = readSettings (line, settings); result.failed())
            return fail ("render: " + result.getErrorMessage());

        // The state and the flags are checked once, here, on a processor that is also the one
        // whose state --save-state writes.
        plugin::TarvenHolmProcessor configured;

        // Comes before all three forms, so a bad state, preset or flag is reported before any
        // audio or state is written.
        if (auto result = settings.parameters.configure (configured); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto here = juce::File::getCurrentWorkingDirectory();
        const auto stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

        if (stateOnly)
        {
            if (auto result = ParameterFlags::saveState (stateOut, configured); result.failed())
                return fail ("render: " + result.getErrorMessage());

            return 0;
        }

        // stateOut is not handed on: a batch gets the command line and the configured processor
        // instead.
        if (batch)
            return BatchRender::run (line, settings, (int) jobs, shard, configured);

        return renderOne (line, settings, stateOut, configured);
    }
}
