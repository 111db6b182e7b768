/*
 * Measures every character setting under the same drive, tone, mix and output, and draws the
 * results into one captioned PNG. A throwaway processor takes the flags first, so a bad value is
 * reported before any measuring starts. The same flags are then read again as plain numbers, for
 * the caption and for the drive that the measured processors start from.
 */
#include "cli/CharacterPlot.h"
#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "cli/PngFile.h"
#include "plugin/Parameters.h"

namespace tool
{
    int Commands::plot (const juce::StringArray& args)
    {
        CommandLine line;

        if (auto result = line.parse (args, { holm::params::drive, holm::params::tone, holm::params::mix, holm::params::output }, {}); result.failed())
            return fail ("plot: " + result.getErrorMessage());

        juce::File out;
        if (auto result = line.getPngOutput ("plot", out); result.failed())
            return fail ("plot: " + result.getErrorMessage());

        // Check every value once, before six processors are built.
        {
            TarvenHolmProcessor probe;
            if (auto result = ParameterFlags::apply (line, probe); result.failed())
                return fail ("plot: " + result.getErrorMessage());
        }

        namespace params = holm::params;
        // The Result is dropped because probe has already accepted these same flags.
        const auto number = [&line] (const char* id, double& value) {
            const auto& row = params::get (id);
            line.getNumber (id, row.start, row.end, value);
        };

        double drive = 0.5, tone = 0.0, mix = 1.0, output = 0.0;
        number (params::drive, drive);
        number (params::tone, tone);
        number (params::mix, mix);
        number (params::output, output);

        // Drive is set first so that 0.5 holds when --drive is absent; apply then puts the flags
        // given on top.
        const auto configure = [&] (TarvenHolmProcessor& processor) {
            processor.setPlainValue (params::drive, (float) drive);
            ParameterFlags::apply (line, processor);
        };

        std::vector<CharacterPlot::Measurement> measurements;
        for (const auto& setting : CharacterPlot::settings())
            measurements.push_back (CharacterPlot::measure (setting, configure));

        // Drive is always named, the others only when they differ from the values set above: tone
        // 0.25 and mix 0.5 give "drive 50 %, tone 0.25, mix 50 %".
        auto caption = "drive " + juce::String (juce::roundToInt (drive * 100.0)) + " %";
        if (tone != 0.0)
            caption << ", tone " << juce::String (tone, 2);
        if (mix != 1.0)
            caption << ", mix " << juce::String (juce::roundToInt (mix * 100.0)) << " %";
        if (output != 0.0)
            caption << ", output " << juce::String (output, 1) << " dB";

        const auto image = CharacterPlot::draw (measurements, caption);

        const auto result = PngFile::write (out, image);

        return result.wasOk() ? 0 : fail ("plot: " + result.getErrorMessage());
    }
}
