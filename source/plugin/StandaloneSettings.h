#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The Standalone app's own settings (its audio devices, the plug-in's state, the window's place),
    kept in the framework's properties file and read as what it is: a file from outside. The file
    is checked as a whole before the framework's parser sees it, then each entry the app's window
    reads before the app reads it; whatever fails is ignored, and the app starts. */
namespace tarven::plugin::StandaloneSettings
{
    /** The file on Linux: "Tarven Holm.settings" in $XDG_CONFIG_HOME (else ~/.config), as the
        framework names it; elsewhere where the framework puts an app's settings. */
    juce::File file();

    /** The framework's options for the app's properties file. */
    juce::PropertiesFile::Options options();

    /** The most a settings file may hold: room for the largest state the plug-in accepts, in
        base 64, with the device setup beside it. */
    inline constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** The settings, read from a file, and what was ignored in it, a line each. */
    struct Opened
    {
        std::unique_ptr<juce::PropertiesFile> settings;
        juce::StringArray ignored;
    };

    /** Reads the settings file. A file that is not a regular file of at most maxFileBytes of
        strict UTF-8 and plain XML (within the saved state's limits) is ignored as a whole: a
        regular one is moved aside to "<name>.damaged" and the app starts afresh there; anything
        else stays, and the settings are kept for this run only. Then each damaged entry
        (damagedEntries) is removed. Never throws. */
    Opened open (const juce::File& file, const juce::PropertiesFile::Options& options);

    /** Why a stored plug-in state ("filterState") is refused, empty when it is not: the
        framework's base 64 form, a decimal size, a dot and exactly the characters that size
        needs from the framework's alphabet, of at most the largest state the plug-in accepts.
        The framework's decoder allocates whatever size the text names, a negative one too. */
    juce::String filterStateFault (const juce::String& text);

    /** Why a stored audio device setup ("audioSetup") is refused, empty when it is not: a
        DEVICESETUP element in plain XML within the saved state's limits, with a sample rate and
        a buffer size, when given, that a device could have. */
    juce::String audioSetupFault (const juce::String& text);

    /** Removes the entries the app would read unsafely: the plug-in's state, the audio device
        setup, and a last state file that is not an absolute path. Returns a line for each. */
    juce::StringArray removeDamagedEntries (juce::PropertySet& settings);
}
