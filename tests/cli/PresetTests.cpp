// The factory presets: the table, what each does to the demo signal, and the tool's presets
// command and render --preset. (How hosts load them: tests/juce-hosting, tests/external-hosts.)

#include "cli/ToolFixture.h"

#include "cli/demo/DemoSignal.h"
#include "cli/OfflineRenderer.h"
#include "plugin/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/UserPresets.h"

#include <cmath>
#include <map>
#include <set>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;
namespace presets = plugin::presets;
namespace params = plugin::params;

namespace
{
    /** Where the processor's parameters differ from a preset's values (with some changed on
        top), one line each; empty if nowhere. */
    std::string mismatches (TarvenHolmProcessor& processor, const presets::Preset& preset, std::map<std::string, float> changed = {})
    {
        std::string lines;

        for (const auto& row : params::table)
        {
            // An entry in changed wins over the preset's own value. The loop goes by the table's
            // rows, so a key in changed that matches no row id is silently ignored.
            const auto expected = changed.count (row.id) ? changed[row.id] : presets::valueOf (preset, row.id);
            // The raw value is in the parameter's own units, not the host's 0 to 1 range, so it
            // compares directly with the preset's number.
            const auto actual = processor.parameters.getRawParameterValue (row.id)->load();

            // The test is negated rather than written as a greater-than because a comparison with
            // NaN is false: this way a NaN on either side is reported as a mismatch.
            if (! (std::abs (actual - expected) <= 1e-6f))
                lines += std::string (row.id) + " " + std::to_string (actual) + ", not " + std::to_string (expected) + "\n";
        }

        return lines;
    }

    /** Title Case words of ASCII letters and digits, one space between them. */
    bool isPlainTitle (const juce::String& name)
    {
        // Leading, trailing and doubled spaces give empty tokens, which the loop rejects: "Warm
        // Bus" splits into "Warm", an empty word and "Bus".
        const auto words = juce::StringArray::fromTokens (name, " ", "");

        for (const auto& word : words)
            if (word.isEmpty() || ! word.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                || ! (juce::CharacterFunctions::isUpperCase (word[0]) || juce::CharacterFunctions::isDigit (word[0])))
                return false;

        // An empty name gives no tokens and would pass the loop unchecked, so it is refused here.
        return ! words.isEmpty() && name.length() <= 22;
    }
}

// Walks each preset twice: first the values it names, for order and need, then every parameter's
// resulting value, for range. The count per setting gathered on the way is checked at the end.
TEST (FactoryPresets, EveryPresetNamesWhereItDiffersFromTheDefaultsWithinTheRanges)
{
    EXPECT_GE (presets::count, 10);
    EXPECT_LE (presets::count, 16);
    std::set<juce::String> names;
    std::map<juce::String, int> perSetting;

    for (const auto& preset : presets::table)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (isPlainTitle (preset.name)) << "hosts, file names and the tool's column want short plain names";
        // The set holds slugs, not names, so two names that differ only in ways the slug drops
        // collide here too.
        EXPECT_TRUE (names.insert (presets::slugOf (preset)).second) << "two presets of one name";
        // Compares addresses: the lookup has to return this very table entry, not another one with
        // equal contents.
        EXPECT_EQ (presets::find (presets::slugOf (preset)), &preset);
        ++perSetting[presets::settingOf (preset).slug];

        // The values it names: each a parameter's, in the table's order (so each once), none at
        // its default, none after the first empty entry.
        int lastIndex = -1;
        // Empty entries don't end the loop; it goes on, so that a value placed after a gap is
        // caught instead of being skipped.
        auto ended = false;

        for (const auto& value : preset.values)
        {
            if (value.id == nullptr)
            {
                ended = true;
                continue;
            }

            const auto* row = params::find (value.id);
            // Fatal, because the checks below dereference row and do pointer arithmetic with it.
            ASSERT_NE (row, nullptr) << "a value for no parameter: " << value.id;
            EXPECT_FALSE (ended) << value.id << " after an empty entry";
            // Strictly greater covers both faults at once: indexes 2, 5, 5 fail at the second 5,
            // and 2, 5, 3 at the 3. Starting from -1 lets the first parameter, index 0, pass.
            EXPECT_GT (row - params::table, lastIndex) << value.id << ": out of the table's order, or twice";
            EXPECT_NE (value.value, row->defaultValue) << value.id << ": a preset names only where it differs";
            lastIndex = (int) (row - params::table);
        }

        // Goes through the whole parameter table, so parameters the preset leaves out are checked
        // as well.
        for (const auto& row : params::table)
        {
            const auto value = presets::valueOf (preset, row.id);
            EXPECT_TRUE (value >= row.start && value <= row.end) << row.id << " " << value;

            if (row.isChoice())
            {
                // Equal to its own floor means a whole number: 2.0 passes, 2.5 does not.
                EXPECT_EQ (value, std::floor (value)) << row.id << ": a choice takes an index";
            }
        }
    }

    // Looking up a setting that no preset uses inserts a zero, so it fails the check like one with
    // a single preset.
    for (const auto& setting : tarven::engine::characterSettings)
        EXPECT_GE (perSetting[setting.slug], 2) << setting.name;
}

TEST (FactoryPresets, EveryPresetRendersTheDemoFiniteWithinSixDecibelsOfItsPeak)
{
    const auto demo = tarven::demo::DemoSignal::make (48000.0, 6.0);
    const auto inputPeak = demo.getMagnitude (0, demo.getNumSamples());
    // 6 dB is a factor of about 1.995, so an input peak of 0.708 would allow an output peak of
    // about 1.41.
    const auto ceiling = inputPeak * juce::Decibels::decibelsToGain (6.0f);

    for (const auto& preset : presets::table)
    {
        // A new processor for each preset, so neither parameters nor audio state carry over from
        // the one before.
        TarvenHolmProcessor processor;
        tarven::presets::apply (preset, processor);
        // Checked before rendering: if the preset did not take, the render would say nothing about
        // it.
        ASSERT_EQ (mismatches (processor, preset), "") << preset.name;

        const auto output = tarven::cli::OfflineRenderer().render (processor, demo);
        auto peak = 0.0f;
        auto finite = true;

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                // Tracked apart from the peak, because std::max (peak, NaN) returns peak: a NaN
                // sample would leave the peak looking normal.
                finite = finite && std::isfinite (output.getSample (channel, i));
                peak = std::max (peak, std::abs (output.getSample (channel, i)));
            }

        EXPECT_TRUE (finite) << preset.name;
        EXPECT_LE (peak, ceiling) << preset.name << ": " << juce::Decibels::gainToDecibels (peak / inputPeak) << " dB over the input's peak";
    }
}

using PresetCommands = ToolFixture;

TEST_F (PresetCommands, ListTheTableAndRenderStartsFromOneWithFlagsOnTop)
{
    // One line per preset, in the table's order: the name, then two spaces or more.
    const auto list = tool ("presets");
    ASSERT_EQ (list.exitCode, 0) << list.errors;
    // The final newline is trimmed first so that it does not count as one more, empty line.
    const auto lines = juce::StringArray::fromLines (list.output.trimEnd());
    ASSERT_EQ (lines.size(), presets::count) << list.output;

    for (int i = 0; i < presets::count; ++i)
    {
        // Cutting at the first double space gives the whole name, since isPlainTitle holds factory
        // names to single spaces between words.
        EXPECT_EQ (lines[i].upToFirstOccurrenceOf ("  ", false, false), presets::table[i].name);
        EXPECT_TRUE (lines[i].endsWith (presets::settingOf (presets::table[i]).name)) << lines[i];
    }

    write ("in.wav", tones (2, 48000.0, 4800));
    // The last and the first entry, so a lookup that always fell back on one end of the table
    // would fail for the other.
    const auto& preset = presets::table[presets::count - 1];
    const auto& other = presets::table[0];

    // By its name in any case, quoted, and by its slug; the flags come on top of the preset.
    const auto byName = tool ("render in.wav a.wav --preset '" + juce::String (preset.name).toUpperCase() + "' --save-state name.state");
    ASSERT_EQ (byName.exitCode, 0) << byName.errors;
    const auto bySlug = tool ("render in.wav b.wav --preset " + presets::slugOf (other) + " --drive 0.9 --tone -1 --save-state slug.state");
    ASSERT_EQ (bySlug.exitCode, 0) << bySlug.errors;

    for (auto [file, chosen, changed] : { std::tuple { "name.state", &preset, std::map<std::string, float> {} },
                                          { "slug.state", &other, std::map<std::string, float> { { params::drive, 0.9f }, { params::tone, -1.0f } } } })
    {
        TarvenHolmProcessor processor;
        juce::MemoryBlock state;
        ASSERT_TRUE (folder.getChildFile (file).loadFileAsData (state)) << file;
        ASSERT_TRUE (processor.restoreState (state.getData(), (int) state.getSize()).wasOk()) << file;
        // Compares every parameter, so this shows both that the flags took effect and that they
        // changed nothing else: for slug.state only drive and tone may differ from the preset.
        EXPECT_EQ (mismatches (processor, *chosen, changed), "") << file;
    }
}

TEST_F (PresetCommands, UserPresetsAreListedAfterTheFactoryOnesAndFoundByName)
{
    // The user's folder in the tool's own data home.
    const auto dataHome = home.getChildFile ("data");
    const auto presetFolder = dataHome.getChildFile ("Quellbrook Audio/Tarven Holm/Presets");
    const auto withData = "XDG_DATA_HOME='" + dataHome.getFullPathName() + "'";
    auto values = tarven::presets::valuesOf (presets::table[0]);
    // Index 2 is the setting the listing has to show as "Iron" further down.
    values[(size_t) params::indexOf (params::character)] = 2.0f;
    // 0.625 is exact in binary, so saving and loading it need not cost any precision.
    values[(size_t) params::indexOf (params::drive)] = 0.625f;
    ASSERT_TRUE (tarven::presets::UserPresets (presetFolder).save ("My Iron Bus", values).wasOk());
    // A preset that is broken in two ways: its contents do not parse, and its name holds a real
    // newline, which would split its line in the listing if printed as it is.
    ASSERT_TRUE (presetFolder.getChildFile ("Bad\nName.tarvenpreset").replaceWithText ("not a preset"));

    const auto list = tool ("presets", withData);
    // The unreadable preset is reported in its own line and does not make the command fail.
    ASSERT_EQ (list.exitCode, 0) << list.errors;
    const auto lines = juce::StringArray::fromLines (list.output.trimEnd());
    // Both user files count, the broken one included. "Bad" sorts before "My", so it comes first
    // after the factory presets.
    ASSERT_EQ (lines.size(), presets::count + 2) << list.output;
    EXPECT_TRUE (lines[presets::count].startsWith ("Bad\\nName ")) << "on its own line: " << lines[presets::count];
    EXPECT_TRUE (lines[presets::count].contains ("  user  cannot be loaded: ")) << lines[presets::count];
    EXPECT_EQ (lines[presets::count + 1].upToFirstOccurrenceOf ("  ", false, false), "My Iron Bus");
    EXPECT_TRUE (lines[presets::count + 1].endsWith ("  user  Iron")) << lines[presets::count + 1];

    // --preset: by its name or its slug, flags on top; a factory name never reaches the folder.
    write ("in.wav", tones (2, 48000.0, 4800));
    const auto render = tool ("render in.wav out.wav --preset my-iron-bus --tone 0.5 --save-state user.state", withData);
    ASSERT_EQ (render.exitCode, 0) << render.errors;
    TarvenHolmProcessor processor;
    juce::MemoryBlock state;
    ASSERT_TRUE (folder.getChildFile ("user.state").loadFileAsData (state));
    ASSERT_TRUE (processor.restoreState (state.getData(), (int) state.getSize()).wasOk());
    // Drive and character have no flag in the command, so they can only come from the saved
    // preset; tone comes from its flag.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (params::drive)->load(), 0.625f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (params::character)->load(), 2.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (params::tone)->load(), 0.5f);

    // A preset that is there but unreadable and one that does not exist must give different
    // errors. The first name reaches the tool with its real newline, inside the quotes.
    for (auto [arguments, error] : { std::pair { "--preset 'Bad\nName'", "cannot be loaded" }, { "--preset nothing-here", "unknown preset" } })
    {
        const auto refused = tool (juce::String ("render in.wav out2.wav ") + arguments, withData);
        EXPECT_EQ (refused.exitCode, 1) << arguments;
        EXPECT_TRUE (refused.errors.contains (error)) << refused.errors;
        // Both refusals have to come before any output is created.
        EXPECT_FALSE (folder.getChildFile ("out2.wav").exists());
    }
}
