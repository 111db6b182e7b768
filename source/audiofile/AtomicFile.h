#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarven::audiofile
{
    /** Writing a file without ever leaving half of it: the output goes to a temporary file beside
        the target, which replaces the target only once every write, the flush, the sync to disk
        and the close have succeeded. */
    struct AtomicFile
    {
        /** Asked while a file is written; once it says yes, the write fails as "interrupted"
            and the target stays as it was. An empty function never stops a write. */
        using ShouldStop = std::function<bool()>;

        /** Calls writeTo with a stream into a new temporary file beside target; if it succeeds,
            and every write, the final flush, the sync to disk and the close succeed too, and
            shouldStop does not say yes, moves the file over target (a link there is replaced, not
            followed; checkTarget refuses anything else that is not a regular file). Otherwise the
            temporary file is removed and target is left as it was. */
        static juce::Result write (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeTo,
                                   const ShouldStop& shouldStop);

        /** Fails for a target that exists and is not a regular file, also behind a link: a
            folder, a FIFO, a device or a socket is never replaced (nor written into, nor waited on). */
        static juce::Result checkTargetKind (const juce::File& target);

        /** checkTargetKind, and the folder the target goes in exists, is a folder and can be
            written: every check write makes before it begins. */
        static juce::Result checkTarget (const juce::File& target);

        /** True when both names lead to the same file: the same path after resolving links and
            relative parts, or the same inode (a hard link). */
        static bool isSameFile (const juce::File&, const juce::File&);
    };
}
