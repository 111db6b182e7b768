/*
 * Reads a K/N argument, deals a batch's files out to N processes and creates the output folder
 * they share. The processes never talk to each other: each sorts the same names into the same
 * order and takes every Nth one, so the shares neither overlap nor leave gaps. pick relies on the
 * range parse enforces, 1 <= index <= count.
 */
#include "cli/batch/BatchShard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <sys/stat.h>

namespace tarven::cli
{
    juce::Result BatchShard::parse (const juce::String& text, BatchShard& shard)
    {
        // At most 9 digits: an int holds them, and leading zeros stay harmless.
        const auto number = [] (const juce::String& digits, int& value) {
            // Digits alone rule out signs, spaces and a second slash: "1/2/3" leaves "2/3" for N
            // and fails.
            if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
                return false;

            value = digits.getIntValue();
            return true;
        };

        const auto slash = text.indexOfChar ('/');
        int k = 0, n = 0;

        if (slash < 0 || ! number (text.substring (0, slash), k) || ! number (text.substring (slash + 1), n))
            return juce::Result::fail ("--shard needs K/N, whole numbers with 1 <= K <= N <= " + juce::String (maxCount) + ", not \"" + text + "\"");

        // N comes before K, whose upper limit it is: "5/4" passes here and fails below as K
        // outside 1 to 4.
        if (n < 1 || n > maxCount)
            return juce::Result::fail ("--shard " + text + " is out of range: N must be 1 to " + juce::String (maxCount));

        if (k < 1 || k > n)
            return juce::Result::fail ("--shard " + text + " is out of range: K must be 1 to N (" + juce::String (n) + ")");

        // Written only once every check has passed, so a failed parse leaves the caller's shard
        // untouched.
        shard.index = k;
        shard.count = n;
        return juce::Result::ok();
    }

    std::vector<int> BatchShard::pick (const juce::Array<juce::File>& inputs) const
    {
        // Positions are sorted, not files, so that the result still indexes the caller's inputs.
        std::vector<int> order ((size_t) inputs.size());
        std::iota (order.begin(), order.end(), 0);

        // Code points, not a locale's collation; the whole path only for names a batch refuses anyway.
        std::sort (order.begin(), order.end(), [&inputs] (int a, int b) {
            const auto& x = inputs.getReference (a);
            const auto& y = inputs.getReference (b);
            const auto byName = x.getFileName().compare (y.getFileName());
            return byName != 0 ? byName < 0 : x.getFullPathName().compare (y.getFullPathName()) < 0;
        });

        std::vector<int> mine;

        // Shard 2/3 of eight files takes positions 1, 4 and 7; with more shards than files, the
        // later ones get an empty list.
        for (size_t position = (size_t) index - 1; position < order.size(); position += (size_t) count)
            mine.push_back (order[position]);

        return mine;
    }

    juce::Result BatchShard::createFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return juce::Result::ok();

        // Parents are made first; the recursion ends at an existing folder or at the root, which
        // is its own parent.
        if (const auto parent = folder.getParentDirectory(); parent != folder)
            if (auto result = createFolder (parent); result.failed())
                return result;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return juce::Result::ok();

        // Saved at once, because isDirectory may overwrite errno. EEXIST counts as success only if
        // a folder, not a file, has the name.
        const auto error = errno;
        return error == EEXIST && folder.isDirectory() ? juce::Result::ok() : juce::Result::fail (juce::String::fromUTF8 (std::strerror (error)));
    }
}
