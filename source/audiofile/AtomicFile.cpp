#include "audiofile/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarven::audiofile
{
    namespace
    {
        juce::String resolvedPath (const juce::File& file)
        {
            char buffer[PATH_MAX];

            if (::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
                return juce::String::fromUTF8 (buffer);

            // Not there yet: resolve the folder and keep the name.
            if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), buffer) != nullptr)
                return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (file.getFileName()).getFullPathName();

            return file.getFullPathName();
        }

        juce::String errnoText (int error)
        {
            return juce::String::fromUTF8 (std::strerror (error));
        }

        /** A new file written through a buffer, remembering the first failure of any write,
            flush, sync or close: the framework's file stream forgets those it meets while
            closing, which is where a full disk shows. */
        class CheckedFileOutput : public juce::OutputStream
        {
        public:
            explicit CheckedFileOutput (const juce::File& file)
            {
                fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

                if (fd < 0)
                    error = "cannot create " + file.getFullPathName() + ": " + errnoText (errno);

                buffer.reserve (capacity);
            }

            ~CheckedFileOutput() override
            {
                if (fd >= 0)
                    ::close (fd);
            }

            juce::Result status() const { return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error); }

            void flush() override
            {
                const auto* data = buffer.data();
                auto left = buffer.size();

                while (error.isEmpty() && left > 0)
                {
                    const auto done = ::write (fd, data, left);

                    if (done < 0 && errno == EINTR)
                        continue;

                    if (done <= 0)
                        fail ("write failed", done < 0 ? errno : ENOSPC);
                    else
                        data += done, left -= (size_t) done;
                }

                buffer.clear();
            }

            /** Flushes, syncs to disk and closes the file; only closes it if it is not kept. */
            juce::Result close (bool keep)
            {
                if (! keep)
                    buffer.clear();

                flush();

                if (keep && error.isEmpty() && ::fsync (fd) != 0)
                    fail ("cannot sync to disk", errno);

                if (fd >= 0 && ::close (fd) != 0)
                    fail ("close failed", errno);

                fd = -1;
                return status();
            }

            bool setPosition (juce::int64 newPosition) override
            {
                flush();

                if (error.isEmpty() && ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                    fail ("seek failed", errno);

                if (error.isEmpty())
                    position = newPosition;

                return error.isEmpty();
            }

            juce::int64 getPosition() override { return position; }

            bool write (const void* data, size_t bytes) override
            {
                if (error.isNotEmpty())
                    return false;

                if (buffer.size() + bytes > capacity)
                    flush();

                if (bytes >= capacity)
                {
                    buffer.assign (static_cast<const char*> (data), static_cast<const char*> (data) + bytes);
                    flush();
                    buffer.shrink_to_fit();
                    buffer.reserve (capacity);
                }
                else
                {
                    buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + bytes);
                }

                position += (juce::int64) bytes;
                return error.isEmpty();
            }

        private:
            void fail (const char* what, int errorNumber)
            {
                if (error.isEmpty())
                    error = juce::String (what) + ": " + errnoText (errorNumber);
            }

            static constexpr size_t capacity = 1 << 18;
            int fd = -1;
            std::vector<char> buffer;
            juce::int64 position = 0;
            juce::String error;
        };

        void syncFolder (const juce::File& folder)
        {
            // Makes the rename itself durable; a folder that cannot be synced changes nothing.
            const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0)
            {
                ::fsync (fd);
                ::close (fd);
            }
        }
    }

    juce::Result AtomicFile::checkTargetKind (const juce::File& target)
    {
        const auto path = target.getFullPathName();
        struct stat info
        {};

        // Not there, or a link that leads nowhere: the rename puts the file in its place.
        if (::stat (path.toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode))
            return juce::Result::ok();

        if (S_ISDIR (info.st_mode))
            return juce::Result::fail ("output is a folder: " + path);

        if (S_ISFIFO (info.st_mode))
            return juce::Result::fail ("output is a pipe (FIFO), not a regular file, and is not replaced: " + path);

        return juce::Result::fail ("output is a device or socket, not a regular file, and is not replaced: " + path);
    }

    juce::Result AtomicFile::checkTarget (const juce::File& target)
    {
        if (auto kind = checkTargetKind (target); kind.failed())
            return kind;

        const auto folder = target.getParentDirectory();

        if (! folder.isDirectory())
            return juce::Result::fail ((folder.exists() ? "output folder is not a folder: " : "output folder does not exist: ")
                                       + folder.getFullPathName());

        // The temporary file is created in it, and renamed there.
        if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
            return juce::Result::fail ("cannot write in the output folder (" + errnoText (errno) + "): " + folder.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result AtomicFile::write (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeTo,
                                    const ShouldStop& shouldStop)
    {
        if (auto checked = checkTarget (target); checked.failed())
            return checked;

        // Beside the target, so that the final rename stays on one file system. Removed when
        // this returns, unless it has become the target.
        const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        CheckedFileOutput stream (temporary.getFile());

        auto result = stream.status();

        if (result.wasOk())
            result = writeTo (stream);

        // The stream's own failure names the cause (a full disk), where the writer's only saw it fail.
        if (auto closed = stream.close (result.wasOk()); closed.failed())
            result = closed;

        if (result.wasOk() && shouldStop && shouldStop())
            result = juce::Result::fail ("interrupted");

        // Checked again: a FIFO or a device may have taken the name while the file was written.
        if (result.wasOk())
            if (auto kind = checkTargetKind (target); kind.failed())
                return kind;

        if (result.wasOk() && std::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            result = juce::Result::fail ("cannot replace the file (" + errnoText (errno) + ")");

        if (result.failed())
            return juce::Result::fail (result.getErrorMessage() + ", nothing written: " + target.getFullPathName());

        syncFolder (target.getParentDirectory());
        return juce::Result::ok();
    }

    bool AtomicFile::isSameFile (const juce::File& a, const juce::File& b)
    {
        if (resolvedPath (a) == resolvedPath (b))
            return true;

        struct stat sa
        {
        }, sb {};
        return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
               && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
               && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
}
