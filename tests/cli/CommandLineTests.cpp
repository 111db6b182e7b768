// What a user gets for bad input: one line on standard error, a non-zero exit, and no file
// written, half written or overwritten.

#include <juce_graphics/juce_graphics.h>
#include "cli/ToolFixture.h"

#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "support/StateBlob.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace engine = tarven::engine;
namespace plugin = tarven::plugin;
namespace cli = tarven::cli;
using plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    // One run of the tool that has to fail. The arguments go to tool() as one string, so names
    // with odd characters carry their own quotes. The message is matched as a substring, which
    // lets a case stop before a part that varies, such as a sample position.
    struct BadInput
    {
        const char* arguments;
        const char* message;   // a part of the one line on standard error
    };

    // Joins blocks in the order given. The file builders below nest it: inner parts are finished
    // first, so their sizes are known when the length field in front of them is written.
    juce::MemoryBlock bytes (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock all;
        for (const auto& part : parts)
            all.append (part.getData(), part.getSize());
        return all;
    }

    // The characters without the closing zero, since chunk ids and magic words are stored bare.
    juce::MemoryBlock text (const char* id) { return { id, std::strlen (id) }; }

    // Writes the low size bytes of value, lowest first, as RIFF has them: le (48000, 4) gives 80
    // bb 00 00. size is at most 4, as a shift by 32 or more is undefined for a 32-bit value.
    juce::MemoryBlock le (juce::uint32 value, int size)
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) (value >> (8 * i));
        return block;
    }

    // The same for AIFF, highest byte first: be (48000, 4) gives 00 00 bb 80. The shift runs from
    // 8 * (size - 1) down to 0, so a value too large for size loses its upper bytes.
    juce::MemoryBlock be (juce::uint32 value, int size)
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) (value >> (8 * (size - 1 - i)));
        return block;
    }

    /** A RIFF chunk whose size field says declared (or the body's real size). */
    juce::MemoryBlock wavChunk (const char* id, const juce::MemoryBlock& body, juce::int64 declared = -1)
    {
        // A negative declared stands for the real size. The 64-bit type is what lets a false size
        // as large as 0xfffffff0 stay positive here. No pad byte is added, so a body with another
        // chunk after it needs an even size, as the ones below have.
        return bytes ({ text (id), le ((juce::uint32) (declared >= 0 ? declared : (juce::int64) body.getSize()), 4), body });
    }

    // Builds the 16-byte form of the fmt chunk and derives block size and byte rate: 16-bit mono
    // at 48 kHz has 2 bytes a frame and 96000 a second. The division is on integers, so one
    // channel of 4 bits gives a frame of 0 bytes; the message expected for that file is about its
    // format tag.
    juce::MemoryBlock fmtChunk (int tag, int channels, int bits, int rate = 48000)
    {
        const auto frame = channels * bits / 8;
        return wavChunk ("fmt ", bytes ({
                                     le ((juce::uint32) tag, 2),
                                     le ((juce::uint32) channels, 2),
                                     le ((juce::uint32) rate, 4),
                                     le ((juce::uint32) (rate * frame), 4),
                                     le ((juce::uint32) frame, 2),
                                     le ((juce::uint32) bits, 2),
                                 }));
    }

    // The RIFF size counts the word WAVE and the chunks as they really are, so a file built here
    // is false only where a chunk was given a false size. With nothing but a 24-byte fmt chunk it
    // is 28.
    juce::MemoryBlock wav (std::initializer_list<juce::MemoryBlock> chunks)
    {
        const auto body = bytes (chunks);
        return bytes ({ text ("RIFF"), le ((juce::uint32) body.getSize() + 4, 4), text ("WAVE"), body });
    }

    // Builds a 16-bit mono file whose COMM chunk declares frames while its SSND chunk holds
    // framesPresent frames of silence. Two different numbers make a truncated file. compression is
    // used for AIFC only.
    juce::MemoryBlock aiff (const char* form, int frames, const char* compression, int framesPresent)
    {
        const auto isAifc = std::strcmp (form, "AIFC") == 0;
        const juce::uint8 rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        auto comm = bytes ({ be (1, 2), be ((juce::uint32) frames, 4), be (16, 2), juce::MemoryBlock (rate48k, 10) });
        // AIFC puts the compression's id and name after the fields that both forms share. The two
        // zero bytes are an empty name: its length byte and a pad byte.
        if (isAifc)
            comm = bytes ({ comm, text (compression), be (0, 2) });
        // The sound data follows two 32-bit fields, offset and block size, both 0 here. They count
        // towards the chunk's size, so 649 frames make 8 + 1298 = 1306 bytes.
        const auto ssnd = bytes ({ be (0, 4), be (0, 4), juce::MemoryBlock ((size_t) framesPresent * 2, true) });
        const auto body = bytes ({
            text (form),
            text ("COMM"),
            be ((juce::uint32) comm.getSize(), 4),
            comm,
            text ("SSND"),
            be ((juce::uint32) ssnd.getSize(), 4),
            ssnd,
        });
        // The FORM size covers the form type as well. body already starts with it, so nothing is
        // added here, where wav() has to add 4.
        return bytes ({ text ("FORM"), be ((juce::uint32) body.getSize(), 4), body });
    }

    // The XML text of the state a fresh processor saves. The edited states below start from it, so
    // that a refusal comes from the edit and not from the rest of the state.
    juce::String savedStateText()
    {
        TarvenHolmProcessor processor;
        const auto text = stateText (saveState (processor));
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

using CommandLineErrors = ToolFixture;

// Sets up one folder with good, odd and damaged files, then runs the tool once for each case
// against it. The cases share that folder and a failed run must leave it as it was, so a case does
// not depend on the ones before it and can use any file made here.
TEST_F (CommandLineErrors, BadInputFailsWithOneLineAndLeavesFilesAlone)
{
    // The good inputs. 2000 frames is also what in.wav must still hold after the last case.
    write ("in.wav", tones (2, 48000.0, 2000));
    write ("in.aiff", tones (1, 48000.0, 2000));
    write ("quad.wav", tones (4, 48000.0, 100));
    // The right first four bytes with junk behind them: the format is recognised, and the failure
    // has to come from reading on.
    folder.getChildFile ("fake.flac").replaceWithText ("fLaC not really");
    folder.getChildFile ("fake.ogg").replaceWithText ("OggS not really");
    // Three channels despite the name, as the expected message says. The WAV of that name has
    // four.
    write ("quad.flac", tones (3, 48000.0, 100), 48000.0, 16);
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("bad.state").replaceWithText ("<TarvenHolm/>");
    // Folders where a file is expected: this one as an input and as a state, folder.wav as an
    // output with an ending that would be accepted.
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("folder.wav").createDirectory();
    // Two more names for in.wav, a symbolic link and a hard one. Comparing paths cannot show that
    // a hard link is the same file, so the check of OUT against IN has to go by the file itself.
    ASSERT_TRUE (folder.getChildFile ("in.wav").createSymbolicLink (folder.getChildFile ("link.wav"), true));
    ASSERT_EQ (::link (folder.getChildFile ("in.wav").getFullPathName().toRawUTF8(),
                       folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()),
               0);
    // Opening a FIFO to read waits for a writer, and there is none: the tool has to look at the
    // kind of file first, or the test hangs.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // With --out-dir links the output for in.wav becomes links/in.wav, which is the input under
    // another name.
    ASSERT_TRUE (folder.getChildFile ("links").createDirectory());
    ASSERT_EQ (::link (folder.getChildFile ("in.wav").getFullPathName().toRawUTF8(),
                       folder.getChildFile ("links/in.wav").getFullPathName().toRawUTF8()),
               0);
    // An output that is there before the batch starts. create() makes its folder as well.
    ASSERT_TRUE (folder.getChildFile ("rendered/in.wav").create().wasOk());
    // The target is not created, so the link leads nowhere. The cases that write to
    // nowhere/out.wav need that folder to stay missing too.
    ASSERT_TRUE (folder.getChildFile ("nowhere/dir").createSymbolicLink (folder.getChildFile ("dangling"), true));
    // Given as IN and as --out-dir at once in two cases. It holds a song, so that they are not
    // refused for a folder without audio files.
    ASSERT_TRUE (folder.getChildFile ("album").createDirectory());
    write ("album/song.wav", tones (2, 48000.0, 2000));

    // Outputs that are not regular files: a FIFO in a batch's folder, a device behind a link
    // (replacing the link would be as wrong), a socket.
    ASSERT_TRUE (folder.getChildFile ("fifos").createDirectory());
    // Named as the batch names its output for in.wav, so that --out-dir fifos runs into it.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifos/in.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (folder.getChildFile ("devnull.wav"), false));
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = folder.getChildFile ("socket.wav").getFullPathName();
        // The length leaves out the closing zero, so strictly less than the array's size keeps
        // room for the one strcpy adds. A temporary folder with a long path fails here instead of
        // overrunning the array.
        ASSERT_LT ((size_t) path.getNumBytesAsUTF8(), sizeof (address.sun_path));
        std::strcpy (address.sun_path, path.toRawUTF8());
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (fd, 0);
        // bind makes the socket's file, and closing the descriptor does not remove it, so
        // socket.wav stays for the cases.
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    // Damaged and hostile files: headers that claim more than the file holds, missing chunks,
    // encodings that are not read.
    const auto mono16 = fmtChunk (1, 1, 16);
    const juce::MemoryBlock samples (1298, true);   // 649 frames of 16-bit mono
    // The expected messages carry these files' numbers. In huge-data.wav 0xfffffff0 is 4294967280
    // bytes, at 2 bytes a frame 2147483640 frames, against 400 bytes or 200 frames present. A
    // chunk after fmt starts at byte 36, behind 12 bytes of RIFF header and 24 of fmt.
    // truncated.wav declares 96000 bytes, which is 48000 frames, and holds 649.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "huge-data.wav", wav ({ mono16, wavChunk ("data", juce::MemoryBlock (400, true), 0xfffffff0) }) },
        { "huge-bext.wav", wav ({ mono16, wavChunk ("bext", juce::MemoryBlock (100, true), 0x80000000), wavChunk ("data", samples) }) },
        { "truncated.wav", wav ({ mono16, wavChunk ("data", samples, 96000) }) },
        { "no-data.wav", wav ({ mono16 }) },
        { "no-fmt.wav", wav ({ wavChunk ("data", samples) }) },
        { "bogus-chunk.wav", wav ({ mono16, wavChunk ("LIST", juce::MemoryBlock (8, true), 0x7ffffff0), wavChunk ("data", samples) }) },
        { "float64.wav", wav ({ fmtChunk (3, 2, 64), wavChunk ("data", juce::MemoryBlock (1600, true)) }) },
        { "adpcm.wav", wav ({ fmtChunk (2, 1, 4), wavChunk ("data", samples) }) },
        { "rf64.wav", bytes ({ text ("RF64"), le (0xffffffff, 4), text ("WAVE"), mono16 }) },
        { "short.wav", text ("RIFF") },
        { "truncated.aiff", aiff ("AIFF", 48000, "", 649) },
        { "ima4.aiff", aiff ("AIFC", 649, "ima4", 649) },
        // States a host would not restore, each from a good one
        { "comment.state", makeStateBlob ((savedStateText().replace ("<PARAM", "<!-- x --><PARAM")).toStdString()) },
        { "cdata.state", makeStateBlob ((savedStateText().replace ("<PARAM", "<![CDATA[x]]><PARAM")).toStdString()) },
        { "doctype.state", makeStateBlob (("<!DOCTYPE x>" + savedStateText().fromFirstOccurrenceOf ("?>", false, false)).toStdString()) },
        { "repeated.state", makeStateBlob ((savedStateText().replace ("<PARAM ", "<PARAM value=\"1\" ")).toStdString()) },
        { "deep.state", makeStateBlob ((savedStateText().replace ("<PARAM", juce::String::repeatedString ("<a>", 17) + juce::String::repeatedString ("</a>", 17) + "<PARAM")).toStdString()) },
        { "very-deep.state", makeStateBlob (("<TarvenHolm>" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000) + "</TarvenHolm>").toStdString()) },
        { "utf8.state", makeStateBlob (savedStateText().toStdString().insert (11, "\xc3")) },
        { "other.state", makeStateBlob ((savedStateText().replace ("TarvenHolm", "SomethingElse")).toStdString()) },
        { "attributes.state", makeStateBlob ((savedStateText().replace ("<TarvenHolm>", "<TarvenHolm" + manyAttributes (20000) + ">")).toStdString()) },
        { "huge.state", juce::MemoryBlock (2 << 20, true) },
    };

    // FLAC and Ogg Vorbis damaged after they were written: cut short, a header that lies about
    // the length (and one that leaves it out, cut inside a frame), a page with a byte changed.
    juce::MemoryBlock flac, ogg;
    // The undamaged originals. The variants below are made from copies, so that each has just its
    // own fault.
    ASSERT_TRUE (write ("good.flac", tones (1, 48000.0, 20000), 48000.0, 16).loadFileAsData (flac));
    ASSERT_TRUE (writeOggVorbis ("good.ogg", tones (2, 48000.0, 20000), 48000.0).loadFileAsData (ogg));
    // The byte positions used below depend on STREAMINFO coming first, so the layout is checked on
    // known values: 20000 is 0x4e20, which puts 0x20 in byte 25, and the upper 4 bits of the
    // 36-bit total, in the low half of byte 21, are 0.
    ASSERT_TRUE (flac.getSize() > 2000 && flac[0] == 'f' && (flac[21] & 0x0f) == 0 && flac[25] == (char) (20000 & 0xff))
        << "STREAMINFO (its total of frames at bytes 21 to 25) is not where expected";

    // Copies the first keep bytes and writes frames over bytes 22 to 25, highest byte first: 96000
    // is 0x00017700, so 00 01 77 00. keep has to be at least 26 and no more than the file's size.
    // A total of 0 means an unknown length in FLAC.
    const auto withTotalSamples = [&flac] (juce::uint32 frames, size_t keep) {
        juce::MemoryBlock copy (flac.getData(), keep);
        for (int i = 0; i < 4; ++i)
            copy[22 + i] = (char) (frames >> (8 * (3 - i)));   // the low 32 of its 36 bits
        return copy;
    };

    // XOR with a value other than 0 changes the byte whatever it held, where storing a fixed value
    // might leave it as it was.
    juce::MemoryBlock damagedFlac (flac), damagedOgg (ogg);
    damagedFlac[damagedFlac.getSize() / 2] ^= 0x55;
    damagedOgg[damagedOgg.getSize() / 2] ^= 0x55;

    // STREAMINFO says 24 bits (its 5 bits of depth - 1 straddle bytes 20 and 21), the frames 16.
    juce::MemoryBlock deeperHeader (flac);
    // A depth of 16 is stored as 15, binary 01111, and 24 as 23, binary 10111, so the two upper
    // bits differ. The first of them is the lowest bit of byte 20, the second the highest of byte
    // 21.
    deeperHeader[20] ^= 0x01;
    deeperHeader[21] ^= (char) 0x80;

    // A file of one frame whose header says 24 bits, with its checksum made right: the decoder
    // cannot read the frame's 16-bit subframes as 24-bit ones.
    juce::MemoryBlock deeperFrame;
    // 4096 samples fill one block, so the file has a single frame and the changed header is the
    // first one the decoder meets.
    ASSERT_TRUE (write ("one-frame.flac", tones (1, 48000.0, 4096), 48000.0, 16).loadFileAsData (deeperFrame));
    // STREAMINFO ends at byte 42: 4 bytes of fLaC, 4 of block header, 34 of content. The next
    // block has its 24-bit length in bytes 43 to 45 and its content from 46 on, so the frame
    // follows at 46 plus that length. The casts keep bytes of 0x80 and up from turning negative
    // where char is signed.
    const auto frameStart = 46 + ((size_t) (juce::uint8) deeperFrame[43] << 16 | (size_t) (juce::uint8) deeperFrame[44] << 8 | (juce::uint8) deeperFrame[45]);
    auto* frameHeader = static_cast<juce::uint8*> (deeperFrame.getData()) + frameStart;
    // Checks the layout before anything is changed. 0x84 is the last-block flag with type 4, so no
    // other block lies before the frame. 0xca holds the codes for 4096 samples and 48 kHz, 0x08
    // those for mono and 16 bits, and the 0 is the frame's number.
    ASSERT_TRUE ((juce::uint8) deeperFrame[42] == 0x84 && frameHeader[0] == 0xff && frameHeader[2] == 0xca && frameHeader[3] == 0x08 && frameHeader[4] == 0)
        << "not one VORBIS_COMMENT block and a frame of 4096 16-bit mono samples at 48 kHz";
    // The depth is a 3-bit code just above the lowest bit: 100 for 16 bits becomes 110 for 24. The
    // channel code in the upper half stays.
    frameHeader[3] = 0x0c;
    // The checksum covers the five bytes before it. With the old one the header itself would count
    // as damaged, and the case would not reach the difference in depth.
    frameHeader[5] = flacHeaderChecksum (frameHeader, 5);

    // The block after STREAMINFO declares 2^24 - 1 bytes.
    juce::MemoryBlock longBlock (flac);
    // The length field of the block at byte 42. All ones is 16777215, the number in the expected
    // message.
    for (int i = 43; i < 46; ++i)
        longBlock[i] = (char) 0xff;

    // An ID3 size keeps seven bits in each of its four bytes, from byte 6 on. 0x7f in the first
    // adds 127 * 2^21 = 266338304 to the 100 there already, which makes the 266338404 of the
    // expected message.
    auto tagPastTheEnd = id3Tag (3, 100);
    tagPastTheEnd[6] = 0x7f;   // 2^28 - 1 bytes and more

    // Two whole streams one after the other, which Ogg allows when their serial numbers differ;
    // the second gets 2 for that. Both are stereo, so the sample rate is what sets them apart.
    const auto chainedRates = bytes ({ ogg, withSerialNumber (encodeOggVorbis (tones (2, 44100.0, 5000), 44100.0), 2) });

    // truncated.flac keeps the true total of 20000 and is just cut at three fifths. lying.flac has
    // its 20000 frames whole and declares 96000. cut.flac declares no length, so its missing last
    // 100 bytes show only in the frame they cut through.
    const std::pair<const char*, juce::MemoryBlock> compressed[] = {
        { "truncated.flac", withTotalSamples (20000, flac.getSize() * 3 / 5) },
        { "lying.flac", withTotalSamples (96000, flac.getSize()) },
        { "cut.flac", withTotalSamples (0, flac.getSize() - 100) },
        { "damaged.flac", damagedFlac },
        { "damaged.ogg", damagedOgg },
        { "truncated.ogg", juce::MemoryBlock (ogg.getData(), ogg.getSize() - 300) },
        { "deeper-header.flac", deeperHeader },
        { "deeper-frame.flac", deeperFrame },
        { "long-block.flac", longBlock },
        { "id3-then-junk.flac", bytes ({ id3Tag (4, 200, true), text ("this is not FLAC, more likely MP3") }) },
        { "id3-past-end.flac", bytes ({ tagPastTheEnd, flac }) },
        { "chained-rates.ogg", chainedRates },
    };

    for (const auto& [name, content] : compressed)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (content.getData(), content.getSize())) << name;

    for (const auto& [name, content] : files)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (content.getData(), content.getSize())) << name;

    // Two of the fuzzer's seeds, copied under the ending the cases use, so that the tool works on
    // copies and not in the source tree.
    for (auto seed : { "exponential-nesting", "malformed-utf8" })
        ASSERT_TRUE (juce::File (TARVEN_SOURCE_DIR "/tests/fuzz/seeds").getChildFile (seed).copyFileTo (folder.getChildFile (juce::String (seed) + ".state")));

    // A message names the check that has to answer, so a case with two faults also fixes the order
    // of the checks: with --shard a/b and a bad state, it is the shard that must be named. No step
    // above makes the folder o, and a refused batch must not create it. Quotes inside some
    // arguments keep a name with a space or a line break in one piece.
    const BadInput cases[] = {
        { "render", "needs IN and OUT" },
        { "render in.wav", "needs IN and OUT" },
        { "render missing.wav out.wav", "file not found" },
        { "render text.wav out.wav", "not an audio file this tool reads (WAV, AIFF, FLAC or Ogg Vorbis)" },
        { "render in.wav out.mp3", "OUT must end in .wav, .aiff or .flac" },
        { "render in.wav out.ogg", "Ogg Vorbis is read but not written" },
        { "render in.wav out.flac --float", "--float needs WAV; FLAC is written as 16 or 24-bit integers" },
        { "render quad.wav out.wav", "only mono and stereo" },
        { "render quad.flac out.wav", "only mono and stereo files can be processed, this one has 3 channels" },
        { "render fake.flac out.wav", "damaged FLAC" },
        { "render truncated.flac out.wav", "truncated FLAC: the header declares 20000 frames, the file ends inside a frame after " },
        { "render damaged.flac out.wav", "damaged FLAC: a frame that fails its checksum at sample " },
        { "render lying.flac out.flac", "truncated FLAC: the header declares 96000 frames, the file holds 20000" },
        { "render cut.flac out.wav", "truncated FLAC: the file ends inside a frame after " },
        { "render fake.ogg out.wav", "damaged Ogg Vorbis" },
        { "render damaged.ogg out.wav", "bytes that are not a whole page at byte " },
        { "render truncated.ogg out.wav", "truncated Ogg Vorbis" },
        { "render deeper-header.flac out.wav", "damaged FLAC: frame 0 (at sample 0) has a sample depth of 16 bits, the stream information block says 24" },
        { "render deeper-frame.flac out.wav", "damaged FLAC: frame 0 (at sample 0) has a sample depth of 24 bits, the stream information block says 16" },
        { "render long-block.flac out.wav", "damaged FLAC: a metadata block runs past the end of the file (block 1 at byte 42 declares 16777215 bytes" },
        { "render id3-then-junk.flac out.wav", "an ID3 tag followed by something that is not FLAC" },
        { "render id3-past-end.flac out.wav", "damaged ID3 tag at byte 0: it declares 266338404 bytes, past the end of the file" },
        { "render chained-rates.ogg out.wav", "chained Ogg Vorbis streams of different channels or sample rates are not supported" },
        { "render in.wav out.wav --bogus", "unknown option --bogus" },
        { "render in.wav out.wav --drive", "--drive needs a value" },
        { "render in.wav out.wav --drive 1.5", "--drive 1.5 is out of range" },
        { "render in.wav out.wav --drive 0.5x", "--drive needs a number" },
        { "render in.wav out.wav --drive nan", "--drive needs a number" },
        { "render in.wav out.wav --output -18.5", "--output -18.5 is out of range" },
        { "render in.wav out.wav --tone 1.01", "--tone 1.01 is out of range" },
        { "render in.wav out.wav --mix -0.1", "--mix -0.1 is out of range" },
        { "render in.wav out.wav --character fuzz", "--character must be one of tube|tape|iron|sizzle" },
        { "render in.wav out.wav --tubetype tetrode", "--tubetype must be one of" },
        { "render in.wav out.wav --tapespeed 7.5", "--tapespeed must be one of 15|30" },
        { "render in.wav out.wav --delta yes", "--delta must be one of off|on, not \"yes\"" },
        { "render in.wav out.wav --auto-gain onips", "--auto-gain must be one of off|on, not \"onips\"" },
        { "render in.wav out.wav --tubetype pentodeips", "--tubetype must be one of triode|pentode, not \"pentodeips\"" },
        { "render in.wav out.wav --auto-gain", "--auto-gain needs a value" },
        { "render in.wav out.wav --autogain on", "unknown option --autogain" },
        { "render in.wav out.wav --block 0", "--block 0 is out of range" },
        { "render in.wav out.wav --block 2.5", "--block needs a whole number" },
        { "render in.wav out.wav --quality best", "--quality must be standard or high, not \"best\"" },
        { "render in.wav out.wav --quality", "--quality needs a value" },
        { "render in.wav out.wav --drive 0.1 --drive 0.2", "given more than once" },
        { "render in.wav out.wav --state bad.state", "not a Tarven Holm state" },
        { "render in.wav out.wav --state none.state", "state file not found" },
        { "render in.wav out.wav --state sub", "state is a folder" },
        { "render in.wav out.wav --state comment.state", "not plain XML" },
        { "render in.wav out.wav --state cdata.state", "not plain XML" },
        { "render in.wav out.wav --state doctype.state", "not plain XML" },
        { "render in.wav out.wav --state deep.state", "nesting over 16" },
        { "render in.wav out.wav --state very-deep.state", "not plain XML" },
        { "render in.wav out.wav --state exponential-nesting.state", "not plain XML" },
        { "render in.wav out.wav --state repeated.state", "an attribute is given twice" },
        { "render in.wav out.wav --state utf8.state", "not valid UTF-8" },
        { "render in.wav out.wav --state malformed-utf8.state", "not valid UTF-8" },
        { "render in.wav out.wav --state other.state", "the state of another plug-in (<SomethingElse>)" },
        { "render in.wav out.wav --state attributes.state --save-state saved.state", "an element has more than 64 attributes" },
        { "render in.wav out.wav --state huge.state", "a state is under 1 MB" },
        { "render huge-data.wav out.wav", "truncated WAV: the 'data' chunk declares 4294967280 bytes (2147483640 frames), the file holds 400 (200 frames)" },
        { "render huge-bext.wav out.wav", "damaged WAV: the 'bext' chunk at byte 36 declares 2147483648 bytes, past the end of the file" },
        { "render truncated.wav out.wav", "truncated WAV: the 'data' chunk declares 96000 bytes (48000 frames), the file holds 1298 (649 frames)" },
        { "render no-data.wav out.wav", "damaged WAV: no data chunk" },
        { "render no-fmt.wav out.wav", "damaged WAV: no fmt chunk" },
        { "render bogus-chunk.wav out.wav", "the 'LIST' chunk at byte 36 declares 2147483632 bytes, past the end" },
        { "render float64.wav out.wav", "64-bit float WAV is not supported" },
        { "render adpcm.wav out.wav", "unsupported WAV encoding: format tag 0x0002 (ADPCM)" },
        { "render rf64.wav out.wav", "RF64 WAV files are not supported" },
        { "render short.wav out.wav", "not an audio file this tool reads (too short)" },
        { "render truncated.aiff out.aiff", "truncated AIFF: the COMM chunk declares 48000 frames, the SSND chunk holds 649" },
        { "render ima4.aiff out.aiff", "unsupported AIFF compression 'ima4'" },
        { "render sub out.wav", "is a folder, not a file" },
        { "render fifo.wav out.wav", "is a pipe (FIFO), not a regular file" },
        { "render /dev/null out.wav", "is a device or socket, not a regular file" },
        { "render in.wav out.wav --save-state in.wav", "must not name IN or OUT" },
        { "render in.aiff out.aiff --float", "--float needs WAV" },
        { "render in.wav in.wav", "OUT is the same file as IN" },
        { "render in.wav sub/../in.wav", "OUT is the same file as IN" },
        { "render in.wav link.wav", "OUT is the same file as IN" },
        { "render in.wav hard.wav", "OUT is the same file as IN" },
        { "render in.wav nowhere/out.wav", "output folder does not exist" },
        { "render in.wav folder.wav", "output is a folder" },
        // Outputs that are not regular files are refused, with or without --overwrite, not replaced
        { "render in.wav fifo.wav", "output is a pipe (FIFO), not a regular file, and is not replaced" },
        { "render in.wav devnull.wav", "output is a device or socket, not a regular file" },
        { "render in.wav socket.wav", "output is a device or socket, not a regular file" },
        { "render in.wav --out-dir fifos", "output is a pipe (FIFO), not a regular file" },
        { "render in.wav --out-dir fifos --overwrite", "output is a pipe (FIFO), not a regular file" },
        { "render in.wav out.wav --save-state fifo.wav", "--save-state: output is a pipe (FIFO)" },
        { "render in.wav --out-dir o --save-state devnull.wav", "--save-state: output is a device or socket" },
        { "render --save-state fifo.wav", "output is a pipe (FIFO)" },
        // Every argument and output is checked before an input is decoded: a damaged input
        // shows that it was not
        { "render damaged.ogg out.mp3", "OUT must end in .wav, .aiff or .flac" },
        { "render damaged.ogg out.flac --float", "--float needs WAV" },
        { "render damaged.ogg nowhere/out.wav", "output folder does not exist" },
        { "render damaged.ogg in.aiff/out.wav", "output folder is not a folder" },
        { "render damaged.ogg fifo.wav", "output is a pipe (FIFO)" },
        { "render damaged.ogg out.wav --save-state nowhere/out.state", "--save-state: output folder does not exist" },
        { "render in.wav in.aiff --out-dir o --float", "in.aiff: --float needs WAV; AIFF is written as" },
        // A name that would break the line is printed escaped
        { "render 'new\nline\\.wav' out.wav", "/new\\nline\\\\.wav" },
        // Many files into a folder: refused before anything is rendered or created
        { "render in.wav in.aiff quad.wav", "needs IN and OUT, or IN... --out-dir DIR" },
        { "render --out-dir o", "needs IN and OUT" },
        { "render in.wav --out-dir .", "in.wav is an input and would be overwritten" },
        { "render in.wav --out-dir . --overwrite", "in.wav is an input and would be overwritten" },
        { "render in.wav --out-dir links --overwrite", "links/in.wav is an input and would be overwritten" },
        { "render in.wav sub/../in.wav --out-dir o", "two inputs are named in.wav" },
        { "render in.aiff in.wav --out-dir rendered", "rendered/in.wav exists already; --overwrite replaces them" },
        { "render in.wav --out-dir in.aiff", "--out-dir is a file, not a folder" },
        { "render sub --out-dir o", "no WAV, AIFF, FLAC or Ogg Vorbis files in" },
        { "render in.wav --out-dir o --format mp3", "--format must be wav, aiff or flac, not \"mp3\"" },
        { "render in.wav --out-dir o --format", "--format needs a value" },
        { "render in.wav out.wav --format wav", "--format goes with --out-dir" },
        { "render in.wav --out-dir o --save-state o/in.wav", "--save-state must not name an input or an output" },
        { "render in.wav --out-dir o --jobs 0", "--jobs 0 is out of range" },
        { "render in.wav --out-dir o --jobs 257", "--jobs 257 is out of range" },
        { "render in.wav --out-dir o --jobs 1.5", "--jobs needs a whole number" },
        { "render in.wav --out-dir o --jobs all", "--jobs needs a number" },
        { "render in.wav out.wav --jobs 2", "--jobs goes with --out-dir" },
        { "render in.wav out.wav --overwrite", "--overwrite goes with --out-dir" },
        // Shards of a batch: a bad --shard is refused before the state or a folder is read
        { "render sub --out-dir o --shard 0/3", "--shard 0/3 is out of range: K must be 1 to N (3)" },
        { "render sub --out-dir o --shard 3/2", "--shard 3/2 is out of range: K must be 1 to N (2)" },
        { "render sub --out-dir o --shard 1/0", "--shard 1/0 is out of range: N must be 1 to 65536" },
        { "render sub --out-dir o --shard 1/65537", "--shard 1/65537 is out of range: N must be 1 to 65536" },
        { "render in.wav --out-dir o --shard a/b --state bad.state", "--shard needs K/N, whole numbers with 1 <= K <= N <= 65536, not \"a/b\"" },
        { "render in.wav --out-dir o --shard 4294967297/4294967297", "--shard needs K/N" },
        { "render in.wav --out-dir o --shard 1/2/3", "--shard needs K/N" },
        { "render in.wav --out-dir o --shard -1/2", "--shard needs K/N" },
        { "render in.wav --out-dir o --shard 2", "--shard needs K/N" },
        { "render in.wav out.wav --shard 1/2", "--shard goes with --out-dir" },
        { "render in.wav out.wav --dry-run", "--dry-run goes with --out-dir" },
        { "render in.aiff in.wav --out-dir rendered --dry-run", "rendered/in.wav exists already; --overwrite replaces them" },
        { "render in.wav --out-dir dangling --dry-run", "--out-dir is a symbolic link to nothing" },
        { "render in.wav --out-dir dangling", "--out-dir is a symbolic link to nothing" },
        { "render album --out-dir album --format flac", "--out-dir is the folder IN album: its outputs would become inputs" },
        { "render album in.wav --out-dir ./album/ --format aiff --dry-run", "--out-dir is the folder IN album" },
        { "plot", "needs OUT.png" },
        { "plot out.wav", "must end in .png" },
        { "plot out.png --drive 2", "--drive 2 is out of range" },
        { "plot out.png --character loud", "--character must be one of tube|tape|iron|sizzle, not \"loud\"" },
        { "plot out.png --character tape --tapespeed 45", "--tapespeed must be one of 15|30, not \"45\"" },
        { "plot out.png --tubetype pentode", "--tubetype goes with --character tube" },
        { "plot out.png --character tape --tubetype triode", "--tubetype goes with --character tube" },
        { "plot out.png --character iron --tapespeed 30", "--tapespeed goes with --character tape" },
        { "generate", "needs OUT.wav" },
        { "generate out.wav --seconds 0", "--seconds 0 is out of range" },
        { "generate out.wav --bits 20", "--bits must be 16, 24 or 32" },
        { "snapshot out.wav", "must end in .png" },
        { "snapshot out.png --level 2", "--level 2 is out of range" },
        { "snapshot out.png --character loud", "character" },
        { "snapshot out.png --zoom 3", "--zoom 3 is out of range" },
        { "snapshot out.png --zoom 0.5", "--zoom 0.5 is out of range" },
        { "settings tube", "takes no arguments" },
        { "presets tube", "takes no arguments" },
        { "render in.wav out.wav --preset loud", "unknown preset \"loud\" (tarven-holm presets lists them)" },
        { "render in.wav out.wav --preset", "--preset needs a value" },
        { "render in.wav out.wav --preset tape-glue-drums --state bad.state", "--state and --preset do not go together" },
        { "render in.wav --out-dir o --preset 'Warm Vocal'", "unknown preset \"Warm Vocal\"" },
        { "frobnicate", "unknown command \"frobnicate\"" },
    };

    // out.wav is written afresh in each pass, so a run that damages it fails its own case and not
    // the ones after it.
    for (const auto& c : cases)
    {
        // An OUT that exists already must survive a failed run untouched.
        folder.getChildFile ("out.wav").replaceWithText ("precious");
        // Listed after out.wav is written, so that file is in both counts. The search stays in the
        // folder itself and does not follow links; a new entry there, such as o, saved.state or a
        // temporary file, changes the count.
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

        const auto run = tool (c.arguments);

        // Exactly 1 and not just any failure, so that a run that crashed does not pass as a
        // refusal.
        EXPECT_EQ (run.exitCode, 1) << c.arguments;
        EXPECT_TRUE (run.errors.contains (c.message)) << c.arguments << "\n  said: " << run.errors;
        // trimEnd takes off the line's own ending, so a line break that is still found belongs to
        // a second line. The case with a line break in the file's name depends on this: printed
        // unescaped, it would fail here.
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << c.arguments << ": more than one line:\n"
                                                                << run.errors;
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "precious") << c.arguments;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(),
                   before.size())
            << c.arguments << ": left a file behind";
    }

    // The input is untouched by all of it, through every name it has.
    EXPECT_EQ (read ("in.wav").samples.getNumSamples(), 2000);
}

// Goes through the tool's own list of commands, so a new command is covered without a change here.
// Asking for help is a success: exit code 0 and nothing on standard error.
TEST_F (CommandLineErrors, EveryCommandHasHelp)
{
    for (const auto& command : cli::Commands::all())
    {
        const auto run = tool (juce::String (command.name) + " --help");
        EXPECT_EQ (run.exitCode, 0) << command.name;
        EXPECT_TRUE (run.errors.isEmpty()) << command.name << ": " << run.errors;
    }

    EXPECT_EQ (tool ("--help").exitCode, 0);
    // A call without a command is an error, unlike a request for help.
    EXPECT_NE (tool ("").exitCode, 0);
}

// Checks the flags without starting the tool: they are parsed, applied to a processor, and read
// back as a character and a variant. The loop runs over the engine's own table, so a setting added
// there is checked as well.
TEST_F (CommandLineErrors, SettingsNamesFlagsThatChooseEachSetting)
{
    // The demo renders each line of "tarven-holm settings": its flags must give that setting.
    for (const auto& setting : engine::characterSettings)
    {
        cli::CommandLine line;
        // flagsFor gives one line of text, split here at white space into the arguments the parser
        // takes.
        ASSERT_TRUE (line.parse (juce::StringArray::fromTokens (cli::ParameterFlags::flagsFor (setting), false),
                                 cli::ParameterFlags::names(), {})
                         .wasOk())
            << setting.name;

        // A new processor for each setting, so that nothing left by the one before can make it
        // pass.
        TarvenHolmProcessor processor;
        // Both parameters are moved to 1 before the flags are applied. A setting that needs
        // another value then passes only when its flags say so, and not because a starting value
        // happens to fit.
        processor.setPlainValue (plugin::params::tubeType, 1.0f);
        processor.setPlainValue (plugin::params::tapeSpeed, 1.0f);
        ASSERT_TRUE (cli::ParameterFlags::apply (line, processor).wasOk()) << setting.name;

        const auto params = processor.readParameters();
        // Compared after the engine's own conversion, so the check does not depend on how the
        // parameters number their choices.
        EXPECT_EQ (engine::characterFrom (params.character), setting.character) << setting.name;
        EXPECT_EQ (engine::variantFrom (setting.character, params.tubeType, params.tapeSpeed), setting.variant) << setting.name;
    }

    // The command itself is run for its exit code alone; the flags were checked above without it.
    EXPECT_EQ (tool ("settings").exitCode, 0);
}

// The counterpart of the failing cases: when a run succeeds, an OUT that exists is replaced as a
// whole.
TEST_F (CommandLineErrors, SuccessReplacesAnExistingOutputWithoutLeftovers)
{
    write ("in.wav", tones (2, 48000.0, 2000));
    // Text that is no audio, so reading 2000 frames back under this name shows that the file was
    // replaced.
    folder.getChildFile ("out.wav").replaceWithText ("old");

    const auto run = tool ("render in.wav out.wav --mix 0.5");
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (read ("out.wav").samples.getNumSamples(), 2000);
    // The two are in.wav and out.wav. A third would be something the run wrote on its way to the
    // output.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "a temporary file was left behind";
}

// Draws the same settings with and without a level and compares the two pictures pixel by pixel.
TEST_F (CommandLineErrors, SnapshotDrawsTheWindowInThatState)
{
    // Both runs give the same character and drive, so that --level is the one thing that can make
    // them differ.
    const auto quiet = tool ("snapshot quiet.png --character sizzle --drive 0.8");
    ASSERT_EQ (quiet.exitCode, 0) << quiet.errors;
    const auto loud = tool ("snapshot loud.png --character sizzle --drive 0.8 --level 0.6");
    ASSERT_EQ (loud.exitCode, 0) << loud.errors;

    const auto a = juce::ImageFileFormat::loadFrom (folder.getChildFile ("quiet.png"));
    const auto b = juce::ImageFileFormat::loadFrom (folder.getChildFile ("loud.png"));
    ASSERT_TRUE (a.isValid());
    // The window's size without a zoom, which the loops below take as their bounds.
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 820, 510));

    // The level lights the lamp and puts a dot on the curve; the rest is the same picture.
    int differing = 0;
    for (int y = 0; y < 510; ++y)
        for (int x = 0; x < 820; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);

    // The two limits ask for a change that can be seen but stays small: 4000 of 820 * 510 = 418200
    // pixels is under 1 %, so a picture that differs all over fails.
    EXPECT_GT (differing, 20);
    EXPECT_LT (differing, 4000);
}

// Runs the tool with a stored zoom of 1.75 in place and expects the picture's size to follow
// --zoom alone.
TEST_F (CommandLineErrors, SnapshotZoomDrawsTheWindowAtThatSizeWhateverTheWindowsZoom)
{
    // The zoom a user chose in the window does not change the tool's picture.
    const auto config = folder.getChildFile ("config");
    ASSERT_TRUE (config.getChildFile ("Quellbrook Audio").createDirectory());
    ASSERT_TRUE (config.getChildFile ("Quellbrook Audio/Tarven Holm.settings")
                     .replaceWithText ("<PROPERTIES><VALUE name=\"zoom\" val=\"1.75\"/></PROPERTIES>"));
    // Points the tool at this folder for its settings, so the test neither reads nor changes those
    // of the user who runs it. The single quotes keep a path with spaces whole.
    const auto environment = "XDG_CONFIG_HOME='" + config.getFullPathName() + "'";

    // The sizes are 820 x 510 times the zoom, rounded to whole pixels: 0.75 gives 615 x 382.5, so
    // 383. The first case has no --zoom and must give the plain size, where the stored 1.75 would
    // make the picture 1435 wide.
    for (auto [arguments, w, h] : { std::tuple { "", 820, 510 }, { " --zoom 2", 1640, 1020 }, { " --zoom 0.75", 615, 383 }, { " --zoom 1.3", 1066, 663 } })
    {
        const auto run = tool (juce::String ("snapshot window.png") + arguments, environment);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("window.png"));
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (w, h)) << arguments;
    }
}

// Stores a last attempt old enough for a new check to be due, takes a snapshot, and expects the
// file to be the same afterwards.
TEST_F (CommandLineErrors, SnapshotLeavesTheUpdateCheckAlone)
{
    // Drawing the window is not a session: an update check started by it would record an
    // attempt (silencing the real check for 20 hours) and be cancelled before it asked anything.
    const auto settings = folder.getChildFile ("config/Quellbrook Audio/UpdateCheck.settings");
    // 24 hours is past the 20 that an attempt holds back the next one. With a fresher time a check
    // would have no reason to start, and the test would pass without showing anything.
    const auto dayOld = juce::String (juce::Time::currentTimeMillis() - 24 * 3600 * 1000);
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lastAttempt\" val=\""
                                           + dayOld + "\"/>\n</PROPERTIES>\n"));
    const auto before = settings.loadFileAsString();

    // XDG_CONFIG_HOME has to name the folder above the one the settings are in, hence two steps up
    // from the file.
    const auto run = tool ("snapshot window.png", "XDG_CONFIG_HOME='" + settings.getParentDirectory().getParentDirectory().getFullPathName()
                                                      + "' TESSEL_UPDATE_URL=");
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    // The whole text is compared, so a new time shows as well as a value added or removed.
    EXPECT_EQ (settings.loadFileAsString(), before);
}

// Takes one picture with no notice stored, then stores one and takes a picture for each way the
// check can be on or off. The notice counts as shown when a picture differs from the first.
TEST_F (CommandLineErrors, SnapshotShowsTheStoredUpdateNoticeOnlyWhileTheCheckIsOn)
{
    // The user's settings and the administrator's are in separate trees, given to the tool by
    // separate variables, so that a case can have the two disagree.
    const auto config = folder.getChildFile ("config"), system = folder.getChildFile ("system");
    const auto settings = config.getChildFile ("Quellbrook Audio/UpdateCheck.settings");
    const auto choice = config.getChildFile ("Quellbrook Audio/UpdateCheckChoice.settings");
    const auto administrators = system.getChildFile ("Quellbrook Audio/update-check");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (administrators.getParentDirectory().createDirectory());

    // The stored address of the update check, where it would ask if it asked anything.
    const auto environment = "XDG_CONFIG_HOME='" + config.getFullPathName() + "' XDG_CONFIG_DIRS='" + system.getFullPathName() + "' TESSEL_UPDATE_URL=";

    // Runs the tool with the common environment and a case's own variables, and returns the
    // picture. It uses EXPECT because a failing ASSERT returns without a value, which does not
    // compile in a lambda that returns an image. The run goes on after a failure, so the callers
    // check isValid themselves.
    const auto snapshot = [&] (const juce::String& moreEnvironment) {
        const auto run = tool ("snapshot window.png", environment + " " + moreEnvironment);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile ("window.png"));
    };

    // The picture the others are measured against. It has to be taken before the settings are
    // written below, while there is no notice to show.
    const auto withoutNotice = snapshot ({});
    ASSERT_TRUE (withoutNotice.isValid());

    // A notice of a newer version from an attempt just made: a window would show it and ask nothing.
    const auto stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lastAttempt\" val=\""
                        + juce::String (juce::Time::currentTimeMillis()) + "\"/>\n  <VALUE name=\"list\" val=\""
                        + juce::String ("{\"Tarven Holm\": \"9.0.0\", \"download\": \"https://quellbrook.audio/downloads\"}").replace ("\"", "&quot;")
                        + "\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (settings.replaceWithText (stored));
    // Read back from the disk, so that the later comparisons are between two texts loaded in the
    // same way.
    const auto storedOnDisk = settings.loadFileAsString();

    // One position of the switches. A null choice or administrators means that the file is absent,
    // which is a different case from a file that says on.
    struct Case
    {
        const char* label;
        const char* choice;           // the user's stored choice, when there is one
        const char* administrators;   // the administrator's file, when there is one
        const char* variables;
        bool notice;
    };

    // The first two must show the notice: nothing set at all, and both files saying on. The others
    // turn it off one way each: by the user's choice, by the administrator's file although the
    // user's says on, and by a variable with neither file present.
    for (auto [label, userChoice, administratorFile, variables, notice] : {
             Case { "on", nullptr, nullptr, "", true },
             Case { "ticked", "on", "on", "", true },
             Case { "unticked", "off", nullptr, "", false },
             Case { "the administrator's file", "on", "off", "", false },
             Case { "the administrator's variable", nullptr, nullptr, "TESSEL_UPDATE_CHECK=off", false },
         })
    {
        // The cases share the folders, so both files go first. Otherwise a null would leave the
        // file of the case before in force.
        choice.deleteFile();
        administrators.deleteFile();

        if (userChoice != nullptr)
        {
            ASSERT_TRUE (choice.replaceWithText ("<PROPERTIES><VALUE name=\"checkForUpdates\" val=\"" + juce::String (userChoice) + "\"/></PROPERTIES>"));
        }

        if (administratorFile != nullptr)
        {
            // The administrator's file holds the bare word, where the user's choice is a property
            // in XML.
            ASSERT_TRUE (administrators.replaceWithText (administratorFile));
        }

        const auto image = snapshot (variables);
        ASSERT_TRUE (image.isValid()) << label;

        // Without a notice the picture has to match the first one in each pixel, so the test also
        // needs the rest of the window to be drawn the same from run to run.
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != withoutNotice.getPixelAt (x, y);

        // It does not matter how many pixels change, only whether some do, so a new look for the
        // notice does not break the test.
        EXPECT_EQ (differing > 0, notice) << label << ": " << differing << " pixels differ from the window without a notice";
        // Checked with the notice hidden as well as shown: turning the check off must not remove
        // what is stored, and drawing the window must not record an attempt.
        EXPECT_EQ (settings.loadFileAsString(), storedOnDisk) << label << ": the settings stay as they are";
    }
}
