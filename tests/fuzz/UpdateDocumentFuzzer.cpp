// libFuzzer target: arbitrary bytes as an update document. Checking one must never crash, hang
// or trip a sanitizer, and what an accepted document publishes keeps to the limits: a short
// version of letters, digits, dots and hyphens, and a download address that is a web address.

#include "fuzz/FuzzTarget.h"
#include "tessel/update/UpdateCheck.h"
#include "tessel/update/WebPage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessel = tarven::tessel;

namespace
{
    [[noreturn]] void fail (const char* what, const juce::String& value)
    {
        std::fprintf (stderr, "%s: '%s'\n", what, value.toRawUTF8());
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using tessel::UpdateLimits;
    const auto findings = tessel::readUpdateDocument (reinterpret_cast<const char*> (data), size, "Tarven Holm");   // the key the seeds use

    if (! findings.has_value())
        return 0;

    if (size > (size_t) UpdateLimits::documentBytes)
        fail ("accepted a document over the size limit", {});

    if (findings->version.length() > UpdateLimits::versionLength
        || ! findings->version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-"))
        fail ("published a version that is not a version", findings->version);

    if (findings->download.isNotEmpty() && ! tessel::isWebAddress (findings->download))
        fail ("published a download address that is not a web address", findings->download);

    tessel::isNewerVersion (findings->version, tessel::UpdateCheck::runningVersion);
    return 0;
}
