// What a user gets for bad input: one line on standard error, a non-zero exit, and no file
// written, half written or overwritten.

#include <juce_graphics/juce_graphics.h>
#include "ToolFixture.h"

#include "Commands.h"

#include <unistd.h>

namespace
{
    struct BadInput
    {
        const char* arguments;
        const char* message;   // a part of the one line on standard error
    };
}

using CommandLineErrors = ToolFixture;

TEST_F (CommandLineErrors, BadInputFailsWithOneLineAndLeavesFilesAlone)
{
    write ("in.wav", tones (2, 48000.0, 2000));
    write ("in.aiff", tones (1, 48000.0, 2000));
    write ("quad.wav", tones (4, 48000.0, 100));
    folder.getChildFile ("in.flac").replaceWithText ("fLaC not really");
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("bad.state").replaceWithText ("<TarvenHolm/>");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("folder.wav").createDirectory();
    ASSERT_TRUE (folder.getChildFile ("in.wav").createSymbolicLink (folder.getChildFile ("link.wav"), true));
    ASSERT_EQ (::link (folder.getChildFile ("in.wav").getFullPathName().toRawUTF8(),
                       folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);

    const BadInput cases[] = {
        { "render", "needs IN and OUT" },
        { "render in.wav", "needs IN and OUT" },
        { "render missing.wav out.wav", "file not found" },
        { "render text.wav out.wav", "not a WAV or AIFF file" },
        { "render in.flac out.wav", "FLAC is not supported" },
        { "render in.wav out.flac", "FLAC is not supported" },
        { "render in.wav out.mp3", "must end in .wav or .aiff" },
        { "render in.wav out.aiff", "must be WAV like IN" },
        { "render quad.wav out.wav", "only mono and stereo" },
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
        { "render in.wav out.wav --block 0", "--block 0 is out of range" },
        { "render in.wav out.wav --block 2.5", "--block needs a whole number" },
        { "render in.wav out.wav --drive 0.1 --drive 0.2", "given more than once" },
        { "render in.wav out.wav --state bad.state", "not a Tarven Holm state" },
        { "render in.wav out.wav --state none.state", "state file not found" },
        { "render in.wav out.wav --save-state in.wav", "must not name IN or OUT" },
        { "render in.aiff out.aiff --float", "--float needs WAV" },
        { "render in.wav in.wav", "OUT is the same file as IN" },
        { "render in.wav sub/../in.wav", "OUT is the same file as IN" },
        { "render in.wav link.wav", "OUT is the same file as IN" },
        { "render in.wav hard.wav", "OUT is the same file as IN" },
        { "render in.wav nowhere/out.wav", "output folder does not exist" },
        { "render in.wav folder.wav", "output is a folder" },
        { "plot", "needs OUT.png" },
        { "plot out.wav", "must end in .png" },
        { "plot out.png --drive 2", "--drive 2 is out of range" },
        { "plot out.png --character tape", "unknown option --character" },
        { "generate", "needs OUT.wav" },
        { "generate out.wav --seconds 0", "--seconds 0 is out of range" },
        { "generate out.wav --bits 20", "--bits must be 16, 24 or 32" },
        { "snapshot out.wav", "must end in .png" },
        { "snapshot out.png --level 2", "--level 2 is out of range" },
        { "snapshot out.png --character loud", "character" },
        { "frobnicate", "unknown command \"frobnicate\"" },
    };

    for (const auto& c : cases)
    {
        // An OUT that exists already must survive a failed run untouched.
        folder.getChildFile ("out.wav").replaceWithText ("precious");
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

        const auto run = tool (c.arguments);

        EXPECT_NE (run.exitCode, 0) << c.arguments;
        EXPECT_TRUE (run.errors.contains (c.message)) << c.arguments << "\n  said: " << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << c.arguments << ": more than one line:\n" << run.errors;
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "precious") << c.arguments;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(),
                   before.size()) << c.arguments << ": left a file behind";
    }

    // The input is untouched by all of it, through every name it has.
    EXPECT_EQ (read ("in.wav").samples.getNumSamples(), 2000);
}

TEST_F (CommandLineErrors, EveryCommandHasHelp)
{
    for (const auto& command : tool::Commands::all())
    {
        const auto run = tool (juce::String (command.name) + " --help");
        EXPECT_EQ (run.exitCode, 0) << command.name;
        EXPECT_TRUE (run.errors.isEmpty()) << command.name << ": " << run.errors;
    }

    EXPECT_EQ (tool ("--help").exitCode, 0);
    EXPECT_NE (tool ("").exitCode, 0);
}

TEST_F (CommandLineErrors, SuccessReplacesAnExistingOutputWithoutLeftovers)
{
    write ("in.wav", tones (2, 48000.0, 2000));
    folder.getChildFile ("out.wav").replaceWithText ("old");

    const auto run = tool ("render in.wav out.wav --mix 0.5");
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (read ("out.wav").samples.getNumSamples(), 2000);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "a temporary file was left behind";
}

TEST_F (CommandLineErrors, SnapshotDrawsTheWindowInThatState)
{
    const auto quiet = tool ("snapshot quiet.png --character sizzle --drive 0.8");
    ASSERT_EQ (quiet.exitCode, 0) << quiet.errors;
    const auto loud = tool ("snapshot loud.png --character sizzle --drive 0.8 --level 0.6");
    ASSERT_EQ (loud.exitCode, 0) << loud.errors;

    const auto a = juce::ImageFileFormat::loadFrom (folder.getChildFile ("quiet.png"));
    const auto b = juce::ImageFileFormat::loadFrom (folder.getChildFile ("loud.png"));
    ASSERT_TRUE (a.isValid());
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 820, 510));

    // The level lights the lamp and puts a dot on the curve; the rest is the same picture.
    int differing = 0;
    for (int y = 0; y < 510; ++y)
        for (int x = 0; x < 820; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);

    EXPECT_GT (differing, 20);
    EXPECT_LT (differing, 4000);
}

TEST_F (CommandLineErrors, SnapshotLeavesTheUpdateCheckAlone)
{
    // Drawing the window is not a session: an update check started by it would record an
    // attempt (silencing the real check for 20 hours) and be cancelled before it asked anything.
    const auto settings = folder.getChildFile ("config/Quellbrook Audio/UpdateCheck.settings");
    const auto dayOld = juce::String (juce::Time::currentTimeMillis() - 24 * 3600 * 1000);
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lastAttempt\" val=\""
                                           + dayOld + "\"/>\n</PROPERTIES>\n"));
    const auto before = settings.loadFileAsString();

    const auto run = tool ("snapshot window.png", "XDG_CONFIG_HOME='" + settings.getParentDirectory().getParentDirectory().getFullPathName()
                                                  + "' TESSEL_UPDATE_URL=");
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (settings.loadFileAsString(), before);
}
