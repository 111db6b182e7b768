/*
 * Decodes FLAC and Ogg Vorbis into float buffers and encodes float buffers as FLAC.
 * CompressedAudioReader::open picks a reader from the first four bytes, and that reader goes
 * through the stream twice: once to decode it all, find damage or truncation and count the frames,
 * then again from the start so that read can deliver the samples piece by piece. FlacReader is
 * driven by libFLAC callbacks that leave their findings in member fields, while OggVorbisReader
 * pulls samples from vorbisfile. FlacEncoder needs start first, then its write calls, then finish.
 */
#include "CompressedAudio.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

// Keeps vorbisfile.h from defining its static stdio callback tables, which go unused here because
// OggVorbisReader::start supplies its own. It has to stand before the include.
#define OV_EXCLUDE_STATIC_CALLBACKS 1
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tool
{
    namespace
    {
        using juce::int64;

        //==============================================================================
        class FlacReader final : public CompressedAudioReader
        {
        public:
            // The reader owns the stream for its whole life. libFLAC reaches it only through the
            // static callbacks, which get this object's address as their last argument, so the
            // object must stay where it is while the decoder runs.
            explicit FlacReader (std::unique_ptr<juce::InputStream> input) : stream (std::move (input)) {}

            ~FlacReader() override
            {
                if (decoder != nullptr)
                    FLAC__stream_decoder_delete (decoder);
            }

            // Runs the checking pass, judges it, then rewinds for read. The tests go from the most
            // specific cause to the most general: a file cut short would also fail the frame count
            // and the checksum, so moving those tests up would hide the better message.
            juce::Result open (AudioFileFormat& format)
            {
                decoder = FLAC__stream_decoder_new();

                if (decoder == nullptr)
                    return juce::Result::fail ("out of memory");

                // The checksum of the decoded audio: catches damage the frame checksums miss.
                FLAC__stream_decoder_set_md5_checking (decoder, true);
                scanning = true;

                if (auto started = start(); started.failed())
                    return started;

                // Where the audio starts: a file of no frames ends there.
                FLAC__uint64 endOfMetadata = 0;
                FLAC__stream_decoder_process_until_end_of_metadata (decoder);
                if (FLAC__stream_decoder_get_decode_position (decoder, &endOfMetadata) != 0)
                    endOfLastFrame = (int64) endOfMetadata;

                FLAC__stream_decoder_process_until_end_of_stream (decoder);
                // The state has to be fetched before finish, which puts the decoder back to
                // uninitialised and so loses whether the end was reached. finish is also the call
                // that compares the MD5 sum, and it makes the decoder ready for another start.
                const auto state = FLAC__stream_decoder_get_state (decoder);
                const auto matchesChecksum = FLAC__stream_decoder_finish (decoder) != 0;

                if (error.isNotEmpty())
                    return juce::Result::fail (error);

                if (! haveInfo)
                    return juce::Result::fail ("damaged FLAC: no stream information block");

                // Nothing after the first damage decoded: the file ends there, cut inside a frame
                // (or with something that is not FLAC after its last frame).
                if (damage.isNotEmpty() && framesAfterDamage == 0)
                {
                    // If the header declares 48000 frames and 40960 were decoded, the file was cut
                    // and the message below says so. If all 48000 were decoded, the audio is
                    // complete and the damage is extra data behind it.
                    if (declaredFrames != 0 && declaredFrames == decoded)
                        return juce::Result::fail ("damaged FLAC: data that is not FLAC frames after the last frame");

                    const auto declared = declaredFrames != 0 ? "the header declares " + juce::String (declaredFrames) + " frames, " : juce::String();
                    return juce::Result::fail ("truncated FLAC: " + declared + "the file ends inside a frame after " + juce::String (decoded) + " frames");
                }

                // Damage that gets this far was followed by frames that decoded, so it lies inside
                // the file; the message names the first place.
                if (damage.isNotEmpty())
                    return juce::Result::fail (damage);

                if (state != FLAC__STREAM_DECODER_END_OF_STREAM)
                    return juce::Result::fail ("damaged FLAC: decoding stopped at sample " + juce::String (decoded)
                                               + " (" + FLAC__StreamDecoderStateString[state] + ")");

                // A total of 0 in the header means that the length is unknown, so there is nothing
                // to compare. With 48000 declared, 44100 decoded frames count as truncated and
                // 50000 as damaged.
                if (declaredFrames != 0 && declaredFrames != decoded)
                    return juce::Result::fail (juce::String (declaredFrames > decoded ? "truncated" : "damaged")
                                               + " FLAC: the header declares " + juce::String (declaredFrames)
                                               + " frames, the file holds " + juce::String (decoded));

                // A few leftover bytes may not make the decoder report anything, so the byte
                // positions are compared too: if the last frame ends at byte 960 of 1000, 40 bytes
                // are left over.
                if (endOfLastFrame < stream->getTotalLength())
                    return juce::Result::fail ("truncated FLAC: the file ends inside a frame (" + juce::String (stream->getTotalLength() - endOfLastFrame)
                                               + " bytes after the last whole one, at sample " + juce::String (decoded) + ")");

                if (! matchesChecksum)
                    return juce::Result::fail ("damaged FLAC: the audio does not match the file's MD5 checksum");

                info.frames = decoded;
                format = info;

                // Now for the samples, from the start.
                FLAC__stream_decoder_set_md5_checking (decoder, false);
                // From here the callbacks keep samples instead of counting them and treat any
                // damage as fatal, since the first pass found none. start comes last because the
                // decoder accepts settings only while it is uninitialised.
                scanning = false;
                return start();
            }

            // Serves requests of any size from pending, which holds one decoded frame, and refills
            // it when it is used up. With blocks of 4096, a request for 5000 takes 4096 from the
            // first and 904 from the second; the other 3192 wait for the next call. Asking for
            // more than the stream still holds is a failure, not a short read.
            juce::Result read (juce::AudioBuffer<float>& into, int numFrames) override
            {
                for (int done = 0; done < numFrames;)
                {
                    if (pendingStart == pendingFrames)
                    {
                        pendingStart = pendingFrames = 0;

                        // One call handles either a metadata block or an audio frame, so
                        // pendingFrames may rightly still be 0 afterwards and the loop goes round
                        // again. The end of the stream is a failure only if no frame came with it.
                        if (FLAC__stream_decoder_process_single (decoder) == 0 || error.isNotEmpty()
                            || (pendingFrames == 0 && FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM))
                            return juce::Result::fail ("cannot read the samples (the file changed while being read)");

                        continue;
                    }

                    const auto frames = std::min (numFrames - done, pendingFrames - pendingStart);

                    for (int ch = 0; ch < info.channels; ++ch)
                        into.copyFrom (ch, done, pending, ch, pendingStart, frames);

                    pendingStart += frames;
                    done += frames;
                }

                return juce::Result::ok();
            }

        private:
            // Needs a decoder that is new or finished. Clearing haveInfo makes each pass meet the
            // stream information block again before it accepts a frame. The seek, length and
            // end-of-file callbacks stay null because decoding runs straight from front to back;
            // the tell callback is what lets the decoder report byte positions.
            juce::Result start()
            {
                stream->setPosition (0);
                haveInfo = false;

                const auto status = FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, tellPosition, nullptr, nullptr,
                                                                      useFrame, useMetadata, noteError, this);

                return status == FLAC__STREAM_DECODER_INIT_STATUS_OK ? juce::Result::ok()
                                                                     : juce::Result::fail (juce::String ("cannot decode FLAC: ")
                                                                                           + FLAC__StreamDecoderInitStatusString[status]);
            }

            // Keeps the first message, because later ones may merely follow from it.
            void failWith (const juce::String& message)
            {
                if (error.isEmpty())
                    error = message;
            }

            static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte* buffer, size_t* bytes, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);

                // Metadata and error callbacks cannot return a failure, so an error they have
                // stored stops the decoder here, at its next request for data.
                if (reader.error.isNotEmpty())
                    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

                // The cap of 1048576 bytes keeps the cast to int in range, and the decoder accepts
                // fewer bytes than it asked for. A result of 0 or less is passed on as the end of
                // the stream, so a failing read looks like a file that stops early.
                const auto got = reader.stream->read (buffer, (int) std::min (*bytes, (size_t) (1 << 20)));
                *bytes = (size_t) std::max (0, got);
                return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* position, void* self)
            {
                *position = (FLAC__uint64) static_cast<FlacReader*> (self)->stream->getPosition();
                return FLAC__STREAM_DECODER_TELL_STATUS_OK;
            }

            static void useMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);

                // Only the first stream information block of a pass counts; other blocks and
                // repeats are ignored.
                if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || reader.haveInfo)
                    return;

                const auto& streamInfo = metadata->data.stream_info;
                AudioFileFormat found;
                found.formatName = "FLAC";
                found.channels = (int) streamInfo.channels;
                found.sampleRate = (double) streamInfo.sample_rate;
                found.bitsPerSample = (int) streamInfo.bits_per_sample;

                reader.haveInfo = true;

                // The second pass only compares, so info, with its frame count, and declaredFrames
                // keep what the first pass found.
                if (! reader.scanning)
                {
                    if (found.channels != reader.info.channels || found.sampleRate != reader.info.sampleRate
                        || found.bitsPerSample != reader.info.bitsPerSample)
                        reader.failWith ("the file changed while being read");

                    return;
                }

                if (auto layout = found.checkLayout(); layout.failed())
                    reader.failWith (layout.getErrorMessage());

                reader.info = found;
                reader.declaredFrames = (int64) streamInfo.total_samples;
            }

            static FLAC__StreamDecoderWriteStatus useFrame (const FLAC__StreamDecoder* flac, const FLAC__Frame* frame,
                                                            const FLAC__int32* const* samples, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);
                const auto& header = frame->header;

                // Each frame carries its own layout. It must match info, because the loops below
                // take the channel count and the scale from there; a frame with fewer channels
                // would make them read past the arrays libFLAC passes in.
                if (! reader.haveInfo)
                    reader.failWith ("damaged FLAC: audio frames before the stream information block");
                else if ((int) header.channels != reader.info.channels || (int) header.bits_per_sample != reader.info.bitsPerSample
                         || (double) header.sample_rate != reader.info.sampleRate)
                    reader.failWith ("damaged FLAC: a frame at sample " + juce::String (reader.decoded)
                                     + " has other channels, depth or sample rate than the stream");

                if (reader.error.isNotEmpty())
                    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

                const auto frames = (int) header.blocksize;

                if (reader.scanning)
                {
                    // Raised only after the checks above, so that their message gives the position
                    // of the frame's first sample.
                    reader.decoded += frames;
                    reader.framesAfterDamage += reader.damage.isNotEmpty() ? frames : 0;

                    // Where this frame ends: bytes after the last whole frame are a frame cut off.
                    FLAC__uint64 end = 0;
                    if (FLAC__stream_decoder_get_decode_position (flac, &end) != 0)
                        reader.endOfLastFrame = (int64) end;

                    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
                }

                reader.pending.setSize (reader.info.channels, frames, false, false, true);
                // The factor is 2 to the power of 1 - bits. At 16 bits that is 1/32768, so -32768
                // becomes -1.0 and 32767 about 0.99997.
                const auto scale = std::ldexp (1.0, 1 - reader.info.bitsPerSample);

                for (int ch = 0; ch < reader.info.channels; ++ch)
                {
                    auto* out = reader.pending.getWritePointer (ch);

                    for (int i = 0; i < frames; ++i)
                        out[i] = (float) (samples[ch][i] * scale);
                }

                reader.pendingStart = 0;
                reader.pendingFrames = frames;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // libFLAC calls this and then searches on for the next frame, so one fault can bring
            // several calls. During the check decoded counts the samples before the fault: after
            // ten frames of 4096 the message says sample 40960.
            static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);
                const char* what = status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC            ? "data that is not FLAC frames"
                                   : status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER         ? "a damaged frame header"
                                   : status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH ? "a frame that fails its checksum"
                                   : status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA       ? "a damaged metadata block"
                                                                                                    : "data the decoder cannot parse";
                const auto message = juce::String ("damaged FLAC: ") + what + " at sample " + juce::String (reader.decoded);

                // While checking, decoding goes on after damage, to tell a file cut short from one
                // damaged inside; while reading, the file has changed.
                if (! reader.scanning)
                    reader.failWith (message);
                else if (reader.damage.isEmpty())
                    reader.damage = message;
            }

            std::unique_ptr<juce::InputStream> stream;
            FLAC__StreamDecoder* decoder = nullptr;
            AudioFileFormat info;
            // error stops decoding in either pass; damage is only noted during the check, and open
            // turns it into a result once the whole stream has been tried.
            juce::String error, damage;
            bool scanning = true, haveInfo = false;
            // Filled by the checking pass. endOfLastFrame is a byte position in the stream; the
            // others count samples per channel. Damage with framesAfterDamage still 0 is how open
            // recognises a cut file.
            int64 declaredFrames = 0, decoded = 0, framesAfterDamage = 0, endOfLastFrame = 0;

            juce::AudioBuffer<float> pending;   // the frame being read out, at most 65535 samples
            // Equal values mean that the frame is used up, which is also the state before the
            // first one.
            int pendingStart = 0, pendingFrames = 0;
        };

        //==============================================================================
        class OggVorbisReader final : public CompressedAudioReader
        {
        public:
            explicit OggVorbisReader (std::unique_ptr<juce::InputStream> input) : stream (std::move (input)) {}

            ~OggVorbisReader() override
            {
                // ov_clear frees vorbisfile's own memory but leaves the stream alone, since no
                // close callback is given; the unique_ptr deletes it afterwards.
                if (isOpen)
                    ov_clear (&file);
            }

            // Checks the pages, opens the codec and decodes everything once before format is
            // filled. Then the file is cleared and opened anew, so that read begins at the first
            // sample with fresh decoder state. isOpen is reset in between, so a failing second
            // start leaves nothing for the destructor to clear.
            juce::Result open (AudioFileFormat& format)
            {
                if (auto pages = checkPages(); pages.failed())
                    return pages;

                if (auto started = start(); started.failed())
                    return started;

                const auto* first = ov_info (&file, 0);
                info.formatName = "Ogg Vorbis";
                info.channels = first->channels;
                info.sampleRate = (double) first->rate;

                // A chained file holds several streams one after another, each with its own
                // header. AudioFileFormat has a single channel count and rate, so every later
                // stream has to match the first.
                for (int link = 1; link < ov_streams (&file); ++link)
                    if (ov_info (&file, link)->channels != first->channels || ov_info (&file, link)->rate != first->rate)
                        return juce::Result::fail ("chained Ogg Vorbis streams of different channels or sample rates are not supported");

                if (auto layout = info.checkLayout(); layout.failed())
                    return layout;

                int64 decoded = 0;

                for (;;)
                {
                    float** pcm = nullptr;
                    int link = 0;
                    // Returns the number of frames decoded, at most 4096 here, 0 at the end, or a
                    // negative code. The samples themselves are dropped; this pass needs only the
                    // count and the errors.
                    const auto got = ov_read_float (&file, &pcm, 4096, &link);

                    if (got == 0)
                        break;

                    if (got < 0)
                        return juce::Result::fail (juce::String ("damaged Ogg Vorbis: ")
                                                   + (got == OV_HOLE ? "damaged or missing pages" : got == OV_EBADLINK ? "a broken stream section"
                                                                                                                       : "undecodable data")
                                                   + " at sample " + juce::String (decoded));

                    decoded += got;
                }

                // The last page's position says how long the stream is.
                const auto declared = (int64) ov_pcm_total (&file, -1);

                // The -1 above asks for the sum over all chained streams, which fits decoded
                // because that also runs on from one stream to the next.
                if (declared != decoded)
                    return juce::Result::fail ("damaged Ogg Vorbis: the last page declares " + juce::String (declared)
                                               + " frames, the stream holds " + juce::String (decoded));

                info.frames = decoded;
                format = info;

                ov_clear (&file);
                isOpen = false;
                return start();
            }

            juce::Result read (juce::AudioBuffer<float>& into, int numFrames) override
            {
                for (int done = 0; done < numFrames;)
                {
                    float** pcm = nullptr;
                    int link = 0;
                    // vorbisfile may return fewer frames than asked for, hence the loop. Even a
                    // gap, which it could carry on after, is a failure here, because the first
                    // pass found none.
                    const auto got = (int) ov_read_float (&file, &pcm, numFrames - done, &link);

                    // The channel test comes before the copy because pcm holds only as many
                    // pointers as the current stream has channels.
                    if (got <= 0 || ov_info (&file, link)->channels != info.channels)
                        return juce::Result::fail ("cannot read the samples (the file changed while being read)");

                    for (int ch = 0; ch < info.channels; ++ch)
                        into.copyFrom (ch, done, pcm[ch], got);

                    done += got;
                }

                return juce::Result::ok();
            }

        private:
            /** The decoder skips what is not a whole page with a good checksum, and a file cut
                short ends at its last whole page: so every byte must be in a whole page, and
                the last page must end its stream. */
            juce::Result checkPages()
            {
                ogg_sync_state sync;
                ogg_sync_init (&sync);
                stream->setPosition (0);
                int64 checked = 0;
                bool ended = false;
                juce::String problem;

                // ogg_sync_pageseek gives the size of a whole page with a good checksum, minus the
                // number of bytes it had to skip, or 0 when it needs more data. Whole pages of 58
                // and 4200 bytes bring checked to 4258. The loop is left by break or by setting
                // problem, not by return, so that ogg_sync_clear below is always reached.
                while (problem.isEmpty())
                {
                    ogg_page page;
                    const auto step = ogg_sync_pageseek (&sync, &page);

                    if (step > 0)
                    {
                        checked += step;
                        // Overwritten by each page, so after the loop it speaks for the last one.
                        // A chained file has earlier pages that end a stream too, and those must
                        // not count.
                        ended = ogg_page_eos (&page) != 0;
                    }
                    else if (step < 0)
                    {
                        problem = "damaged Ogg Vorbis: " + juce::String (-step) + " bytes that are not a whole page at byte " + juce::String (checked);
                    }
                    else
                    {
                        constexpr int piece = 1 << 16;
                        auto* buffer = ogg_sync_buffer (&sync, piece);
                        const auto got = buffer != nullptr ? stream->read (buffer, piece) : 0;

                        if (got <= 0)
                            break;

                        ogg_sync_wrote (&sync, got);
                    }
                }

                ogg_sync_clear (&sync);

                if (problem.isNotEmpty())
                    return juce::Result::fail (problem);

                // An empty stream is caught here; the length comparison below would let it through
                // with 0 on both sides.
                if (checked == 0)
                    return juce::Result::fail ("damaged Ogg Vorbis: not one whole page");

                if (checked < stream->getTotalLength())
                    return juce::Result::fail ("truncated Ogg Vorbis: the file ends inside a page (" + juce::String (stream->getTotalLength() - checked)
                                               + " bytes after the last whole one)");

                if (! ended)
                    return juce::Result::fail ("truncated Ogg Vorbis: the stream ends without its last page");

                return juce::Result::ok();
            }

            juce::Result start()
            {
                stream->setPosition (0);
                // The order is read, seek, close, tell. Close stays null so that vorbisfile does
                // not dispose of a stream this object owns and needs again for the second start.
                const ov_callbacks callbacks { readBytes, seekTo, nullptr, tellPosition };
                const auto status = ov_open_callbacks (this, &file, nullptr, 0, callbacks);

                if (status == 0)
                {
                    isOpen = true;
                    return juce::Result::ok();
                }

                return juce::Result::fail (status == OV_ENOTVORBIS ? "not Ogg Vorbis (an Ogg file holding another codec?)"
                                           : status == OV_EVERSION ? "unsupported Ogg Vorbis version"
                                                                   : "damaged Ogg Vorbis: unreadable headers");
            }

            static size_t readBytes (void* into, size_t size, size_t count, void* self)
            {
                const auto bytes = std::min (size * count, (size_t) (1 << 20));
                const auto got = static_cast<OggVorbisReader*> (self)->stream->read (into, (int) bytes);
                // Follows the fread contract: the result counts items, not bytes, so 4096 bytes
                // with a size of 2 give 2048. A read error counts as 0 items, and a size of 0 must
                // not reach the division.
                return size == 0 ? 0 : (size_t) std::max (0, got) / size;
            }

            // Follows fseek: 0 for success, -1 for failure. In a stream of 5000 bytes, SEEK_END
            // with offset -100 leads to 4900. Targets before the start or beyond the end are
            // refused without moving the stream.
            static int seekTo (void* self, ogg_int64_t offset, int whence)
            {
                auto& in = *static_cast<OggVorbisReader*> (self)->stream;
                const auto target = whence == SEEK_CUR   ? in.getPosition() + offset
                                    : whence == SEEK_END ? in.getTotalLength() + offset
                                                         : (int64) offset;
                return target >= 0 && target <= in.getTotalLength() && in.setPosition (target) ? 0 : -1;
            }

            static long tellPosition (void* self)
            {
                return (long) static_cast<OggVorbisReader*> (self)->stream->getPosition();
            }

            std::unique_ptr<juce::InputStream> stream;
            OggVorbis_File file {};
            bool isOpen = false;
            AudioFileFormat info;
        };

        // Compares only as many bytes as id has, so head needs no terminating zero but must be at
        // least that long.
        bool startsWith (const char* head, const char* id) { return std::memcmp (head, id, std::strlen (id)) == 0; }
    }

    // Puts the stream back to its start after looking, so the caller can hand it on to any reader.
    // Fewer than four bytes cannot match.
    bool CompressedAudioReader::recognises (juce::InputStream& stream)
    {
        char head[4] {};
        const auto got = stream.setPosition (0) ? stream.read (head, 4) : 0;
        stream.setPosition (0);
        return got == 4 && (startsWith (head, "fLaC") || startsWith (head, "OggS"));
    }

    // Expects the stream at its start, since the four identifying bytes are read from the current
    // position; the reader rewinds for itself afterwards. The reader is handed over even when its
    // open has failed, so callers must go by the result and not by whether the pointer is set.
    juce::Result CompressedAudioReader::open (std::unique_ptr<juce::InputStream> stream, AudioFileFormat& format,
                                              std::unique_ptr<CompressedAudioReader>& reader)
    {
        format = {};
        reader.reset();
        char head[4] {};
        stream->read (head, 4);

        if (startsWith (head, "OggS"))
        {
            auto ogg = std::make_unique<OggVorbisReader> (std::move (stream));
            auto result = ogg->open (format);
            reader = std::move (ogg);
            return result;
        }

        // Whatever does not begin with "OggS" ends up here, and data that is not FLAC is then
        // refused by the reader's own checks.
        auto flac = std::make_unique<FlacReader> (std::move (stream));
        auto result = flac->open (format);
        reader = std::move (flac);
        return result;
    }

    //==============================================================================
    struct FlacEncoder::Callbacks
    {
        // A failed write becomes a fatal encoder error, which FlacEncoder::write or finish then
        // reports as "write failed". Once abandoned is set, no byte reaches the output.
        static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte* bytes, size_t size,
                                                          uint32_t, uint32_t, void* self)
        {
            auto& encoder = *static_cast<FlacEncoder*> (self);
            return ! encoder.abandoned && encoder.stream.write (bytes, size) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                             : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }

        // When finishing, the encoder goes back to the stream information at the front to fill in
        // totals and checksum, so the output has to allow repositioning.
        static FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 position, void* self)
        {
            auto& encoder = *static_cast<FlacEncoder*> (self);
            return ! encoder.abandoned && encoder.stream.setPosition ((int64) position) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                                        : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }

        static FLAC__StreamEncoderTellStatus tellPosition (const FLAC__StreamEncoder*, FLAC__uint64* position, void* self)
        {
            *position = (FLAC__uint64) static_cast<FlacEncoder*> (self)->stream.getPosition();
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        }
    };

    // The output is borrowed, not owned, and must outlive the encoder.
    FlacEncoder::FlacEncoder (juce::OutputStream& out, const AudioFileFormat& format) : stream (out), info (format) {}

    FlacEncoder::~FlacEncoder()
    {
        // Deleting finishes an unfinished stream: nothing of that may reach the output any more.
        abandoned = true;

        if (encoder != nullptr)
            FLAC__stream_encoder_delete (static_cast<FLAC__StreamEncoder*> (encoder));
    }

    juce::Result FlacEncoder::start()
    {
        if (info.bitsPerSample != 16 && info.bitsPerSample != 24)
            return juce::Result::fail ("FLAC is written at 16 or 24 bits, not " + juce::String (info.bitsPerSample));

        // Comparing the rate with its own floor refuses fractions such as 44100.5, and NaN too,
        // which is unequal even to itself. The cast to an integer below is therefore exact.
        if (info.sampleRate != std::floor (info.sampleRate) || info.sampleRate < 1.0 || info.sampleRate > maxSampleRate)
            return juce::Result::fail ("FLAC cannot hold a sample rate of " + juce::String (info.sampleRate) + " Hz");

        auto* flac = FLAC__stream_encoder_new();
        encoder = flac;

        if (flac == nullptr)
            return juce::Result::fail ("out of memory");

        // These settings take effect only before the encoder is initialised, so they must all
        // stand above the init call. Their return values are not looked at; the init status
        // decides.
        FLAC__stream_encoder_set_channels (flac, (uint32_t) info.channels);
        FLAC__stream_encoder_set_bits_per_sample (flac, (uint32_t) info.bitsPerSample);
        FLAC__stream_encoder_set_sample_rate (flac, (uint32_t) info.sampleRate);
        FLAC__stream_encoder_set_compression_level (flac, 5);
        FLAC__stream_encoder_set_total_samples_estimate (flac, (FLAC__uint64) info.frames);

        const auto status = FLAC__stream_encoder_init_stream (flac, Callbacks::writeBytes, Callbacks::seekTo, Callbacks::tellPosition, nullptr, this);

        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            return juce::Result::fail (juce::String ("cannot write FLAC: ") + FLAC__StreamEncoderInitStatusString[status]);

        return juce::Result::ok();
    }

    // The buffer must have at least info.channels channels and startSample + numFrames samples.
    // Frames may arrive in pieces of any size, because the encoder gathers them into blocks
    // itself; a call with 0 frames succeeds and writes nothing.
    juce::Result FlacEncoder::write (const juce::AudioBuffer<float>& from, int startSample, int numFrames)
    {
        auto* flac = static_cast<FLAC__StreamEncoder*> (encoder);
        const auto channels = info.channels;

        if (flac == nullptr)
            return juce::Result::fail ("not started");

        for (int done = 0; done < numFrames;)
        {
            const auto frames = std::min (numFrames - done, framesPerPiece);
            // Always sized for a full piece, so memory is allocated for the first one and reused
            // after that; a shorter last piece fills only the front.
            interleaved.resize ((size_t) framesPerPiece * (size_t) channels);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* in = from.getReadPointer (ch, startSample + done);

                // Samples of one frame lie side by side: in stereo, frame 3 of channel 1 goes to
                // index 3 * 2 + 1 = 7.
                for (int i = 0; i < frames; ++i)
                    interleaved[(size_t) (i * channels + ch)] = toIntegerSample (in[i], info.bitsPerSample);
            }

            if (FLAC__stream_encoder_process_interleaved (flac, interleaved.data(), (uint32_t) frames) == 0)
                return juce::Result::fail ("write failed");

            done += frames;
        }

        return juce::Result::ok();
    }

    // Encodes the frames that have not yet filled a block and completes the header. It has to be
    // called before the object is destroyed, because the destructor blocks all further output and
    // those last frames would be lost.
    juce::Result FlacEncoder::finish()
    {
        if (encoder == nullptr)
            return juce::Result::fail ("not started");

        return FLAC__stream_encoder_finish (static_cast<FLAC__StreamEncoder*> (encoder)) != 0 ? juce::Result::ok()
                                                                                              : juce::Result::fail ("write failed");
    }
}
