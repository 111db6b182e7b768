#include "WebPage.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
# include <sys/syscall.h>
# include <sys/wait.h>
# include <unistd.h>
#endif

namespace tessel
{

    namespace
    {
        bool isHexDigit (juce::juce_wchar c)
        {
            return juce::CharacterFunctions::getHexDigitValue (c) >= 0;
        }

        // RFC 3986's unreserved and reserved characters; '%' only as the start of a %XX escape.
        bool isUrlCharacter (juce::juce_wchar c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || (c > 0 && c < 128 && std::strchr ("-._~:/?#[]@!&'()*+,;=", (int) c) != nullptr);
        }

#if JUCE_LINUX || JUCE_BSD
        juce::File findOnPath (const juce::String& program)
        {
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            {
                if (! juce::File::isAbsolutePath (folder))
                    continue;

                const auto candidate = juce::File (folder).getChildFile (program);

                if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                    return candidate;
            }

            return {};
        }

        // Starts program with its arguments and does not wait for it: a child starts the program as
        // a grandchild and exits at once, so nothing is left for this process to reap. Between fork
        // and exec only async-signal-safe calls are made; everything is prepared beforehand.
        bool startDetached (const juce::File& program, const juce::StringArray& arguments)
        {
            const auto path = program.getFullPathName().toStdString();
            std::vector<std::string> texts { path };

            for (const auto& argument : arguments)
                texts.push_back (argument.toStdString());

            std::vector<char*> argv;

            for (auto& text : texts)
                argv.push_back (text.data());

            argv.push_back (nullptr);

            const auto child = ::fork();

            if (child < 0)
                return false;

            if (child == 0)
            {
                const auto grandchild = ::fork();

                if (grandchild == 0)
                {
                    ::setsid();
                    ::syscall (SYS_close_range, 3u, ~0u, 0u);   // the host's files stay the host's
                    ::execv (path.c_str(), argv.data());
                    ::_exit (127);
                }

                ::_exit (grandchild > 0 ? 0 : 1);
            }

            int status = 0;

            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {}

            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }
#endif
    }

    bool isWebAddress (const juce::String& address)
    {
        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == '%')
            {
                if (! (isHexDigit (p[1]) && isHexDigit (p[2])))
                    return false;
            }
            else if (! isUrlCharacter (c))
            {
                return false;
            }
        }

        const auto scheme = address.upToFirstOccurrenceOf (":", false, false);

        if (! (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")))
            return false;

        const auto rest = address.fromFirstOccurrenceOf (":", false, false);

        if (! rest.startsWith ("//"))
            return false;

        const auto authority = rest.substring (2).initialSectionNotContaining ("/?#");

        // User info shows a name that is not where the address leads.
        if (authority.containsChar ('@'))
            return false;

        const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                         : authority.upToFirstOccurrenceOf (":", false, false);

        return host.isNotEmpty();
    }

    bool openWebPage (const juce::String& address)
    {
        if (! isWebAddress (address))
            return false;

#if JUCE_LINUX || JUCE_BSD
        // The framework's browser launch on Linux goes through /bin/sh -c; this never does.
        const auto opener = findOnPath ("xdg-open");
        return opener != juce::File() && startDetached (opener, juce::StringArray (address));
#else
        return juce::URL (address).launchInDefaultBrowser();
#endif
    }

}   // namespace tessel
