/*
 * Decodes whole FLAC and Ogg Vorbis files to float samples, and encodes float samples as FLAC.
 * Opening a file makes two passes over one stream: the first decodes everything to prove it whole
 * and to count its frames, then the reader rewinds and the second hands out samples as read() asks
 * for them. Both readers keep state members that tell the passes apart, so the same decoding code
 * serves both. FLAC runs through libFLAC callbacks, which get the object as their last argument
 * and leave their findings in its members. The encoder must be started, written to and finished,
 * in that order.
 */
#include "audiofile/CompressedAudio.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <vorbis/codec.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tarven::audiofile
{
    namespace
    {
        using juce::int64;

        //==============================================================================
        class FlacReader final : public CompressedAudioReader
        {
        public:
            // Only stores its arguments. The stream belongs to the reader from here on, and
            // nothing is read from it before open().
            FlacReader (std::unique_ptr<juce::InputStream> input, const std::function<bool()>& stop)
                : stream (std::move (input)), shouldStop (stop)
            {
            }

            ~FlacReader() override
            {
                // open() can fail in findMetadata() before a decoder exists. Deleting in the
                // destructor body puts the decoder's end before that of the stream its callbacks
                // read from.
                if (decoder != nullptr)
                    FLAC__stream_decoder_delete (decoder);
            }

            // The callbacks cannot return a Result, so the checking pass leaves what it found in
            // error, damage and the counters, and this method then weighs them. The order of the
            // tests matters: one fault often sets off several, and the most telling message has to
            // come first.
            juce::Result open (AudioFileFormat& format)
            {
                // Must come first: it sets flacStart, where start() seeks to, and bounds the
                // metadata by the file's size before libFLAC sees it.
                if (auto found = findMetadata(); found.failed())
                    return found;

                // Settings such as MD5 checking can only be changed while the decoder is not
                // initialised, so they are made between here and start(), and again after the
                // finish below.
                decoder = FLAC__stream_decoder_new();

                if (decoder == nullptr)
                    return juce::Result::fail ("out of memory");

                // The checksum of the decoded audio: catches damage the frame checksums miss.
                FLAC__stream_decoder_set_md5_checking (decoder, true);
                // Set before start(), as each callback chooses by this flag between checking and
                // delivering samples.
                scanning = true;

                if (auto started = start(); started.failed())
                    return started;

                // A file of no frames ends where the audio would start.
                endOfLastFrame = audioStart;

                // The return value is not needed: the outcome is read from the state, error and
                // damage below.
                FLAC__stream_decoder_process_until_end_of_stream (decoder);
                // Taken before finishing, which puts the decoder back to its uninitialised state
                // and would lose how decoding ended. Finishing is also what compares the MD5 sum,
                // so its result is kept until the other tests are done.
                const auto state = FLAC__stream_decoder_get_state (decoder);
                const auto matchesChecksum = FLAC__stream_decoder_finish (decoder) != 0;

                // Set when a callback stopped the decoder on purpose. Tested first, since a
                // stopped decoder also looks like one that ended too early.
                if (error.isNotEmpty())
                    return juce::Result::fail (error);

                if (! haveInfo)
                    return juce::Result::fail ("damaged FLAC: no stream information block");

                // A frame header that parses, of another depth than the stream's, leaves the
                // decoder unable to read the frame: say so rather than that the frame is damaged.
                if (auto fault = depthOfDamagedFrame(); fault.isNotEmpty())
                    return juce::Result::fail (fault);

                // Nothing after the first damage decoded: the file ends there, cut inside a frame
                // (or with something that is not FLAC after its last frame).
                if (damage.isNotEmpty() && framesAfterDamage == 0)
                {
                    // If the header declares 88200 frames and 88200 were decoded before the
                    // damage, the audio is complete and something else was appended, so calling
                    // the file truncated would be wrong.
                    if (declaredFrames != 0 && declaredFrames == decoded)
                        return juce::Result::fail ("damaged FLAC: data that is not FLAC frames after the last frame");

                    // A declared length of 0 means unknown in FLAC, so the message then leaves it
                    // out.
                    const auto declared = declaredFrames != 0 ? "the header declares " + juce::String (declaredFrames) + " frames, " : juce::String();
                    return juce::Result::fail ("truncated FLAC: " + declared + "the file ends inside a frame after " + juce::String (decoded) + " frames");
                }

                // Here at least one whole frame decoded after the damage, so the file goes on
                // behind it and the first damage is the thing to report.
                if (damage.isNotEmpty())
                    return juce::Result::fail (damage);

                // The decoder gave up somewhere other than at the end of the data, without calling
                // noteError().
                if (state != FLAC__STREAM_DECODER_END_OF_STREAM)
                    return juce::Result::fail ("damaged FLAC: decoding stopped at sample " + juce::String (decoded)
                                               + " (" + FLAC__StreamDecoderStateString[state] + ")");

                // With 44100 frames declared, a file holding 40000 is called truncated and one
                // holding 48000 damaged.
                if (declaredFrames != 0 && declaredFrames != decoded)
                    return juce::Result::fail (juce::String (declaredFrames > decoded ? "truncated" : "damaged")
                                               + " FLAC: the header declares " + juce::String (declaredFrames)
                                               + " frames, the file holds " + juce::String (decoded));

                // A cut can leave so little of a frame that the decoder reaches the end without
                // reporting an error. If the last whole frame ends at byte 9990 of a 10000-byte
                // file, the 10 bytes left over give it away.
                if (endOfLastFrame < stream->getTotalLength())
                    return juce::Result::fail ("truncated FLAC: the file ends inside a frame (" + juce::String (stream->getTotalLength() - endOfLastFrame)
                                               + " bytes after the last whole one, at sample " + juce::String (decoded) + ")");

                // Tested last because nearly every fault above would spoil the checksum too, and
                // this message says the least about where.
                if (! matchesChecksum)
                    return juce::Result::fail ("damaged FLAC: the audio does not match the file's MD5 checksum");

                // The count comes from the decoded frames, not from the header, which may declare
                // none.
                info.frames = decoded;
                format = info;

                // Now for the samples, from the start.
                FLAC__stream_decoder_set_md5_checking (decoder, false);
                // Cleared before start(), so that useMetadata() compares with the info found by
                // the check instead of replacing it, useFrame() fills pending, and shouldStop is
                // no longer asked.
                scanning = false;
                return start();
            }

            // Copies out of pending, which holds one decoded frame, and decodes the next when it
            // runs out. With frames of 4096 samples and reads of 1000, the fifth read takes the 96
            // left over and then 904 from the next frame. Asking for more than the file holds
            // fails, after the samples there were have been copied.
            juce::Result read (juce::AudioBuffer<float>& into, int numFrames) override
            {
                for (int done = 0; done < numFrames;)
                {
                    // Equal positions mean nothing is left in pending; this is also the state
                    // before the first frame.
                    if (pendingStart == pendingFrames)
                    {
                        pendingStart = pendingFrames = 0;

                        // One call handles one metadata block or one frame. The first calls after
                        // open() go through the metadata and leave pendingFrames at 0, so an empty
                        // result is a failure only once the end of the stream is reached;
                        // otherwise the loop tries again.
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
            /** Finds the stream behind any ID3v2 tags and walks its metadata blocks' headers: each
                tag and block must lie inside the file, whatever its header claims. Only headers
                are read, through a buffer, so a file of a million empty blocks is still quick. */
            juce::Result findMetadata()
            {
                const auto total = stream->getTotalLength();
                // Reads through the stream without owning it and leaves its position anywhere,
                // which does no harm as start() seeks for itself.
                juce::BufferedInputStream in (*stream, 1 << 16);
                juce::uint8 head[10] {};
                int64 position = 0;

                // Taggers put ID3v2 tags in front of FLAC: "ID3", version, flags, a size in four
                // 7-bit bytes, and a 10-byte footer when its flag is set.
                for (int tags = 0;; ++tags)
                {
                    in.setPosition (position);
                    const auto got = in.read (head, 10);

                    // Four bytes settle this case, so a stream too short for a whole ID3 header
                    // still passes here.
                    if (got >= 4 && std::memcmp (head, "fLaC", 4) == 0)
                        break;

                    if (got < 3 || std::memcmp (head, "ID3", 3) != 0)
                        return juce::Result::fail (position == 0 ? "damaged FLAC: no FLAC stream" : "an ID3 tag followed by something that is not FLAC (an MP3 file?)");

                    // Reached only when yet another tag header follows, so exactly maxTags tags
                    // are still accepted.
                    if (tags == maxTags)
                        return juce::Result::fail ("damaged FLAC: more than " + juce::String (maxTags) + " ID3 tags in front of the stream");

                    // ID3v2 never uses 0xff in its two version bytes and keeps the top bit of each
                    // size byte clear. Without the latter check the shifts below would mix up
                    // overlapping bits.
                    if (got < 10 || head[3] == 0xff || head[4] == 0xff || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
                        return juce::Result::fail ("damaged ID3 tag at byte " + juce::String (position) + ": not a valid ID3v2 header");

                    // Seven bits from each byte: 0, 0, 2, 1 gives 2 * 128 + 1 = 257. The size
                    // leaves out header and footer, so a tag at byte 0 ends at 267, or at 277 with
                    // a footer. The largest size is below 2^28, so the sum cannot overflow.
                    const auto size = (int64) head[6] << 21 | (int64) head[7] << 14 | (int64) head[8] << 7 | (int64) head[9];
                    const auto end = position + 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);

                    // A tag may end exactly at the end of the file; the next turn then reads
                    // nothing and fails with the message for an ID3 tag without FLAC behind it.
                    if (end > total)
                        return juce::Result::fail ("damaged ID3 tag at byte " + juce::String (position) + ": it declares " + juce::String (size)
                                                   + " bytes, past the end of the file");

                    position = end;
                }

                // Remembered so that both passes start right at the marker and the decoder never
                // meets the tags.
                flacStart = position;
                position += 4;

                for (int block = 0;; ++block)
                {
                    in.setPosition (position);

                    if (in.read (head, 4) != 4)
                        return juce::Result::fail ("truncated FLAC: the file ends inside its metadata, at byte " + juce::String (position));

                    // A block header is one byte of flag and type, then a 24-bit length, high byte
                    // first. 0, 0, 34 means 34 bytes of content, so the next header is 38 bytes
                    // further on.
                    const auto length = (int64) head[1] << 16 | (int64) head[2] << 8 | (int64) head[3];

                    if (position + 4 + length > total)
                        return juce::Result::fail ("damaged FLAC: a metadata block runs past the end of the file (block " + juce::String (block)
                                                   + " at byte " + juce::String (position) + " declares " + juce::String (length)
                                                   + " bytes, the file has " + juce::String (total - position - 4) + " more)");

                    position += 4 + length;

                    // The top bit marks the last metadata block; the frames follow it. A file that
                    // never sets it runs into the read failure above, as each turn moves on by at
                    // least 4 bytes.
                    if ((head[0] & 0x80) != 0)
                        break;
                }

                audioStart = position;
                return juce::Result::ok();
            }

            /** What the header of the first frame the decoder could not read says of its depth,
                if that is not the stream's; an empty string otherwise. */
            juce::String depthOfDamagedFrame()
            {
                static constexpr int depths[] = { 0, 8, 12, 0, 16, 20, 24, 32 };   // 0: the stream's, or reserved
                juce::uint8 head[4] {};

                // A FLAC frame starts with 0xff and then 0xf8 or 0xf9; the mask lets both block
                // size strategies through. This moves the stream, so it may only run once the
                // decoder has finished with it.
                if (damage.isEmpty() || ! haveInfo || ! stream->setPosition (damageStart) || stream->read (head, 4) != 4
                    || head[0] != 0xff || (head[1] & 0xfe) != 0xf8)
                    return {};

                // The depth code sits in bits 1 to 3 of the fourth byte: 0x18 shifted right by one
                // is 12, its low three bits are 4, and entry 4 is 16 bits.
                const auto depth = depths[(head[3] >> 1) & 7];

                if (depth == 0 || depth == info.bitsPerSample)
                    return {};

                return "damaged FLAC: frame " + juce::String (damageFrame) + " (at sample " + juce::String (damageSample) + ") has a sample depth of "
                       + juce::String (depth) + " bits, the stream information block says " + juce::String (info.bitsPerSample);
            }

            // Begins a pass over the stream, for the check and again for the samples. The decoder
            // must be new or finished, or libFLAC refuses to initialise it.
            juce::Result start()
            {
                stream->setPosition (flacStart);
                // Lets the stream information block count again in this pass, so that the second
                // pass can be compared with the first.
                haveInfo = false;

                // The null arguments are the seek, length and end-of-file callbacks, which
                // decoding straight through does not need. The position callback is given because
                // useFrame() asks for the decode position. libFLAC keeps this pointer, so the
                // reader must stay where it is in memory.
                const auto status = FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, tellPosition, nullptr, nullptr,
                                                                      useFrame, useMetadata, noteError, this);

                return status == FLAC__STREAM_DECODER_INIT_STATUS_OK ? juce::Result::ok()
                                                                     : juce::Result::fail (juce::String ("cannot decode FLAC: ")
                                                                                           + FLAC__StreamDecoderInitStatusString[status]);
            }

            // Keeps the first message, as later ones tend to be consequences of it. Setting it is
            // also what stops the decoder: readBytes() and useFrame() abort as soon as it is not
            // empty.
            void failWith (const juce::String& message)
            {
                if (error.isEmpty())
                    error = message;
            }

            static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte* buffer, size_t* bytes, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);

                // The check decodes the whole file, which takes seconds for a long one.
                if (reader.scanning && reader.shouldStop && reader.shouldStop())
                    reader.failWith ("interrupted");

                if (reader.error.isNotEmpty())
                    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

                // The stream takes an int, so the size is capped at 1 MB before the cast. The
                // decoder asks again for the rest.
                const auto got = reader.stream->read (buffer, (int) std::min (*bytes, (size_t) (1 << 20)));
                *bytes = (size_t) std::max (0, got);
                // A read that returns 0 or less is passed on as the end of the stream, and open()
                // then judges whether the file was complete.
                return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            // libFLAC takes the bytes it has buffered but not used off this position, which is how
            // the exact end of a frame can be known.
            static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* position, void* self)
            {
                *position = (FLAC__uint64) static_cast<FlacReader*> (self)->stream->getPosition();
                return FLAC__STREAM_DECODER_TELL_STATUS_OK;
            }

            // Takes the format from the first stream information block while checking, and
            // compares against it while reading. It has no return value to stop the decoder with,
            // so a failure noted here takes effect at the next readBytes() or useFrame().
            static void useMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);

                if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || reader.haveInfo)
                    return;

                const auto& streamInfo = metadata->data.stream_info;
                AudioFileFormat found;
                found.container = Container::flac;
                found.channels = (int) streamInfo.channels;
                found.sampleRate = (double) streamInfo.sample_rate;
                found.bitsPerSample = (int) streamInfo.bits_per_sample;

                reader.haveInfo = true;

                if (! reader.scanning)
                {
                    // read() copies info.channels channels and useFrame() scales by
                    // info.bitsPerSample, so a file replaced between the passes by one of another
                    // layout must not get through.
                    if (found.channels != reader.info.channels || found.sampleRate != reader.info.sampleRate
                        || found.bitsPerSample != reader.info.bitsPerSample)
                        reader.failWith ("the file changed while being read");

                    return;
                }

                if (auto layout = found.checkLayout(); layout.failed())
                    reader.failWith (layout.getErrorMessage());

                reader.info = found;
                // Only a claim, compared with the decoded count in open(); 0 means the writer did
                // not know the length.
                reader.declaredFrames = (int64) streamInfo.total_samples;
            }

            // Gets each decoded frame. While checking it only counts and drops the samples; while
            // reading it converts them into pending. In both passes the frame must agree with the
            // stream information block, as the buffers and the scale are chosen from that.
            static FLAC__StreamDecoderWriteStatus useFrame (const FLAC__StreamDecoder* flac, const FLAC__Frame* frame,
                                                            const FLAC__int32* const* samples, void* self)
            {
                auto& reader = *static_cast<FlacReader*> (self);
                const auto& header = frame->header;

                // Between reads too: a read can hold thousands of small frames.
                if (reader.scanning && reader.shouldStop && reader.shouldStop())
                    reader.failWith ("interrupted");

                // frameCount and decoded count what came before, so they name this frame from 0.
                // With 12 frames of 4096 behind it, the message says frame 12 at sample 49152.
                // While reading, only the fact that error is set matters, since read() returns a
                // text of its own.
                const auto differs = [&reader] (const juce::String& what, juce::int64 inFrame, juce::int64 inHeader, const char* unit) {
                    reader.failWith ("damaged FLAC: frame " + juce::String (reader.frameCount) + " (at sample " + juce::String (reader.decoded) + ") has "
                                     + what + juce::String (inFrame) + unit + ", the stream information block says " + juce::String (inHeader));
                };

                // Without the block, info holds nothing to compare with, so this test has to come
                // before the others.
                if (! reader.haveInfo)
                    reader.failWith ("damaged FLAC: audio frames before the stream information block");
                else if ((int) header.bits_per_sample != reader.info.bitsPerSample)
                    differs ("a sample depth of ", header.bits_per_sample, reader.info.bitsPerSample, " bits");
                else if ((int) header.channels != reader.info.channels)
                    differs ({}, header.channels, reader.info.channels, " channels");
                else if ((double) header.sample_rate != reader.info.sampleRate)
                    differs ("a sample rate of ", header.sample_rate, (juce::int64) reader.info.sampleRate, " Hz");

                if (reader.error.isNotEmpty())
                    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

                const auto frames = (int) header.blocksize;

                if (reader.scanning)
                {
                    ++reader.frameCount;
                    reader.decoded += frames;
                    // Any count above 0 tells open() that audio went on after the damage, so the
                    // file was not simply cut there.
                    reader.framesAfterDamage += reader.damage.isNotEmpty() ? frames : 0;

                    // Where this frame ends: bytes after the last whole frame are a frame cut off.
                    FLAC__uint64 end = 0;
                    // Inside this callback the decode position is the byte after the current
                    // frame. noteError() uses the value as the start of a frame that could not be
                    // read, and open() to find left-over bytes.
                    if (FLAC__stream_decoder_get_decode_position (flac, &end) != 0)
                        reader.endOfLastFrame = (int64) end;

                    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
                }

                // The last argument keeps the memory already allocated when it is large enough, so
                // frames of varying size do not cause an allocation each.
                reader.pending.setSize (reader.info.channels, frames, false, false, true);
                // One over the full scale of a signed integer: at 16 bits this is 2^-15, so -32768
                // becomes -1.0 and 16384 becomes 0.5.
                const auto scale = std::ldexp (1.0, 1 - reader.info.bitsPerSample);

                for (int ch = 0; ch < reader.info.channels; ++ch)
                {
                    auto* out = reader.pending.getWritePointer (ch);

                    for (int i = 0; i < frames; ++i)
                        out[i] = (float) (samples[ch][i] * scale);
                }

                // Replaces whatever was pending. Nothing is lost, as read() decodes one frame at a
                // time and only when pending is used up.
                reader.pendingStart = 0;
                reader.pendingFrames = frames;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // Called by libFLAC for data it cannot use, after which it looks for the next frame by
            // itself. Only the first damage is kept; the frames that decode later are counted in
            // useFrame().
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
                {
                    reader.failWith (message);
                }
                else if (reader.damage.isEmpty())
                {
                    // The frame that could not be read starts where the last whole one ended.
                    reader.damage = message;
                    // These are copies, because useFrame() moves the originals on if decoding
                    // recovers. depthOfDamagedFrame() needs the values as they were at the damage.
                    reader.damageStart = reader.endOfLastFrame;
                    reader.damageFrame = reader.frameCount;
                    reader.damageSample = reader.decoded;
                }
            }

            static constexpr int maxTags = 16;

            std::unique_ptr<juce::InputStream> stream;
            // Asked during the check only, from inside the callbacks, so whatever it refers to has
            // to live until open() returns.
            std::function<bool()> shouldStop;
            FLAC__StreamDecoder* decoder = nullptr;
            AudioFileFormat info;
            // A text in error stops the decoder at once; a text in damage lets the check run on to
            // the end.
            juce::String error, damage;
            bool scanning = true, haveInfo = false;
            int64 flacStart = 0, audioStart = 0;   // where "fLaC" is (after any ID3 tags), where the frames begin
            // Filled by the checking pass and left alone while reading. They are not reset, so
            // open() is meant for one call per reader.
            int64 declaredFrames = 0, decoded = 0, frameCount = 0, framesAfterDamage = 0, endOfLastFrame = 0;
            int64 damageStart = 0, damageFrame = 0, damageSample = 0;   // of the first damage

            juce::AudioBuffer<float> pending;   // the frame being read out, at most 65535 samples
            // The part of pending not yet handed out runs from pendingStart up to pendingFrames.
            int pendingStart = 0, pendingFrames = 0;
        };

        //==============================================================================
        class OggVorbisReader final : public CompressedAudioReader
        {
        public:
            OggVorbisReader (std::unique_ptr<juce::InputStream> input, const std::function<bool()>& stop)
                : stream (std::move (input)), shouldStop (stop)
            {
                // Has to be done before open(), whose rewind() resets this state, and is undone in
                // the destructor.
                ogg_sync_init (&sync);
            }

            ~OggVorbisReader() override
            {
                // Works at whatever point decoding stopped, as it goes by the flags for what has
                // been set up.
                endSection();
                ogg_sync_clear (&sync);
            }

            // Runs the whole file through fetch() and throws the samples away. Every check on
            // pages, packets and section lengths happens inside fetch(), so reaching the end
            // without a failure means they passed.
            juce::Result open (AudioFileFormat& format)
            {
                checking = true;
                rewind();
                int64 decoded = 0;

                for (;;)
                {
                    float** pcm = nullptr;
                    int available = 0;

                    if (auto fetched = fetch (pcm, available); fetched.failed())
                        return fetched;

                    if (available == 0)
                        break;

                    // Tells libvorbis the samples are used; without it the next fetch() would
                    // return the same ones again. sectionFrames has to advance by the same amount,
                    // as fetch() compares it with the length the section declares.
                    vorbis_synthesis_read (&dsp, available);
                    sectionFrames += available;
                    decoded += available;
                }

                // The total over all sections: two chained ones of 1000 and 500 frames make 1500.
                info.frames = decoded;
                format = info;

                // Now for the samples, from the start.
                checking = false;
                // With checking off, the same path runs again from byte 0, but the first section
                // is now compared with info instead of defining it.
                rewind();
                return juce::Result::ok();
            }

            // Needs no buffer of its own, since samples not taken stay in the decoder. If 1024 are
            // ready and 1000 are wanted, the next fetch() returns the remaining 24 before it
            // decodes anything.
            juce::Result read (juce::AudioBuffer<float>& into, int numFrames) override
            {
                for (int done = 0; done < numFrames;)
                {
                    float** pcm = nullptr;
                    int available = 0;

                    // The end of the file is a failure here, as the caller knows the length from
                    // open().
                    if (fetch (pcm, available).failed() || available == 0)
                        return juce::Result::fail ("cannot read the samples (the file changed while being read)");

                    const auto frames = std::min (available, numFrames - done);

                    for (int ch = 0; ch < info.channels; ++ch)
                        into.copyFrom (ch, done, pcm[ch], frames);

                    vorbis_synthesis_read (&dsp, frames);
                    sectionFrames += frames;
                    done += frames;
                }

                return juce::Result::ok();
            }

        private:
            /** Decodes until samples are ready (available > 0) or the file has ended (available
                is 0). Whatever the stream holds is checked on the way, in both passes: a file
                that changed between them fails in the second. */
            juce::Result fetch (float**& pcm, int& available)
            {
                for (;;)
                {
                    if (decoding)
                    {
                        // Asked before another packet is decoded, so that samples leave in order.
                        // pcm points into the decoder's own memory and holds only until more is
                        // decoded. The first audio packet of a section yields nothing, because
                        // Vorbis overlaps each block with the one before.
                        available = vorbis_synthesis_pcmout (&dsp, &pcm);

                        if (available > 0)
                            return juce::Result::ok();
                    }

                    // A section's last page says how long it is: by now every sample of it is out.
                    if (sectionEnded && ! sectionChecked)
                    {
                        sectionChecked = true;
                        // A stream cut out of a longer one may run from position 10000 to 54100,
                        // which declares 44100 frames. A start below 0 counts as 0, and a section
                        // that never gave a position declares 0 frames.
                        const auto declared = lastPosition < 0 ? 0 : lastPosition - std::max ((int64) 0, firstSample);

                        if (checking && declared != sectionFrames)
                            return juce::Result::fail ("damaged Ogg Vorbis: the last page" + (sections > 1 ? " of section " + juce::String (sections) : juce::String())
                                                       + " declares " + juce::String (declared) + " frames, the stream holds " + juce::String (sectionFrames));
                    }

                    ogg_packet packet {};
                    bool atEnd = false;

                    if (auto got = nextPacket (packet, atEnd); got.failed())
                        return got;

                    if (atEnd)
                    {
                        available = 0;

                        // All pages were whole, but none of them began a Vorbis stream.
                        if (sections == 0)
                            return juce::Result::fail ("not Ogg Vorbis (an Ogg file holding another codec?)");

                        // readPage() only makes sure that the last page in the file ends its own
                        // stream. With several streams multiplexed that can be another one, so the
                        // Vorbis stream's own end is tested here.
                        if (! sectionEnded || packetOpen)
                            return juce::Result::fail ("truncated Ogg Vorbis: the stream ends without its last page");

                        return juce::Result::ok();
                    }

                    if (auto used = use (packet); used.failed())
                        return used;
                }
            }

            /** The three headers set up the section's decoder; the comments (any size) are
                replaced by an empty set, as the samples do not need them. */
            juce::Result use (ogg_packet& packet)
            {
                // Packets 0 to 2 of a section are its headers, and libvorbis wants them in this
                // order before any audio.
                if (packet.packetno < 3)
                {
                    auto status = 0;

                    if (packet.packetno == 1)
                    {
                        // nextPacket() keeps just 7 bytes of this packet, enough to see that it is
                        // a comment header.
                        if (packet.bytes < 7 || std::memcmp (packet.packet, "\x03vorbis", 7) != 0)
                            return juce::Result::fail ("damaged Ogg Vorbis: unreadable headers");

                        // libvorbis refuses the third header until it has had a comment header, so
                        // the packet cannot simply be left out.
                        unsigned char noComments[] = { 3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
                        ogg_packet empty { noComments, (long) sizeof (noComments), 0, 0, 0, 1 };
                        status = vorbis_synthesis_headerin (&vorbisInfo, &comments, &empty);
                    }
                    else
                    {
                        status = vorbis_synthesis_headerin (&vorbisInfo, &comments, &packet);
                    }

                    if (status != 0)
                        return juce::Result::fail (status == OV_EVERSION ? "unsupported Ogg Vorbis version" : "damaged Ogg Vorbis: unreadable headers");

                    // The first header already gives channels and rate, so an unsuitable section
                    // is refused before its decoder is built.
                    if (packet.packetno == 0)
                        if (auto same = checkSection(); same.failed())
                            return same;

                    if (packet.packetno == 2)
                    {
                        if (vorbis_synthesis_init (&dsp, &vorbisInfo) != 0)
                            return juce::Result::fail ("damaged Ogg Vorbis: unreadable headers");

                        vorbis_block_init (&dsp, &block);
                        // Set only after both calls above, because endSection() takes it to mean
                        // that dsp and block have to be cleared.
                        decoding = true;
                    }
                    else if (packet.e_o_s != 0)
                    {
                        // Only the third header may be the last packet of a section, which then
                        // holds no audio at all.
                        return juce::Result::fail ("damaged Ogg Vorbis: a stream section ends inside its headers");
                    }
                }
                // A packet the decoder cannot use is skipped, as players do (an empty one is allowed).
                else if (vorbis_synthesis (&block, &packet) == 0)
                {
                    // Adds the block to the decoder's output, where fetch() finds it. A skipped
                    // packet adds nothing, but its position below still counts.
                    vorbis_synthesis_blockin (&dsp, &block);
                }

                // Where the section's samples start in its positions (0 but for a stream cut out of
                // a longer one), from the first position given after the headers.
                if (packet.packetno >= 3 && packet.granulepos != -1)
                {
                    lastPosition = packet.granulepos;

                    // A page's position counts the samples up to its end. At position 11472 with
                    // 1000 samples taken and 472 waiting in the decoder, the section began at
                    // 10000. The waiting ones must be included, so this comes after the packet has
                    // been decoded.
                    if (firstSample == -1)
                        firstSample = packet.granulepos - (sectionFrames + vorbis_synthesis_pcmout (&dsp, nullptr));
                }

                // fetch() acts on this on its next turn, once the last samples have been taken.
                if (packet.e_o_s != 0)
                    sectionEnded = true;

                return juce::Result::ok();
            }

            /** Each section of a chained file must have the first one's channels and rate (and
                when reading, the first one too: the samples are copied as the check found them). */
            juce::Result checkSection()
            {
                // beginSection() has already counted this section, so 1 is the first. It defines
                // the format only while checking; otherwise it is compared like the rest.
                if (sections == 1 && checking)
                {
                    info = {};
                    info.container = Container::oggVorbis;
                    info.channels = vorbisInfo.channels;
                    info.sampleRate = (double) vorbisInfo.rate;
                    return info.checkLayout();
                }

                // read() takes info.channels pointers out of pcm, so a section with fewer channels
                // would make it read past the decoder's array.
                if (vorbisInfo.channels != info.channels || (double) vorbisInfo.rate != info.sampleRate)
                    return juce::Result::fail ("chained Ogg Vorbis streams of different channels or sample rates are not supported");

                return juce::Result::ok();
            }

            /** The next packet of the Vorbis stream, assembled from its pages. Pages of other
                streams multiplexed with it are passed over. Only the first bytes of the comment
                packet are kept. */
            juce::Result nextPacket (ogg_packet& packet, bool& atEnd)
            {
                // Joins the segments of the current page into packets and fetches a page when they
                // run out. The returned packet points into packetData, so it is valid only until
                // the next call.
                for (;;)
                {
                    while (segment < segments)
                    {
                        // Each segment has a size byte after the 27-byte page header. 255 means
                        // the packet goes on and less means it ends there: 255, 255, 90 is a
                        // packet of 600 bytes, and 255, 0 is one of exactly 255.
                        const auto lacing = (int) page.header[27 + segment];
                        const auto* bytes = page.body + bodyOffset;
                        const auto isLastOnPage = segment == lastPacketEnd;
                        bodyOffset += lacing;
                        ++segment;

                        // packetOpen still tells about the segment before this one, possibly on an
                        // earlier page. Only when that one ended its packet does a new one start.
                        if (! packetOpen)
                            packetData.clear(), packetBytes = 0;

                        // For the comment packet, a first segment of 255 bytes keeps 7; for the
                        // second, 7 - 255 is limited to 0. packetBytes goes on counting the full
                        // size.
                        const auto keep = packetIndex == 1 ? (int) juce::jlimit ((int64) 0, (int64) lacing, 7 - packetBytes) : lacing;

                        // The comment packet may be longer than the limit, as hardly any of it is
                        // stored.
                        if (packetIndex != 1 && packetBytes + lacing > maxPacketBytes)
                            return juce::Result::fail ("damaged Ogg Vorbis: a packet of over " + juce::String (maxPacketBytes >> 20) + " MB at sample "
                                                       + juce::String (sectionFrames));

                        packetData.insert (packetData.end(), bytes, bytes + keep);
                        packetBytes += lacing;
                        packetOpen = lacing == 255;

                        if (packetOpen)
                            continue;

                        packet.packet = packetData.data();
                        packet.bytes = (long) packetData.size();
                        packet.b_o_s = packetIndex == 0 ? 1 : 0;
                        // The end mark belongs to the packet that finishes with the last segment
                        // of the stream's last page, not to earlier packets on that page.
                        packet.e_o_s = pageEnds && segment == segments ? 1 : 0;
                        // A page has one position, which applies to the last packet ending on it.
                        // The others get -1, which use() takes as no position.
                        packet.granulepos = isLastOnPage ? ogg_page_granulepos (&page) : -1;
                        packet.packetno = packetIndex++;
                        return juce::Result::ok();
                    }

                    if (auto got = nextPage (atEnd); got.failed() || atEnd)
                        return got;
                }
            }

            /** Takes the next page of the Vorbis stream; a first page of a Vorbis stream after
                the last section ended begins a new section. */
            juce::Result nextPage (bool& atEnd)
            {
                for (;;)
                {
                    if (auto got = readPage (atEnd); got.failed() || atEnd)
                        return got;

                    const auto serial = ogg_page_serialno (&page);
                    const auto number = (int64) ogg_page_pageno (&page);
                    // Taken before beginSection() can change it: true while a section has begun
                    // and its last packet has not been used yet.
                    const auto inSection = sections > 0 && ! sectionEnded;

                    if (ogg_page_bos (&page) != 0)
                    {
                        // The first pages of all streams of a group come before any other page.
                        if (inSection && pagesInSection == 1)
                            continue;

                        if (inSection)
                            return juce::Result::fail ("damaged Ogg Vorbis: a new stream section begins before the last one ended, at sample "
                                                       + juce::String (sectionFrames));

                        // A first page of some other codec, which is passed over together with the
                        // pages that follow it.
                        if (page.body_len < 7 || std::memcmp (page.body, "\x01vorbis", 7) != 0)
                            continue;

                        // Resets the counters, then falls through to the common code below, which
                        // takes this page as the section's first.
                        beginSection (serial);
                    }
                    else if (! inSection || serial != sectionSerial)
                    {
                        continue;
                    }
                    else if (number != nextPageNumber || (ogg_page_continued (&page) != 0) != packetOpen)
                    {
                        // Page numbers go up by one within a stream, so finding 9 where 7 is
                        // expected means pages were lost. A page must also say it continues a
                        // packet exactly when one is still open, or two packets would be joined
                        // wrongly.
                        return juce::Result::fail ("damaged Ogg Vorbis: damaged or missing pages at sample " + juce::String (sectionFrames));
                    }

                    nextPageNumber = number + 1;
                    ++pagesInSection;
                    pageEnds = ogg_page_eos (&page) != 0;
                    segments = (int) page.header[26];
                    segment = bodyOffset = 0;
                    // Stays -1 when no packet ends on this page. Sizes of 255, 40, 255 give 1: the
                    // packet ending there gets the page's position, and the third segment leaves a
                    // packet open for the next page.
                    lastPacketEnd = -1;

                    for (int i = 0; i < segments; ++i)
                        if (page.header[27 + i] < 255)
                            lastPacketEnd = i;

                    return juce::Result::ok();
                }
            }

            /** The decoder would skip what is not a whole page with a good checksum, and a file
                cut short ends at its last whole page: so every byte must be in a whole page, and
                the last page must end its stream. */
            juce::Result readPage (bool& atEnd)
            {
                atEnd = false;

                for (;;)
                {
                    // Returns the size of a whole page whose checksum fits, 0 when it needs more
                    // data, or minus the number of bytes it had to skip to look for a page.
                    const auto step = ogg_sync_pageseek (&sync, &page);

                    if (step > 0)
                    {
                        // Counts pages of all streams, not just the Vorbis one, since the total is
                        // compared with the file's length at the end.
                        checked += step;
                        lastPageEnds = ogg_page_eos (&page) != 0;
                        return juce::Result::ok();
                    }

                    if (step < 0)
                        return juce::Result::fail ("damaged Ogg Vorbis: " + juce::String (-step) + " bytes that are not a whole page at byte "
                                                   + juce::String (checked));

                    // Checking decodes the whole file, which takes seconds for a long one.
                    if (checking && shouldStop && shouldStop())
                        return juce::Result::fail ("interrupted");

                    constexpr int piece = 1 << 16;
                    auto* buffer = ogg_sync_buffer (&sync, piece);
                    const auto got = buffer != nullptr ? stream->read (buffer, piece) : 0;

                    if (got > 0)
                    {
                        ogg_sync_wrote (&sync, got);
                        continue;
                    }

                    // Set before the tests below, so it can be true along with a failure; callers
                    // look at the failure first.
                    atEnd = true;

                    if (checked == 0)
                        return juce::Result::fail ("damaged Ogg Vorbis: not one whole page");

                    // In a file of 100000 bytes whose whole pages end at 98000, the message names
                    // 2000 bytes.
                    if (checked < stream->getTotalLength())
                        return juce::Result::fail ("truncated Ogg Vorbis: the file ends inside a page (" + juce::String (stream->getTotalLength() - checked)
                                                   + " bytes after the last whole one)");

                    if (! lastPageEnds)
                        return juce::Result::fail ("truncated Ogg Vorbis: the stream ends without its last page");

                    return juce::Result::ok();
                }
            }

            void beginSection (int serial)
            {
                // Must come before the init calls, which would otherwise overwrite structures that
                // still own memory.
                endSection();
                vorbis_info_init (&vorbisInfo);
                vorbis_comment_init (&comments);
                haveInfo = true;
                ++sections;
                sectionSerial = serial;
                pagesInSection = 0;
                // Makes the next three packets count as headers again.
                packetIndex = 0;
                packetOpen = false;
                sectionEnded = sectionChecked = false;
                sectionFrames = 0;
                // -1 means no position seen yet; use() fills both from the first one after the
                // headers.
                firstSample = lastPosition = -1;
            }

            /** Lets go of a section's decoder: a chained file of thousands of sections holds one. */
            void endSection()
            {
                if (decoding)
                {
                    // The decoder refers to vorbisInfo, so block and dsp are cleared before it.
                    // The flags are lowered as each part goes, so a second call does nothing.
                    vorbis_block_clear (&block);
                    vorbis_dsp_clear (&dsp);
                    decoding = false;
                }

                if (haveInfo)
                {
                    vorbis_comment_clear (&comments);
                    vorbis_info_clear (&vorbisInfo);
                    haveInfo = false;
                }
            }

            // Readies the reader for a pass from byte 0. What beginSection() and nextPage() set
            // for a new section, such as packetIndex and nextPageNumber, is left to them.
            void rewind()
            {
                endSection();
                // Drops bytes buffered from the old position, which would otherwise be joined to
                // the start of the file.
                ogg_sync_reset (&sync);
                stream->setPosition (0);
                checked = 0;
                lastPageEnds = false;
                sections = 0;
                sectionEnded = sectionChecked = packetOpen = false;
                // No segments left makes nextPacket() begin by fetching a page.
                segments = segment = 0;
                sectionFrames = 0;
            }

            // Vorbis packets are a few kB; a larger one is garbage that would only take memory.
            static constexpr int64 maxPacketBytes = 1 << 20;

            std::unique_ptr<juce::InputStream> stream;
            std::function<bool()> shouldStop;
            AudioFileFormat info;
            // True in the first pass: the first section defines info, section lengths are compared
            // and shouldStop is asked.
            bool checking = true;

            ogg_sync_state sync {};
            // Points into memory owned by sync, so its contents hold only until the next page is
            // looked for.
            ogg_page page {};
            int64 checked = 0;   // bytes in whole pages so far
            bool lastPageEnds = false;

            // The page being taken apart, and the packet being put together
            int segments = 0, segment = 0, lastPacketEnd = -1;
            long bodyOffset = 0;
            bool pageEnds = false, packetOpen = false;
            std::vector<unsigned char> packetData;
            // packetBytes is the packet's true size so far, which for the comment packet is more
            // than packetData holds.
            int64 packetBytes = 0, packetIndex = 0;

            // The section (a link of a chained file) being decoded
            int sections = 0, sectionSerial = 0;
            int64 pagesInSection = 0, nextPageNumber = 0;
            bool sectionEnded = false, sectionChecked = false;
            // sectionFrames counts samples handed out, the other two are positions as the pages
            // give them.
            int64 sectionFrames = 0, firstSample = -1, lastPosition = -1;
            vorbis_info vorbisInfo {};
            vorbis_comment comments {};
            vorbis_dsp_state dsp {};
            vorbis_block block {};
            // What endSection() has to release: haveInfo stands for vorbisInfo and comments,
            // decoding for dsp and block.
            bool haveInfo = false, decoding = false;
        };

        // Compares only as many bytes as id has, so head needs no terminator but must be at least
        // that long.
        bool startsWith (const char* head, const char* id) { return std::memcmp (head, id, std::strlen (id)) == 0; }
    }

    // Looks at the first four bytes and puts the stream back to its start, where open() expects
    // it. An ID3 tag is accepted because it may stand in front of FLAC; whether it does is found
    // out in findMetadata(). Fewer than four bytes match nothing.
    bool CompressedAudioReader::recognises (juce::InputStream& stream)
    {
        char head[4] {};
        const auto got = stream.setPosition (0) ? stream.read (head, 4) : 0;
        stream.setPosition (0);
        return got == 4 && (startsWith (head, "fLaC") || startsWith (head, "OggS") || startsWith (head, "ID3"));
    }

    // Takes the stream over and picks the reader by the first bytes. The reader is handed back
    // even when opening failed, so callers must go by the result, not by whether there is a
    // reader.
    juce::Result CompressedAudioReader::open (std::unique_ptr<juce::InputStream> stream, AudioFileFormat& format,
                                              std::unique_ptr<CompressedAudioReader>& reader, const std::function<bool()>& shouldStop)
    {
        format = {};
        reader.reset();
        char head[4] {};
        stream->read (head, 4);

        if (startsWith (head, "OggS"))
        {
            auto ogg = std::make_unique<OggVorbisReader> (std::move (stream), shouldStop);
            auto result = ogg->open (format);
            reader = std::move (ogg);
            return result;
        }

        // Everything that is not Ogg goes here, ID3 tags and unknown data included, as
        // findMetadata() has the messages for those. Both readers seek for themselves, so the four
        // bytes read above are not lost.
        auto flac = std::make_unique<FlacReader> (std::move (stream), shouldStop);
        auto result = flac->open (format);
        // Moves only the pointer. The object stays in place, as libFLAC holds its address.
        reader = std::move (flac);
        return result;
    }

    //==============================================================================
    struct FlacEncoder::Callbacks
    {
        static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte* bytes, size_t size,
                                                          uint32_t, uint32_t, void* self)
        {
            auto& encoder = *static_cast<FlacEncoder*> (self);
            // Reporting an error here makes the encoder call in progress return failure, which
            // write() and finish() turn into a failed Result.
            return ! encoder.abandoned && encoder.stream.write (bytes, size) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                             : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }

        // libFLAC goes back to the header when it finishes, to fill in the length and the MD5 sum,
        // so the output has to be seekable.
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

    // The output is held by reference and used by the callbacks, so it must outlive the encoder.
    FlacEncoder::FlacEncoder (juce::OutputStream& out, const AudioFileFormat& format) : stream (out), info (format) {}

    FlacEncoder::~FlacEncoder()
    {
        // Deleting finishes an unfinished stream: nothing of that may reach the output any more.
        abandoned = true;

        if (encoder != nullptr)
            FLAC__stream_encoder_delete (static_cast<FLAC__StreamEncoder*> (encoder));
    }

    // Checks the format, then sets up libFLAC, which writes the stream's header through
    // writeBytes() straight away. An output that cannot be written to can therefore fail here
    // already.
    juce::Result FlacEncoder::start()
    {
        if (info.bitsPerSample != 16 && info.bitsPerSample != 24)
            return juce::Result::fail ("FLAC is written at 16 or 24 bits, not " + juce::String (info.bitsPerSample));

        // FLAC stores the rate as a whole number, so 44100.5 is refused rather than rounded. NaN
        // fails the first comparison as well, and the cast to an integer below relies on these
        // limits.
        if (info.sampleRate != std::floor (info.sampleRate) || info.sampleRate < 1.0 || info.sampleRate > maxSampleRate)
            return juce::Result::fail ("FLAC cannot hold a sample rate of " + juce::String (info.sampleRate) + " Hz");

        auto* flac = FLAC__stream_encoder_new();
        // Stored before anything else can fail, so the destructor deletes it after a failed start
        // too.
        encoder = flac;

        if (flac == nullptr)
            return juce::Result::fail ("out of memory");

        FLAC__stream_encoder_set_channels (flac, (uint32_t) info.channels);
        FLAC__stream_encoder_set_bits_per_sample (flac, (uint32_t) info.bitsPerSample);
        FLAC__stream_encoder_set_sample_rate (flac, (uint32_t) info.sampleRate);
        FLAC__stream_encoder_set_compression_level (flac, 5);
        // Only an estimate for the header; finishing replaces it with the number of frames really
        // written.
        FLAC__stream_encoder_set_total_samples_estimate (flac, (FLAC__uint64) info.frames);

        const auto status = FLAC__stream_encoder_init_stream (flac, Callbacks::writeBytes, Callbacks::seekTo, Callbacks::tellPosition, nullptr, this);

        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            return juce::Result::fail (juce::String ("cannot write FLAC: ") + FLAC__StreamEncoderInitStatusString[status]);

        return juce::Result::ok();
    }

    // Converts to integers piece by piece, so the extra memory stays at framesPerPiece frames
    // however long the input is. May be called repeatedly; the frames are appended in order.
    juce::Result FlacEncoder::write (const juce::AudioBuffer<float>& from, int startSample, int numFrames)
    {
        auto* flac = static_cast<FLAC__StreamEncoder*> (encoder);
        const auto channels = info.channels;

        if (flac == nullptr)
            return juce::Result::fail ("not started");

        for (int done = 0; done < numFrames;)
        {
            const auto frames = std::min (numFrames - done, framesPerPiece);
            // Sized for a full piece even if fewer frames are left, so the size does not change
            // from one turn to the next.
            interleaved.resize ((size_t) framesPerPiece * (size_t) channels);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* in = from.getReadPointer (ch, startSample + done);

                // Channels alternate within a frame: in stereo, frame 3 of the second channel goes
                // to index 3 * 2 + 1 = 7.
                for (int i = 0; i < frames; ++i)
                    interleaved[(size_t) (i * channels + ch)] = toIntegerSample (in[i], info.bitsPerSample);
            }

            if (FLAC__stream_encoder_process_interleaved (flac, interleaved.data(), (uint32_t) frames) == 0)
                return juce::Result::fail ("write failed");

            done += frames;
        }

        return juce::Result::ok();
    }

    // Writes the frames still held back in an incomplete block and completes the header. Without
    // this call the output stays unfinished, as the destructor lets nothing more through.
    juce::Result FlacEncoder::finish()
    {
        if (encoder == nullptr)
            return juce::Result::fail ("not started");

        return FLAC__stream_encoder_finish (static_cast<FLAC__StreamEncoder*> (encoder)) != 0 ? juce::Result::ok()
                                                                                              : juce::Result::fail ("write failed");
    }
}
