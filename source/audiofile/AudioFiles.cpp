#include "audiofile/AudioFiles.h"

#include "audiofile/CompressedAudio.h"
#include "cli/StopSignals.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool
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

        /** A regular file read with pread: the size is the one fstat gave when it was opened. */
        class RegularFileInput : public juce::InputStream
        {
        public:
            RegularFileInput (int fileDescriptor, juce::int64 fileSize) : fd (fileDescriptor), size (fileSize) {}
            ~RegularFileInput() override { ::close (fd); }

            juce::int64 getTotalLength() override { return size; }
            bool isExhausted() override { return position >= size; }
            juce::int64 getPosition() override { return position; }

            bool setPosition (juce::int64 newPosition) override
            {
                position = juce::jlimit ((juce::int64) 0, size, newPosition);
                return position == newPosition;
            }

            int read (void* into, int bytes) override
            {
                int done = 0;

                while (done < bytes)
                {
                    const auto got = ::pread (fd, static_cast<char*> (into) + done, (size_t) (bytes - done), (off_t) position);

                    if (got < 0 && errno == EINTR)
                        continue;

                    if (got <= 0)
                        break;

                    done += (int) got;
                    position += got;
                }

                return done;
            }

        private:
            int fd;
            juce::int64 size, position = 0;
        };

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

    juce::String AudioFiles::formatForExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".wav" || extension == ".wave")
            return "WAV";

        if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
            return "AIFF";

        if (extension == ".flac")
            return "FLAC";

        return {};
    }

    bool AudioFiles::isReadableExtension (const juce::File& file)
    {
        return formatForExtension (file).isNotEmpty() || file.hasFileExtension ("ogg;oga");
    }

    juce::Result AudioFiles::outputFormatName (const juce::File& out, bool asFloat, juce::String& name)
    {
        name = formatForExtension (out);

        if (out.hasFileExtension ("ogg;oga"))
            return juce::Result::fail ("Ogg Vorbis is read but not written; OUT must end in .wav, .aiff or .flac: " + out.getFullPathName());

        if (name.isEmpty())
            return juce::Result::fail ("OUT must end in .wav, .aiff or .flac: " + out.getFullPathName());

        if (asFloat && name != "WAV")
            return juce::Result::fail ("--float needs WAV; " + name + " is written as "
                                       + (name == "AIFF" ? "8, 16, 24 or 32" : "16 or 24") + "-bit integers");

        return juce::Result::ok();
    }

    juce::Result AudioFiles::outputFormat (const juce::File& out, const AudioFileFormat& input, bool asFloat,
                                           AudioFileFormat& output, juce::String& notice)
    {
        juce::String name;

        if (auto result = outputFormatName (out, asFloat, name); result.failed())
            return result;

        if (name == "FLAC" && input.sampleRate > FlacEncoder::maxSampleRate)
            return juce::Result::fail ("FLAC holds sample rates up to " + juce::String ((int) FlacEncoder::maxSampleRate)
                                       + " Hz, IN has " + juce::String (input.sampleRate) + "; write WAV or AIFF");

        // The least depth of the format that holds the input's, or its deepest.
        const auto depthFor = [] (int bits, std::initializer_list<int> depths) {
            for (auto depth : depths)
                if (depth >= bits)
                    return depth;

            return *std::prev (depths.end());
        };

        output = input;
        output.formatName = name;
        output.isBigEndian = name == "AIFF";
        output.dataStart = 0;
        output.isFloat = name == "WAV" && (asFloat || input.isFloat);

        // Lossy input has no depth of its own: 24 bits keep all it has.
        const auto bits = input.isFloat || input.bitsPerSample == 0 ? 24 : input.bitsPerSample;

        if (output.isFloat)
            output.bitsPerSample = 32;
        else if (name == "FLAC")
            output.bitsPerSample = depthFor (bits, { 16, 24 });
        else
            output.bitsPerSample = depthFor (bits, { 8, 16, 24, 32 });

        if (input.isFloat && ! output.isFloat)
            notice = "float " + name + " cannot be written here, writing 24-bit integers";

        return juce::Result::ok();
    }

    juce::Result AudioFiles::openRegularFile (const juce::File& file, std::unique_ptr<juce::InputStream>& stream)
    {
        const auto path = file.getFullPathName();
        struct stat info
        {};

        if (::stat (path.toRawUTF8(), &info) != 0)
            return juce::Result::fail ((errno == ENOENT || errno == ENOTDIR ? juce::String ("file not found")
                                                                            : "cannot read (" + errnoText (errno) + ")")
                                       + ": " + path);

        const auto describe = [&path] (const struct stat& s) -> juce::Result {
            if (S_ISDIR (s.st_mode))
                return juce::Result::fail ("is a folder, not a file: " + path);
            if (S_ISFIFO (s.st_mode))
                return juce::Result::fail ("is a pipe (FIFO), not a regular file; save the audio to a file first: " + path);
            if (S_ISREG (s.st_mode))
                return juce::Result::ok();
            return juce::Result::fail ("is a device or socket, not a regular file: " + path);
        };

        if (auto kind = describe (info); kind.failed())
            return kind;

        // Without blocking, and checked again once open: the name may have changed in between.
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return juce::Result::fail ("cannot read (" + errnoText (errno) + "): " + path);

        if (::fstat (fd, &info) != 0 || describe (info).failed())
        {
            ::close (fd);
            return juce::Result::fail ("changed while being opened: " + path);
        }

        stream = std::make_unique<RegularFileInput> (fd, (juce::int64) info.st_size);
        return juce::Result::ok();
    }

    juce::Result AudioFiles::open (const juce::File& file, AudioFileReader& reader)
    {
        std::unique_ptr<juce::InputStream> stream;

        if (auto result = openRegularFile (file, stream); result.failed())
            return result;

        if (auto result = reader.open (std::move (stream), [] { return StopSignals::received() != 0; }); result.failed())
            return juce::Result::fail (result.getErrorMessage() + ": " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result AudioFiles::read (const juce::File& file, AudioFile& audio)
    {
        AudioFileReader reader;

        if (auto result = open (file, reader); result.failed())
            return result;

        const auto& format = reader.format();

        if (format.frames > std::numeric_limits<int>::max() / 2)
            return juce::Result::fail ("file too long to hold in memory: " + file.getFullPathName());

        audio.samples.setSize (format.channels, (int) format.frames);

        if (auto result = reader.read (audio.samples, (int) format.frames); result.failed())
            return juce::Result::fail (result.getErrorMessage() + ": " + file.getFullPathName());

        audio.sampleRate = format.sampleRate;
        audio.bitsPerSample = format.bitsPerSample;
        audio.isFloat = format.isFloat;
        audio.formatName = format.formatName;
        return juce::Result::ok();
    }

    juce::Result AudioFiles::write (const juce::File& file, const juce::AudioBuffer<float>& samples,
                                    double sampleRate, const juce::String& formatName, int bitsPerSample, bool isFloat)
    {
        AudioFileFormat format;
        format.formatName = formatName;
        format.channels = samples.getNumChannels();
        format.sampleRate = sampleRate;
        format.bitsPerSample = bitsPerSample;
        format.isFloat = isFloat;
        format.isBigEndian = formatName == "AIFF";
        format.frames = samples.getNumSamples();

        return writeAtomically (file, [&] (juce::OutputStream& stream) {
            AudioFileWriter writer (stream, format);
            auto result = writer.start();

            if (result.wasOk())
                result = writer.write (samples, 0, samples.getNumSamples());

            return result.wasOk() ? writer.finish() : result;
        });
    }

    juce::Result AudioFiles::checkTargetKind (const juce::File& target)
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

    juce::Result AudioFiles::checkTarget (const juce::File& target)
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

    juce::Result AudioFiles::writeAtomically (const juce::File& target,
                                              const std::function<juce::Result (juce::OutputStream&)>& writeTo)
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

        if (result.wasOk() && StopSignals::received() != 0)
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

    bool AudioFiles::isSameFile (const juce::File& a, const juce::File& b)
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

    juce::Result AudioFiles::writePng (const juce::File& target, const juce::Image& image)
    {
        return writeAtomically (target, [&image] (juce::OutputStream& stream) {
            return juce::PNGImageFormat().writeImageToStream (image, stream) ? juce::Result::ok()
                                                                             : juce::Result::fail ("cannot write PNG");
        });
    }
}
