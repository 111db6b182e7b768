#include "tessel/update/UpdateCheck.h"

#include "tessel/settings/SettingsFolder.h"
#include "tessel/update/UpdateCheckSetting.h"
#include "tessel/update/UpdateDocument.h"
#include "tessel/update/WebPage.h"

#include <atomic>
#include <cmath>

#if ! (defined(TESSEL_UPDATE_DEFAULT_URL) && defined(TESSEL_PRODUCT_KEY) && defined(TESSEL_RUNNING_VERSION))
# error "The update document's address, the product key and the running version are set by cmake/UpdateCheck.cmake"
#endif

namespace tarven::tessel
{

    const char* const UpdateCheck::runningVersion = TESSEL_RUNNING_VERSION;

    namespace
    {
        // The key of the update document that names this product's latest release.
        constexpr const char* productKey = TESSEL_PRODUCT_KEY;

        std::atomic<bool> noFetchInThisProcess { false };

        // How often a fetch under way looks whether the check was turned off meanwhile.
        constexpr int settingPollMs = 250;

        // The most the settings file may hold: room for the largest document stored, every
        // character of it written as a character reference, and more. A larger file, left by an
        // older version that stored documents of any size, is refused, and the attempt that is
        // then due writes over it.
        constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

        juce::int64 nowMs()
        {
            return juce::Time::currentTimeMillis();
        }

        // JUCE's LV2 build step (its juce_lv2_helper loads the plug-in to write the Turtle) makes the
        // editor once, only to ask whether it can be resized. That is a build, not a session: the
        // check must neither ask the server nor write the user's settings from it.
        bool isLv2BuildStep()
        {
            return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName() == "juce_lv2_helper";
        }

        // Where earlier versions kept it through the framework's properties file, in its layout.
        SettingsFile settingsFile()
        {
            return { settingsFolder().getChildFile ("UpdateCheck.settings"), maxSettingsFileBytes };
        }
    }

    // Cancels the request when its time is up (a server that sends a little now and then would
    // otherwise keep it alive indefinitely) or when the check has been turned off, perhaps in
    // another instance, meanwhile.
    class UpdateCheck::Deadline : private juce::Thread
    {
    public:
        explicit Deadline (UpdateCheck& owner)
            : juce::Thread ("Update check deadline"), check (owner)
        {
            startThread (juce::Thread::Priority::low);
        }

        ~Deadline() override
        {
            finished.signal();
            stopThread (-1);   // wakes at once from the wait above
        }

        /** True once the time is up: a request started afterwards (the next redirect's) must not run. */
        bool hasPassed() const { return passed; }

    private:
        void run() override
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + UpdateLimits::fetchDeadlineMs;

            for (;;)
            {
                const auto left = end - juce::Time::getMillisecondCounterHiRes();

                if (left <= 0.0)
                {
                    // Set before the cancel: a request registered after the cancel found none sees it.
                    passed = true;
                    check.cancelRequest();
                    return;
                }

                if (finished.wait (juce::jmin (settingPollMs, (int) std::ceil (left))))
                    return;

                // A request registered after this sees the setting itself (mayFetch).
                if (! UpdateCheckSetting::isOn())
                {
                    check.cancelRequest();
                    return;
                }
            }
        }

        UpdateCheck& check;
        juce::WaitableEvent finished;
        std::atomic<bool> passed { false };
    };

    UpdateCheck::UpdateCheck()
        : UpdateCheck (juce::String (TESSEL_UPDATE_DEFAULT_URL))
    {
    }

    UpdateCheck::UpdateCheck (const juce::String& defaultAddress)
        : juce::Thread ("Update check"),
          settings (settingsFile())
    {
        if (isLv2BuildStep())
        {
            inert = true;
            return;
        }

        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TESSEL_UPDATE_URL", {});
        urlOverridden = fromEnvironment.isNotEmpty();
        url = urlOverridden ? fromEnvironment : defaultAddress;
        followSetting();
    }

    void UpdateCheck::followSetting()
    {
        if (inert)
            return;

        if (! UpdateCheckSetting::isOn())
        {
            // Before the withdrawal: a fetch that ends meanwhile publishes nothing (publish).
            turnedOff = true;
            cancelRequest();
            withdraw();
            return;
        }

        turnedOff = false;
        const auto mayStart = ! noFetchInThisProcess && isWebAddress (url);

        // Only a web address: a file address could name a FIFO or a device that never ends. The
        // address of the environment is asked every time, and nothing stored is shown.
        if (urlOverridden)
        {
            if (mayStart)
                startThread (juce::Thread::Priority::low);

            return;
        }

        // A refused file is as none: the attempt that is then due writes over it.
        const auto stored = settings.read().value_or (juce::StringPairArray());
        apply (stored.getValue ("list", {}));

        const auto sinceLast = nowMs() - stored.getValue ("lastAttempt", {}).getLargeIntValue();

        if ((sinceLast < 0 || sinceLast > UpdateLimits::checkIntervalMs) && mayStart)
            startThread (juce::Thread::Priority::low);
    }

    bool UpdateCheck::mayFetch() const
    {
        return ! turnedOff && UpdateCheckSetting::isOn();
    }

    UpdateCheck::~UpdateCheck()
    {
        // Every step of the worker that can wait ends soon after its request is cancelled (the
        // HTTP client waits at most about a second at a time), so it is never killed.
        signalThreadShouldExit();
        cancelRequest();
        stopThread (-1);
    }

    void UpdateCheck::cancelRequest()
    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    void UpdateCheck::neverFetchInThisProcess()
    {
        noFetchInThisProcess = true;
    }

    juce::String UpdateCheck::getLatestVersion() const
    {
        const juce::ScopedLock sl (lock);
        return latestVersion;
    }

    juce::String UpdateCheck::getDownloadUrl() const
    {
        const juce::ScopedLock sl (lock);
        return downloadUrl;
    }

    void UpdateCheck::apply (const juce::String& documentText)
    {
        if (const auto findings = readUpdateDocument (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8(), productKey))
            publish (*findings);
    }

    void UpdateCheck::publish (const UpdateFindings& findings)
    {
        const juce::ScopedLock sl (lock);

        if (turnedOff)
            return;

        latestVersion = isNewerVersion (findings.version, runningVersion) ? findings.version : juce::String();
        downloadUrl = findings.download;
    }

    void UpdateCheck::withdraw()
    {
        const juce::ScopedLock sl (lock);
        latestVersion = {};
        downloadUrl = {};
    }

    void UpdateCheck::run()
    {
        if (! mayFetch())
            return;

        if (! urlOverridden)
            settings.update ([] (juce::StringPairArray& values) { values.set ("lastAttempt", juce::String (nowMs())); });

        juce::MemoryBlock body;

        if (! fetch (body))
            return;

        const auto findings = readUpdateDocument (static_cast<const char*> (body.getData()), body.getSize(), productKey);

        // Turned off while it was under way, perhaps in another instance: nothing kept or shown.
        if (! findings.has_value() || ! mayFetch())
            return;

        if (! urlOverridden)
            settings.update ([&body] (juce::StringPairArray& values) { values.set ("list", body.toString()); });

        publish (*findings);
    }

    // Reads a whole document of at most UpdateLimits::documentBytes from a 2xx answer, following redirects;
    // false when a request failed, was cancelled, ran out of time or brought more, or a redirect
    // led to anything but a web address or past the limit. Left to the HTTP client, a redirect
    // could lead to any protocol it knows (FTP, say): here each address is checked by the same
    // rule as the first one, and one deadline covers the whole chain.
    bool UpdateCheck::fetch (juce::MemoryBlock& body)
    {
        const Deadline deadline (*this);
        auto address = url;

        for (int redirects = 0;; ++redirects)
        {
            juce::String location;
            const auto answer = request (address, deadline, body, location);

            if (answer != Answer::redirect)
                return answer == Answer::document;

            // Bounded before it is resolved, which takes time in its length.
            if (redirects == UpdateLimits::redirects || location.length() > UpdateLimits::redirectLength)
                return false;

            address = resolveAddress (address, location);

            if (address.length() > UpdateLimits::redirectLength || ! isWebAddress (address))
                return false;
        }
    }

    UpdateCheck::Answer UpdateCheck::request (const juce::String& address, const Deadline& deadline,
                                              juce::MemoryBlock& body, juce::String& location)
    {
        // A GET of exactly the checked address (the framework's parsing would re-encode its query),
        // following no redirect, with no extra headers; made here rather than by
        // URL::createInputStream so that it can be cancelled while it connects or reads.
        juce::WebInputStream stream (juce::URL::createWithoutParsing (address), false);
        stream.withConnectionTimeout (UpdateLimits::connectionTimeoutMs);
        stream.withNumRedirectsToFollow (0);

        {
            const juce::ScopedLock sl (streamLock);
            activeStream = &stream;
        }

        auto answer = Answer::failed;

        // Checked after the stream is registered: a cancel that came before found no stream.
        if (! threadShouldExit() && ! deadline.hasPassed() && mayFetch() && stream.connect (nullptr) && ! stream.isError())
        {
            const auto status = stream.getStatusCode();

            if (status >= 200 && status <= 299)
            {
                juce::MemoryOutputStream received (body, false);
                char piece[4096];

                while (! threadShouldExit())
                {
                    const auto numRead = stream.read (piece, (int) sizeof (piece));

                    if (numRead <= 0)
                    {
                        // A cancelled or broken transfer ends like a finished one; only a clean end counts.
                        if (! threadShouldExit() && ! stream.isError())
                            answer = Answer::document;

                        break;
                    }

                    if (received.getDataSize() + (size_t) numRead > (size_t) UpdateLimits::documentBytes)
                        break;

                    received.write (piece, (size_t) numRead);
                }
            }
            else if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
            {
                // The framework's header list (JUCE 7.0.5 with curl) leaves out the first header
                // after the status line: a Location sent first is missed, and the redirect fails
                // like one without a Location.
                location = stream.getResponseHeaders()["Location"].trim();

                if (location.isNotEmpty())
                    answer = Answer::redirect;
            }
        }

        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
        return answer;
    }

}   // namespace tessel
