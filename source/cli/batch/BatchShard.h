#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarven::cli
{
    /** One of N processes that share a batch ("--shard K/N"): it renders the files whose position
        in the batch's list, counted from 0, is K - 1 modulo N.

        The list is the batch's inputs in order of their file names, which a batch keeps unique:
        the same for every process whatever order its arguments came in (a shell sorts a glob by
        its locale, which may differ from host to host) and whichever folder it was started in,
        so that N processes render every file exactly once. */
    struct BatchShard
    {
        int index = 1;   // K, 1..count
        int count = 1;   // N

        static constexpr int maxCount = 65536;

        /** Reads "K/N": two whole decimal numbers with 1 <= K <= N <= maxCount, nothing else. */
        static juce::Result parse (const juce::String& text, BatchShard& shard);

        /** The positions in inputs of this shard's files, in the order they are taken: by name. */
        std::vector<int> pick (const juce::Array<juce::File>& inputs) const;

        /** Creates a batch's output folder and those missing above it. One that another process
            creates at the same moment is as good: the shards of a batch often start together. */
        static juce::Result createFolder (const juce::File& folder);
    };
}
