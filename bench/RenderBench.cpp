// The tool's render, measured from outside as a user runs it: the throughput of a folder of
// files with one worker and with all cores; peak memory and real-time factor for one minute and
// for an hour of stereo 48 kHz 24-bit audio.
//
// usage: tool_bench [FOLDER]   (scratch files of up to 1 GB go there; default: the temp folder)

#include "audiofile/AudioFileFormat.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace audiofile = tarven::audiofile;
using tarven::testing::ChildProcess;

namespace
{
    // Used both for the frame counts and for the phase of the sines, so a file's length and its
    // pitch stay in step.
    constexpr double rate = 48000.0;

    /** Writes a stereo test file of a few sines, block by block. */
    bool writeInput (const juce::File& file, double seconds)
    {
        // The header is written before any sample, so the frame count has to be settled here. An
        // hour gives 3600 * 48000 = 172,800,000 frames of 6 bytes, 1,036,800,000 bytes of samples,
        // which is where the scratch size in the usage text comes from.
        const auto format = audiofile::AudioFileFormat::toWrite (audiofile::Container::wav, 2, rate, 24, false, (juce::int64) (seconds * rate));

        // JUCE's file stream opens an existing file at its end and keeps its content, so it is
        // moved to the start and truncated before the header goes in.
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return false;

        audiofile::AudioFileWriter writer (out, format);
        if (writer.start().failed())
            return false;

        juce::AudioBuffer<float> block (2, 8192);

        // Only one block is held in memory, so even the hour-long file takes little of it. The
        // last block is cut to what is left: 20 s are 960,000 frames, 117 full blocks and one of
        // 1,536.
        for (juce::int64 done = 0; done < format.frames; done += block.getNumSamples())
        {
            const auto frames = (int) std::min ((juce::int64) block.getNumSamples(), format.frames - done);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < frames; ++i)
                {
                    // Time comes from the absolute frame number, not from a running sum, so the
                    // sines continue without a jump from block to block and no rounding error
                    // builds up over an hour.
                    const auto t = (double) (done + i) / rate;
                    // 110 Hz on the left and 113 Hz on the right, so the two channels differ. With
                    // the 2345 Hz sine the peak stays at or below 0.4 + 0.2 = 0.6, so nothing
                    // clips at 24 bits.
                    const auto low = 0.4 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 3.0 * ch) * t);
                    const auto high = 0.2 * std::sin (juce::MathConstants<double>::twoPi * 2345.0 * t);
                    block.setSample (ch, i, (float) (low + high));
                }

            if (writer.write (block, 0, frames).failed())
                return false;
        }

        // The writer finishes first, as it may still add bytes. The flush then pushes out what the
        // file stream has buffered, and only after that does its status cover every write.
        return writer.finish().wasOk() && (out.flush(), out.getStatus().wasOk());
    }

    /** Runs the tool with these arguments and its own home; the wall-clock seconds, or a
        negative number if it failed. */
    double timeTool (const juce::File& folder, std::vector<std::string> arguments, ChildProcess::Ended& ended)
    {
        const auto home = folder.getChildFile ("home");
        // The program itself goes first, as argv[0]; arguments is a by-value copy, so the caller's
        // list is not changed.
        arguments.insert (arguments.begin(), TARVEN_TOOL);

        // The clock runs from before the process is started until it has been waited for, so the
        // tool's start-up and exit count as part of the time.
        const auto started = std::chrono::steady_clock::now();
        const auto pid = ChildProcess::start (arguments, { "HOME=" + home.getFullPathName().toStdString(), "XDG_CONFIG_HOME=" + home.getFullPathName().toStdString() },
                                              folder.getChildFile ("stderr").getFullPathName().toStdString());
        // Filled in before the exit code is looked at, so the caller has the process's figures
        // whether or not the run succeeded.
        ended = ChildProcess::finish (pid);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        if (ended.exitCode == 0)
            return wall;

        std::cerr << "render failed: " << folder.getChildFile ("stderr").loadFileAsString() << "\n";
        return -1.0;
    }

    /** A folder of files rendered with --out-dir, by one worker and by one per core. */
    bool benchFolder (const juce::File& folder)
    {
        constexpr int files = 8;
        constexpr double seconds = 20.0;
        const auto in = folder.getChildFile ("batch-in");
        in.createDirectory();

        for (int i = 0; i < files; ++i)
            if (! writeInput (in.getChildFile ("take-" + juce::String (i) + ".wav"), seconds))
                return false;

        // hardware_concurrency may return 0 when the number is not known; one worker is assumed
        // then.
        const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
        std::cout << "tarven-holm render FOLDER --out-dir DIR: " << files << " files of " << seconds << " s, " << cores << " cores\n";

        // With a single core both passes use one worker and the same folder name, which works
        // because each pass deletes its output folder at the end.
        for (auto jobs : { 1, cores })
        {
            const auto out = folder.getChildFile ("batch-out-" + juce::String (jobs));
            ChildProcess::Ended ended;
            const auto wall = timeTool (folder, {
                                                    "render",
                                                    in.getFullPathName().toStdString(),
                                                    "--out-dir",
                                                    out.getFullPathName().toStdString(),
                                                    "--jobs",
                                                    std::to_string (jobs),
                                                },
                                        ended);

            if (wall < 0.0)
                return false;

            // All the rates come from the wall-clock time. 8 files of 20 s are 160 s of audio, so
            // a run of 4 s prints 40.0 s of audio per second and 2.00 files/s.
            std::cout << "  --jobs " << jobs << ": " << juce::String (wall, 2) << " s, " << juce::String (files * seconds / wall, 1)
                      << " s of audio per second (" << juce::String (files / wall, 2) << " files/s), " << juce::String (ended.cpuSeconds, 2)
                      << " CPU s, peak memory " << juce::String ((double) ended.peakKilobytes / 1024.0, 1) << " MB" << std::endl;
            out.deleteRecursively();
        }

        in.deleteRecursively();
        return true;
    }
}

int main (int argc, char** argv)
{
    // An argument is taken relative to the working directory, and an absolute path is used as it
    // is. The time in milliseconds gives each run a folder of its own, so the recursive deletion
    // at the end removes only what this run made.
    const auto folder = (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                  : juce::File::getSpecialLocation (juce::File::tempDirectory))
                            .getChildFile ("tarven-render-bench-" + juce::String (juce::Time::currentTimeMillis()));

    if (! folder.createDirectory())
        return 1;

    // timeTool points HOME and XDG_CONFIG_HOME here, so this has to come before the first run.
    folder.getChildFile ("home").createDirectory();
    std::cout << "tarven-holm render, stereo 48 kHz 24-bit WAV, default settings, block 512\n";

    if (! benchFolder (folder))
        return 1;

    // The same render at two lengths 60 times apart: peak memory that grows with the length of the
    // file shows up as a difference between the two rows.
    for (auto minutes : { 1, 60 })
    {
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");

        if (! writeInput (in, minutes * 60.0))
        {
            std::cerr << "cannot write " << in.getFullPathName() << "\n";
            return 1;
        }

        ChildProcess::Ended ended;
        const auto wall = timeTool (folder, { "render", in.getFullPathName().toStdString(), out.getFullPathName().toStdString() }, ended);

        if (wall < 0.0)
            return 1;

        // Seconds of audio, divided below once by wall-clock and once by CPU time. For the hour,
        // 3600 s rendered in 90 s is a real-time factor of 40.0.
        const auto audio = minutes * 60.0;
        std::cout << juce::String (minutes).paddedLeft (' ', 3) << " min: peak memory " << juce::String ((double) ended.peakKilobytes / 1024.0, 1)
                  << " MB, " << juce::String (wall, 1) << " s (real-time factor " << juce::String (audio / wall, 1) << " by the clock, "
                  << juce::String (audio / ended.cpuSeconds, 1) << " per CPU second)" << std::endl;

        // Removed before the next length is written, so the disk holds one input and one output at
        // a time.
        in.deleteFile();
        out.deleteFile();
    }

    folder.deleteRecursively();
    return 0;
}
