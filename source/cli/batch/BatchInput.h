#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarven::cli
{
    /** A file of the batch. A name in a folder IN that is not UTF-8 (Linux names are bytes)
        cannot be a juce::File: it stays in the list, in its place, as a file that fails,
        shown with its bytes escaped. */
    struct BatchInput
    {
        juce::File file;
        juce::String undecodable;   // the shown name, escaped, of a file whose name is not UTF-8

        /** The files of the batch form, in order: each file IN, and the audio files of each
            folder IN in the order of their names' bytes (hidden ones, such as a render's temporary
            files, left out). Fails for a folder IN without any. */
        static juce::Result collect (const juce::StringArray& words, std::vector<BatchInput>& inputs);
    };
}
