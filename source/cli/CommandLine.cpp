/*
 * Splits arguments into named values and positional ones, then reads numbers and an output file
 * from them. Parsing must come first, since the getters look only at what it stored. The caller's
 * two sets decide which flags exist and which take a value, and problems come back as messages for
 * the user.
 */
#include "cli/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tarven::cli
{
    juce::Result CommandLine::parse (const juce::StringArray& args,
                                     const std::set<juce::String>& valueFlags,
                                     const std::set<juce::String>& switchFlags)
    {
        // Cleared so that nothing from an earlier parse remains or counts as a repeated flag.
        values.clear();
        positional.clear();

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            if (! arg.startsWith ("--") || arg == "--")
            {
                // A lone "-" or a negative number in a flag's place is still positional: flags are "--name".
                positional.add (arg);
                continue;
            }

            auto name = arg.substring (2);
            juce::String value;
            // Only the first equals sign splits, so "--out=a=b" gives the name "out" and the value
            // "a=b". With "--out=" the value is empty but still counts as given.
            const auto equals = name.indexOfChar ('=');

            if (equals >= 0)
            {
                value = name.substring (equals + 1);
                name = name.substring (0, equals);
            }

            if (values.count (name) > 0)
                return juce::Result::fail ("--" + name + " is given more than once");

            if (valueFlags.count (name) > 0)
            {
                if (equals < 0)
                {
                    if (i + 1 >= args.size())
                        return juce::Result::fail ("--" + name + " needs a value");

                    // Takes the next argument whatever it looks like, so "--gain -6" works, and
                    // steps past it so that it is not read again as a positional.
                    value = args[++i];
                }

                values[name] = value;
            }
            else if (switchFlags.count (name) > 0)
            {
                if (equals >= 0)
                    return juce::Result::fail ("--" + name + " takes no value");

                // A switch is stored like a value, which lets the repeat test above cover both
                // kinds.
                values[name] = "1";
            }
            else
            {
                return juce::Result::fail ("unknown option --" + name);
            }
        }

        return juce::Result::ok();
    }

    bool CommandLine::parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old error
        // would otherwise refuse a good number.
        errno = 0;
        const auto parsed = std::strtod (utf8.c_str(), &end);

        // Refuses, in turn, a number out of double's range such as "1e999", text with no number,
        // trailing text as in "3dB", and "inf" or "nan", which strtod itself accepts.
        if (errno != 0 || end == utf8.c_str() || *end != '\0' || ! std::isfinite (parsed))
            return false;

        value = parsed;
        return true;
    }

    // An absent flag succeeds and leaves value alone, so the caller puts its default there
    // beforehand. A failure leaves it alone too.
    juce::Result CommandLine::getNumber (const juce::String& flag, double low, double high, double& value) const
    {
        if (! has (flag))
            return juce::Result::ok();

        double parsed = 0.0;

        if (! parseNumber (get (flag), parsed))
            return juce::Result::fail ("--" + flag + " needs a number, not \"" + get (flag) + "\"");

        // Both bounds are allowed. NaN would pass these comparisons, but parseNumber has already
        // refused it.
        if (parsed < low || parsed > high)
            return juce::Result::fail ("--" + flag + " " + get (flag) + " is out of range ("
                                       + juce::String (low) + " to " + juce::String (high) + ")");

        value = parsed;
        return juce::Result::ok();
    }

    juce::Result CommandLine::getPngOutput (const juce::String& command, juce::File& out) const
    {
        if (positional.size() != 1)
            return juce::Result::fail ("needs OUT.png (tarven-holm " + command + " --help)");

        // A relative name is resolved against the working directory, while an absolute path is
        // used as it is. The file is set before its extension is checked, so out changes even when
        // that check fails.
        out = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);

        if (! out.hasFileExtension ("png"))
            return juce::Result::fail ("OUT must end in .png: " + out.getFullPathName());

        return juce::Result::ok();
    }
}
