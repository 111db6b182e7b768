#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarven::cli
{
    /** The tool's images (plot, snapshot) as PNG files, written through AtomicFile. */
    struct PngFile
    {
        static juce::Result write (const juce::File& target, const juce::Image& image);
    };
}
