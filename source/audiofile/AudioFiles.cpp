/*
 * Opens, reads and writes whole audio files by path, turning failures into messages that mostly
 * end with the path. Reading goes from openRegularFile, which accepts only regular files and wraps
 * the descriptor in a stream, through open, which hands that stream to an AudioFileReader, to
 * read, which loads the samples into memory. Writing works out the format from the buffer, then
 * runs an AudioFileWriter on the stream that AtomicFile supplies.
 */
#include "audiofile/AudioFiles.h"

#include "audiofile/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarven::audiofile
{
    namespace
    {
        juce::String errnoText (int error)
        {
            return juce::String::fromUTF8 (std::strerror (error));
        }

        /** A regular file read with pread: the size is the one fstat gave when it was opened. */
        class RegularFileInput : public juce::InputStream
        {
        public:
            // Takes over the descriptor, which the destructor closes, so the caller must not close
            // it after construction.
            RegularFileInput (int fileDescriptor, juce::int64 fileSize) : fd (fileDescriptor), size (fileSize) {}
            ~RegularFileInput() override { ::close (fd); }

            juce::int64 getTotalLength() override { return size; }
            bool isExhausted() override { return position >= size; }
            juce::int64 getPosition() override { return position; }

            bool setPosition (juce::int64 newPosition) override
            {
                // Out-of-range requests are clamped and reported as false: with a size of 100,
                // asking for 150 moves to 100 and returns false.
                position = juce::jlimit ((juce::int64) 0, size, newPosition);
                return position == newPosition;
            }

            int read (void* into, int bytes) override
            {
                int done = 0;

                // pread may deliver less than asked, so the loop continues until the request is
                // filled, the file ends or an error occurs.
                while (done < bytes)
                {
                    // The offset is passed explicitly, so position alone decides where reading
                    // happens and the descriptor's own offset is not used.
                    const auto got = ::pread (fd, static_cast<char*> (into) + done, (size_t) (bytes - done), (off_t) position);

                    if (got < 0 && errno == EINTR)
                        continue;

                    // End of file and a read error look the same to the caller: a count smaller
                    // than requested.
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
    }

    juce::Result AudioFiles::openRegularFile (const juce::File& file, std::unique_ptr<juce::InputStream>& stream)
    {
        const auto path = file.getFullPathName();
        struct stat info
        {};

        // ENOTDIR also counts as not found: it means that a parent in the path is not a folder, as
        // in a.wav/b.wav where a.wav is a file. stat follows symbolic links, so a link to a
        // regular file is accepted.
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

        // fstat examines the opened file rather than the name and overwrites info, so the size
        // used below belongs to this descriptor. No stream owns the descriptor yet, hence the
        // explicit close on failure.
        if (::fstat (fd, &info) != 0 || describe (info).failed())
        {
            ::close (fd);
            return juce::Result::fail ("changed while being opened: " + path);
        }

        stream = std::make_unique<RegularFileInput> (fd, (juce::int64) info.st_size);
        return juce::Result::ok();
    }

    juce::Result AudioFiles::open (const juce::File& file, AudioFileReader& reader, const std::function<bool()>& shouldStop)
    {
        std::unique_ptr<juce::InputStream> stream;

        if (auto result = openRegularFile (file, stream); result.failed())
            return result;

        if (auto result = reader.open (std::move (stream), shouldStop); result.failed())
            return juce::Result::fail (result.getErrorMessage() + ": " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result AudioFiles::read (const juce::File& file, AudioFile& audio, const std::function<bool()>& shouldStop)
    {
        AudioFileReader reader;

        if (auto result = open (file, reader, shouldStop); result.failed())
            return result;

        const auto& format = reader.format();

        // Frame counts are narrowed to int below. The limit is 1073741823 frames; one more is
        // refused before any memory is requested.
        if (format.frames > std::numeric_limits<int>::max() / 2)
            return juce::Result::fail ("file too long to hold in memory: " + file.getFullPathName());

        audio.samples.setSize (format.channels, (int) format.frames);

        if (auto result = reader.read (audio.samples, (int) format.frames); result.failed())
            return juce::Result::fail (result.getErrorMessage() + ": " + file.getFullPathName());

        // The remaining fields are set only after the samples were read, so after a failure audio
        // may hold a resized buffer with its earlier rate and format.
        audio.sampleRate = format.sampleRate;
        audio.bitsPerSample = format.bitsPerSample;
        audio.isFloat = format.isFloat;
        audio.container = format.container;
        return juce::Result::ok();
    }

    juce::Result AudioFiles::write (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                                    Container container, int bitsPerSample, bool isFloat, const std::function<bool()>& shouldStop)
    {
        // The declared frame count comes from the same buffer that is written below, which is what
        // finish checks against.
        const auto format = AudioFileFormat::toWrite (container, samples.getNumChannels(), sampleRate, bitsPerSample, isFloat,
                                                      samples.getNumSamples());

        return AtomicFile::write (
            file, [&] (juce::OutputStream& stream) {
                AudioFileWriter writer (stream, format);
                auto result = writer.start();

                if (result.wasOk())
                    result = writer.write (samples, 0, samples.getNumSamples());

                // The first failure skips the later steps and is returned as it is; finish runs
                // only when the header and all samples went through.
                return result.wasOk() ? writer.finish() : result;
            },
            shouldStop);
    }

}
