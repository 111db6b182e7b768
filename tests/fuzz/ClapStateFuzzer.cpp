// libFuzzer target: arbitrary bytes as the state a CLAP host hands the plug-in (a project). The
// CLAP module of this build is loaded as a host loads it, in the tests' CLAP host
// (tests/clap/ClapHost.h), and the bytes go to its state extension, through the wrapper's own
// reading of the stream and of the data after ours (the VST3 wrapper's form: the seeds are the VST3
// fuzzer's). Nothing may crash or trip a sanitizer, a state the plug-in refuses must leave its
// values as they were, and the bytes must load the same whether the host hands them over at once
// or five bytes a read.

#include "clap/ClapHost.h"
#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }

    // Made once and never destroyed: the module's statics (JUCE's) go first when the process ends.
    tarven::testing::clap::Instance* plugin = nullptr;

    std::vector<double> valuesOf (const tarven::testing::clap::Instance& instance)
    {
        std::vector<double> values;

        for (const auto& info : instance.parameters())
            values.push_back (instance.value (info.id));

        return values;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The module stays loaded until the process ends, as in a host.
    std::string error;
    const auto* module = tarven::testing::clap::Module::load (TARVEN_CLAP_MODULE, error);

    if (module == nullptr)
        fail (error.c_str());

    plugin = new tarven::testing::clap::Instance (*module);

    if (! plugin->created())
        fail ("cannot create the plug-in");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto state = plugin->saveState();
    const auto before = valuesOf (*plugin);

    if (! state)
        fail ("the plug-in saves no state");

    const auto loaded = plugin->loadState (bytes);
    const auto after = valuesOf (*plugin);

    if (! loaded && after != before)
        fail ("a refused state changed the plug-in's values");

    // Back to the state from before (one the plug-in wrote itself), then the same bytes in pieces.
    if (! plugin->loadState (*state) || valuesOf (*plugin) != before)
        fail ("the plug-in's own state did not load");

    if (plugin->loadState (bytes, 5) != loaded || valuesOf (*plugin) != after)
        fail ("the same state loaded otherwise when handed over in pieces");

    plugin->loadState (*state);
    return 0;
}
