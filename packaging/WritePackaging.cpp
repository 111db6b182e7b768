// Writes the tool's manual page and bash completion into the build from their templates here,
// with the parts about the parameters made from the parameter table: each parameter's option in
// the manual page, its flag and its words in the completion. Run by the build.
// usage: tarven-write-packaging TEMPLATE_DIR OUT_DIR

#include "cli/ParameterFlags.h"
#include "plugin/Parameters.h"

#include <iostream>

namespace
{
    namespace params = tarven::plugin::params;
    using tarven::cli::ParameterFlags;

    /** Text as roff sets it: a hyphen is \-, so that it is not set as a dash. */
    juce::String roff (const juce::String& text)
    {
        return text.replace ("-", "\\-");
    }

    /** The PARAMETER OPTIONS entries: ".TP", the option with its values, what it does and its default. */
    juce::String manualOptions()
    {
        juce::String text;

        for (const auto& row : params::table)
        {
            auto description = juce::String (row.help).substring (0, 1).toUpperCase() + juce::String (row.help).substring (1);

            if (row.manual != nullptr)
                description << ": " << row.manual;

            text << ".TP\n"
                 << (row.isChoice() ? ".BR " : ".BI ") << roff (ParameterFlags::flagOf (row)) << " \" " << roff (ParameterFlags::valuesOf (row)) << "\"\n"
                 << roff (description) << " (default " << roff (ParameterFlags::defaultOf (row)) << ").\n";
        }

        return text;
    }

    /** The flags of one kind, joined: every parameter's, the numbers', the choices'. */
    juce::String flags (const juce::String& separator, bool numbers, bool choices)
    {
        juce::StringArray list;

        for (const auto& row : params::table)
            if (row.isChoice() ? choices : numbers)
                list.add (ParameterFlags::flagOf (row));

        return list.joinIntoString (separator);
    }

    /** The completion's case entries for the choices' words, one for each list of words: the
        switches share theirs. */
    juce::String completionChoices (const juce::String& indent)
    {
        juce::StringArray words, flagsOfWords;

        for (const auto& row : params::table)
        {
            if (! row.isChoice())
                continue;

            const auto list = row.flagWords.toArray().joinIntoString (" ");
            const auto index = words.indexOf (list);

            if (index >= 0)
            {
                flagsOfWords.set (index, flagsOfWords[index] + " | " + ParameterFlags::flagOf (row));
            }
            else
            {
                words.add (list);
                flagsOfWords.add (ParameterFlags::flagOf (row));
            }
        }

        juce::String text;

        for (int i = 0; i < words.size(); ++i)
            text << indent << flagsOfWords[i] << ") mapfile -t COMPREPLY < <(compgen -W \"" << words[i] << "\" -- \"$cur\"); return ;;\n";

        return text;
    }

    struct Fill
    {
        const char* marker;
        juce::String text;
    };

    /** The template with each marker replaced; false if one is not in it. */
    bool fill (juce::String& text, std::initializer_list<Fill> fills)
    {
        for (const auto& [marker, replacement] : fills)
        {
            if (! text.contains (marker))
            {
                std::cerr << "tarven-write-packaging: no " << marker << " in the template" << std::endl;
                return false;
            }

            text = text.replace (marker, replacement);
        }

        return true;
    }

    bool write (const juce::File& file, const juce::String& text)
    {
        if (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return true;

        std::cerr << "tarven-write-packaging: cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tarven-write-packaging TEMPLATE_DIR OUT_DIR" << std::endl;
        return 1;
    }

    const juce::File templates (juce::String::fromUTF8 (argv[1])), out (juce::String::fromUTF8 (argv[2]));

    if (! out.createDirectory())
    {
        std::cerr << "tarven-write-packaging: cannot make " << out.getFullPathName() << std::endl;
        return 1;
    }

    // The markers stand on lines of their own, or inside one, as the templates show.
    auto page = templates.getChildFile ("tarven-holm.1.in").loadFileAsString();
    auto completion = templates.getChildFile ("tarven-holm.bash-completion.in").loadFileAsString();
    const auto ok = fill (page, { { "@PARAMETER_OPTIONS@\n", manualOptions() } })
                    && fill (completion, { { "@PARAMETER_FLAGS@", flags (" ", true, true) },
                                           { "        @PARAMETER_CHOICES@\n", completionChoices ("        ") },
                                           { "@PARAMETER_NUMBERS@", flags (" | ", true, false) } })
                    && write (out.getChildFile ("tarven-holm.1"), page)
                    && write (out.getChildFile ("tarven-holm.bash-completion"), completion);

    return ok ? 0 : 1;
}
