/*
 * Checks where the standalone app's settings file lives and what opening it does with good,
 * damaged and unreadable content. Content tests copy a seed to the path the environment names and
 * open the copy, so the seed itself stays untouched. Opening returns the settings with a list of
 * what was ignored: a bad entry is dropped by name, an unreadable file is set aside, and something
 * that is not a regular file is left in place.
 */
#include "plugin/StandaloneSettings.h"
#include "plugin/TarvenHolmProcessor.h"
#include "plugin/StateXml.h"
#include "support/UpdateCheckEnvironment.h"

#include <sys/stat.h>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    /** Each test with a configuration folder of its own. */
    class StandaloneSettingsTest : public UpdateCheckEnvironment
    {
    protected:
        static juce::File seed (const char* name)
        {
            return juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/fuzz/standalone-settings-seeds").getChildFile (name);
        }

        // The variable is read again on each call, so the path follows the environment of the
        // moment.
        juce::File settings() const { return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})).getChildFile ("Tarven Holm.settings"); }

        plugin::StandaloneSettings::Opened openSeed (const char* name) const
        {
            settings().getParentDirectory().createDirectory();
            // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot
            // stand in a function that has to return one.
            EXPECT_TRUE (seed (name).copyFileTo (settings())) << name;
            auto options = plugin::StandaloneSettings::options();
            // A negative delay turns off the timed save, so a change is written only by an
            // explicit save or when the settings object is destroyed.
            options.millisecondsBeforeSaving = -1;
            return plugin::StandaloneSettings::open (settings(), options);
        }
    };
}

TEST_F (StandaloneSettingsTest, KeptInTheDesktopsConfigurationFolder)
{
    EXPECT_EQ (plugin::StandaloneSettings::file(), settings());

    setVariable ("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ (plugin::StandaloneSettings::file(), juce::File ("~/.config/Tarven Holm.settings")) << "only an absolute path counts";
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (plugin::StandaloneSettings::file(), juce::File ("~/.config/Tarven Holm.settings"));
}

TEST_F (StandaloneSettingsTest, WhatTheFrameworkWritesIsRead)
{
    const auto opened = openSeed ("default");
    EXPECT_TRUE (opened.ignored.isEmpty()) << opened.ignored.joinIntoString ("\n");
    EXPECT_EQ (opened.settings->getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (opened.settings->getIntValue ("windowX"), 200);

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (opened.settings->getValue ("filterState")));
    TarvenHolmProcessor processor;
    EXPECT_TRUE (processor.restoreState (state.getData(), (int) state.getSize()).wasOk());

    // Every size the framework's encoding writes, up to the largest state, passes the strict check.
    juce::Random random (7);
    // Sizes 0, 1 and 2 cover each remainder of a division by three: three bytes fill four base 64
    // characters exactly, other sizes leave spare bits. The last is the text limit plus 9 bytes of
    // framing: 4 of magic, 4 of length and the closing zero.
    for (const auto size : { 0, 1, 2, 3, 4, 5, 6, 100, 131, 4097, plugin::StateLimits::textBytes + 9 })
    {
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        EXPECT_EQ (plugin::StandaloneSettings::filterStateFault (block.toBase64Encoding()), "") << size;
    }
}

TEST_F (StandaloneSettingsTest, ADamagedEntryIsIgnoredAndNamed)
{
    const std::pair<const char*, const char*> cases[] = {
        { "negative-state-size", "\"filterState\": its size is not a decimal number" },
        { "huge-state-size", "\"filterState\": larger than a state can be" },
        { "state-length-mismatch", "\"filterState\": its length does not match its size" },
        { "state-outside-alphabet", "\"filterState\": not in base 64" },
        { "setup-nested-deep-as-text", "\"audioSetup\": not plain XML, or nested too deep" },
        { "setup-odd-rate", "\"audioSetup\": not a sample rate" },
        { "relative-last-file", "\"lastStateFile\": not an absolute path" },
    };

    for (const auto& [name, why] : cases)
    {
        const auto opened = openSeed (name);
        EXPECT_EQ (opened.ignored.joinIntoString ("\n"), "ignored the damaged setting " + juce::String (why)) << name;
        EXPECT_TRUE (opened.settings->getAllProperties().size() == 0) << name;
    }

    // Four bytes are 32 bits and need six characters of 6 bits, so "4.AAAAAA" is consistent. The
    // plus sign alone makes the first text fail, though many number parsers would accept it.
    EXPECT_EQ (plugin::StandaloneSettings::filterStateFault ("+4.AAAAAA"), "its size is not a decimal number");
    EXPECT_EQ (plugin::StandaloneSettings::filterStateFault ("4.AAAAAA"), "");
    EXPECT_EQ (plugin::StandaloneSettings::audioSetupFault ("<DEVICESETUP audioDeviceBufferSize=\"0\"/>"), "not a buffer size");
    EXPECT_EQ (plugin::StandaloneSettings::audioSetupFault ("<OTHER/>"), "not a device setup");
}

TEST_F (StandaloneSettingsTest, ADamagedFileIsSetAsideAndTheAppStartsAfresh)
{
    for (const auto* name : { "setup-nested-deep", "not-utf8", "binary", "compressed-binary" })
    {
        // Removes what the previous round set aside, so that only this seed can satisfy the
        // existence check below.
        settings().getSiblingFile ("Tarven Holm.settings.damaged").deleteFile();
        const auto opened = openSeed (name);
        EXPECT_TRUE (opened.ignored.joinIntoString ("\n").startsWith ("ignored the settings file " + settings().getFullPathName())) << name;
        EXPECT_TRUE (opened.ignored.joinIntoString ("\n").endsWith ("kept as Tarven Holm.settings.damaged")) << name;
        EXPECT_EQ (opened.settings->getAllProperties().size(), 0) << name;
        EXPECT_TRUE (settings().getSiblingFile ("Tarven Holm.settings.damaged").existsAsFile()) << name;
        EXPECT_EQ (opened.settings->getFile(), settings()) << name << ": saved there again";
    }

    // Not a file: left alone, and nothing is kept this time.
    ASSERT_TRUE (settings().deleteFile());
    // Opening a named pipe for reading waits for a writer, so code that opened the path without
    // looking at its type first would hang here. The path has to be free beforehand, since mkfifo
    // fails on an existing name.
    ASSERT_EQ (::mkfifo (settings().getFullPathName().toRawUTF8(), 0600), 0);
    auto opened = plugin::StandaloneSettings::open (settings(), plugin::StandaloneSettings::options());
    EXPECT_TRUE (opened.ignored.joinIntoString ("\n").endsWith ("not a regular file, settings are not kept this time"));
    opened.settings->setValue ("windowX", 1);
    EXPECT_FALSE (opened.settings->save());
}
