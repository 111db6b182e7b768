#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tool
{
    /** The tool's images (plot, snapshot) as PNG files, written through AtomicFile. */
    struct PngFile
    {
        static juce::Result write (const juce::File& target, const juce::Image& image);
    };
}
