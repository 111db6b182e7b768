/*
 * Reads and writes uncompressed WAV and AIFF audio, and hands compressed files to a decoder or
 * encoder of their own. Parsing checks the first 12 bytes, then walks the chunks one by one to
 * fill an AudioFileFormat with the sample layout, the start of the samples and the number of
 * frames. That description then drives everything else: the reader seeks by it and decodes pieces
 * of the file to float, the writer encodes float by it between a header and a padding byte. A
 * reader has to be opened before it reads. A writer goes through start, write and finish in that
 * order, and has to be given exactly the number of frames its format declares, because the header
 * is written first.
 */
#include "audiofile/AudioFileFormat.h"

#include "audiofile/CompressedAudio.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace tarven::audiofile
{
    namespace
    {
        using juce::int64;
        using juce::uint32;
        using juce::uint8;

        // More chunks than any real file has; a file of nothing but empty chunks stops here.
        constexpr int maxChunks = 10000;

        // Makes a chunk id fit for a message: bytes outside printable ASCII become a question
        // mark, so the bytes 'd', 0, 't', 'a' are shown as 'd?ta'.
        juce::String fourCC (const uint8* id)
        {
            juce::String text;

            for (int i = 0; i < 4; ++i)
                text << (id[i] >= 32 && id[i] < 127 ? juce::String::charToString ((juce::juce_wchar) id[i]) : juce::String ("?"));

            return "'" + text + "'";
        }

        // True only if every byte asked for arrived; a short read counts as a failure, so callers
        // never parse a partly filled buffer.
        bool readAt (juce::InputStream& in, int64 position, void* into, int bytes)
        {
            return in.setPosition (position) && in.read (into, bytes) == bytes;
        }

        // Unsigned, so that a chunk size from 2 GB up stays positive when it is widened to int64:
        // 0x80000000 becomes 2147483648 and not a negative size that would move the walk
        // backwards.
        uint32 le32 (const uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
        uint32 be32 (const uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
        int le16 (const uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
        int be16 (const uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

        juce::String framesText (int64 bytes, int bytesPerFrame)
        {
            // The divisor is kept at 1 or more, so that a message can be built whatever the format
            // says.
            return juce::String (bytes / juce::jmax (1, bytesPerFrame)) + " frames";
        }

        /** The 80-bit extended float of an AIFF COMM chunk. */
        double readExtended (const uint8* p)
        {
            // The lowest 15 bits of the first two bytes are the exponent, the top bit is the sign.
            // The eight bytes after them are the mantissa, whose leading 1 is stored and not
            // implied as in a double.
            const auto exponent = ((p[0] & 0x7f) << 8) | p[1];
            juce::uint64 mantissa = 0;

            for (int i = 2; i < 10; ++i)
                mantissa = (mantissa << 8) | p[i];

            // Infinity, NaN and zero all come back as 0, which checkLayout then refuses as a
            // sample rate.
            if (exponent == 0x7fff || mantissa == 0)
                return 0.0;

            // The bias is 16383, and the mantissa is an integer whose top bit stands for 1, hence
            // the further 63. For 48000 the exponent is 0x400e = 16398 and the mantissa 0xbb80
            // followed by 48 zero bits; 16398 - 16383 - 63 = -48 shifts it back to 0xbb80 = 48000.
            const auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
            return (p[0] & 0x80) != 0 ? -value : value;
        }

        // The reverse of readExtended, for positive values: the sign bit is not written.
        void writeExtended (double value, uint8* p)
        {
            std::memset (p, 0, 10);
            int exponent = 0;
            const auto fraction = std::frexp (value, &exponent);   // value = fraction * 2^exponent, fraction in [0.5, 1)
            // frexp puts the fraction below 1 where the format wants it from 1 up to 2, so the
            // exponent goes down by one. 48000 is 0.732421875 * 2^16, which gives 16 - 1 + 16383 =
            // 16398 = 0x400e.
            const auto biased = exponent - 1 + 16383;
            p[0] = (uint8) (biased >> 8);
            p[1] = (uint8) biased;
            // The fraction is at least 0.5, so the top bit of the mantissa is set, as the format
            // wants. It is below 1 and has at most 53 significant bits, so the product is exact
            // and fits in 64 bits.
            const auto mantissa = (juce::uint64) std::ldexp (fraction, 64);

            for (int i = 0; i < 8; ++i)
                p[2 + i] = (uint8) (mantissa >> (56 - 8 * i));
        }

        // The KSDATAFORMAT_SUBTYPE GUID of WAVE_FORMAT_EXTENSIBLE, after its two bytes of format tag.
        const uint8 extensibleSuffix[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

        // Fills f from a fmt chunk. The size is the one the chunk declares, while fmt points to a
        // buffer of 40 bytes filled up to that size, so each field is read only after the size was
        // found to cover it. The fields go into f before they are checked; on failure f is left
        // half filled.
        juce::Result parseWavFormat (const uint8* fmt, uint32 size, AudioFileFormat& f)
        {
            if (size < 16)
                return juce::Result::fail ("damaged WAV: the fmt chunk is too short");

            auto tag = le16 (fmt) & 0xffff;
            f.channels = le16 (fmt + 2);
            f.sampleRate = (double) le32 (fmt + 4);
            const auto blockAlign = le16 (fmt + 12);
            f.bitsPerSample = le16 (fmt + 14);

            // The extensible form keeps the real format tag in the first two bytes of a 16-byte
            // GUID at offset 24. The other 14 bytes, from 26 to 39, have to match for the tag to
            // mean what it does in a plain fmt chunk; that is why 40 bytes are needed.
            if (tag == 0xfffe)
            {
                if (size < 40 || std::memcmp (fmt + 26, extensibleSuffix, sizeof (extensibleSuffix)) != 0)
                    return juce::Result::fail ("unsupported WAV encoding (an extensible format that is neither PCM nor float)");

                tag = le16 (fmt + 24);
            }

            if (tag == 3)
            {
                if (f.bitsPerSample == 64)
                    return juce::Result::fail ("64-bit float WAV is not supported (32-bit float and 8, 16, 24 or 32-bit integer are)");

                if (f.bitsPerSample != 32)
                    return juce::Result::fail ("unsupported WAV encoding: " + juce::String (f.bitsPerSample) + "-bit float");

                f.isFloat = true;
            }
            else if (tag == 1)
            {
                if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
                    return juce::Result::fail ("unsupported WAV encoding: " + juce::String (f.bitsPerSample) + "-bit integer");
            }
            else
            {
                // Names the common compressed formats, so that the message tells the user what the
                // file holds: tag 0x55 gives "format tag 0x0055 (MPEG)". Other tags are shown by
                // number only.
                const char* name = tag == 2 || tag == 0x11 ? " (ADPCM)" : tag == 6                 ? " (A-law)"
                                                                      : tag == 7                   ? " (mu-law)"
                                                                      : tag == 0x50 || tag == 0x55 ? " (MPEG)"
                                                                                                   : "";
                return juce::Result::fail ("unsupported WAV encoding: format tag 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4)
                                           + name + "; only PCM and 32-bit float are read");
            }

            // Comes before the frame size is compared, so that a file with too many channels is
            // reported as that and not as damaged.
            if (auto layout = f.checkLayout(); layout.failed())
                return layout;

            // The reader finds samples by bytesPerFrame, so a file that spaces its frames
            // differently would be decoded out of step. Stereo at 24 bits has to say 6 here.
            if (blockAlign != f.bytesPerFrame())
                return juce::Result::fail ("damaged WAV: the fmt chunk's frame size does not match its channels and bits");

            return juce::Result::ok();
        }

        // The counterpart of parseWavFormat for a COMM chunk. It also returns the number of frames
        // the chunk declares, which ChunkWalk::finish compares with the sample data once that has
        // been found.
        juce::Result parseAiffFormat (const uint8* comm, uint32 size, bool isAifc, AudioFileFormat& f, int64& declaredFrames)
        {
            // Channels, frames, bits and the 10-byte rate take 2 + 4 + 2 + 10 = 18 bytes; AIFC
            // adds the 4-byte compression type read below.
            if (size < (isAifc ? 22u : 18u))
                return juce::Result::fail ("damaged AIFF: the COMM chunk is too short");

            f.channels = be16 (comm);
            declaredFrames = (int64) be32 (comm + 2);
            f.bitsPerSample = be16 (comm + 6);
            f.sampleRate = readExtended (comm + 8);
            // AIFF samples are big-endian unless the compression type says otherwise, as only
            // "sowt" does below.
            f.isBigEndian = true;

            if (isAifc)
            {
                const auto* type = comm + 18;
                // The ids are compared as four raw bytes, case included, which is why both
                // spellings of the float types are listed.
                const auto is = [type] (const char* id) { return std::memcmp (type, id, 4) == 0; };

                if (is ("sowt"))
                    f.isBigEndian = false;
                else if (is ("fl32") || is ("FL32"))
                    f.isFloat = true;
                else if (is ("fl64") || is ("FL64"))
                    return juce::Result::fail ("64-bit float AIFF is not supported (32-bit float and 8, 16, 24 or 32-bit integer are)");
                else if (! is ("NONE") && ! is ("twos") && ! is ("in24") && ! is ("in32"))
                    return juce::Result::fail ("unsupported AIFF compression " + fourCC (type));
            }

            if (f.isFloat)
            {
                // The compression type and the bit depth are separate fields of the file and can
                // contradict each other. Float at any depth but 32 is refused here, since
                // withSampleType looks at isFloat only for 32 bits.
                if (f.bitsPerSample != 32)
                    return juce::Result::fail ("unsupported AIFF encoding: " + juce::String (f.bitsPerSample) + "-bit float");
            }
            else if (f.bitsPerSample < 1 || f.bitsPerSample > 32)
            {
                return juce::Result::fail ("unsupported AIFF encoding: " + juce::String (f.bitsPerSample) + "-bit integer");
            }
            else
            {
                // 12-bit samples take (12 + 7) / 8 * 8 = 16 bits each. As the unused bits are the
                // low ones, reading them as 16-bit samples gives the right level without any
                // shift.
                f.bitsPerSample = (f.bitsPerSample + 7) / 8 * 8;   // stored left-justified in whole bytes
            }

            return f.checkLayout();
        }

        // Picks one channel at a time out of the interleaved bytes: the source starts ch samples
        // in and steps over a whole frame. For 24-bit stereo the right channel starts at byte 3
        // and moves on by 6.
        template <typename Sample, typename Endian>
        void decodeAs (const void* bytes, int channels, juce::AudioBuffer<float>& into, int start, int frames)
        {
            using Source = juce::AudioData::Pointer<Sample, Endian, juce::AudioData::Interleaved, juce::AudioData::Const>;
            using Dest = juce::AudioData::Pointer<juce::AudioData::Float32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::NonConst>;

            for (int ch = 0; ch < channels; ++ch)
                Dest (into.getWritePointer (ch, start))
                    .convertSamples (Source (static_cast<const char*> (bytes) + ch * Sample::bytesPerSample, channels), frames);
        }

        // The mirror of decodeAs, from separate float channels to interleaved bytes. Each channel
        // fills only its own places in the frames, so all of them have to be written before the
        // bytes are complete.
        template <typename Sample, typename Endian>
        void encodeAs (const juce::AudioBuffer<float>& from, int start, int frames, void* bytes, int channels)
        {
            using Source = juce::AudioData::Pointer<juce::AudioData::Float32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::Const>;
            using Dest = juce::AudioData::Pointer<Sample, Endian, juce::AudioData::Interleaved, juce::AudioData::NonConst>;

            // Sample by sample through setAsFloat, which rounds to the nearest step: the block
            // conversion goes through 32-bit integers and truncates, a bias of half a step.
            for (int ch = 0; ch < channels; ++ch)
            {
                Dest dest (static_cast<char*> (bytes) + ch * Sample::bytesPerSample, channels);
                Source source (from.getReadPointer (ch, start));

                for (int i = 0; i < frames; ++i, ++dest, ++source)
                {
                    // 32-bit integers are read as value / 2^31, and the framework writes them
                    // truncated at a scale of 2^31 - 1: written here the way they are read.
                    if constexpr (std::is_same_v<Sample, juce::AudioData::Int32>)
                        dest.setAsInt32 (toIntegerSample (source.getAsFloat(), 32));
                    else
                        dest.setAsFloat (source.getAsFloat());
                }
            }
        }

        // Carries a type as an empty value, so that a generic lambda can be given a sample format
        // and a byte order as plain arguments and get the types back with decltype.
        template <typename T>
        struct Type
        {
            using type = T;
        };

        /** Calls convert with Type<sample format> and Type<byte order> of the file's samples. */
        template <typename Convert>
        void withSampleType (const AudioFileFormat& f, Convert&& convert)
        {
            using D = juce::AudioData;

            // Fixes the byte order once for whichever sample format the switch picks. Both are
            // run-time values here and compile-time types in convert, so each pairing has its own
            // conversion loop with no test per sample.
            const auto inOrder = [&] (auto sample) {
                if (f.isBigEndian)
                    convert (sample, Type<D::BigEndian> {});
                else
                    convert (sample, Type<D::LittleEndian> {});
            };

            switch (f.bitsPerSample)
            {
                // 8-bit samples are unsigned in WAV, with silence at 128, and signed in AIFF.
                // Reading one as the other would add an offset of half the full range.
                case 8:
                    if (f.container == Container::wav)
                        inOrder (Type<D::UInt8> {});
                    else
                        inOrder (Type<D::Int8> {});
                    break;
                case 16: inOrder (Type<D::Int16> {}); break;
                case 24: inOrder (Type<D::Int24> {}); break;
                // 32 bits, the one depth that can be integer or float. The parsers let only 8, 16,
                // 24 and 32 through.
                default:
                    if (f.isFloat)
                        inOrder (Type<D::Float32> {});
                    else
                        inOrder (Type<D::Int32> {});
                    break;
            }
        }

        bool isId (const uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

        /** The container a file's first 12 bytes name, if the tool reads it as WAV or AIFF (AIFC
            included); the message of a failure says what the file is instead. */
        juce::Result identify (const uint8* head, AudioFileFormat& f, bool& isAifc)
        {
            // Both the outer id and the form type at byte 8 have to match, since RIFF and FORM
            // also hold things that are not audio.
            const auto isWav = isId (head, "RIFF") && isId (head + 8, "WAVE");
            const auto isAiff = isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC"));
            isAifc = isAiff && isId (head + 8, "AIFC");

            // These ids, and RIFX below, are tested before the general refusal, so that such a
            // file gets a message naming its own format.
            if (isId (head, "RF64") || isId (head, "BW64"))
                return juce::Result::fail ("RF64 WAV files are not supported");

            if (isId (head, "RIFX"))
                return juce::Result::fail ("big-endian WAV (RIFX) files are not supported");

            if (! isWav && ! isAiff)
                return juce::Result::fail ("not an audio file this tool reads (WAV, AIFF, FLAC or Ogg Vorbis)");

            f.container = isWav ? Container::wav : Container::aiff;
            return juce::Result::ok();
        }

        /** The walk over a WAV or AIFF file's chunks, one at a time: the first format chunk is
            read into f, the first data chunk located; every chunk must lie inside the file. */
        struct ChunkWalk
        {
            // The stream and the format belong to the caller and have to outlive the walk. The
            // first members are filled by aggregate initialisation in parse, so their order
            // matters there.
            juce::InputStream& in;
            AudioFileFormat& f;
            int64 fileSize;
            bool isWav, isAifc;
            juce::String kind;   // the container, for messages

            // Set only once a chunk has been read without error. After that, further format or
            // data chunks are stepped over like unknown ones.
            bool haveFormat = false, haveData = false;
            // The frame count of -1 is replaced by the COMM chunk's; for WAV it stays, and finish
            // does not look at it there.
            int64 dataBytes = 0, declaredFrames = -1;

            /** Reads the chunk at position and sets next to where the one after it starts. */
            juce::Result read (int64 position, int64& next)
            {
                uint8 header[8];

                if (! readAt (in, position, header, 8))
                    return juce::Result::fail ("cannot read " + kind + " chunk at byte " + juce::String (position));

                // Held in 64 bits, so that adding it to the position cannot wrap around even for a
                // declared size near 4 GB.
                const auto size = (int64) (isWav ? le32 (header + 4) : be32 (header + 4));
                const auto body = position + 8;
                const auto isData = isWav ? isId (header, "data") : isId (header, "SSND");

                // Checked before the body is used, for unknown chunks too. The pad byte is left
                // out of the check, so a file whose last odd-sized chunk lacks it is still
                // accepted.
                if (body + size > fileSize)
                    return pastTheEnd (header, position, size, isData);

                // Format and data chunks are taken in whichever order they come; what needs both
                // waits for finish.
                if (! haveFormat && (isWav ? isId (header, "fmt ") : isId (header, "COMM")))
                {
                    if (auto result = readFormat (body, size); result.failed())
                        return result;
                }
                else if (isData && ! haveData)
                {
                    if (auto result = locateData (body, size); result.failed())
                        return result;
                }

                // Chunks start at even offsets, and the size does not count the pad byte: a chunk
                // of 5 bytes is followed by one more, so the next starts at body + 6.
                next = body + size + (size & 1);
                return juce::Result::ok();
            }

            /** After the last chunk: both chunks found and the frames the header declares all there. */
            juce::Result finish()
            {
                if (! haveFormat)
                    return juce::Result::fail ("damaged " + kind + ": no " + (isWav ? "fmt" : "COMM") + " chunk");

                if (! haveData)
                {
                    if (! isWav && declaredFrames == 0)
                        return juce::Result::ok();   // an empty AIFF may leave out its SSND chunk

                    return juce::Result::fail ("damaged " + kind + ": no " + (isWav ? "data" : "SSND") + " chunk");
                }

                // The format has passed checkLayout by now, so a frame has at least one byte and
                // this does not divide by zero. A partial frame at the end is dropped: 1003 bytes
                // of 16-bit stereo are 250 frames.
                const auto available = dataBytes / f.bytesPerFrame();

                if (! isWav)
                {
                    // For AIFF the declared count is the one that holds. Fewer frames than the
                    // chunk has room for are accepted and the rest is ignored; more would send the
                    // reader past the samples.
                    if (declaredFrames > available)
                        return juce::Result::fail ("truncated AIFF: the COMM chunk declares " + juce::String (declaredFrames)
                                                   + " frames, the SSND chunk holds " + juce::String (available));

                    f.frames = declaredFrames;
                }
                else
                {
                    f.frames = available;
                }

                return juce::Result::ok();
            }

        private:
            /** A chunk that declares more bytes than the file holds from its body on: a data chunk
                cut short is a truncated file, anything else a damaged one. */
            juce::Result pastTheEnd (const uint8* header, int64 position, int64 size, bool isData) const
            {
                const auto body = position + 8;

                // Frame counts are added to the message only if the format chunk came first, since
                // without it the size of a frame is not known. A second data chunk that is too
                // long falls through to the general message, because the samples were already
                // found.
                if (isData && ! haveData)
                {
                    const auto frames = [&] (int64 bytes) { return haveFormat ? " (" + framesText (bytes, f.bytesPerFrame()) + ")" : juce::String(); };
                    return juce::Result::fail ("truncated " + kind + ": the " + fourCC (header) + " chunk declares "
                                               + juce::String (size) + " bytes" + frames (size) + ", the file holds "
                                               + juce::String (fileSize - body) + frames (fileSize - body));
                }

                return juce::Result::fail ("damaged " + kind + ": the " + fourCC (header) + " chunk at byte " + juce::String (position)
                                           + " declares " + juce::String (size) + " bytes, past the end of the file (" + juce::String (fileSize) + " bytes)");
            }

            juce::Result readFormat (int64 body, int64 size)
            {
                uint8 format[40] {};
                // Longer format chunks are common; only the first 40 bytes are used and the walk
                // skips the rest by the declared size. For shorter ones the buffer stays zero past
                // the end, and the parsers get the real size to check against.
                const auto wanted = (int) juce::jmin ((int64) sizeof (format), size);

                if (! readAt (in, body, format, wanted))
                    return juce::Result::fail ("cannot read the format chunk");

                if (auto result = isWav ? parseWavFormat (format, (uint32) size, f)
                                        : parseAiffFormat (format, (uint32) size, isAifc, f, declaredFrames);
                    result.failed())
                    return result;

                // Set last, so that haveFormat means the whole layout has been checked.
                haveFormat = true;
                return juce::Result::ok();
            }

            /** Where the samples start and how many bytes of them there are: a WAV data chunk's
                body, an AIFF SSND chunk's after its offset. */
            juce::Result locateData (int64 body, int64 size)
            {
                if (isWav)
                {
                    f.dataStart = body;
                    dataBytes = size;
                }
                else
                {
                    uint8 offset[8];

                    // The body opens with two 4-byte fields, the offset and the block size. Only
                    // the offset is used.
                    if (size < 8 || ! readAt (in, body, offset, 8))
                        return juce::Result::fail ("damaged AIFF: the SSND chunk is too short");

                    f.dataStart = body + 8 + (int64) be32 (offset);
                    // What is left of the chunk after the two fields and the offset. A size of
                    // 1008 with offset 0 leaves 1000 bytes; with an offset of 1004 it would be -4,
                    // which is refused below.
                    dataBytes = body + size - f.dataStart;

                    if (dataBytes < 0)
                        return juce::Result::fail ("damaged AIFF: the SSND chunk's offset lies past its end");
                }

                haveData = true;
                return juce::Result::ok();
            }
        };
    }

    // Describes a file still to be written. Nothing is checked here: writeHeader, through
    // AudioFileWriter::start, refuses what it cannot write. The byte order follows from the
    // container.
    AudioFileFormat AudioFileFormat::toWrite (Container container, int channels, double sampleRate, int bitsPerSample, bool isFloat,
                                              juce::int64 frames) noexcept
    {
        AudioFileFormat format;
        format.container = container;
        format.channels = channels;
        format.sampleRate = sampleRate;
        format.bitsPerSample = bitsPerSample;
        format.isFloat = isFloat;
        format.isBigEndian = container == Container::aiff;
        format.frames = frames;
        return format;
    }

    juce::Result AudioFileFormat::checkLayout() const
    {
        if (channels < 1 || channels > 2)
            return juce::Result::fail ("only mono and stereo files can be processed, this one has " + juce::String (channels) + " channels");

        // Written as a negated range, so that NaN, which fails every comparison, is refused as
        // well.
        if (! (sampleRate >= 1000.0 && sampleRate <= 1536000.0))
            return juce::Result::fail ("unsupported sample rate " + juce::String (sampleRate));

        return juce::Result::ok();
    }

    juce::Result AudioFileFormat::parse (juce::InputStream& in, AudioFileFormat& f)
    {
        // Starts from a blank format, because the parsers set some fields only in certain cases,
        // such as isFloat, and a value from an earlier file would remain.
        f = {};
        const auto fileSize = in.getTotalLength();
        uint8 head[12] {};

        // Also catches a stream that cannot tell its length and reports -1.
        if (fileSize < 12 || ! readAt (in, 0, head, 12))
            return juce::Result::fail ("not an audio file this tool reads (too short)");

        auto isAifc = false;

        if (auto result = identify (head, f, isAifc); result.failed())
            return result;

        const auto isWav = f.container == Container::wav;
        ChunkWalk walk { in, f, fileSize, isWav, isAifc, nameOf (f.container) };

        // The outer size is often wrong in files written while recording; the chunks are what
        // count, and every one of them must lie inside the file.
        const auto declaredEnd = (int64) (isWav ? le32 (head + 4) : be32 (head + 4)) + 8;
        // The declared end is believed only if it lies within the file. Bytes after it are then
        // not taken for chunks, while a size of 0 or one past the end, as an interrupted recording
        // leaves, makes the walk go on to the real end of the file.
        const auto end = declaredEnd >= 12 && declaredEnd <= fileSize ? declaredEnd : fileSize;
        int64 position = 12;

        // Stops when there is no room left for an 8-byte chunk header, so a few stray bytes at the
        // end do no harm.
        for (int chunk = 0; position + 8 <= end; ++chunk)
        {
            if (chunk >= maxChunks)
                return juce::Result::fail ("damaged " + walk.kind + ": more than " + juce::String (maxChunks) + " chunks");

            // The same variable goes in by value and comes back by reference. It grows by at least
            // 8 each time, even for an empty chunk, so the walk always ends.
            if (auto result = walk.read (position, position); result.failed())
                return result;
        }

        return walk.finish();
    }

    // Declares the final sizes before a sample is written, so frames has to be the exact number
    // that follows. The sizes are checked before anything reaches the stream, so a file that would
    // be too large fails with no output.
    juce::Result AudioFileFormat::writeHeader (juce::OutputStream& out) const
    {
        const auto dataBytes = frames * bytesPerFrame();
        // Odd sample data is followed by one byte from writeTrailer. It counts in the outer size
        // but not in the data chunk's own: 3 frames of 24-bit mono are 9 bytes in the data chunk
        // and 36 + 9 + 1 = 46 in the outer one.
        const auto pad = dataBytes & 1;
        // Collected in memory first, so that one checked write at the end covers every field.
        juce::MemoryOutputStream header;

        if (container == Container::wav)
        {
            // 36 is what follows the outer size besides the samples: 4 for "WAVE", 8 + 16 for the
            // fmt chunk and 8 for the data chunk's header.
            if (36 + dataBytes + pad > (int64) 0xffffffffLL)
                return juce::Result::fail ("the output would be over 4 GB, more than a WAV file can hold");

            header.write ("RIFF", 4);
            header.writeInt ((int) (uint32) (36 + dataBytes + pad));
            header.write ("WAVEfmt ", 8);
            header.writeInt (16);
            header.writeShort ((short) (isFloat ? 3 : 1));
            header.writeShort ((short) channels);
            header.writeInt ((int) (uint32) sampleRate);
            // Bytes per second, which WAV stores beside the rate: 48000 * 6 = 288000 for 24-bit
            // stereo.
            header.writeInt ((int) (uint32) sampleRate * bytesPerFrame());
            header.writeShort ((short) bytesPerFrame());
            header.writeShort ((short) bitsPerSample);
            header.write ("data", 4);
            header.writeInt ((int) (uint32) dataBytes);
        }
        else if (container == Container::aiff && ! isFloat && isBigEndian)
        {
            // 46 is 4 for "AIFF", 8 + 18 for the COMM chunk and 8 + 8 for the SSND header with its
            // offset and block size. The limit is that of a signed 32-bit size, half of what WAV
            // is allowed.
            if (46 + dataBytes + pad > (int64) 0x7fffffffLL)
                return juce::Result::fail ("the output would be over 2 GB, more than an AIFF file can hold");

            uint8 rate[10];
            writeExtended (sampleRate, rate);
            header.write ("FORM", 4);
            header.writeIntBigEndian ((int) (46 + dataBytes + pad));
            header.write ("AIFFCOMM", 8);
            header.writeIntBigEndian (18);
            header.writeShortBigEndian ((short) channels);
            header.writeIntBigEndian ((int) frames);
            header.writeShortBigEndian ((short) bitsPerSample);
            header.write (rate, 10);
            header.write ("SSND", 4);
            // The chunk's size includes the offset and block size fields that follow, as
            // locateData expects when it takes them off again.
            header.writeIntBigEndian ((int) (8 + dataBytes));
            header.writeIntBigEndian (0);   // offset
            header.writeIntBigEndian (0);   // block size
        }
        else
        {
            // FLAC ends up here too if it is asked for directly; AudioFileWriter::start sends it
            // to its encoder before this is reached.
            return juce::Result::fail ("cannot write this format");
        }

        return out.write (header.getData(), header.getDataSize()) ? juce::Result::ok() : juce::Result::fail ("write failed");
    }

    juce::Result AudioFileFormat::writeTrailer (juce::OutputStream& out) const
    {
        // Only an odd number of odd-sized frames needs the byte, such as mono at 8 or 24 bits;
        // stereo frames are always even.
        if (((frames * bytesPerFrame()) & 1) == 0)
            return juce::Result::ok();

        return out.writeByte (0) ? juce::Result::ok() : juce::Result::fail ("write failed");
    }

    void AudioFileFormat::decode (const void* bytes, juce::AudioBuffer<float>& into, int startSample, int numFrames) const
    {
        jassert (into.getNumChannels() >= channels && startSample + numFrames <= into.getNumSamples());
        // The two arguments carry only types; decltype turns them into the template arguments of
        // decodeAs. bytes has to hold numFrames whole interleaved frames.
        withSampleType (*this, [&] (auto sample, auto order) {
            decodeAs<typename decltype (sample)::type, typename decltype (order)::type> (bytes, channels, into, startSample, numFrames);
        });
    }

    void AudioFileFormat::encode (const juce::AudioBuffer<float>& from, int startSample, int numFrames, void* bytes) const
    {
        jassert (from.getNumChannels() >= channels && startSample + numFrames <= from.getNumSamples());
        withSampleType (*this, [&] (auto sample, auto order) {
            encodeAs<typename decltype (sample)::type, typename decltype (order)::type> (from, startSample, numFrames, bytes, channels);
        });
    }

    //==============================================================================
    AudioFileReader::AudioFileReader() = default;
    AudioFileReader::~AudioFileReader() = default;

    juce::Result AudioFileReader::open (std::unique_ptr<juce::InputStream> input, const std::function<bool()>& shouldStop)
    {
        // The input must not be null, as it is used at once. Everything kept from an earlier file
        // is cleared first: scratch above all, since read allocates it only when it is empty and
        // its size depends on the bytes per frame of the file.
        stream = std::move (input);
        position = 0;
        scratch.free();
        compressed.reset();

        // A compressed file's stream moves on to its decoder, and from then on read goes by
        // whether compressed is set. For the others the stream stays here, and parse seeks to
        // where it reads, so it does not matter where the test left it.
        if (CompressedAudioReader::recognises (*stream))
            return CompressedAudioReader::open (std::move (stream), info, compressed, shouldStop);

        return AudioFileFormat::parse (*stream, info);
    }

    // Fills the buffer from its first sample with the next numFrames frames. The caller must not
    // ask for more than are left; the assert checks this in debug builds only.
    juce::Result AudioFileReader::read (juce::AudioBuffer<float>& into, int numFrames)
    {
        jassert (numFrames >= 0 && numFrames <= into.getNumSamples() && position + numFrames <= info.frames);

        if (compressed != nullptr)
        {
            position += numFrames;
            return compressed->read (into, numFrames);
        }

        // Goes in pieces of at most framesPerPiece, so the scratch memory has a fixed size however
        // much is asked for at once.
        for (int done = 0; done < numFrames;)
        {
            const auto frames = std::min (numFrames - done, framesPerPiece);
            const auto bytes = frames * info.bytesPerFrame();
            if (scratch.get() == nullptr)
                scratch.malloc ((size_t) framesPerPiece * (size_t) info.bytesPerFrame());

            // Each piece seeks to a place worked out from position: frame 1000 of a 24-bit stereo
            // file lies 6000 bytes after dataStart. On failure position still counts only the
            // frames already decoded.
            if (! stream->setPosition (info.dataStart + position * info.bytesPerFrame()) || stream->read (scratch.get(), bytes) != bytes)
                return juce::Result::fail ("cannot read the samples (the file changed or shrank while being read)");

            info.decode (scratch.get(), into, done, frames);
            position += frames;
            done += frames;
        }

        return juce::Result::ok();
    }

    //==============================================================================
    AudioFileWriter::AudioFileWriter (juce::OutputStream& out, const AudioFileFormat& format)
        : stream (out), info (format)
    {
    }

    AudioFileWriter::~AudioFileWriter() = default;

    // Has to come before the first write: it puts out the header or creates the encoder, and write
    // takes the uncompressed path as long as there is no encoder.
    juce::Result AudioFileWriter::start()
    {
        if (info.container != Container::flac)
            return info.writeHeader (stream);

        flac = std::make_unique<FlacEncoder> (stream, info);
        return flac->start();
    }

    juce::Result AudioFileWriter::write (const juce::AudioBuffer<float>& from, int startSample, int numFrames)
    {
        // Going past the declared number would make the sizes in the header wrong; finish finds
        // this out in a release build too.
        jassert (written + numFrames <= info.frames);

        if (flac != nullptr)
        {
            written += numFrames;
            return flac->write (from, startSample, numFrames);
        }

        for (int done = 0; done < numFrames;)
        {
            const auto frames = std::min (numFrames - done, framesPerPiece);
            if (scratch.get() == nullptr)
                scratch.malloc ((size_t) framesPerPiece * (size_t) info.bytesPerFrame());

            // startSample + done walks through the caller's buffer, while scratch is filled from
            // its start for each piece.
            info.encode (from, startSample + done, frames, scratch.get());

            if (! stream.write (scratch.get(), (size_t) frames * (size_t) info.bytesPerFrame()))
                return juce::Result::fail ("write failed");

            written += frames;
            done += frames;
        }

        return juce::Result::ok();
    }

    juce::Result AudioFileWriter::finish()
    {
        // The header already promised this many frames, so a file with fewer or more fails here
        // rather than being passed on with wrong sizes.
        if (written != info.frames)
            return juce::Result::fail ("wrote " + juce::String (written) + " of " + juce::String (info.frames) + " frames");

        // The last step for both kinds: the encoder completes its stream, or the pad byte is added
        // that the header has already counted.
        return flac != nullptr ? flac->finish() : info.writeTrailer (stream);
    }
}
