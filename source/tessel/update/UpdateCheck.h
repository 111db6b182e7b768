#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace tessel
{

    /** Finds out, at most once in 20 hours across all instances and hosts, whether a newer release
    exists, and publishes the newer version and the downloads page's address.

    One per process, shared through juce::SharedResourcePointer<UpdateCheck>: the first user
    creates it, the last one destroys it. The fetch runs on a low-priority thread of its own; the
    time of the last attempt and the last good document are kept in a per-user settings file.
    The environment variable TESSEL_UPDATE_URL replaces the document's address (http and https
    only; any other value turns the check off); with it set, the settings file is left alone.

    The document comes from outside: it is checked (size, nesting, encoding, the version's and
    the address's form) before the framework's JSON parser sees it, and the whole request has a
    deadline. A stored document is checked the same way. Redirects are followed here, not by the
    HTTP client, at most maxRedirects of them, each only to a web address (see isWebAddress).
*/
    class UpdateCheck : private juce::Thread
    {
    public:
        /** Reads the settings, chooses the address, publishes the stored result, starts a due fetch. */
        UpdateCheck();

        /** The same with another address in place of the built-in one; TESSEL_UPDATE_URL still wins. */
        explicit UpdateCheck (const juce::String& defaultAddress);

        /** Cancels a request under way and waits for the worker, which ends within about a second. */
        ~UpdateCheck() override;

        /** The version the document names when it is newer than the running one; empty otherwise. */
        juce::String getLatestVersion() const;

        /** The downloads page's address from the document; empty unless it is a web address. */
        juce::String getDownloadUrl() const;

        /** Updates both published strings from the text of an update document; a document that is
        not accepted (see readDocument) changes nothing. */
        void apply (const juce::String& documentText);

        /** Waits at most the given time for the fetch to end; true when no fetch is running. */
        using juce::Thread::waitForThreadToExit;

        /** What an accepted update document says. */
        struct Findings
        {
            juce::String version;    // the released version it names; empty when it names none
            juce::String download;   // the downloads page; empty unless a web address
        };

        /** Checks an update document: at most maxDocumentBytes of plain JSON in strict UTF-8,
        nested at most maxDocumentDepth deep, its root an object, the version (a string or a
        number) at most maxVersionLength letters, digits, dots and hyphens. Nothing otherwise. */
        static std::optional<Findings> readDocument (const char* data, size_t size);

        /** For programs that draw the window without being an interactive session: update checks
        made afterwards in this process neither fetch nor read or write the settings. */
        static void disableInThisProcess();

        /** The product's own version, the one the document's version is compared against, and the
        key of the document that names the latest released version: both set by the build. */
        static const char* const runningVersion;
        static const char* const productKey;

        /** The minimum time between two fetches, in milliseconds (20 hours). */
        static constexpr juce::int64 checkIntervalMs = 72000000;

        /** How long the fetch waits for a connection, in milliseconds. */
        static constexpr int connectionTimeoutMs = 5000;

        /** The whole request, from its start to the last byte, redirects included, in milliseconds. */
        static constexpr int fetchDeadlineMs = 10000;

        /** The most redirects followed on the way to the document. */
        static constexpr int maxRedirects = 5;

        /** The longest redirect target (a Location header, and the address it resolves to). */
        static constexpr int maxRedirectLength = 2048;

        /** Limits of an update document. */
        static constexpr int maxDocumentBytes = 64 * 1024;
        static constexpr int maxDocumentDepth = 16;
        static constexpr int maxVersionLength = 24;

        /** The options of the per-user settings file. */
        static juce::PropertiesFile::Options settingsOptions();

        /** Where the settings file lives: on Linux $XDG_CONFIG_HOME (else ~/.config), elsewhere the
        framework's per-user application-data folder. */
        static juce::File settingsFile();

        /** True when the version text names a version above the running one (dot-separated numbers). */
        static bool isNewer (const juce::String& candidate);

    private:
        class Deadline;

        enum class Answer
        {
            document,   // a whole document of at most maxDocumentBytes from a 2xx answer
            redirect,   // a redirect with a Location
            failed      // anything else, or no answer in time
        };

        void run() override;
        bool fetch (juce::MemoryBlock& body);
        Answer request (const juce::String& address, const Deadline&, juce::MemoryBlock& body, juce::String& location);
        void publish (const Findings&);
        void cancelRequest();

        std::unique_ptr<juce::PropertiesFile> settings;
        juce::String url;
        bool urlOverridden = false;
        juce::CriticalSection lock;
        juce::String latestVersion;
        juce::String downloadUrl;

        juce::CriticalSection streamLock;               // guards activeStream
        juce::WebInputStream* activeStream = nullptr;   // the request under way, for cancelling it

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
    };

}   // namespace tessel
