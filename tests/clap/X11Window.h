#pragma once

// A window of the test host's own on an X server, as a host makes one to embed a plug-in's editor
// in. Xlib stays inside X11Window.cpp: its macros (None, Bool, Status) would break what includes
// this.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarven::testing::x11
{
    /** Pixels as 0x00RRGGBB, row by row. */
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;
    };

    /** Makes the atoms a window manager would have made on the display (its name as DISPLAY takes
        it), which JUCE looks up without making them, when it first opens the display: a bare X
        server has none. False, with the reason in error, when the display cannot be opened. */
    bool makeWindowManagerAtoms (const std::string& display, std::string& error);

    class Window
    {
    public:
        /** A mapped top-level window of width x height on the display; nothing, with the reason in
            error, when the display cannot be opened. */
        static std::unique_ptr<Window> open (const std::string& display, int width, int height, std::string& error);
        ~Window();

        /** The window's id, as CLAP's clap_window gives it to the plug-in. */
        unsigned long id() const noexcept { return window; }

        void resize (int width, int height);

        /** The sizes of the window's children, as the server has them once it has done all that
            was asked of it. */
        std::vector<std::pair<int, int>> childSizes();

        /** What the window shows. */
        Picture capture();

    private:
        Window() = default;
        void* display = nullptr;
        unsigned long window = 0;
    };
}
