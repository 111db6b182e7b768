/*
 * Appends the host's bypass to the processor's blob and splits such a state again. The layout is
 * parsed from its end, because the blob's length is stored nowhere: the closing text identifies
 * the state, the size before it locates the private data, and what remains in front is the blob.
 * Writer and reader must therefore agree on every field's width and order.
 */
#include "clap/SavedState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace tarven::clap
{
    namespace
    {
        constexpr char marker[] = "JUCEPrivateData";
        // Leaves out the terminating zero, which is not part of the saved bytes: 15 remain.
        constexpr size_t markerSize = sizeof (marker) - 1;

        // The one private data the wrapper writes: the tree "JUCEPrivateData" with one property,
        // the bool "Bypass" (var's marker 2 for true, 3 for false), and no children.
        constexpr char treeStart[] = "JUCEPrivateData\0\x01\x01"
                                     "Bypass\0\x01\x01";
        // The literal is split before "Bypass" because B is a hex digit and would otherwise be
        // taken into the \x01 escape. The size is 27 bytes, with inner zeros counted and the final
        // one not.
        constexpr size_t treeStartSize = sizeof (treeStart) - 1;
    }

    juce::MemoryBlock withHostBypass (const juce::MemoryBlock& ours, bool bypassed)
    {
        juce::MemoryOutputStream privateData;
        juce::ValueTree tree (marker);
        tree.setProperty ("Bypass", bypassed, nullptr);
        tree.writeToStream (privateData);

        juce::MemoryOutputStream out;
        out << ours;
        out.writeInt64 (0);
        out << privateData.getMemoryBlock();
        out.writeInt64 ((juce::int64) privateData.getDataSize());
        out.write (marker, markerSize);
        return out.getMemoryBlock();
    }

    std::optional<SavedState> readSavedState (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const char*> (data);
        constexpr auto overhead = markerSize + 2 * sizeof (juce::uint64);

        // The length test comes first so that neither the comparison here nor the size read below
        // starts before the data.
        if (size < markerSize + sizeof (juce::uint64) || std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
            return SavedState { size, {} };

        juce::uint64 privateSize;
        // Copied out because the position may not be aligned for a 64-bit read; the stored order
        // is little-endian.
        std::memcpy (&privateSize, bytes + size - markerSize - sizeof (privateSize), sizeof (privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        // The size comes with the data: one that does not fit in it refuses the state.
        if (size < overhead || privateSize > size - overhead)
            return std::nullopt;

        // For a 100-byte blob and 29 private bytes the state is 160 bytes, and 160 - 31 - 29 gives
        // back 100.
        SavedState state { size - overhead - (size_t) privateSize, {} };
        const auto* privateData = bytes + state.oursSize + sizeof (juce::uint64);

        // The two bytes after the fixed start are the bool's marker and a child count of zero.
        // Anything else leaves bypassed empty, which differs from false, while the blob's size
        // still stands.
        if (privateSize == treeStartSize + 2 && std::memcmp (privateData, treeStart, treeStartSize) == 0
            && (privateData[treeStartSize] == 2 || privateData[treeStartSize] == 3) && privateData[treeStartSize + 1] == 0)
            state.bypassed = privateData[treeStartSize] == 2;

        return state;
    }
}
