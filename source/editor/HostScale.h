#pragma once

/** How much larger than the plug-in's pixels the host's own window pixels are, where the host
    does not say so itself. */
namespace tarven::editor::HostScale
{
    /** The window scale of a GTK 3 host this code runs inside (GDK_SCALE, or the desktop's
        setting, as GTK applies it to its windows): 2 when each of the host's pixels is 2 × 2 on
        the screen. 1 when no GTK 3 runs in this process or it has no display yet.

        A GTK 3 host such as jalv sizes the window it embeds an LV2 editor in with GTK's pixels,
        while the embedded X11 window is sized in the screen's: the editor has to be that much
        larger on the screen for the window to show it whole. */
    int gtkWindowScale();

    /** The content scale to give the editor, for a scale a host passed (an LV2 ui:scaleFactor or
        a VST3 content scale) when the platform's windows already scale by platformScale: a host
        that passes GTK's own scale does not mean it twice. */
    float contentScale (float hostScale, float platformScale) noexcept;
}
