#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessel
{

/** Finds out, at most once in 20 hours across all instances and hosts, whether a newer release
    exists, and publishes the newer version and the downloads page's address.

    One per process, shared through juce::SharedResourcePointer<UpdateCheck>: the first user
    creates it, the last one destroys it. The fetch runs on a low-priority thread of its own; the
    time of the last attempt and the last good document are kept in a per-user settings file.
    The environment variable TESSEL_UPDATE_URL replaces the document's address; with it set,
    every new update check fetches and the settings file is left alone.
*/
class UpdateCheck  : private juce::Thread
{
public:
    /** Reads the settings, chooses the address, publishes the stored result, starts a due fetch. */
    UpdateCheck();

    /** The same with another address in place of the built-in one; TESSEL_UPDATE_URL still wins. */
    explicit UpdateCheck (const juce::String& defaultAddress);

    /** Stops the fetch promptly (a request under way is cancelled), then saves the settings. */
    ~UpdateCheck() override;

    /** The version the document names when it is newer than the running one; empty otherwise. */
    juce::String getLatestVersion() const;

    /** The downloads page's address as the document gives it (not checked in any way). */
    juce::String getDownloadUrl() const;

    /** Updates both published strings from the text of an update document; anything that is not
        a JSON object changes nothing. */
    void apply (const juce::String& documentText);

    /** Waits at most the given time for the fetch to end; true when no fetch is running. */
    using juce::Thread::waitForThreadToExit;

    /** The plug-in's own version, the one the document's version is compared against. */
    static constexpr const char* runningVersion = JucePlugin_VersionString;

    /** The key of the document that names the latest released version. */
    static constexpr const char* productKey = "Tarven Holm";

    /** The minimum time between two fetches, in milliseconds (20 hours). */
    static constexpr juce::int64 checkIntervalMs = 72000000;

    /** How long the fetch waits for a connection, in milliseconds. */
    static constexpr int connectionTimeoutMs = 5000;

    /** How long the destructor waits for the fetch to end before the framework kills it. */
    static constexpr int stopTimeoutMs = 8000;

    /** The options of the per-user settings file. */
    static juce::PropertiesFile::Options settingsOptions();

    /** Where the settings file lives: on Linux $XDG_CONFIG_HOME (else ~/.config), elsewhere the
        framework's per-user application-data folder. */
    static juce::File settingsFile();

    /** True when the version text names a version above the running one (dot-separated numbers). */
    static bool isNewer (const juce::String& candidate);

private:
    void run() override;
    bool fetch (juce::String& text);

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String url;
    bool urlOverridden = false;
    juce::CriticalSection lock;
    juce::String latestVersion;
    juce::String downloadUrl;

    juce::CriticalSection streamLock;                   // guards activeStream
    juce::WebInputStream* activeStream = nullptr;       // the request under way, for cancelling it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace tessel
