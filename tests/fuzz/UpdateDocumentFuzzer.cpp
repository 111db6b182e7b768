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
    using tessel::UpdateCheck;
    const auto findings = UpdateCheck::readDocument (reinterpret_cast<const char*> (data), size);

    if (! findings.has_value())
        return 0;

    if (size > (size_t) UpdateCheck::maxDocumentBytes)
        fail ("accepted a document over the size limit", {});

    if (findings->version.length() > UpdateCheck::maxVersionLength
        || ! findings->version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-"))
        fail ("published a version that is not a version", findings->version);

    if (findings->download.isNotEmpty() && ! tessel::isWebAddress (findings->download))
        fail ("published a download address that is not a web address", findings->download);

    UpdateCheck::isNewer (findings->version);
    return 0;
}
