/*
 * Loads a whole WAV or AIFF file into a float buffer, and puts audio or PNG images on disk by way
 * of a temporary file. read tries the codecs in turn on one stream and fills an AudioFile with
 * samples, rate, depth and format name, the same values that write takes. write and writePng hand
 * writeAtomically a lambda that fills the temporary file, and the rename over the target happens
 * only after that lambda has succeeded. No state is kept between calls, and failures come back as
 * a juce::Result. isSameFile stands apart from this flow and only compares two names.
 */
#include "AudioFiles.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace tool
{
    namespace
    {
        std::unique_ptr<juce::AudioFormat> makeFormat (const juce::String& name)
        {
            if (name == "WAV")
                return std::make_unique<juce::WavAudioFormat>();

            if (name == "AIFF")
                return std::make_unique<juce::AiffAudioFormat>();

            return nullptr;
        }

        // realpath follows links and removes "." and "..", but fails on a path that does not
        // exist, so an output not yet written is resolved through its folder. With /a/link
        // pointing to /b, /a/link/new.wav becomes /b/new.wav. If the folder is missing too, the
        // unresolved full path is returned.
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
    }

    // The comparison is done in lower case, so "TAKE.WAV" gives "WAV". The names returned are the
    // ones makeFormat accepts.
    juce::String AudioFiles::formatForExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".wav" || extension == ".wave")
            return "WAV";

        if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
            return "AIFF";

        return {};
    }

    // A failure before the buffer is resized leaves audio untouched; a later one leaves samples
    // resized while rate, depth and format name keep their old values.
    juce::Result AudioFiles::read (const juce::File& file, AudioFile& audio)
    {
        if (! file.existsAsFile())
            return juce::Result::fail ("file not found: " + file.getFullPathName());

        if (file.hasFileExtension ("flac"))
            return juce::Result::fail ("FLAC is not supported by this build (WAV and AIFF only): " + file.getFullPathName());

        auto stream = file.createInputStream();

        if (stream == nullptr)
            return juce::Result::fail ("cannot read " + file.getFullPathName());

        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::String formatName;

        // The content decides, not the extension: AIFF data in a file named .wav is read as AIFF.
        // Each try rewinds first because the one before has consumed header bytes, and the false
        // argument keeps the stream alive when a codec refuses it.
        for (const auto* name : { "WAV", "AIFF" })
        {
            auto format = makeFormat (name);
            stream->setPosition (0);
            reader.reset (format->createReaderFor (stream.get(), false));

            if (reader != nullptr)
            {
                stream.release();   // the reader owns it now
                formatName = name;
                break;
            }
        }

        if (reader == nullptr)
            return juce::Result::fail ("not a WAV or AIFF file: " + file.getFullPathName());

        if (reader->numChannels < 1 || reader->numChannels > 2)
            return juce::Result::fail ("only mono and stereo files can be processed, this one has "
                                       + juce::String (reader->numChannels) + " channels: " + file.getFullPathName());

        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1536000.0))
            return juce::Result::fail ("unsupported sample rate " + juce::String (reader->sampleRate) + ": " + file.getFullPathName());

        // The limit is 2147483647 / 2 = 1073741823 samples per channel, so the cast to int below
        // loses nothing.
        if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
            return juce::Result::fail ("file too long: " + file.getFullPathName());

        const auto length = (int) reader->lengthInSamples;
        audio.samples.setSize ((int) reader->numChannels, length);
        audio.samples.clear();

        // A file of no samples is valid: the read is skipped and the buffer stays empty.
        if (length > 0 && ! reader->read (&audio.samples, 0, length, 0, true, true))
            return juce::Result::fail ("cannot read the samples of " + file.getFullPathName());

        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = (int) reader->bitsPerSample;
        audio.isFloat = reader->usesFloatingPointData;
        audio.formatName = formatName;
        return juce::Result::ok();
    }

    juce::Result AudioFiles::write (const juce::File& file, const juce::AudioBuffer<float>& samples,
                                    double sampleRate, const juce::String& formatName, int bitsPerSample)
    {
        auto format = makeFormat (formatName);

        if (format == nullptr)
            return juce::Result::fail ("cannot write format " + formatName);

        if (! format->getPossibleBitDepths().contains (bitsPerSample))
            return juce::Result::fail (formatName + " cannot be written at " + juce::String (bitsPerSample)
                                       + " bits" + (formatName == "AIFF" ? " (AIFF: 8, 16 or 24; use WAV for float)" : ""));

        return writeAtomically (file, [&] (const juce::File& temporary) -> juce::Result
        {
            auto stream = temporary.createOutputStream();

            if (stream == nullptr)
                return juce::Result::fail ("cannot create " + temporary.getFullPathName());

            // Creating the writer can fail, and then the unique_ptr still has to delete the
            // stream; releasing it before the null check would leak it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(),
                                         bitsPerSample, {}, 0));

            if (writer == nullptr)
                return juce::Result::fail ("cannot write " + formatName + " at this rate and depth");

            stream.release();   // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
                return juce::Result::fail ("write failed (disk full?)");

            writer.reset();   // closes the file and completes its header
            return juce::Result::ok();
        });
    }

    juce::Result AudioFiles::writeAtomically (const juce::File& target,
                                              const std::function<juce::Result (const juce::File&)>& writeTo)
    {
        if (target.isDirectory())
            return juce::Result::fail ("output is a folder: " + target.getFullPathName());

        if (! target.getParentDirectory().isDirectory())
            return juce::Result::fail ("output folder does not exist: " + target.getParentDirectory().getFullPathName());

        // Beside the target, so that the final rename stays on one file system.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        // On this early return the destructor of temporary deletes the half-written file, and
        // target has not been touched.
        if (auto result = writeTo (temporary.getFile()); result.failed())
            return juce::Result::fail (result.getErrorMessage() + ": " + target.getFullPathName());

        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot write " + target.getFullPathName());

        return juce::Result::ok();
    }

    bool AudioFiles::isSameFile (const juce::File& a, const juce::File& b)
    {
        if (resolvedPath (a) == resolvedPath (b))
            return true;

        // Inode numbers are unique only within one device, so both fields must match. If either
        // file does not exist, the answer is false.
        struct stat sa {}, sb {};
        return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
            && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
            && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    juce::Result AudioFiles::writePng (const juce::File& target, const juce::Image& image)
    {
        return writeAtomically (target, [&image] (const juce::File& temporary)
        {
            // The stream is local to the lambda, so it is closed before writeAtomically renames
            // the file.
            juce::FileOutputStream stream (temporary);

            if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
                return juce::Result::fail ("cannot write PNG");

            // Flushing pushes out the buffered bytes, so the status returned next includes an
            // error from that last write.
            stream.flush();
            return stream.getStatus();
        });
    }
}
