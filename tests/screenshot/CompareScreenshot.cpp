// Finds the editor's headless render inside a screenshot of the Standalone's window and counts
// the pixels that differ. The window around the editor (title bar, notice bar, borders) is not
// compared: the editor's position in it is found by trying every offset at which the render
// fits and keeping the one with the fewest differing pixels.
//
// usage: screenshot_compare WINDOW.png REFERENCE.png OUTDIR [THRESHOLD [MAX_DIFFERING]]
//
// Writes OUTDIR/editor.png (the window's pixels at the found offset) and OUTDIR/difference.png
// (the render dimmed to grey, differing pixels in magenta). Exits 0 when fewer than MAX_DIFFERING
// pixels (default 50) differ by more than THRESHOLD (default 24, the sum of the absolute
// differences of red, green and blue), 1 when more do, 2 when an image cannot be read or written.

#include "support/PngFile.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;   // 0x00RRGGBB, row by row

        uint32_t at (int x, int y) const { return rgb[(size_t) (y * width + x)]; }
    };

    bool load (const juce::File& file, Pixels& pixels)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);

        if (! image.isValid())
            return false;

        pixels.width = image.getWidth();
        pixels.height = image.getHeight();
        pixels.rgb.resize ((size_t) (pixels.width * pixels.height));

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                pixels.rgb[(size_t) (y * pixels.width + x)] = data.getPixelColour (x, y).getARGB() & 0xffffffu;

        return true;
    }

    int distance (uint32_t a, uint32_t b)
    {
        const auto channel = [a, b] (int shift) { return std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)); };
        return channel (16) + channel (8) + channel (0);
    }

    /** Pixels of the reference that differ from the window at this offset; stops counting past limit. */
    long differing (const Pixels& window, const Pixels& reference, int dx, int dy, int threshold, long limit)
    {
        long count = 0;

        for (int y = 0; y < reference.height; ++y)
        {
            for (int x = 0; x < reference.width; ++x)
                count += distance (window.at (x + dx, y + dy), reference.at (x, y)) > threshold;

            if (count > limit)
                break;
        }

        return count;
    }
}

int main (int argc, char** argv)
{
    if (argc < 4 || argc > 6)
    {
        std::cerr << "usage: screenshot_compare WINDOW.png REFERENCE.png OUTDIR [THRESHOLD [MAX_DIFFERING]]\n";
        return 2;
    }

    const juce::File windowFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File referenceFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const int threshold = argc > 4 ? std::atoi (argv[4]) : 24;
    const long maxDiffering = argc > 5 ? std::atol (argv[5]) : 50;

    Pixels window, reference;

    for (auto [file, pixels] : { std::pair { &windowFile, &window }, { &referenceFile, &reference } })
    {
        if (! load (*file, *pixels))
        {
            std::cerr << "cannot read " << file->getFullPathName() << "\n";
            return 2;
        }
    }

    if (window.width < reference.width || window.height < reference.height)
    {
        std::cerr << "the window (" << window.width << " x " << window.height << ") is smaller than the editor ("
                  << reference.width << " x " << reference.height << ")\n";
        return 1;
    }

    int bestX = 0, bestY = 0;
    auto best = std::numeric_limits<long>::max();

    for (int dy = 0; dy <= window.height - reference.height; ++dy)
        for (int dx = 0; dx <= window.width - reference.width; ++dx)
            if (const auto count = differing (window, reference, dx, dy, threshold, best); count < best)
            {
                best = count;
                bestX = dx;
                bestY = dy;
            }

    juce::Image editor (juce::Image::RGB, reference.width, reference.height, false, juce::SoftwareImageType());
    juce::Image difference (juce::Image::RGB, reference.width, reference.height, false, juce::SoftwareImageType());

    for (int y = 0; y < reference.height; ++y)
    {
        for (int x = 0; x < reference.width; ++x)
        {
            const auto shown = window.at (x + bestX, y + bestY), expected = reference.at (x, y);
            editor.setPixelAt (x, y, juce::Colour (0xff000000u | shown));

            const auto grey = (juce::uint8) (juce::Colour (0xff000000u | expected).getPerceivedBrightness() * 90.0f);
            difference.setPixelAt (x, y, distance (shown, expected) > threshold ? juce::Colour (0xffff00ff) : juce::Colour (grey, grey, grey));
        }
    }

    if (! outDir.createDirectory()
        || tarven::testing::writePng (outDir.getChildFile ("editor.png"), editor).failed()
        || tarven::testing::writePng (outDir.getChildFile ("difference.png"), difference).failed())
    {
        std::cerr << "cannot write into " << outDir.getFullPathName() << "\n";
        return 2;
    }

    std::cout << "editor found at (" << bestX << ", " << bestY << ") in the " << window.width << " x " << window.height
              << " window; " << best << " of " << reference.width * reference.height << " pixels differ by more than "
              << threshold << " (fewer than " << maxDiffering << " allowed)\n";

    return best < maxDiffering ? 0 : 1;
}
