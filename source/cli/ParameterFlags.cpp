/*
 * Turns the rows of the parameter table into command-line flags, and the flags given into
 * parameter values on a processor. Help, names and checks read the same rows, so a new row shows
 * up in them without further code. Configuration splits the work in two: read gathers the flags,
 * the preset and the state's bytes, then configure puts them on a processor, state or preset first
 * and flags last, so that a flag wins. Errors travel back as a juce::Result whose message is ready
 * to print.
 */
#include "cli/ParameterFlags.h"

#include "audiofile/AtomicFile.h"
#include "audiofile/AudioFiles.h"
#include "cli/process/StopSignals.h"
#include "plugin/Parameters.h"
#include "presets/PresetFiles.h"
#include "presets/UserPresets.h"

#include <cstdio>

namespace tarven::cli
{
    namespace
    {
        namespace params = plugin::params;

        /** A number as help shows it: "0.3", "-18", "1". */
        juce::String shortNumber (float value)
        {
            char text[32];
            // Six significant digits hide what a float adds when widened: 0.3f is 0.300000012 as a
            // double and still prints as "0.3".
            std::snprintf (text, sizeof (text), "%g", (double) value);
            return text;
        }

        // A choice is held as its index in a float, so 2.0 picks the third flag word.
        juce::String flagValue (const params::Parameter& row, float value)
        {
            return ParameterFlags::flagOf (row) + " " + row.flagWords[(int) value];
        }
    }

    juce::String ParameterFlags::flagOf (const params::Parameter& row)
    {
        return "--" + juce::String (row.flag);
    }

    juce::String ParameterFlags::valuesOf (const params::Parameter& row)
    {
        return row.isChoice() ? row.flagWords.toArray().joinIntoString ("|") : shortNumber (row.start) + ".." + shortNumber (row.end);
    }

    juce::String ParameterFlags::defaultOf (const params::Parameter& row)
    {
        return row.isChoice() ? juce::String (row.flagWords[(int) row.defaultValue]) : shortNumber (row.defaultValue);
    }

    std::set<juce::String> ParameterFlags::names()
    {
        std::set<juce::String> names;

        for (const auto& row : params::table)
            names.insert (row.flag);

        return names;
    }

    juce::String ParameterFlags::help()
    {
        juce::String help;

        for (const auto& row : params::table)
        {
            // Padding counts the two leading spaces: a usage of 14 characters gets 25 spaces. From
            // 38 characters on the gap stays at 2 and the description moves right.
            const auto usage = "  " + flagOf (row) + " " + valuesOf (row);

            // The descriptions line up in one column; a longer usage still keeps a gap.
            help << usage << juce::String::repeatedString (" ", std::max (2, 39 - usage.length()))
                 << row.help << " (default " << defaultOf (row) << ")\n";
        }

        return help;
    }

    juce::String ParameterFlags::flagsFor (const engine::CharacterSetting& setting)
    {
        // The character flag is given for every setting; only Tube and Tape have a second choice
        // to add.
        auto flags = flagValue (params::get (params::character), setting.characterValue());

        if (setting.character == engine::Character::Tube)
            flags << " " << flagValue (params::get (params::tubeType), setting.tubeTypeValue());
        else if (setting.character == engine::Character::Tape)
            flags << " " << flagValue (params::get (params::tapeSpeed), setting.tapeSpeedValue());

        return flags;
    }

    // Two passes collect the values and a last loop sets them, so one bad flag means that no flag
    // is set. A parameter without a flag is not touched, which lets the state or preset below show
    // through.
    juce::Result ParameterFlags::apply (const CommandLine& args, plugin::TarvenHolmProcessor& processor)
    {
        std::vector<std::pair<juce::String, float>> values;

        // The choices are checked before the numbers, so that of two bad flags the same one is named.
        for (const auto& row : params::table)
        {
            if (! row.isChoice() || ! args.has (row.flag))
                continue;

            // A tape speed may carry its unit, "30ips" or "30 ips", as its choices are named.
            auto word = args.get (row.flag).trim().toLowerCase();

            // The row is known by its first choice ending in " ips", so other choices keep their
            // letters. "30 IPS" arrives here as "30 ips", loses three characters and is trimmed to
            // "30".
            if (juce::String (row.choices[0]).endsWith (" ips") && word.endsWith ("ips"))
                word = word.dropLastCharacters (3).trim();

            // The index found becomes the parameter's value. The word is lower case by now and the
            // search minds case, so a flag word with capitals in the table would not be found.
            const auto index = row.flagWords.toArray().indexOf (word);

            if (index < 0)
                return juce::Result::fail ("--" + juce::String (row.flag) + " must be one of "
                                           + row.flagWords.toArray().joinIntoString ("|") + ", not \"" + args.get (row.flag) + "\"");

            values.emplace_back (row.id, (float) index);
        }

        for (const auto& row : params::table)
        {
            if (row.isChoice())
                continue;

            double value = 0.0;

            // This runs for absent flags too; the has test below decides whether the value counts,
            // so the initial 0.0 is not set for a flag nobody gave.
            if (auto result = args.getNumber (row.flag, row.start, row.end, value); result.failed())
                return result;

            if (args.has (row.flag))
                values.emplace_back (row.id, (float) value);
        }

        for (const auto& [id, value] : values)
            processor.setPlainValue (id, value);

        return juce::Result::ok();
    }

    // For one processor. To set up several alike, keep a Configuration and call its configure for
    // each, which saves reading the state file again.
    juce::Result ParameterFlags::configure (const CommandLine& line, plugin::TarvenHolmProcessor& processor)
    {
        Configuration configuration;

        if (auto result = configuration.read (line); result.failed())
            return result;

        return configuration.configure (processor);
    }

    juce::Result ParameterFlags::Configuration::read (const CommandLine& commandLine)
    {
        // Every field starts afresh, so a second read keeps nothing of the first. The command line
        // is kept because configure applies its flags later.
        line = commandLine;
        stateFile = juce::File();
        state.reset();
        preset = nullptr;
        userPreset.reset();

        if (line.has ("preset"))
        {
            // Which of the two would come first is a guess either way: a state has every value too.
            if (line.has ("state"))
                return juce::Result::fail ("--state and --preset do not go together: each sets every parameter");

            const auto name = line.get ("preset");
            preset = plugin::presets::find (name);

            // A factory preset first: no user preset may take one's name.
            if (preset == nullptr)
            {
                const auto user = presets::UserPresets().find (name);

                if (! user.has_value())
                    return juce::Result::fail ("unknown preset \"" + name + "\" (tarven-holm presets lists them)");

                // A preset that is found but unusable gets its own message, with the reason and
                // the path, so that it is not taken for a misspelt name.
                if (! user->usable())
                    return juce::Result::fail ("the preset \"" + user->name + "\" cannot be loaded (" + user->fault + "): "
                                               + user->file.getFullPathName());

                userPreset = user->values;
            }
        }

        // Without --state, stateFile stays the empty juce::File, which configure takes to mean
        // that there is nothing to restore.
        if (! line.has ("state"))
            return juce::Result::ok();

        stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (line.get ("state"));

        // A saved state is a few hundred bytes; this bounds what is read before any check.
        constexpr juce::int64 maxStateSize = 1 << 20;
        std::unique_ptr<juce::InputStream> stream;

        if (auto result = audiofile::AudioFiles::openRegularFile (stateFile, stream); result.failed())
            return juce::Result::fail ("state " + result.getErrorMessage());

        // Exactly 1 << 20 = 1048576 bytes still passes. The limit also keeps the size within an
        // int for the casts below and in configure.
        if (stream->getTotalLength() > maxStateSize)
            return juce::Result::fail ("not a Tarven Holm state (" + juce::String (stream->getTotalLength())
                                       + " bytes, a state is under 1 MB): " + stateFile.getFullPathName());

        state.setSize ((size_t) stream->getTotalLength());

        // A short read is a failure too, so a file cut off after its length was taken is not kept
        // as a state.
        if (stream->read (state.getData(), (int) state.getSize()) != (int) state.getSize())
            return juce::Result::fail ("cannot read state file: " + stateFile.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result ParameterFlags::Configuration::configure (plugin::TarvenHolmProcessor& processor) const
    {
        // The very checks a host's blob goes through; the plug-in ignores a blob it refuses,
        // the tool says so instead.
        if (stateFile != juce::File())
            if (auto result = processor.restoreState (state.getData(), (int) state.getSize()); result.failed())
                return juce::Result::fail ("not a Tarven Holm state (" + result.getErrorMessage() + "): " + stateFile.getFullPathName());

        // At most one of the two is set, since read looks for a user's preset only when no factory
        // one has the name. With neither, the processor keeps the values it has.
        if (preset != nullptr)
            presets::apply (*preset, processor);
        else if (userPreset.has_value())
            presets::apply (*userPreset, processor);

        return apply (line, processor);
    }

    juce::Result ParameterFlags::saveState (const juce::File& file, plugin::TarvenHolmProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        // The blob is complete in memory before the write begins, so the callback only has to copy
        // it out.
        return audiofile::AtomicFile::write (
            file, [&blob] (juce::OutputStream& stream) {
                return stream.write (blob.getData(), blob.getSize()) ? juce::Result::ok() : juce::Result::fail ("cannot write the state");
            },
            StopSignals::stopRequested);
    }
}
