/*
 * Encodes an image as PNG into the stream AtomicFile passes to the callback, and hands AtomicFile
 * the tool's stop request, so that a signal can be noticed during the write.
 */
#include "cli/pictures/PngFile.h"

#include "audiofile/AtomicFile.h"
#include "cli/process/StopSignals.h"

namespace tarven::cli
{
    juce::Result PngFile::write (const juce::File& target, const juce::Image& image)
    {
        return audiofile::AtomicFile::write (
            target, [&image] (juce::OutputStream& stream) {
                return juce::PNGImageFormat().writeImageToStream (image, stream) ? juce::Result::ok()
                                                                                 : juce::Result::fail ("cannot write PNG");
            },
            StopSignals::stopRequested);
    }
}
