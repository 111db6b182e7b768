#pragma once

// PNGs of what the tests drew, for a person to look at: JUCE's encoder into a plain file, so
// that the tests which draw need neither the tool nor the audio-file library.

#include <juce_graphics/juce_graphics.h>

namespace tarven::testing
{
    /** Replaces file with image as a PNG; fails naming the file if that cannot be done. */
    inline juce::Result writePng (const juce::File& file, const juce::Image& image)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (out.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        out.flush();
        return out.getStatus().wasOk() ? juce::Result::ok() : juce::Result::fail ("cannot write " + file.getFullPathName());
    }
}
