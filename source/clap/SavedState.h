#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The CLAP's saved state: the very bytes JUCE's VST3 wrapper hands a host, so that a state saved
    by either format loads in the other. That is ours (the processor's blob), then 8 zero bytes,
    the wrapper's private data (a "JUCEPrivateData" tree holding the host's bypass), its size as
    64 bits and the text "JUCEPrivateData". */
namespace tarven::clap
{
    /** Ours followed by the private data with the host's bypass, as the VST3 wrapper writes it. */
    juce::MemoryBlock withHostBypass (const juce::MemoryBlock& ours, bool bypassed);

    /** What a saved state holds: ours is its first oursSize bytes; the host's bypass where the
        private data is of the one form the wrapper writes. */
    struct SavedState
    {
        size_t oursSize = 0;
        std::optional<bool> bypassed;
    };

    /** Reads a state as the VST3 wrapper does (with cmake/juce-patches/0010): one that does not end
        in "JUCEPrivateData" is all ours; one whose private size does not fit in it is refused
        (nothing); private data of another form than the wrapper's is left unread. */
    std::optional<SavedState> readSavedState (const void* data, size_t size) noexcept;
}
