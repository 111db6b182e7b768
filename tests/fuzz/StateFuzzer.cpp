// libFuzzer target: arbitrary bytes as a saved plug-in state. Restoring must never crash or trip
// a sanitizer, a blob that is not accepted must change nothing, and the state saved afterwards
// must load again, the A/B slots with it.

#include "fuzz/FuzzTarget.h"
#include "plugin/Parameters.h"
#include "plugin/StateXml.h"
#include "plugin/TarvenHolmProcessor.h"
#include "support/StateBlob.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;

namespace
{
    using tarven::testing::saveState;
    using tarven::testing::stateText;

    [[noreturn]] void fail (const char* what, const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
    {
        std::fprintf (stderr, "%s\nexpected: %s\nactual:   %s\n", what, stateText (expected).c_str(), stateText (actual).c_str());
        std::abort();
    }

    /** Whether the blob passes the acceptance rules: a parsable document with the right root
        and the state's layout. */
    bool isAccepted (const uint8_t* data, size_t size)
    {
        const auto xml = plugin::parseStateXml (data, (int) size);
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("TarvenHolm") && plugin::stateLayoutFault (*xml).isEmpty();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();

    // A first processor brings JUCE's shutdown-time statics into being; registered after them,
    // the shutdown runs at exit while they still exist.
    delete new TarvenHolmProcessor();
    std::atexit (juce::shutdownJuce_GUI);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TarvenHolmProcessor processor;
    const auto before = saveState (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = saveState (processor);

    if (! isAccepted (data, size) && after != before)
        fail ("a rejected blob changed the state", before, after);

    // What we save must restore to the same parameter values.
    TarvenHolmProcessor second;
    second.setStateInformation (after.getData(), (int) after.getSize());

    for (const auto& row : plugin::params::table)
    {
        const auto* id = row.id;
        const auto value = processor.parameters.getRawParameterValue (id)->load();

        if (! std::isfinite (value))
            fail ("a restored parameter is not a number", after, after);

        if (second.parameters.getRawParameterValue (id)->load() != value)
        {
            std::fprintf (stderr, "%s: %g restored as %g\n", id, (double) value, (double) second.parameters.getRawParameterValue (id)->load());
            fail ("the saved state did not restore to the same values", after, saveState (second));
        }
    }

    if (second.abSlots.contents() != processor.abSlots.contents())
        fail ("the saved A/B slots did not restore as they were", after, saveState (second));

    return 0;
}
