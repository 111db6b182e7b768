// libFuzzer target: arbitrary bytes as an update document. Checking one must never crash, hang
// or trip a sanitizer, and what an accepted document publishes keeps to the limits: a short
// version of letters, digits, dots and hyphens, and a download address that is a web address.

#include "fuzz/FuzzTarget.h"
#include "tessel/update/UpdateCheck.h"
#include "tessel/update/WebPage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    using tarven::tessel::UpdateLimits;
    const auto findings = tarven::tessel::readUpdateDocument (reinterpret_cast<const char*> (data), size, "Tarven Holm");   // the key the seeds use

    if (! findings.has_value())
        return 0;

    if (size > (size_t) UpdateLimits::documentBytes)
        fail ("accepted a document over the size limit", {});

    if (findings->version.length() > UpdateLimits::versionLength
        || ! findings->version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-"))
        fail ("published a version that is not a version", findings->version);

    if (findings->download.isNotEmpty() && ! tarven::tessel::isWebAddress (findings->download))
        fail ("published a download address that is not a web address", findings->download);

    tarven::tessel::isNewerVersion (findings->version, tarven::tessel::UpdateCheck::runningVersion);
    return 0;
}
