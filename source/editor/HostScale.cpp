#include "editor/HostScale.h"

#if __linux__
# include <dlfcn.h>
#endif

namespace tarven::editor::HostScale
{
    int gtkWindowScale()
    {
#if __linux__
        // Only a GTK the host has loaded already: never load one.
        auto* gdk = ::dlopen ("libgdk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);

        if (gdk == nullptr)
            return 1;

        using GetDefault = void* (*) ();
        using GetMonitor = void* (*) (void*, int);
        using GetScale = int (*) (void*);

        auto scale = 1;
        const auto getDefault = reinterpret_cast<GetDefault> (::dlsym (gdk, "gdk_display_get_default"));
        const auto getMonitor = reinterpret_cast<GetMonitor> (::dlsym (gdk, "gdk_display_get_monitor"));
        const auto getScale = reinterpret_cast<GetScale> (::dlsym (gdk, "gdk_monitor_get_scale_factor"));

        if (getDefault != nullptr && getMonitor != nullptr && getScale != nullptr)
            if (auto* display = getDefault())
                if (auto* monitor = getMonitor (display, 0))
                    scale = getScale (monitor);

        ::dlclose (gdk);

        // GTK's scales are whole numbers; anything past 4 is no screen's.
        return scale >= 1 && scale <= 4 ? scale : 1;
#else
        return 1;
#endif
    }

    float contentScale (float hostScale, float platformScale) noexcept
    {
        // No host means 0, a NaN or a hundredfold window; a scale like that is no scale.
        if (! (hostScale >= 0.25f && hostScale <= 8.0f))
            return 1.0f;

        if (! (platformScale > 1.001f))
            return hostScale;

        return hostScale > platformScale + 0.001f ? hostScale / platformScale : 1.0f;
    }
}
