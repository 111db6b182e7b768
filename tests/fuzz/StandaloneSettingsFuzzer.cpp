// libFuzzer target: arbitrary bytes as the Standalone's settings file, read as the app reads it.
// Reading must never crash, throw, hang or trip a sanitizer, and what it keeps is safe for the
// framework's window to read: a plug-in state that decodes to at most its size in a small block,
// and a device setup that parses.

#include "fuzz/FuzzTarget.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/StateXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace plugin = tarven::plugin;

namespace
{
    [[noreturn]] void fail (const char* what, const juce::String& value)
    {
        std::fprintf (stderr, "%s: '%s'\n", what, value.substring (0, 200).toRawUTF8());
        std::abort();
    }

    juce::File folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    std::atexit ([] {
        folder.deleteRecursively();
        juce::shutdownJuce_GUI();
    });
    folder = juce::File::createTempFile ("standalone-settings-fuzz");
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = folder.getChildFile ("Tarven Holm.settings");
    folder.getChildFile ("Tarven Holm.settings.damaged").deleteFile();

    if (! file.replaceWithData (data, size))
        fail ("cannot write the input", file.getFullPathName());

    auto options = plugin::StandaloneSettings::options();
    options.millisecondsBeforeSaving = -1;   // nothing written back but by the checks themselves

    const auto opened = plugin::StandaloneSettings::open (file, options);

    if (opened.settings == nullptr)
        fail ("no settings", {});

    auto& settings = *opened.settings;

    // What the framework's window then reads, as it reads it.
    juce::MemoryBlock state;

    if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > (size_t) plugin::StateLimits::textBytes + 9)
        fail ("kept a state larger than a state can be", settings.getValue ("filterState"));

    if (settings.containsKey ("audioSetup"))
        if (const auto xml = settings.getXmlValue ("audioSetup"); xml == nullptr || ! xml->hasTagName ("DEVICESETUP"))
            fail ("kept a device setup that is none", settings.getValue ("audioSetup"));

    settings.getIntValue ("windowX");
    settings.getBoolValue ("shouldMuteInput");
    return 0;
}
