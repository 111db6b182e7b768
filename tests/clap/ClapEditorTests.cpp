// The CLAP's editor embedded in a window of our CLAP host on an X server (clap-editor.sh starts a
// private Xvfb with no window manager and gives its name in TARVEN_CLAP_DISPLAY): at every zoom the
// editor offers and at the host scales, it asks for its size, fills the host's window with the
// picture the tool's snapshot draws at that size, repaints from the host's timer support (the only
// time JUCE's messages run in a CLAP host without a message thread), and closes cleanly.

#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapHost.h"
#include "clap/X11Window.h"
#include "support/PngFile.h"
#include "support/Render.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tarven::testing;
using tarven::testing::clap::Instance;
using tarven::testing::clap::Module;

namespace
{
    constexpr int editorWidth = 820, editorHeight = 510;   // at a zoom of 100 %

    /** The editor's size at a zoom and a host scale: 820 x 510 times both, rounded up. */
    std::pair<int, int> sizeAt (float zoom, float scale)
    {
        const auto width = (int) std::ceil ((float) editorWidth * zoom), height = (int) std::ceil ((float) editorHeight * zoom);
        return { (int) std::round ((float) width * scale), (int) std::round ((float) height * scale) };
    }

    /** The zoom the next editor opens at, as the editor's menu stores it. */
    void storeZoom (float zoom)
    {
        const auto folder = juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME"))).getChildFile ("Quellbrook Audio");
        folder.createDirectory();
        folder.getChildFile ("Tarven Holm.settings").replaceWithText ("<PROPERTIES><VALUE name=\"zoom\" val=\"" + juce::String (zoom, 2) + "\"/></PROPERTIES>\n");
    }

    /** The tool's headless picture of the window at a zoom (tarven-holm snapshot). */
    juce::Image snapshotAt (float zoom)
    {
        const auto file = renderFolder ("clap-editor").getChildFile ("reference-" + juce::String (zoom, 2) + ".png");
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (juce::StringArray { TARVEN_TOOL, "snapshot", file.getFullPathName(), "--zoom", juce::String (zoom, 2) }));
        const auto said = tool.readAllProcessOutput();
        EXPECT_EQ (tool.getExitCode(), 0u) << said;
        return juce::ImageFileFormat::loadFrom (file);
    }

    juce::Image toImage (const x11::Picture& picture)
    {
        juce::Image image (juce::Image::RGB, std::max (1, picture.width), std::max (1, picture.height), true, juce::SoftwareImageType());

        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000u | picture.rgb[(size_t) (y * picture.width + x)]));

        return image;
    }

    /** Pixels of a and b, top left on top left, that differ by more than 24 (the sum over red,
        green and blue): the threshold of the Standalone's and jalv's screenshot tests. */
    long differing (const juce::Image& a, const juce::Image& b)
    {
        long count = 0;

        for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                count += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 24;
            }

        return count;
    }

    class ClapEditor : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* name = std::getenv ("TARVEN_CLAP_DISPLAY");
            ASSERT_NE (name, nullptr) << "clap-editor.sh runs these tests on an X server of their own";
            display = name;
            ::setenv ("DISPLAY", name, 1);   // where the plug-in's JUCE opens its windows

            std::string error;
            ASSERT_TRUE (x11::makeWindowManagerAtoms (display, error)) << error;
            module = Module::load (TARVEN_CLAP_MODULE, error);
            ASSERT_NE (module, nullptr) << error;
        }

        /** Opens the instance's editor at a host scale in a new window of the host's, the calls in
            the order CLAP gives; the editor's size in size. */
        std::unique_ptr<x11::Window> openEditor (Instance& instance, double scale, std::pair<int, int>& size)
        {
            auto& plugin = instance.plugin();
            EXPECT_TRUE (plugin.canUseGui());
            EXPECT_TRUE (plugin.guiIsApiSupported (CLAP_WINDOW_API_X11, false));
            EXPECT_FALSE (plugin.guiIsApiSupported (CLAP_WINDOW_API_X11, true)) << "floating";

            if (! plugin.guiCreate (CLAP_WINDOW_API_X11, false))
            {
                ADD_FAILURE() << "gui.create failed";
                return {};
            }

            EXPECT_TRUE (plugin.guiSetScale (scale));
            uint32_t width = 0, height = 0;
            EXPECT_TRUE (plugin.guiGetSize (&width, &height));
            size = { (int) width, (int) height };

            std::string error;
            auto window = x11::Window::open (display, (int) width, (int) height, error);

            if (window == nullptr)
            {
                ADD_FAILURE() << error;
                return {};
            }

            clap_window parent {};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = window->id();
            EXPECT_TRUE (plugin.guiSetParent (&parent));
            EXPECT_TRUE (plugin.guiShow());
            return window;
        }

        /** Closes the editor; true when its window is gone from the host's within a second. */
        static bool closeEditor (Instance& instance, x11::Window& window)
        {
            instance.plugin().guiHide();
            instance.plugin().guiDestroy();

            for (int i = 0; i < 50; ++i)
            {
                instance.runMainThread (20);
                if (window.childSizes().empty())
                    return true;
            }

            return false;
        }

        /** What the host's window shows once the editor has painted; also written under renders. */
        static juce::Image picture (Instance& instance, x11::Window& window, const juce::String& name)
        {
            instance.runMainThread (600);
            auto image = toImage (window.capture());
            writePng (renderFolder ("clap-editor").getChildFile (name + ".png"), image);
            return image;
        }

        std::string display;
        const Module* module = nullptr;
    };
}

TEST_F (ClapEditor, FillsTheHostsWindowAtEveryZoomAndHostScale)
{
    struct Case
    {
        float zoom;
        double scale;
    };

    // Every zoom of the editor's menu; the host scales on top (a snapshot goes up to 200 % in all).
    const Case cases[] = { { 0.75f, 1.0 }, { 1.0f, 1.0 }, { 1.25f, 1.0 }, { 1.5f, 1.0 }, { 1.75f, 1.0 }, { 2.0f, 1.0 }, { 1.0f, 1.5 }, { 1.0f, 2.0 }, { 1.5f, 2.0 } };

    for (const auto& c : cases)
    {
        const auto name = "zoom " + juce::String (c.zoom, 2) + ", host scale " + juce::String (c.scale, 2);
        SCOPED_TRACE (name);
        storeZoom (c.zoom);
        Instance instance (*module);
        ASSERT_TRUE (instance.created());

        std::pair<int, int> size;
        const auto window = openEditor (instance, c.scale, size);
        ASSERT_NE (window, nullptr);
        const auto expected = sizeAt (c.zoom, (float) c.scale);
        EXPECT_EQ (size, expected);

        // The editor's window is the only one in the host's, of the size it asked for.
        const auto image = picture (instance, *window, name.replaceCharacter (' ', '-').removeCharacters (","));
        EXPECT_EQ (window->childSizes(), (std::vector<std::pair<int, int>> { expected }));

        // 50 differing pixels at 820 x 510, the same share at other sizes.
        const auto zoomDrawn = c.zoom * (float) c.scale;
        if (zoomDrawn <= 2.0f)
        {
            const auto reference = snapshotAt (zoomDrawn);
            ASSERT_EQ (std::make_pair (reference.getWidth(), reference.getHeight()), expected);
            const auto limit = (long) (50.0f * (float) (expected.first * expected.second) / (float) (editorWidth * editorHeight));
            EXPECT_LT (differing (image, reference), limit);
        }

        EXPECT_TRUE (closeEditor (instance, *window)) << "the editor's window is still there";
    }
}

// JUCE's timers and repaints run only when the host's timer support calls the plug-in: with audio
// coming in, the input lamp and the curve's level light up in the open window; a window opened
// again after the first closed shows the same.
TEST_F (ClapEditor, RepaintsFromTheHostsTimerAndOpensAgainAfterClosing)
{
    storeZoom (1.0f);
    Instance instance (*module);
    ASSERT_TRUE (instance.created());
    EXPECT_EQ (instance.timersRegistered(), 1);

    std::pair<int, int> size;
    auto window = openEditor (instance, 1.0, size);
    ASSERT_NE (window, nullptr);
    const auto idle = picture (instance, *window, "idle");

    ASSERT_TRUE (instance.activate (48000.0, 480));
    auto signal = makeSignal (2, 480, 0.9f);
    float* channels[] = { signal.getWritePointer (0), signal.getWritePointer (1) };
    const auto timerCallsBefore = instance.timerCalls();

    for (int i = 0; i < 50; ++i)   // a second of audio, the host's main thread between blocks
    {
        for (int b = 0; b < 2; ++b)
            instance.process (channels, channels, 480);
        instance.runMainThread (20);
    }

    EXPECT_GE (instance.timerCalls() - timerCallsBefore, 25);
    const auto playing = toImage (window->capture());
    writePng (renderFolder ("clap-editor").getChildFile ("playing.png"), playing);
    EXPECT_GT (differing (playing, idle), 20) << "the lamp did not light up";
    instance.deactivate();

    ASSERT_TRUE (closeEditor (instance, *window));
    window.reset();

    window = openEditor (instance, 1.0, size);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (size, sizeAt (1.0f, 1.0f));
    EXPECT_LT (differing (picture (instance, *window, "again"), playing), 50);
    EXPECT_TRUE (closeEditor (instance, *window));
}
