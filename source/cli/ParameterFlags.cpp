#include "cli/ParameterFlags.h"

#include "audiofile/AtomicFile.h"
#include "audiofile/AudioFiles.h"
#include "cli/StopSignals.h"

namespace tool
{
    namespace
    {
        struct Choice
        {
            const char* flag;
            juce::StringArray words;   // accepted words, the index is the parameter's choice index
        };

        struct Range
        {
            const char* flag;
            double low, high;
        };

        const Choice choices[] = {
            { "character", { "tube", "tape", "iron", "sizzle" } },
            { "tubetype", { "triode", "pentode" } },
            { "tapespeed", { "15", "30" } },
        };

        const Range ranges[] = {
            { "drive", 0.0, 1.0 },
            { "tone", -1.0, 1.0 },
            { "mix", 0.0, 1.0 },
            { "output", -18.0, 12.0 },
        };
    }

    std::set<juce::String> ParameterFlags::names()
    {
        return { "drive", "character", "tubetype", "tapespeed", "tone", "mix", "output" };
    }

    juce::String ParameterFlags::help()
    {
        return "  --drive 0..1                         amount of saturation (default 0.3)\n"
               "  --character tube|tape|iron|sizzle    saturation character (default tube)\n"
               "  --tubetype triode|pentode            variant of tube (default triode)\n"
               "  --tapespeed 15|30                    variant of tape, in ips (default 15)\n"
               "  --tone -1..1                         tilt, -1 dark, +1 bright (default 0)\n"
               "  --mix 0..1                           share of the processed signal (default 1)\n"
               "  --output -18..12                     output gain in dB (default 0)\n";
    }

    juce::String ParameterFlags::flagsFor (const holm::CharacterSetting& setting)
    {
        const auto flag = [] (const Choice& choice, float value) {
            return "--" + juce::String (choice.flag) + " " + choice.words[(int) value];
        };

        auto flags = flag (choices[0], setting.characterValue());

        if (setting.character == holm::Character::Tube)
            flags << " " << flag (choices[1], setting.tubeTypeValue());
        else if (setting.character == holm::Character::Tape)
            flags << " " << flag (choices[2], setting.tapeSpeedValue());

        return flags;
    }

    juce::Result ParameterFlags::apply (const CommandLine& args, TarvenHolmProcessor& processor)
    {
        std::vector<std::pair<juce::String, float>> values;

        for (const auto& choice : choices)
        {
            if (! args.has (choice.flag))
                continue;

            const auto word = args.get (choice.flag).trim().toLowerCase().upToFirstOccurrenceOf ("ips", false, false).trim();
            const auto index = choice.words.indexOf (word);

            if (index < 0)
                return juce::Result::fail ("--" + juce::String (choice.flag) + " must be one of "
                                           + choice.words.joinIntoString ("|") + ", not \"" + args.get (choice.flag) + "\"");

            values.emplace_back (choice.flag, (float) index);
        }

        for (const auto& range : ranges)
        {
            double value = 0.0;

            if (auto result = args.getNumber (range.flag, range.low, range.high, value); result.failed())
                return result;

            if (args.has (range.flag))
                values.emplace_back (range.flag, (float) value);
        }

        for (const auto& [id, value] : values)
            processor.setPlainValue (id, value);

        return juce::Result::ok();
    }

    juce::Result ParameterFlags::configure (const CommandLine& line, TarvenHolmProcessor& processor)
    {
        Configuration configuration;

        if (auto result = configuration.read (line); result.failed())
            return result;

        return configuration.configure (processor);
    }

    juce::Result ParameterFlags::Configuration::read (const CommandLine& commandLine)
    {
        line = commandLine;
        stateFile = juce::File();
        state.reset();

        if (! line.has ("state"))
            return juce::Result::ok();

        stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (line.get ("state"));

        // A saved state is a few hundred bytes; this bounds what is read before any check.
        constexpr juce::int64 maxStateSize = 1 << 20;
        std::unique_ptr<juce::InputStream> stream;

        if (auto result = AudioFiles::openRegularFile (stateFile, stream); result.failed())
            return juce::Result::fail ("state " + result.getErrorMessage());

        if (stream->getTotalLength() > maxStateSize)
            return juce::Result::fail ("not a Tarven Holm state (" + juce::String (stream->getTotalLength())
                                       + " bytes, a state is under 1 MB): " + stateFile.getFullPathName());

        state.setSize ((size_t) stream->getTotalLength());

        if (stream->read (state.getData(), (int) state.getSize()) != (int) state.getSize())
            return juce::Result::fail ("cannot read state file: " + stateFile.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result ParameterFlags::Configuration::configure (TarvenHolmProcessor& processor) const
    {
        // The very checks a host's blob goes through; the plug-in ignores a blob it refuses,
        // the tool says so instead.
        if (stateFile != juce::File())
            if (auto result = processor.restoreState (state.getData(), (int) state.getSize()); result.failed())
                return juce::Result::fail ("not a Tarven Holm state (" + result.getErrorMessage() + "): " + stateFile.getFullPathName());

        return apply (line, processor);
    }

    juce::Result ParameterFlags::saveState (const juce::File& file, TarvenHolmProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        return AtomicFile::write (
            file, [&blob] (juce::OutputStream& stream) {
                return stream.write (blob.getData(), blob.getSize()) ? juce::Result::ok() : juce::Result::fail ("cannot write the state");
            },
            StopSignals::stopRequested);
    }
}
