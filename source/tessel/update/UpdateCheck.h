#pragma once

#include "tessel/settings/SettingsFile.h"
#include "tessel/update/UpdateDocument.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace tarven::tessel
{

    /** Finds out, at most once in 20 hours across all instances and hosts, whether a newer release
    exists, and publishes the newer version and the downloads page's address.

    One per process, shared through juce::SharedResourcePointer<UpdateCheck>: the first user
    creates it, the last one destroys it. The fetch runs on a low-priority thread of its own; the
    time of the last attempt and the last good document are kept in a per-user settings file.
    The environment variable TESSEL_UPDATE_URL replaces the document's address (http and https
    only; any other value turns the check off); with it set, the settings file is left alone.

    Nothing is fetched, and no stored document is shown, while UpdateCheckSetting says the check
    is off (the user's choice or the administrator's): it is read before each request, and every
    quarter second while one is under way, so a choice made in another instance or host stops
    this one too. followSetting() applies a choice made in this process at once.

    The document comes from outside: it is checked (size, nesting, encoding, the version's and
    the address's form) before the framework's JSON parser sees it, and the whole request has a
    deadline. A stored document is checked the same way (see readUpdateDocument; the bounds are
    UpdateLimits). Redirects are followed here, not by the HTTP client, each only to a web address
    (see isWebAddress). In JUCE's LV2 build step the check does nothing.
*/
    class UpdateCheck : private juce::Thread
    {
    public:
        /** Chooses the address and follows the setting (followSetting). */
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
        not accepted (see readUpdateDocument) changes nothing. */
        void apply (const juce::String& documentText);

        /** Reads UpdateCheckSetting again. Off: cancels a request under way and withdraws the
        published strings. On: publishes the stored result and starts a fetch when one is due. */
        void followSetting();

        /** Waits at most the given time for the fetch to end; true when no fetch is running. */
        using juce::Thread::waitForThreadToExit;

        /** For programs that draw the window without being an interactive session: update checks
        made afterwards in this process never fetch and never write the settings; they show the
        stored result as a window would, following UpdateCheckSetting. */
        static void neverFetchInThisProcess();

        /** The product's own version, the one the document's version is compared against (set by
        the build). */
        static const char* const runningVersion;

    private:
        class Deadline;

        enum class Answer
        {
            document,   // a whole document of at most UpdateLimits::documentBytes from a 2xx answer
            redirect,   // a redirect with a Location
            failed      // anything else, or no answer in time
        };

        void run() override;
        bool fetch (juce::MemoryBlock& body);
        Answer request (const juce::String& address, const Deadline&, juce::MemoryBlock& body, juce::String& location);
        void publish (const UpdateFindings&);
        void withdraw();
        void cancelRequest();
        bool mayFetch() const;

        const SettingsFile settings;   // its place taken once, on the thread that makes the check
        juce::String url;
        bool urlOverridden = false;
        bool inert = false;                      // JUCE's LV2 build step: nothing at all
        std::atomic<bool> turnedOff { false };   // as followSetting last read the setting
        juce::CriticalSection lock;
        juce::String latestVersion;
        juce::String downloadUrl;

        juce::CriticalSection streamLock;               // guards activeStream
        juce::WebInputStream* activeStream = nullptr;   // the request under way, for cancelling it

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
    };

}   // namespace tessel
