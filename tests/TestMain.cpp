#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // Nothing a test builds (an editor starts the update check) may read or write the user's own
    // settings or presets, ask the real update server or reach a display: each test run gets a home of its own, and the
    // update address is a port on 127.0.0.1 where nothing listens.
    struct PrivateHome
    {
        PrivateHome()
        {
            char pattern[] = "/tmp/tarven-test-home-XXXXXX";

            if (::mkdtemp (pattern) == nullptr)
                std::abort();

            folder = pattern;
            ::setenv ("HOME", folder.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
            ::setenv ("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);   // the user's presets
            ::setenv ("TESSEL_UPDATE_URL", "http://127.0.0.1:9/versions.json", 1);

            // The tests that look at the built-in address (they unset the variable and keep the
            // check from being due) must not reach the network either, even if that went wrong:
            // the HTTP client takes every request but the loopback test server's through a proxy
            // where nothing listens.
            for (const auto* proxy : { "http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
                ::setenv (proxy, "http://127.0.0.1:9", 1);

            ::setenv ("no_proxy", "127.0.0.1,localhost", 1);
            ::setenv ("NO_PROXY", "127.0.0.1,localhost", 1);

            // Nor an administrator's switch: none of the machine's, and none of the environment's.
            ::setenv ("XDG_CONFIG_DIRS", (folder + "/xdg-config-dirs").c_str(), 1);
            ::unsetenv ("TESSEL_UPDATE_CHECK");

            // Tests draw into images, never on a screen. Without a DISPLAY, JUCE would try :0,
            // which may be another test's X server; a name that cannot exist keeps them apart.
            ::setenv ("DISPLAY", ":no-display", 1);
        }

        ~PrivateHome()
        {
            juce::File (folder).deleteRecursively();
        }

        std::string folder;
    };
}

// The parameter tree, the editor and the update check need JUCE's message manager.
int main (int argc, char** argv)
{
    const PrivateHome home;
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
