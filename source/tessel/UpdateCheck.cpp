#include "UpdateCheck.h"

#ifndef TESSEL_UPDATE_DEFAULT_URL
 #error "TESSEL_UPDATE_DEFAULT_URL (the update document's address) is set by cmake/UpdateCheck.cmake"
#endif

namespace tessel
{

namespace
{
    juce::int64 nowMs()
    {
        return juce::Time::currentTimeMillis();
    }

    // The number a version part stands for: its leading decimal integer, 0 without one.
    juce::int64 partNumber (const juce::StringArray& parts, int index)
    {
        return juce::isPositiveAndBelow (index, parts.size()) ? parts[index].getLargeIntValue() : 0;
    }

    // True when a parsed document's root is an object (the framework's isObject()
    // also says yes to arrays).
    bool isJsonObject (const juce::var& document)
    {
        return document.getDynamicObject() != nullptr;
    }

    juce::StringArray versionParts (const juce::String& version)
    {
        const auto trimmed = version.trim();

        if (trimmed.isEmpty())
            return {};

        return juce::StringArray::fromTokens (trimmed, ".", {});
    }
}

UpdateCheck::UpdateCheck()
    : UpdateCheck (juce::String (TESSEL_UPDATE_DEFAULT_URL))
{
}

UpdateCheck::UpdateCheck (const juce::String& defaultAddress)
    : juce::Thread ("Update check"),
      settings (std::make_unique<juce::PropertiesFile> (settingsFile(), settingsOptions()))
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TESSEL_UPDATE_URL", {});

    if (fromEnvironment.isNotEmpty())
    {
        url = fromEnvironment;
        urlOverridden = true;
        startThread (juce::Thread::Priority::low);
        return;
    }

    url = defaultAddress;
    apply (settings->getValue ("list"));

    const auto sinceLast = nowMs() - settings->getValue ("lastAttempt").getLargeIntValue();

    if (sinceLast < 0 || sinceLast > checkIntervalMs)
        startThread (juce::Thread::Priority::low);
}

UpdateCheck::~UpdateCheck()
{
    // Cancelling the request wakes a read that waits for a slow server, so the worker sees the
    // stop request within one piece and is never killed inside the HTTP client.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    stopThread (stopTimeoutMs);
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
    const auto document = juce::JSON::parse (documentText);

    if (! isJsonObject (document))
        return;

    const auto candidate = document.getProperty (productKey, {}).toString();
    const auto download = document.getProperty ("download", {}).toString();

    const juce::ScopedLock sl (lock);
    latestVersion = isNewer (candidate) ? candidate : juce::String();
    downloadUrl = download;
}

bool UpdateCheck::isNewer (const juce::String& candidate)
{
    const auto theirs = versionParts (candidate);
    const auto ours = versionParts (runningVersion);

    for (int i = 0; i < juce::jmax (theirs.size(), ours.size()); ++i)
    {
        const auto a = partNumber (theirs, i);
        const auto b = partNumber (ours, i);

        if (a != b)
            return a > b;
    }

    return false;
}

juce::PropertiesFile::Options UpdateCheck::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "UpdateCheck";
    options.filenameSuffix = ".settings";
    options.folderName = "Quellbrook Audio";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

juce::File UpdateCheck::settingsFile()
{
    const auto options = settingsOptions();

   #if JUCE_LINUX || JUCE_BSD
    // The desktop's convention for per-user settings, instead of a folder in the home directory.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                              : juce::File ("~/.config");

    return base.getChildFile (options.folderName)
               .getChildFile (options.applicationName + options.filenameSuffix);
   #else
    return options.getDefaultFile();
   #endif
}

void UpdateCheck::run()
{
    if (! urlOverridden)
    {
        settings->setValue ("lastAttempt", juce::String (nowMs()));
        settings->saveIfNeeded();
    }

    juce::String text;

    if (! fetch (text))
        return;

    if (! isJsonObject (juce::JSON::parse (text)))
        return;

    if (! urlOverridden)
    {
        settings->setValue ("list", text);
        settings->saveIfNeeded();
    }

    apply (text);
}

// Reads the whole document into text; false when it could not be opened or a stop was asked for.
bool UpdateCheck::fetch (juce::String& text)
{
    const juce::URL address (url);
    std::unique_ptr<juce::InputStream> stream;
    juce::WebInputStream* webStream = nullptr;

    if (address.isLocalFile())
    {
        stream = address.getLocalFile().createInputStream();
    }
    else
    {
        // A GET with the address's own parameters, the default of at most 5 redirects and no
        // extra headers, made here rather than by URL::createInputStream so that the destructor
        // can cancel it while it connects or reads.
        auto web = std::make_unique<juce::WebInputStream> (address, false);
        web->withConnectionTimeout (connectionTimeoutMs);
        web->withNumRedirectsToFollow (5);

        {
            const juce::ScopedLock sl (streamLock);
            activeStream = web.get();
        }

        const auto connected = ! threadShouldExit() && web->connect (nullptr) && ! web->isError();

        if (connected)
        {
            webStream = web.get();
            stream = std::move (web);
        }
        else
        {
            const juce::ScopedLock sl (streamLock);
            activeStream = nullptr;
            return false;
        }
    }

    if (stream == nullptr)
        return false;

    juce::MemoryOutputStream body;
    char piece[1024];
    auto complete = false;

    while (! threadShouldExit())
    {
        const auto numRead = stream->read (piece, (int) sizeof (piece));

        if (numRead <= 0)
        {
            // A cancelled or broken transfer ends like a finished one; only a clean end counts.
            complete = ! threadShouldExit() && (webStream == nullptr || ! webStream->isError());
            break;
        }

        body.write (piece, (size_t) numRead);
    }

    {
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    }

    stream.reset();

    if (! complete)
        return false;

    text = body.toUTF8();
    return true;
}

} // namespace tessel
