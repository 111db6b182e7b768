/*
 * Checks, resolves and opens web addresses, and opens folders. isWebAddress() accepts only http
 * and https addresses with a host. resolveAddress() splits a base and a reference into parts,
 * merges them and joins the result without judging it, so a caller who needs a web address has to
 * test what comes back. openWebPage() does that test itself. On Linux and BSD both open functions
 * find xdg-open on the PATH and start it as a detached process; elsewhere the framework opens the
 * page or folder.
 */
#include "tessel/update/WebPage.h"

#include <cstring>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
# include <sys/syscall.h>
# include <sys/wait.h>
# include <unistd.h>
#endif

namespace tarven::tessel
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
            // The range test has to come before strchr(), which converts its argument to char:
            // U+0140 would be cut to 0x40 and pass as '@', and zero would match the list's
            // terminator.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || (c > 0 && c < 128 && std::strchr ("-._~:/?#[]@!&'()*+,;=", (int) c) != nullptr);
        }

        // An address's parts as RFC 3986 splits them (its appendix B), without the fragment.
        struct AddressParts
        {
            // These are optional because absent and empty differ: "/a?" has an empty query and
            // keeps its '?' in toString(), while "/a" has none.
            std::optional<juce::String> scheme, authority;
            juce::String path;
            std::optional<juce::String> query;

            explicit AddressParts (const juce::String& address)
            {
                auto rest = address.upToFirstOccurrenceOf ("#", false, false);
                const auto colon = rest.indexOfChar (':');
                const auto delimiter = rest.indexOfAnyOf ("/?");

                // A colon ends a scheme only when something stands before it and no '/' or '?'
                // comes earlier: "a/b:c" is all path.
                if (colon > 0 && (delimiter < 0 || colon < delimiter))
                {
                    scheme = rest.substring (0, colon);
                    rest = rest.substring (colon + 1);
                }

                if (rest.startsWith ("//"))
                {
                    // In "//host/a?b" the search from index 2 stops at the slash at 6, so the
                    // authority is "host" and "/a?b" is left for path and query.
                    const auto end = rest.indexOfAnyOf ("/?", 2);
                    authority = rest.substring (2, end < 0 ? rest.length() : end);
                    rest = rest.substring (2 + authority->length());
                }

                path = rest.upToFirstOccurrenceOf ("?", false, false);

                if (rest.containsChar ('?'))
                    query = rest.fromFirstOccurrenceOf ("?", false, false);
            }

            juce::String toString() const
            {
                return (scheme ? *scheme + ":" : juce::String()) + (authority ? "//" + *authority : juce::String())
                       + path + (query ? "?" + *query : juce::String());
            }
        };

        // RFC 3986's remove_dot_segments: "/a/b/../c/./d" is "/a/c/d".
        juce::String removeDotSegments (juce::String input)
        {
            juce::String output;

            // Each branch shortens the input, so the loop ends.
            while (input.isNotEmpty())
            {
                if (input.startsWith ("../"))
                    input = input.substring (3);
                else if (input.startsWith ("./") || input.startsWith ("/./"))
                    input = input.substring (2);
                else if (input == "/.")
                    input = "/";
                else if (input.startsWith ("/../") || input == "/..")
                {
                    // Keeps the slash that starts the next segment and drops the last segment
                    // written: with "/a/b" in the output and "/../c" to go, the output becomes
                    // "/a" and the input "/c". With an empty output ".." removes nothing, so a
                    // path cannot climb above its root.
                    input = "/" + input.substring (input == "/.." ? 3 : 4);
                    output = output.substring (0, juce::jmax (0, output.lastIndexOfChar ('/')));
                }
                else if (input == "." || input == "..")
                    input.clear();
                else
                {
                    // Searching from index 1 keeps a leading slash with its segment and makes the
                    // segment at least one character long.
                    const auto end = input.indexOfChar (1, '/');
                    const auto segment = end < 0 ? input : input.substring (0, end);
                    output += segment;
                    input = input.substring (segment.length());
                }
            }

            return output;
        }

#if JUCE_LINUX || JUCE_BSD
        juce::File findOnPath (const juce::String& program)
        {
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            {
                // What a relative entry finds would depend on the host's current directory.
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

            // The pointers lead into the strings in texts, so texts must not grow or change once
            // they are taken. execv() needs the null pointer at the end.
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

            // A signal can interrupt the wait before the child has ended; giving up then would
            // leave the child unreaped.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {}

            // True means that the second fork worked, not that the program runs: a failed execv()
            // ends the grandchild with 127, which is not seen here.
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
                // At the end of the text p[1] is the terminator, which is no hex digit, so the &&
                // stops before p[2] would read past it.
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

        // The authority ends at the first '/', '?' or '#', so an '@' in the path or query is still
        // allowed.
        const auto authority = rest.substring (2).initialSectionNotContaining ("/?#");

        // User info shows a name that is not where the address leads.
        if (authority.containsChar ('@'))
            return false;

        // A bracketed IPv6 address has colons of its own, so it ends at its bracket and not at the
        // port's colon: "[::1]:80" gives "[::1]". A bare ":80" gives an empty host and is refused.
        const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                         : authority.upToFirstOccurrenceOf (":", false, false);

        return host.isNotEmpty();
    }

    juce::String resolveAddress (const juce::String& base, const juce::String& reference)
    {
        // RFC 3986, 5.2.2.
        const AddressParts from (base);
        AddressParts to (reference);

        // A reference with a scheme of its own is already absolute and takes nothing from the
        // base.
        if (to.scheme)
        {
            to.path = removeDotSegments (to.path);
            return to.toString();
        }

        // A reference such as "//host/x" skips this block and takes only the scheme from the base.
        if (! to.authority)
        {
            if (to.path.isEmpty())
            {
                to.path = from.path;

                // "?b" keeps the base's path but has its own query; an empty reference, or a
                // fragment alone, keeps both.
                if (! to.query)
                    to.query = from.query;
            }
            else if (! to.path.startsWithChar ('/'))
            {
                // The directory is the base path up to and including its last slash, so "c"
                // against "/a/b" gives "/a/c". An empty path after a host counts as "/"; without
                // that, host and reference would run together.
                const auto directory = from.authority && from.path.isEmpty() ? juce::String ("/")
                                                                             : from.path.substring (0, from.path.lastIndexOfChar ('/') + 1);
                to.path = directory + to.path;
            }

            to.authority = from.authority;
        }

        // Has to follow the merge, because ".." needs the base's directory in front of it: "../c"
        // against "/a/b/d" is first "/a/b/../c", then "/a/c".
        to.path = removeDotSegments (to.path);
        to.scheme = from.scheme;
        return to.toString();
    }

    bool openWebPage (const juce::String& address)
    {
        if (! isWebAddress (address))
            return false;

#if JUCE_LINUX || JUCE_BSD
        // The framework's browser launch on Linux goes through /bin/sh -c; this never does.
        const auto opener = findOnPath ("xdg-open");
        // The address has passed isWebAddress() and so starts with its scheme, which the opener
        // cannot take for an option.
        return opener != juce::File() && startDetached (opener, juce::StringArray (address));
#else
        return juce::URL (address).launchInDefaultBrowser();
#endif
    }

    bool openFolder (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return false;

#if JUCE_LINUX || JUCE_BSD
        // An absolute path starts with '/', so the opener never takes it for an option.
        const auto opener = findOnPath ("xdg-open");
        return opener != juce::File() && startDetached (opener, juce::StringArray (folder.getFullPathName()));
#else
        return folder.startAsProcess();
#endif
    }

}   // namespace tessel
