// The tool's parameter flags against the parameter table: every parameter has its flag, its help
// line, and takes every value the plug-in does.

#include "cli/ParameterFlags.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

namespace plugin = tarven::plugin;
namespace cli = tarven::cli;
using plugin::TarvenHolmProcessor;

namespace
{
    // Runs both stages a command line goes through and hands back the first failure. A parse error
    // returns before apply is reached, so the processor is untouched in that case, and the caller
    // can read the message of whichever stage refused.
    juce::Result applyFlags (TarvenHolmProcessor& processor, const juce::StringArray& args)
    {
        cli::CommandLine line;

        if (auto result = line.parse (args, cli::ParameterFlags::names(), {}); result.failed())
            return result;

        return cli::ParameterFlags::apply (line, processor);
    }
}

TEST (ParameterFlags, HelpListsEveryParameterAsBefore)
{
    // What --help prints is what users read and scripts quote.
    EXPECT_EQ (cli::ParameterFlags::help(),
               "  --drive 0..1                         amount of saturation (default 0.3)\n"
               "  --character tube|tape|iron|sizzle    saturation character (default tube)\n"
               "  --tubetype triode|pentode            variant of tube (default triode)\n"
               "  --tapespeed 15|30                    variant of tape, in ips (default 15)\n"
               "  --tone -1..1                         tilt, -1 dark, +1 bright (default 0)\n"
               "  --mix 0..1                           share of the processed signal (default 1)\n"
               "  --output -18..12                     output gain in dB (default 0)\n"
               "  --auto-gain off|on                   output as loud as the input (default off)\n"
               "  --delta off|on                       only what the saturation adds (default off)\n");

    std::set<juce::String> flags;
    for (const auto& row : plugin::params::table)
        flags.insert (row.flag);

    // names() holds the flags without their leading dashes, just as the table does; the tests
    // below add "--" when they build arguments.
    EXPECT_EQ (cli::ParameterFlags::names(), flags);
    EXPECT_EQ (flags.count ("auto-gain"), 1u);
    EXPECT_EQ (flags.count ("autogain"), 0u) << "the flag is spelled as users read it, the id as hosts keep it";
}

TEST (ParameterFlags, EveryRowTakesItsWholeRangeAndRefusesBeyondIt)
{
    for (const auto& row : plugin::params::table)
    {
        const auto flag = "--" + juce::String (row.flag);

        if (row.isChoice())
        {
            // The stored value is the index of the word, so words and choices must pair up one to
            // one. ASSERT ends the whole test here, before the loops index into the list.
            ASSERT_EQ (row.flagWords.size(), row.choices.size()) << row.id;

            for (int index = 0; index < row.flagWords.size(); ++index)
            {
                // A new processor for each word keeps a value set by the previous pass from
                // satisfying this one.
                TarvenHolmProcessor processor;
                // Upper case shows that matching ignores case. With tube|tape|iron|sizzle, "TAPE"
                // has index 1, so the raw value, which is not normalised, must read 1.0.
                ASSERT_TRUE (applyFlags (processor, { flag, juce::String (row.flagWords[index]).toUpperCase() }).wasOk()) << row.id;
                EXPECT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), (float) index) << flag << " " << row.flagWords[index];
            }

            // A unit is taken only where the choices have one ("30 ips"), and only as a unit.
            const auto hasUnit = juce::String (row.choices[0]).endsWith (" ips");

            for (const auto& suffix : { "ips", " IPS" })
            {
                TarvenHolmProcessor processor;
                // For tapespeed the last word gives "30ips" and "30 IPS", so the space is optional
                // and case is ignored. For an off|on row it gives "onips", which must be refused.
                const auto word = juce::String (row.flagWords[row.flagWords.size() - 1]) + suffix;
                EXPECT_EQ (applyFlags (processor, { flag, word }).wasOk(), hasUnit) << flag << " " << word;
            }

            // A unit without a number and text after the unit are refused even by the row that
            // accepts units.
            for (const auto& word : { "none", "ips", "30ipsx" })
            {
                TarvenHolmProcessor processor;
                const auto refused = applyFlags (processor, { flag, word });
                EXPECT_EQ (refused.getErrorMessage(), flag + " must be one of " + row.flagWords.toArray().joinIntoString ("|") + ", not \"" + word + "\"");
            }

            continue;
        }

        // Both ends are inclusive. A start such as -1 for tone also needs the parser to read a
        // leading minus as a value, not as another flag.
        for (const auto value : { row.start, row.end })
        {
            TarvenHolmProcessor processor;
            ASSERT_TRUE (applyFlags (processor, { flag, juce::String (value) }).wasOk()) << flag << " " << value;
            EXPECT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), value) << flag;
        }

        // Both refusals share this processor, so the final check covers them together: drive given
        // 1.5 and then -0.5 must still read 0.3, not a value clamped to 1 or 0.
        TarvenHolmProcessor processor;
        EXPECT_TRUE (applyFlags (processor, { flag, juce::String (row.end + 0.5f) }).failed()) << flag;
        EXPECT_TRUE (applyFlags (processor, { flag, juce::String (row.start - 0.5f) }).failed()) << flag;
        EXPECT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue) << flag << ": a refused value sets nothing";
    }
}
