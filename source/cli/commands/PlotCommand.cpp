/*
 * Measures every character setting under the same flags and draws the chosen ones as one PNG. A
 * probe processor takes the flags first, so a bad value ends the command before the slow part; its
 * parameters then decide which measurements are shown. The configure callback gives each measured
 * processor the same drive and flags, and the caption is built from the same numbers.
 */
#include "cli/pictures/CharacterPlot.h"
#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "cli/pictures/PngFile.h"
#include "plugin/Parameters.h"

namespace tarven::cli
{
    int Commands::plot (const juce::StringArray& args)
    {
        CommandLine line;

        namespace params = plugin::params;

        if (auto result = line.parse (args, { params::drive, params::tone, params::mix, params::output, params::character, params::tubeType, params::tapeSpeed }, {});
            result.failed())
            return fail ("plot: " + result.getErrorMessage());

        juce::File out;
        if (auto result = line.getPngOutput ("plot", out); result.failed())
            return fail ("plot: " + result.getErrorMessage());

        // Check every value once, before six processors are built; the probe then holds the choice.
        plugin::TarvenHolmProcessor probe;
        if (auto result = ParameterFlags::apply (line, probe); result.failed())
            return fail ("plot: " + result.getErrorMessage());

        const auto chosen = probe.readParameters();
        // Without --character this is just the probe's initial choice, which is why the code below
        // also asks whether the flag was given.
        const auto character = engine::characterFrom (chosen.character);

        // A variant narrows its own character's cards; on any other it would be silently ignored.
        for (const auto& [flag, owner] : { std::pair (params::tubeType, engine::Character::Tube), std::pair (params::tapeSpeed, engine::Character::Tape) })
            if (line.has (flag) && (! line.has (params::character) || character != owner))
                return fail ("plot: --" + juce::String (flag) + " goes with --character "
                             + params::get (params::character).flagWords[(int) owner]);
        // The result of getNumber is not looked at, so this must stay after the probe has accepted
        // the flags.
        const auto number = [&line] (const char* id, double& value) {
            const auto& row = params::get (id);
            line.getNumber (id, row.start, row.end, value);
        };

        double drive = 0.5, tone = 0.0, mix = 1.0, output = 0.0;
        number (params::drive, drive);
        number (params::tone, tone);
        number (params::mix, mix);
        number (params::output, output);

        const auto configure = [&] (plugin::TarvenHolmProcessor& processor) {
            // Drive is set even when no flag gives it, so that the curves are measured at the 50 %
            // the caption then states.
            processor.setPlainValue (params::drive, (float) drive);
            ParameterFlags::apply (line, processor);
        };

        // All six are measured, so that a picture of some of them has the axes of the whole.
        std::vector<CharacterPlot::Measurement> all, shown;
        for (const auto& setting : CharacterPlot::settings())
            all.push_back (CharacterPlot::measure (setting, configure));

        // For a character other than tube or tape this falls to tapeSpeed, without effect: the
        // loop above refuses either variant flag unless its owner was chosen.
        const auto variantFlag = character == engine::Character::Tube ? params::tubeType : params::tapeSpeed;
        // With no --character every card is shown, with --character tube all tube cards, and with
        // a tube type as well only the card of that variant.
        for (const auto& m : all)
        {
            const auto& setting = m.setting.character;
            if (! line.has (params::character)
                || (setting.character == character
                    && (! line.has (variantFlag) || setting.variant == engine::variantFrom (character, chosen.tubeType, chosen.tapeSpeed))))
                shown.push_back (m);
        }

        // Drive is always named, the others only when they differ from their starting values:
        // drive 0.5 and mix 0.8 give "drive 50 %, mix 80 %".
        auto caption = "drive " + juce::String (juce::roundToInt (drive * 100.0)) + " %";
        if (tone != 0.0)
            caption << ", tone " << juce::String (tone, 2);
        if (mix != 1.0)
            caption << ", mix " << juce::String (juce::roundToInt (mix * 100.0)) << " %";
        if (output != 0.0)
            caption << ", output " << juce::String (output, 1) << " dB";

        // The scale comes from all, not shown; taking it from shown would change the axes with the
        // selection.
        const auto image = CharacterPlot::draw (shown, CharacterPlot::curveScale (all), caption);

        const auto result = PngFile::write (out, image);

        return result.wasOk() ? 0 : fail ("plot: " + result.getErrorMessage());
    }
}
