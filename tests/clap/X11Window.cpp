/*
 * Gives the tests a real window on an X server through plain Xlib, and the atoms a window manager
 * would otherwise have made. makeWindowManagerAtoms works over a connection of its own and has to
 * run before the plug-in's X11 code first looks the atoms up. A Window holds its connection and
 * its X window from open until the destructor. Its other methods send requests over that
 * connection and use XSync, so what they read back follows all that was asked on it before.
 */
#include "clap/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarven::testing::x11
{
    namespace
    {
        ::Display* xDisplay (void* display) { return static_cast<::Display*> (display); }

        // JUCE's X11 code takes these with XInternAtom's only_if_exists, and a window manager makes
        // them; without one they are missing, and the editor's window is set up with atoms of 0.
        constexpr const char* windowManagerAtoms[] = {
            "WM_PROTOCOLS",
            "WM_TAKE_FOCUS",
            "WM_DELETE_WINDOW",
            "_NET_WM_PING",
            "WM_CHANGE_STATE",
            "WM_STATE",
            "_NET_WM_WINDOW_TYPE",
            "_NET_WM_STATE",
            "_NET_WM_STATE_HIDDEN",
        };
    }

    bool makeWindowManagerAtoms (const std::string& displayName, std::string& error)
    {
        auto* display = XOpenDisplay (displayName.c_str());

        if (display == nullptr)
        {
            error = "cannot open the display " + displayName;
            return false;
        }

        // False for only_if_exists makes the server create an atom that is missing. One that
        // exists is just looked up, so a second call on the same display changes nothing.
        for (const auto* atom : windowManagerAtoms)
            XInternAtom (display, atom, False);

        XCloseDisplay (display);   // an atom lives as long as the server
        return true;
    }

    std::unique_ptr<Window> Window::open (const std::string& displayName, int width, int height, std::string& error)
    {
        auto* display = XOpenDisplay (displayName.c_str());

        if (display == nullptr)
        {
            error = "cannot open the display " + displayName;
            return {};
        }

        // The constructor is private, so std::make_unique cannot reach it.
        std::unique_ptr<Window> created (new Window());
        created->display = display;
        const auto screen = DefaultScreen (display);
        created->window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                               BlackPixel (display, screen), BlackPixel (display, screen));
        XMapWindow (display, created->window);
        // Xlib buffers requests. The round trip makes sure the server has the window before its id
        // goes to code on another connection.
        XSync (display, False);
        return created;
    }

    Window::~Window()
    {
        // The window goes while its connection is still open, as the display cannot be used after
        // XCloseDisplay.
        XDestroyWindow (xDisplay (display), window);
        XCloseDisplay (xDisplay (display));
    }

    void Window::resize (int width, int height)
    {
        XResizeWindow (xDisplay (display), window, (unsigned) width, (unsigned) height);
        XSync (xDisplay (display), False);
    }

    std::vector<std::pair<int, int>> Window::childSizes()
    {
        XSync (xDisplay (display), False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<std::pair<int, int>> sizes;

        if (XQueryTree (xDisplay (display), window, &root, &parent, &children, &count) == 0)
            return sizes;

        for (unsigned i = 0; i < count; ++i)
        {
            // A child whose attributes cannot be read is left out, so the list can be shorter than
            // count.
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (xDisplay (display), children[i], &attributes) != 0)
                sizes.emplace_back (attributes.width, attributes.height);
        }

        if (children != nullptr)
            XFree (children);

        return sizes;
    }

    Picture Window::capture()
    {
        XSync (xDisplay (display), False);
        XWindowAttributes attributes {};
        XGetWindowAttributes (xDisplay (display), window, &attributes);
        Picture picture { attributes.width, attributes.height, {} };
        auto* image = XGetImage (xDisplay (display), window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        picture.rgb.reserve ((size_t) (picture.width * picture.height));

        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.rgb.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffffu);   // a 24-bit TrueColor screen

        XDestroyImage (image);
        return picture;
    }
}
