/*
 * Writes a synthesised demo signal to an audio file whose extension chooses the container.
 * Arguments, ranges and container are checked first, so a mistyped option is reported before any
 * audio is made or any file written.
 */
#include "audiofile/AudioFiles.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/demo/DemoSignal.h"
#include "cli/process/StopSignals.h"

namespace tarven::cli
{
    int Commands::generate (const juce::StringArray& args)
    {
        CommandLine line;

        if (auto result = line.parse (args, { "seconds", "rate", "bits" }, {}); result.failed())
            return fail ("generate: " + result.getErrorMessage());

        if (line.positional.size() != 1)
            return fail ("generate: needs OUT.wav (tarven-holm generate --help)");

        double seconds = 6.0, rate = 48000.0, bits = 24.0;

        // Each row points at the local it fills, so one loop reads and range-checks all three
        // flags.
        for (auto [flag, low, high, value] : {
                 std::tuple { "seconds", 0.01, 600.0, &seconds },
                 std::tuple { "rate", 8000.0, 384000.0, &rate },
                 std::tuple { "bits", 16.0, 32.0, &bits },
             })
            if (auto result = line.getNumber (flag, low, high, *value); result.failed())
                return fail ("generate: " + result.getErrorMessage());

        // The range above would let 20 through. Comparing doubles exactly is fine here, as whole
        // numbers this small are held exactly.
        if (bits != 16.0 && bits != 24.0 && bits != 32.0)
            return fail ("generate: --bits must be 16, 24 or 32");

        const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (line.positional[0]);
        const auto container = audiofile::writableContainerFor (out);

        if (! container.has_value())
            return fail ("generate: OUT must end in .wav, .aiff or .flac: " + out.getFullPathName());

        // 32 bits selects float samples, 16 and 24 integer ones.
        const auto result = audiofile::AudioFiles::write (out, demo::DemoSignal::make (rate, seconds), rate, *container, (int) bits, bits == 32.0,
                                                          StopSignals::stopRequested);
        return result.wasOk() ? 0 : fail ("generate: " + result.getErrorMessage());
    }
}
