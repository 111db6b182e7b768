/*
 * Pins down what a host, the command-line tool and the window can rely on: the parameters' order,
 * identifiers, ranges, defaults and texts, the rows of the parameter table, and the processor's
 * fixed answers and bus layouts. The parameters are compared twice, with values written out here
 * and with the plug-in's own table, so the table is checked against something other than itself.
 * Value texts are tested as plain functions, then read back through the table's rows, and then
 * through the parameters as a host does it. Plain values are in a parameter's own units, while the
 * host's side works in 0 to 1, so many checks convert between them.
 */
#include "plugin/ParameterText.h"
#include "plugin/Parameters.h"
#include "support/ProcessorFixture.h"
#include "support/TypedTexts.h"

#include <array>
#include <set>
#include <stdexcept>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    // The rows are spelled out rather than taken from the plug-in's table, so a changed default,
    // name or order there shows up as a failure.
    struct ParameterCase
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* defaultText;
        const char* label;
        int versionHint;
        int engineField;   // the field of the engine's parameters it sets, as fieldsOf lists them; -1: none (the frame's)
    };

    // The first seven keep their places: hosts know a parameter by its identifier, and some by its index.
    const ParameterCase parameterTable[] = {
        { "drive", "Drive", 0.3f, "30%", "", 1, 0 },
        { "character", "Character", 0.0f, "Tube", "", 1, 1 },
        { "tubetype", "Tube Type", 0.0f, "Triode", "", 1, 2 },
        { "tapespeed", "Tape Speed", 0.0f, "15 ips", "", 1, 3 },
        { "tone", "Tone", 0.0f, "Flat", "", 1, 4 },
        { "mix", "Mix", 1.0f, "100%", "", 1, 5 },
        { "output", "Output", 0.0f, "0.0 dB", "dB", 1, 6 },
        { "autogain", "Auto Gain", 0.0f, "Off", "", 2, 7 },
        { "delta", "Delta", 0.0f, "Off", "", 2, -1 },
    };

    /** The engine's parameters as numbers, one per field. */
    std::array<float, 8> fieldsOf (const tarven::engine::EngineParameters& p)
    {
        // The order here is what engineField counts by, from 0 for the drive to 7 for the auto
        // gain, so the two must change together. The switch becomes 1 or 0 to fit among the
        // numbers.
        return { p.drive, p.character, p.tubeType, p.tapeSpeed, p.tone, p.mix, p.outputDb, p.autoGain ? 1.0f : 0.0f };
    }
}

TEST (Parameters, HostSeesNineInOrderWithNamesDefaultsAndLabels)
{
    TarvenHolmProcessor processor;
    const auto& list = processor.getParameters();
    // Stops the test on a mismatch, because the loop uses the list's size to index the table and a
    // longer list would read past its end.
    ASSERT_EQ (list.size(), (int) std::size (parameterTable));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& expected = parameterTable[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id) << "index " << i;
        EXPECT_EQ (parameter->getName (100), expected.name) << expected.id;
        EXPECT_EQ (parameter->getVersionHint(), expected.versionHint) << expected.id;
        EXPECT_EQ (parameter->getLabel(), expected.label) << expected.id;
        EXPECT_TRUE (parameter->isAutomatable()) << expected.id;
        EXPECT_FLOAT_EQ (rawValue (processor, expected.id), expected.defaultValue) << expected.id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText) << expected.id;
    }
}

TEST (Parameters, EachReachesItsOwnFieldOfTheEngine)
{
    // The engine starts at the table's defaults; each parameter moved by the host to the far end
    // of its range, alone, moves its own field of what the engine reads and no other.
    for (int i = 0; i < (int) std::size (parameterTable); ++i)
    {
        const auto& expected = parameterTable[i];
        // A new processor for each parameter, so that earlier moves cannot hide or imitate a
        // change.
        TarvenHolmProcessor processor;
        const auto before = fieldsOf (processor.readParameters());
        EXPECT_EQ (before, fieldsOf (plugin::params::engineDefaults()));

        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*processor.getParameters()[i]);
        // Picks the end further from the default, so the value is sure to move. The drive's 0.3
        // goes to 1. The output's 0 dB lies at 18/30 = 0.6 of its range, so it goes to 0, which is
        // -18 dB.
        const auto farEnd = parameter.getDefaultValue() < 0.5f ? 1.0f : 0.0f;
        parameter.setValueNotifyingHost (farEnd);
        const auto after = fieldsOf (processor.readParameters());

        // Goes through all eight fields. For the delta, whose field is -1, none matches, so the
        // whole set must stay as it was.
        for (int field = 0; field < (int) after.size(); ++field)
            EXPECT_EQ (after[(size_t) field], field == expected.engineField ? parameter.convertFrom0to1 (farEnd) : before[(size_t) field])
                << expected.id << ", field " << field;
    }
}

TEST (Parameters, RangesAndChoices)
{
    TarvenHolmProcessor processor;
    struct RangeCase
    {
        const char* id;
        float start, end;
    };

    // An interval of 0 leaves the value continuous, and a skew of 1 makes the host's 0 to 1 run
    // linearly over the range.
    for (auto [id, start, end] : { RangeCase { "drive", 0, 1 }, { "tone", -1, 1 }, { "mix", 0, 1 }, { "output", -18, 12 } })
    {
        const auto& range = processor.parameters.getParameter (id)->getNormalisableRange();
        EXPECT_EQ (range.start, start) << id;
        EXPECT_EQ (range.end, end) << id;
        EXPECT_EQ (range.interval, 0.0f) << id;
        EXPECT_EQ (range.skew, 1.0f) << id;
    }

    struct ChoiceCase
    {
        const char* id;
        juce::StringArray items;
    };

    for (const auto& [id, items] : {
             ChoiceCase { "character", { "Tube", "Tape", "Iron", "Sizzle" } },
             ChoiceCase { "tubetype", { "Triode", "Pentode" } },
             ChoiceCase { "tapespeed", { "15 ips", "30 ips" } },
         })
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->choices, items) << id;

        // The host's normalised value maps to the nearest index; the raw value is that index.
        choice->setValueNotifyingHost (0.99f);
        // With four choices 0.99 x 3 = 2.97 goes to index 3, and with two choices 0.99 goes to
        // index 1: the last one in both cases.
        EXPECT_EQ (rawValue (processor, id), (float) (items.size() - 1)) << id;
        juce::AudioProcessorParameter& asHostSeesIt = *choice;
        EXPECT_EQ (asHostSeesIt.getValueForText (items[1]), choice->convertTo0to1 (1.0f)) << id;
        // A text that matches no choice reads as 0, which is the first one, so upper-case spelling
        // does not select the second.
        EXPECT_EQ (asHostSeesIt.getValueForText (items[1].toUpperCase()), 0.0f) << id << ": letter case counts";
    }

    // The switches are what the wrappers show as switches: boolean and discrete, which gives an
    // LV2 port lv2:toggled and a VST3 parameter one step; a raw value of 0 or 1.
    for (const auto* id : { "autogain", "delta" })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        juce::AudioProcessorParameter& asHostSeesIt = *parameter;
        EXPECT_TRUE (asHostSeesIt.isBoolean()) << id;
        EXPECT_TRUE (asHostSeesIt.isDiscrete()) << id;
        EXPECT_EQ (asHostSeesIt.getNumSteps(), 2) << id;
        EXPECT_EQ (asHostSeesIt.getText (1.0f, 100), "On") << id;
        EXPECT_EQ (asHostSeesIt.getValueForText ("On"), 1.0f) << id;

        // Values between the ends snap to a side: 0.7 is stored as exactly 1 and 0.3 as exactly 0.
        parameter->setValueNotifyingHost (0.7f);
        EXPECT_EQ (rawValue (processor, id), 1.0f) << id;
        parameter->setValueNotifyingHost (0.3f);
        EXPECT_EQ (rawValue (processor, id), 0.0f) << id;
    }
}

TEST (ParameterTable, RowsAreWhole)
{
    std::set<std::string> ids, flags;

    for (const auto& row : plugin::params::table)
    {
        // Inserting into a set reports false for a value already there, which is how a repeated
        // identifier or flag is caught.
        EXPECT_TRUE (ids.insert (row.id).second) << row.id << " twice";
        EXPECT_TRUE (flags.insert (row.flag).second) << row.flag << " twice";
        // These compare addresses, so the lookups must return the table's own row and not a copy.
        // With two rows of one identifier, the later one would fail too.
        EXPECT_EQ (plugin::params::find (row.id), &row);
        EXPECT_EQ (&plugin::params::get (row.id), &row);
        EXPECT_EQ (&plugin::params::table[plugin::params::indexOf (row.id)], &row);
        EXPECT_LT (row.start, row.end) << row.id;
        EXPECT_GE (row.defaultValue, row.start) << row.id;
        EXPECT_LE (row.defaultValue, row.end) << row.id;
        EXPECT_FALSE (juce::String (row.help).isEmpty()) << row.id << ": the tool's help says what it does";
        EXPECT_TRUE (juce::String (row.flag).containsOnly ("abcdefghijklmnopqrstuvwxyz-")) << row.id << ": a flag as users type it";
        EXPECT_TRUE (row.versionHint == 1 || row.versionHint == 2) << row.id;
        // Reads as: if the row is a switch, its choices are exactly Off and On.
        EXPECT_TRUE (! row.isSwitch || row.choices.toArray() == juce::StringArray ("Off", "On")) << row.id;

        // A row of numbers needs its three text functions and is done here. What follows applies
        // to rows with choices, whose texts are the choices themselves.
        if (! row.isChoice())
        {
            EXPECT_NE (row.toText, nullptr) << row.id;
            EXPECT_NE (row.fromText, nullptr) << row.id << ": typed text is read by the row, for hosts and the window alike";
            EXPECT_NE (row.toExactText, nullptr) << row.id;
            continue;
        }

        // The value of such a row is an index, so four choices end at 3, and the default must be a
        // whole number.
        EXPECT_EQ (row.end, (float) (row.choices.size() - 1)) << row.id;
        EXPECT_EQ (row.defaultValue, std::floor (row.defaultValue)) << row.id;
        // Short names are optional, but a row that has them needs one for each choice.
        EXPECT_TRUE (row.shortChoices.size() == 0 || row.shortChoices.size() == row.choices.size()) << row.id;
        EXPECT_TRUE (row.shortChoices.size() == 0 || juce::String (row.tip).isNotEmpty()) << row.id << ": the editor's switch for it has a tooltip";
        // The words the tool accepts stand in the same order and number as the choices.
        ASSERT_EQ (row.flagWords.size(), row.choices.size()) << row.id;

        // The tool lower-cases what it is given before it looks a word up.
        const auto words = row.flagWords.toArray();
        for (const auto& word : words)
            EXPECT_EQ (word, word.toLowerCase().trim()) << row.id;

        auto unique = words;
        // The words are lower case by the check above, so comparing with case finds all repeats.
        // Removing any would make the list differ from the original.
        unique.removeDuplicates (false);
        EXPECT_EQ (unique, words) << row.id;
    }

    // An identifier that is no row's: find says so, get and indexOf refuse it out loud.
    EXPECT_EQ (plugin::params::find ("Drive"), nullptr);
    EXPECT_THROW (plugin::params::get ("Drive"), std::invalid_argument);
    EXPECT_THROW (plugin::params::indexOf (""), std::invalid_argument);
}

TEST (ParameterTable, TheProcessorHasTheTableInItsOrder)
{
    TarvenHolmProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), plugin::params::count);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& row = plugin::params::table[i];
        // A cast to a reference throws if the type is wrong, so the test fails here instead of
        // going on with a null pointer.
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*list[i]);
        const auto& range = parameter.getNormalisableRange();

        EXPECT_EQ (parameter.getParameterID(), row.id) << "index " << i;
        EXPECT_EQ (parameter.getName (100), row.name) << row.id;
        EXPECT_EQ (parameter.getLabel(), row.label) << row.id;
        EXPECT_EQ (parameter.getVersionHint(), row.versionHint) << row.id;
        EXPECT_EQ (range.start, row.start) << row.id;
        EXPECT_EQ (range.end, row.end) << row.id;
        EXPECT_EQ (range.interval, row.interval) << row.id;
        EXPECT_EQ (range.skew, row.skew) << row.id;
        EXPECT_EQ (parameter.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue) << row.id;

        // Comes before the test for choices because a switch has choices as well, Off and On, but
        // is an AudioParameterBool and would fail the cast to AudioParameterChoice.
        if (row.isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter), nullptr) << row.id;
            for (int index = 0; index < 2; ++index)
                EXPECT_EQ (parameter.getText ((float) index, 100), row.choices[index]) << row.id;
            continue;
        }

        if (row.isChoice())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
            ASSERT_NE (choice, nullptr) << row.id;
            EXPECT_EQ (choice->choices, row.choices.toArray()) << row.id;
            continue;
        }

        // The start, the default and the end are sent through the host's 0 to 1 and must still
        // give the text that the row makes from the plain value.
        for (const auto value : { row.start, row.defaultValue, row.end })
            EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (value), 100), row.toText (value)) << row.id;
    }
}

struct TextCase
{
    float value;
    const char* text;
};

TEST (ParameterText, PercentIsWholeWithHalfwayToEven)
{
    // 0.125 and 0.375 are exact in binary, so they give true halves: 12.5 goes down to 12 and 37.5
    // up to 38, the even neighbour each time.
    for (auto [value, text] : {
             TextCase { 0.0f, "0%" },
             { 0.3f, "30%" },
             { 1.0f, "100%" },
             { 0.125f, "12%" },
             { 0.375f, "38%" },
             { 0.994f, "99%" },
             { 0.995f, "100%" },
         })
        EXPECT_EQ (plugin::text::percentText (value), text) << "value " << value;
}

TEST (ParameterText, ToneShowsTiltInDecibels)
{
    // The tilt is four times the value in decibels, so 0.5 shows 2.0 dB. 0.0124 is 0.0496 dB,
    // which rounds to nothing and reads Flat, while 0.0125 is 0.05 dB and shows as 0.1.
    for (auto [value, text] : {
             TextCase { 0.0f, "Flat" },
             { 0.0124f, "Flat" },
             { -0.0124f, "Flat" },
             { 0.01f, "Flat" },
             { 0.0125f, "Bright +0.1 dB" },
             { 0.5f, "Bright +2.0 dB" },
             { 1.0f, "Bright +4.0 dB" },
             { -0.25f, "Dark -1.0 dB" },
             { -1.0f, "Dark -4.0 dB" },
         })
        EXPECT_EQ (plugin::text::toneText (value), text) << "value " << value;
}

TEST (ParameterText, OutputHasPlusAboveFourHundredthsOfADecibel)
{
    // The sign and the digits are decided apart. 0.045 gets its plus though it still rounds to
    // 0.0, while 0.04 gets none.
    for (auto [value, text] : {
             TextCase { 0.0f, "0.0 dB" },
             { 0.04f, "0.0 dB" },
             { 0.045f, "+0.0 dB" },
             { 0.05f, "+0.1 dB" },
             { 3.0f, "+3.0 dB" },
             { -18.0f, "-18.0 dB" },
             { 12.0f, "+12.0 dB" },
         })
        EXPECT_EQ (plugin::text::outputText (value), text) << "value " << value;
}

TEST (ParameterText, ExactTextsHaveOneMoreDecimal)
{
    struct ExactCase
    {
        // A pointer to the function under test lets one list cover the percent, tone and output
        // texts.
        juce::String (*toText) (float);
        float value;
        const char* text;
    };

    // The tone again shows four times its value: 0.3125 gives 1.25 dB and -0.125 gives -0.50 dB.
    // For the output, 0.004 shows as zero without a sign, and 0.006 rounds up to +0.01.
    for (auto [toText, value, text] : {
             ExactCase { plugin::text::exactPercentText, 0.553f, "55.3%" },
             { plugin::text::exactPercentText, 0.0f, "0.0%" },
             { plugin::text::exactPercentText, 1.0f, "100.0%" },
             { plugin::text::exactToneText, 0.0f, "Flat" },
             { plugin::text::exactToneText, 0.001f, "Flat" },   // a tilt of 0.004 dB
             { plugin::text::exactToneText, 0.3125f, "Bright +1.25 dB" },
             { plugin::text::exactToneText, -0.125f, "Dark -0.50 dB" },
             { plugin::text::exactOutputText, -3.25f, "-3.25 dB" },
             { plugin::text::exactOutputText, 1.5f, "+1.50 dB" },
             { plugin::text::exactOutputText, 0.004f, "0.00 dB" },
             { plugin::text::exactOutputText, 0.006f, "+0.01 dB" },
         })
        EXPECT_EQ (toText (value), juce::String (text)) << "value " << value;
}

TEST (ParameterText, EveryTextShownReadsBackToItsValue)
{
    // Typing what a value text shows gives the value within the text's precision: both texts,
    // across each number's range.
    for (const auto& row : plugin::params::table)
    {
        if (row.isChoice())
            continue;

        const auto span = row.end - row.start;

        // 201 evenly spaced values, both ends of the range included.
        for (int i = 0; i <= 200; ++i)
        {
            const auto plain = row.start + span * (float) i / 200.0f;
            const auto shown = row.valueFromText (row.toText (plain));
            const auto exact = row.valueFromText (row.exactText (plain));
            // An unreadable text ends the test here, since the lines below dereference the result
            // and an empty optional must not be read.
            ASSERT_TRUE (shown.has_value()) << row.id << " '" << row.toText (plain) << "'";
            ASSERT_TRUE (exact.has_value()) << row.id << " '" << row.exactText (plain) << "'";
            // The tolerances scale with the range. For the output, 30 dB wide, they allow 0.39 dB
            // for the short text and 0.039 dB for the exact one, which is well above the rounding
            // of either.
            EXPECT_NEAR (*shown, plain, 0.013f * span) << row.id << " '" << row.toText (plain) << "'";
            EXPECT_NEAR (*exact, plain, 0.0013f * span) << row.id << " '" << row.exactText (plain) << "'";
        }
    }
}

TEST (ParameterText, HostTextEntryThroughTheParameters)
{
    // A host's typed value (VST3 getParamValueByString, CLAP text_to_value) reads as the window's
    // text field does; text it cannot read keeps the value the parameter has.
    TarvenHolmProcessor processor;

    for (const auto& [id, text, plain] : tarven::testing::typedTexts())
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Puts the parameter at a known place before each text, since this is the value that
        // unreadable text must give back. For the output it is -18 + 0.37 x 30 = -6.9 dB.
        parameter->setValueNotifyingHost (0.37f);
        // Reading a text returns a normalised value and does not set the parameter, so the result
        // is converted to plain units to compare it.
        const auto read = parameter->convertFrom0to1 (parameter->getValueForText (text));
        EXPECT_NEAR (read, plain.value_or (parameter->convertFrom0to1 (0.37f)), 1e-5f) << id << " '" << text << "'";
    }

    // The value texts are the ones the host shows.
    auto* output = processor.parameters.getParameter ("output");
    EXPECT_EQ (output->getText (output->convertTo0to1 (3.0f), 100), "+3.0 dB");
    auto* tone = processor.parameters.getParameter ("tone");
    EXPECT_EQ (tone->getText (tone->convertTo0to1 (-1.0f), 100), "Dark -4.0 dB");
}

TEST (Processor, FixedAnswersToTheHost)
{
    TarvenHolmProcessor processor;
    EXPECT_EQ (processor.getName(), "Tarven Holm");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.hasEditor()) << "made without a window (the formats give it one: PluginEntryTests)";
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // With no bypass parameter, a host's bypass comes in through processBlockBypassed, the call
    // the frame tests exercise.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // There is one program, number 0, so choosing 3 must be ignored, not stored.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default") << "renaming changes nothing";

    // Both counts stop the test if wrong, because the lines below dereference the buses.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, AcceptsExactlyThreeBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct LayoutCase
    {
        Set in, out;
        bool accepted;
        const char* name;
    };

    TarvenHolmProcessor processor;

    // Mono may widen to stereo, but stereo may not narrow to mono. A disabled input is refused
    // even when the output alone would do.
    for (const auto& [in, out, accepted, name] : {
             LayoutCase { Set::mono(), Set::mono(), true, "mono/mono" },
             LayoutCase { Set::stereo(), Set::stereo(), true, "stereo/stereo" },
             LayoutCase { Set::mono(), Set::stereo(), true, "mono/stereo" },
             LayoutCase { Set::stereo(), Set::mono(), false, "stereo/mono" },
             LayoutCase { Set::disabled(), Set::stereo(), false, "disabled/stereo" },
             LayoutCase { Set::disabled(), Set::mono(), false, "disabled/mono" },
             LayoutCase { Set::stereo(), Set::create5point1(), false, "stereo/5.1" },
             LayoutCase { Set::create5point1(), Set::create5point1(), false, "5.1/5.1" },
         })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        // This asks about a layout without applying it, so one processor can serve all cases in
        // any order.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), accepted) << name;
    }
}
