// What the tool does when the disk fills, when it is told to stop, and with long files: the
// target stays as it was unless the whole new file is there, and memory does not grow with length.

#include "cli/ToolFixture.h"
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace audiofile = tarven::audiofile;
using namespace tarven::testing;

class ToolWrites : public ToolFixture
{
protected:
    /** Starts the tool with these arguments (absolute paths) in its own environment, under
        nohup if asked (which starts it with SIGHUP ignored). */
    pid_t start (const juce::StringArray& arguments, bool underNohup = false) const
    {
        std::vector<std::string> words { TARVEN_TOOL };
        if (underNohup)
            words.insert (words.begin(), "/usr/bin/nohup");

        for (const auto& word : arguments)
            words.push_back (word.toStdString());

        std::vector<std::string> environment {
            "HOME=" + home.getFullPathName().toStdString(),
            "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
            "PATH=/usr/bin:/bin",
        };

        return ChildProcess::start (words, environment, errorFile().getFullPathName().toStdString());
    }

    static ChildProcess::Ended finish (pid_t pid) { return ChildProcess::finish (pid); }

    juce::File errorFile() const { return home.getChildFile ("stderr"); }

    /** FLAC of 16-bit stereo at 48 kHz in frames of 65535 equal samples: a few bytes a frame, so
        quick to write and long to decode. Its length and checksum are left unknown, as a
        stream's encoder leaves them. */
    static juce::MemoryBlock constantFlac (int frames)
    {
        const auto crc16 = [] (const std::vector<juce::uint8>& bytes) {
            juce::uint16 crc = 0;
            for (auto byte : bytes)
            {
                crc ^= (juce::uint16) (byte << 8);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
            }
            return crc;
        };

        // STREAMINFO alone: block sizes 65535, frame sizes unknown, 48000 Hz, 2 channels, 16 bits,
        // no length, no checksum.
        std::vector<juce::uint8> all { 'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x0b, 0xb8, 0x02, 0xf0 };
        all.resize (all.size() + 4 + 16, 0);

        for (juce::uint32 number = 0; number < (juce::uint32) frames; ++number)
        {
            // Sync, 16-bit block size and 48 kHz, independent stereo at 16 bits, the frame number
            // in UTF-8's form, the block size - 1.
            std::vector<juce::uint8> frame { 0xff, 0xf8, 0x7a, 0x18 };
            const auto extra = number < 0x80 ? 0 : number < 0x800 ? 1
                                               : number < 0x10000 ? 2
                                                                  : 3;
            frame.push_back ((juce::uint8) (((0xff00 >> (extra + 1)) & (extra > 0 ? 0xff : 0)) | (number >> (6 * extra))));
            for (int i = extra - 1; i >= 0; --i)
                frame.push_back ((juce::uint8) (0x80 | ((number >> (6 * i)) & 0x3f)));
            frame.insert (frame.end(), { 0xff, 0xfe });
            frame.push_back (flacHeaderChecksum (frame.data(), frame.size()));

            // Two constant subframes of 0.125, then the frame's checksum.
            frame.insert (frame.end(), { 0x00, 0x10, 0x00, 0x00, 0x10, 0x00 });
            const auto crc = crc16 (frame);
            frame.insert (frame.end(), { (juce::uint8) (crc >> 8), (juce::uint8) crc });
            all.insert (all.end(), frame.begin(), frame.end());
        }

        return { all.data(), all.size() };
    }

    /** A folder of count copies (hard links) of one short stereo file, named under a folder
        name of nameLength characters: a batch's lines are long. */
    juce::File manyFiles (int count, int nameLength) const
    {
        const auto dir = folder.getChildFile (juce::String::repeatedString ("l", nameLength));
        EXPECT_TRUE (dir.createDirectory());
        const auto first = write (dir.getFileName() + "/f0000.wav", tones (2, 48000.0, 480), 48000.0, 16);

        for (int i = 1; i < count; ++i)
            EXPECT_EQ (::link (first.getFullPathName().toRawUTF8(),
                               dir.getChildFile ("f" + juce::String (i).paddedLeft ('0', 4) + ".wav").getFullPathName().toRawUTF8()),
                       0);

        return dir;
    }

    /** Runs the tool through the shell with redirections after its arguments (closing a
        descriptor, /dev/full), killed after a minute so that a hang fails the test. */
    Run inShell (const juce::String& arguments, const juce::String& redirections) const
    {
        const auto errors = home.getChildFile ("shell-stderr");
        const auto command = "cd '" + folder.getFullPathName() + "' && " + environment() + "timeout -s KILL 60 '" + juce::String (TARVEN_TOOL)
                             + "' " + arguments + " 2>'" + errors.getFullPathName() + "' " + redirections;
        const auto status = std::system (command.toRawUTF8());
        const Run run { WIFEXITED (status) ? WEXITSTATUS (status) : -1, errors.loadFileAsString(), {} };
        errors.deleteFile();
        return run;
    }

    /** Starts the tool with standard output into a pipe whose read end the caller holds. */
    pid_t startIntoPipe (const juce::StringArray& arguments, int pipeEnds[2]) const
    {
        std::vector<std::string> words { TARVEN_TOOL };
        for (const auto& word : arguments)
            words.push_back (word.toStdString());

        std::vector<std::string> environment {
            "HOME=" + home.getFullPathName().toStdString(),
            "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
        };

        posix_spawn_file_actions_t streams;
        posix_spawn_file_actions_init (&streams);
        posix_spawn_file_actions_addopen (&streams, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&streams, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose (&streams, pipeEnds[0]);
        posix_spawn_file_actions_addopen (&streams, 2, errorFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        const auto pid = ChildProcess::spawn (std::move (words), std::move (environment), streams);
        posix_spawn_file_actions_destroy (&streams);
        ::close (pipeEnds[1]);
        return pid;
    }

    /** The files in a folder, hidden ones included. */
    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (ToolWrites, FullDiskFailsAndLeavesTheTargetAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";

    const auto disk = home.getChildFile ("disk");
    ASSERT_TRUE (disk.createDirectory());

    if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror (errno);

    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } unmount { disk };

    const auto target = disk.getChildFile ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("precious"));

    struct statvfs space
    {};
    ASSERT_EQ (::statvfs (disk.getFullPathName().toRawUTF8(), &space), 0);
    const auto room = (juce::int64) space.f_bavail * (juce::int64) space.f_frsize;   // beside the old target
    ASSERT_GT (room, 100000);

    // 16-bit mono: a file of 44 header bytes and two per frame. Sizes up to a page short of the
    // room must be written whole, anything larger must fail cleanly; the page in between may go
    // either way, cleanly.
    int succeeded = 0, failed = 0;

    for (auto size : { room - 20000, room - 4096, room - 2048, room, room + 2, room + 4096, room + 50000 })
    {
        const auto frames = (int) ((size - 44) / 2);
        const auto fileSize = 44 + 2 * (juce::int64) frames;
        const auto input = tones (1, 48000.0, frames);
        write ("in.wav", input, 48000.0, 16);

        const auto run = tool ("render in.wav '" + target.getFullPathName() + "' --mix 0");
        const auto context = "output of " + std::to_string (fileSize) + " bytes, room for " + std::to_string (room);

        if (fileSize <= room - 4096)
        {
            EXPECT_EQ (run.exitCode, 0) << context << ": " << run.errors;
        }

        if (fileSize > room)
        {
            EXPECT_NE (run.exitCode, 0) << context;
        }

        if (run.exitCode == 0)
        {
            ++succeeded;
            EXPECT_EQ (target.getSize(), fileSize) << context;
            audiofile::AudioFile written;
            ASSERT_TRUE (audiofile::AudioFiles::read (target, written).wasOk()) << context;
            EXPECT_EQ (written.samples.getNumSamples(), frames) << context;
            EXPECT_LT (maxDifference (input, written.samples), 5.0e-3f) << context;
            ASSERT_TRUE (target.replaceWithText ("precious"));
        }
        else
        {
            ++failed;
            EXPECT_EQ (run.exitCode, 1) << context;
            EXPECT_TRUE (run.errors.contains ("No space left on device")) << context << ": " << run.errors;
            EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << context << ": " << run.errors;
            EXPECT_EQ (target.loadFileAsString(), "precious") << context;
        }

        EXPECT_EQ (namesIn (disk), juce::StringArray ("out.wav")) << context << ": a temporary file was left";
    }

    EXPECT_GE (succeeded, 2);
    EXPECT_GE (failed, 3);

    // FLAC, whose size is known only once written: noise barely compresses, so a quarter of the
    // room in 16-bit frames fits and three times the room does not.
    const auto flacTarget = disk.getChildFile ("out.flac");

    for (auto [frames, fits] : { std::pair { (int) (room / 8), true }, { (int) (room * 3 / 2), false } })
    {
        ASSERT_TRUE (flacTarget.replaceWithText ("precious"));
        juce::AudioBuffer<float> noise (1, frames);
        juce::Random random (frames);
        for (int i = 0; i < frames; ++i)
            noise.setSample (0, i, 0.5f * (random.nextFloat() - 0.5f));
        write ("in.wav", noise, 48000.0, 16);

        const auto run = tool ("render in.wav '" + flacTarget.getFullPathName() + "' --mix 0");
        const auto context = std::to_string (frames) + " frames of noise to FLAC, room for " + std::to_string (room) + " bytes";

        if (fits)
        {
            ASSERT_EQ (run.exitCode, 0) << context << ": " << run.errors;
            audiofile::AudioFile written;
            ASSERT_TRUE (audiofile::AudioFiles::read (flacTarget, written).wasOk()) << context;
            EXPECT_EQ (written.samples.getNumSamples(), frames) << context;
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << context;
            EXPECT_TRUE (run.errors.contains ("No space left on device")) << context << ": " << run.errors;
            EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << context << ": " << run.errors;
            EXPECT_EQ (flacTarget.loadFileAsString(), "precious") << context;
        }

        EXPECT_EQ (namesIn (disk), juce::StringArray ("out.flac", "out.wav")) << context << ": a temporary file was left";
    }
}

TEST_F (ToolWrites, StopSignalRemovesTheTemporaryFileAndExits128PlusSignal)
{
    const auto in = write ("long.wav", tones (1, 48000.0, 48000 * 240), 48000.0, 16);

    // A closed terminal (SIGHUP) is a stop like the others, unless the tool was started
    // ignoring it (nohup): then the render goes on to the end.
    for (auto [signal, name, code, outName, nohup] : {
             std::tuple { SIGINT, "SIGINT", 130, "out.wav", false },
             { SIGTERM, "SIGTERM", 143, "out.wav", false },
             { SIGINT, "SIGINT", 130, "out.flac", false },
             { SIGHUP, "SIGHUP", 129, "out.wav", false },
             { SIGHUP, "SIGHUP", 0, "out.wav", true },
         })
    {
        const auto out = folder.getChildFile (outName);
        ASSERT_TRUE (out.replaceWithText ("precious"));
        const auto pid = start ({ "render", in.getFullPathName(), out.getFullPathName(), "--drive", "0.7" }, nohup);
        ASSERT_GT (pid, 0);

        // The temporary file beside the target shows that the render has begun.
        ASSERT_TRUE (waitUntil ([&] { return namesIn (folder).size() > 2; }, 100000)) << "no temporary file appeared";
        ASSERT_EQ (::kill (pid, signal), 0);
        const auto ended = finish (pid);
        const auto errors = errorFile().loadFileAsString();

        EXPECT_EQ (ended.exitCode, code) << name << ": " << errors;

        if (nohup)
            EXPECT_EQ (read (outName).samples.getNumSamples(), 48000 * 240) << name << " under nohup";
        else
        {
            EXPECT_TRUE (errors.contains (juce::String ("stopped by ") + name)) << errors;
            EXPECT_EQ (out.loadFileAsString(), "precious") << name << " " << outName;
        }

        EXPECT_EQ (namesIn (folder), juce::StringArray ("long.wav", outName)) << name << " " << outName << ": a temporary file was left";
        out.deleteFile();
    }
}

TEST_F (ToolWrites, StopSignalDuringTheWholeFileCheckEndsItPromptly)
{
    // FLAC and Ogg Vorbis are decoded whole before the render begins, which takes seconds for
    // these (40 hours of FLAC in frames of a few bytes, an hour and a half of Ogg Vorbis in
    // sections: 8 and 7 s here): a stop signal must end that too, with nothing written.
    const auto section = encodeOggVorbis (tones (2, 48000.0, 48000 * 10), 48000.0);
    juce::MemoryBlock longOgg;
    for (juce::uint32 serial = 1; serial <= 540; ++serial)
    {
        const auto next = withSerialNumber (section, serial);
        longOgg.append (next.getData(), next.getSize());
    }

    for (const auto& [name, bytes] : { std::pair { "long.flac", constantFlac ((int) (40 * 3600 * 48000LL / 65535)) }, { "long.ogg", longOgg } })
    {
        const auto in = folder.getChildFile (name), out = folder.getChildFile ("out.wav");
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (out.replaceWithText ("precious"));

        const auto pid = start ({ "render", in.getFullPathName(), out.getFullPathName() });
        ASSERT_GT (pid, 0);

        // What the process has read shows that the check has begun.
        const auto bytesRead = [pid] {
            return juce::File ("/proc/" + juce::String (pid) + "/io").loadFileAsString().fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
        };

        waitUntil ([&] { return bytesRead() >= 200000; });

        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        ASSERT_EQ (::kill (pid, SIGINT), 0);
        const auto signalled = std::chrono::steady_clock::now();

        // Without the stop the check goes on for many seconds more; give up on it after a minute.
        int status = 0;
        waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) != 0; }, 60000);

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - signalled).count();

        if (::waitpid (pid, &status, WNOHANG) == 0 && ::kill (pid, 0) == 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }

        const auto errors = errorFile().loadFileAsString();
        RecordProperty (std::string ("seconds_to_stop_") + name, juce::String (seconds, 2).toStdString());
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 130) << name << ": " << errors;
        EXPECT_TRUE (errors.contains ("stopped by SIGINT, nothing written")) << name << ": " << errors;
        EXPECT_LT (seconds, 2.5) << name << ": the check went on after the signal";
        EXPECT_EQ (out.loadFileAsString(), "precious") << name;
        EXPECT_EQ (namesIn (folder), juce::StringArray (name, "out.wav")) << name << ": a file was left";
        in.deleteFile();
    }
}

TEST_F (ToolWrites, StopSignalDuringABatchKeepsTheFinishedFilesAndNoTemporaries)
{
    // Two workers: one finishes the short file and takes the next long one, the other is in
    // the middle of the first long one when the signal comes.
    const auto in = folder.getChildFile ("in");
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (in.createDirectory());
    write ("in/a-short.wav", tones (1, 48000.0, 4800), 48000.0, 16);

    for (auto name : { "b-long.wav", "c-long.wav" })
        ASSERT_TRUE (write ("long.wav", tones (1, 48000.0, 48000 * 240), 48000.0, 16).copyFileTo (in.getChildFile (name)));

    const auto pid = start ({ "render", in.getFullPathName(), "--out-dir", out.getFullPathName(), "--jobs", "2", "--drive", "0.7" });
    ASSERT_GT (pid, 0);

    // The short file finished and a temporary file beside it show both workers at work.
    ASSERT_TRUE (waitUntil ([&] {
        const auto names = namesIn (out);
        return names.contains ("a-short.wav") && names.size() > 1;
    },
                            100000))
        << "no output appeared";
    ASSERT_EQ (::kill (pid, SIGINT), 0);
    const auto ended = finish (pid);
    const auto errors = errorFile().loadFileAsString();

    EXPECT_EQ (ended.exitCode, 130) << errors;
    EXPECT_TRUE (errors.contains ("stopped by SIGINT: 1 of 3 files rendered")) << errors;
    EXPECT_EQ (namesIn (out), juce::StringArray ("a-short.wav")) << "a temporary file was left, or a long file finished";
}

TEST_F (ToolWrites, ClosedOrFullStandardOutputIsAnErrorAndNeverAHang)
{
    // A closed 0, 1 or 2 must not be taken by a file or socket the tool opens (JUCE's message
    // queue opens a socket pair): the lines meant for standard output would fill a socket that
    // nobody reads and hold the batch for good. Output that cannot be written is an error, on
    // standard error, exit status 1, as cat and ls have it; the files are rendered all the same.
    const auto lib = manyFiles (300, 20);
    write ("in.wav", tones (2, 48000.0, 4800), 48000.0, 16);

    struct Case
    {
        juce::String arguments;
        const char* redirections;
        int exitCode;
        const char* message;   // a part of standard error
        const char* outDir;    // where all 300 files must be, or nothing
    };

    const auto batch = "render " + lib.getFileName() + " --out-dir ";
    const Case cases[] = {
        { "presets", ">&-", 1, "tarven-holm: cannot write to standard output: Bad file descriptor", nullptr },
        { "presets", ">&- 2>&-", 1, "", nullptr },
        { "--version", ">&-", 1, "cannot write to standard output: Bad file descriptor", nullptr },
        { "settings", ">/dev/full", 1, "cannot write to standard output: No space left on device", nullptr },
        { "render in.wav out.wav", "<&- >&- 2>&-", 0, "", nullptr },
        { batch + "closed", ">&-", 1, "cannot write to standard output: Bad file descriptor", "closed" },
        { batch + "dry --dry-run", ">&-", 1, "cannot write to standard output: Bad file descriptor", nullptr },
        { batch + "full", ">/dev/full", 1, "cannot write to standard output: No space left on device", "full" },
        { batch + "quiet", "2>&-", 0, "", "quiet" },
        { batch + "silent", ">&- 2>&-", 1, "", "silent" },
    };

    for (const auto& c : cases)
    {
        const auto& arguments = c.arguments;
        const auto run = inShell (arguments, c.redirections);
        const auto context = arguments + " " + c.redirections + ": " + run.errors;

        EXPECT_EQ (run.exitCode, c.exitCode) << context;
        EXPECT_TRUE (run.errors.contains (c.message)) << context;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << context << ": not one line";

        if (c.outDir != nullptr)
        {
            EXPECT_EQ (folder.getChildFile (c.outDir).getNumberOfChildFiles (juce::File::findFiles), 300) << context;
        }
    }

    EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile()) << "the render with 0, 1 and 2 closed";
    EXPECT_FALSE (folder.getChildFile ("dry").exists());
}

TEST_F (ToolWrites, StopSignalEndsABatchWhoseOutputNobodyReads)
{
    // 400 files under a long folder name: their lines fill a pipe's 64 KB long before the end,
    // and the printing holds the batch until someone reads. A stop signal must end it anyway,
    // the dry run too, with nothing half-written left.
    const auto lib = manyFiles (400, 200);

    for (auto [signal, dryRun] : { std::pair { SIGTERM, false }, { SIGINT, false }, { SIGINT, true }, { SIGTERM, true } })
    {
        const auto out = folder.getChildFile ("out");
        const auto context = juce::String (dryRun ? "dry run, " : "batch, ") + (signal == SIGINT ? "SIGINT" : "SIGTERM");
        int ends[2];
        ASSERT_EQ (::pipe (ends), 0);

        juce::StringArray arguments { "render", lib.getFullPathName(), "--out-dir", out.getFullPathName(), "--jobs", "2" };
        if (dryRun)
            arguments.add ("--dry-run");

        const auto pid = startIntoPipe (arguments, ends);
        ASSERT_GT (pid, 0);

        // A pipe as good as full (its last line may not fit): the tool is waiting for a reader.
        const auto unread = [&] {
            int bytes = 0;
            ::ioctl (ends[0], FIONREAD, &bytes);
            return bytes;
        };

        ASSERT_TRUE (waitUntil ([&] { return unread() >= 40000; }, 60000)) << context << ": the pipe never filled: " << unread() << " bytes; " << errorFile().loadFileAsString();
        // Long enough for every worker to come to its next line and wait there too.
        std::this_thread::sleep_for (std::chrono::seconds (2));
        ASSERT_EQ (::kill (pid, signal), 0);

        int status = 0;
        const auto ended = waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000);

        if (! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }

        ::close (ends[0]);
        const auto errors = errorFile().loadFileAsString();

        EXPECT_TRUE (ended) << context << ": still running 20 s after the signal";

        // The dry run writes nothing and has nothing to clean up: the signal ends it as it would any program.
        if (dryRun)
        {
            EXPECT_TRUE ((WIFSIGNALED (status) && WTERMSIG (status) == signal) || (WIFEXITED (status) && WEXITSTATUS (status) == 128 + signal))
                << context << ": " << errors;
        }
        else
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 128 + signal) << context << ": " << errors;
            EXPECT_TRUE (errors.contains ("stopped by")) << context << ": " << errors;

            for (const auto& name : namesIn (out))
                EXPECT_FALSE (name.startsWithChar ('.')) << context << ": a temporary file was left: " << name;
        }

        out.deleteRecursively();
    }
}

TEST_F (ToolWrites, MemoryStaysFlatForAnyLength)
{
    // Two seconds and two minutes of stereo: a render that held the file would need well over
    // 100 MB more for the long one. FLAC in and out as well: decoded and encoded as they stream.
    const auto runFor = [this] (const juce::String& name, int seconds, const juce::String& extension) {
        const auto in = write (name + extension, tones (2, 48000.0, 48000 * seconds), 48000.0, 24);
        const auto pid = start ({ "render", in.getFullPathName(), folder.getChildFile (name + "-out" + extension).getFullPathName() });
        const auto ended = finish (pid);
        EXPECT_EQ (ended.exitCode, 0) << errorFile().loadFileAsString();
        return ended.peakKilobytes;
    };

    for (auto extension : { ".wav", ".flac" })
    {
        const auto shortPeak = runFor ("short", 2, extension);
        const auto longPeak = runFor ("long", 120, extension);

        RecordProperty (std::string ("peak_kB_2s") + extension, (int) shortPeak);
        RecordProperty (std::string ("peak_kB_120s") + extension, (int) longPeak);
        EXPECT_GT (shortPeak, 0);
        EXPECT_LT (longPeak - shortPeak, 8 * 1024) << extension << ": peak " << shortPeak << " kB for 2 s, " << longPeak << " kB for 120 s";
    }
}

TEST_F (ToolWrites, OggVorbisMemoryStaysFlatWhateverItsHeaders)
{
    // Comments are not needed to render and a chained file's sections are decoded one after the
    // other: a file with a 40 MB comment packet, or with 2 000 sections, takes what a plain one does.
    const auto section = encodeOggVorbis (tones (2, 48000.0, 1024), 48000.0);
    juce::MemoryBlock chained;
    for (juce::uint32 serial = 1; serial <= 2000; ++serial)
    {
        const auto next = withSerialNumber (section, serial);
        chained.append (next.getData(), next.getSize());
    }

    const auto audio = tones (2, 48000.0, 48000 * 20);
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "plain", encodeOggVorbis (audio, 48000.0) },
        { "comments", encodeOggVorbis (audio, 48000.0, 40 << 20) },
        { "chained", chained },
    };

    long plainPeak = 0;

    for (const auto& [name, bytes] : files)
    {
        const auto in = folder.getChildFile (juce::String (name) + ".ogg");
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto ended = finish (start ({ "render", in.getFullPathName(), in.withFileExtension ("wav").getFullPathName() }));
        ASSERT_EQ (ended.exitCode, 0) << name << ": " << errorFile().loadFileAsString();
        RecordProperty (std::string ("peak_kB_") + name, (int) ended.peakKilobytes);

        if (plainPeak == 0)
            plainPeak = ended.peakKilobytes;
        else
            EXPECT_LT (ended.peakKilobytes - plainPeak, 2 * 1024) << name << ": peak " << ended.peakKilobytes << " kB, a plain file's " << plainPeak << " kB";
    }
}
