#pragma once

#include <juce_core/juce_core.h>

namespace tarven::tessel
{

    /** True for an address that may be handed to the desktop's browser or fetched: an http or
    https address with a host and no user info (no '@' before the host, which would make
    "https://quellbrook.audio@127.0.0.1/" lead to 127.0.0.1), made only of URL characters
    (letters, digits, -._~:/?#[]@!&'()*+,;= and %XX). Blanks, quotes, backslashes, '$',
    backquotes and control characters are never part of one. */
    bool isWebAddress (const juce::String& address);

    /** The address a reference (a redirect's Location, say) stands for when read against a base
    address, as a browser resolves it: an absolute address as it is; "//host/path", "/path",
    "path", "../path" and "?query" relative to the base. Dot segments are removed; fragments are
    left out, as they never reach a server. The result is not checked: see isWebAddress. */
    juce::String resolveAddress (const juce::String& base, const juce::String& reference);

    /** Opens a web address in the desktop's browser and returns at once. Anything that is not a web
    address (see above) is not opened. On Linux the desktop's opener (xdg-open, looked up on PATH)
    is started directly with the address as its one argument: no shell ever sees the text.
    False when the address was refused or the opener could not be started. */
    bool openWebPage (const juce::String& address);

    /** Shows a folder in the desktop's file manager and returns at once: on Linux the desktop's
    opener (xdg-open) is started directly with the folder's absolute path as its one argument, as
    for a web page. False when the folder is not there or the opener could not be started. */
    bool openFolder (const juce::File& folder);

}   // namespace tessel
