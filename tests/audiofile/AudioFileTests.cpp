// The audio-file library on its own, without the tool: what a cancel callback does to a write
// and to opening a file, and the names of its containers.

#include "audiofile/AtomicFile.h"
#include "audiofile/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace audiofile = tarven::audiofile;

namespace
{
    class AudioFileLibrary : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
        void TearDown() override { folder.deleteRecursively(); }

        /** Every file in the folder, hidden ones (where temporary files go) included. */
        int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFiles); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tarven-audiofile-test", "", false);
    };
}

// A write that is asked to stop leaves the target as it was and nothing beside it; an empty
// callback never stops one.
TEST_F (AudioFileLibrary, AtomicWriteStopsWhenItsCallbackSaysSo)
{
    const auto target = folder.getChildFile ("out.txt");
    ASSERT_TRUE (target.replaceWithText ("before"));

    const auto writeAfter = [] (juce::OutputStream& stream) {
        return stream.writeText ("after", false, false, nullptr) ? juce::Result::ok() : juce::Result::fail ("write");
    };

    struct Case
    {
        const char* name;
        audiofile::AtomicFile::ShouldStop shouldStop;
        bool written;
    };

    const Case cases[] = {
        { "stop", [] { return true; }, false },
        { "go on", [] { return false; }, true },
        { "no callback", {}, true },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText ("before"));
        const auto result = audiofile::AtomicFile::write (target, writeAfter, c.shouldStop);

        EXPECT_EQ (result.wasOk(), c.written) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), c.written ? "after" : "before") << c.name;
        EXPECT_EQ (filesInFolder(), 1) << c.name << ": a temporary file was left";

        if (! c.written)
        {
            EXPECT_TRUE (result.getErrorMessage().startsWith ("interrupted")) << result.getErrorMessage();
        }
    }
}

// FLAC is decoded whole when it is opened, to check it: the callback stops that too.
TEST_F (AudioFileLibrary, OpeningAsksTheCallback)
{
    juce::AudioBuffer<float> samples (2, 48000);
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample (0, i, 0.5f * std::sin (0.01f * (float) i)), samples.setSample (1, i, 0.0f);

    const auto file = folder.getChildFile ("in.flac");
    ASSERT_TRUE (audiofile::AudioFiles::write (file, samples, 48000.0, audiofile::Container::flac, 16, false).wasOk());

    audiofile::AudioFile read;
    const auto stopped = audiofile::AudioFiles::read (file, read, [] { return true; });
    EXPECT_TRUE (stopped.failed());
    EXPECT_TRUE (stopped.getErrorMessage().contains ("interrupted")) << stopped.getErrorMessage();

    const auto whole = audiofile::AudioFiles::read (file, read, [] { return false; });
    ASSERT_TRUE (whole.wasOk()) << whole.getErrorMessage();
    EXPECT_EQ (read.container, audiofile::Container::flac);
    EXPECT_EQ (read.samples.getNumSamples(), samples.getNumSamples());
}

// A batch names its outputs with extensionOf and later asks writableContainerFor what they are:
// the two must agree, in any letter case. Ogg Vorbis is read, never written.
TEST (AudioFileContainers, ExtensionsNameTheirContainers)
{
    for (auto container : { audiofile::Container::wav, audiofile::Container::aiff, audiofile::Container::flac })
    {
        const auto name = juce::String ("a") + audiofile::extensionOf (container);
        EXPECT_EQ (audiofile::writableContainerFor (juce::File ("/tmp/" + name)), container) << name;
        EXPECT_EQ (audiofile::writableContainerFor (juce::File ("/tmp/" + name.toUpperCase())), container) << name;
        EXPECT_TRUE (audiofile::isReadableExtension (juce::File ("/tmp/" + name))) << name;
    }

    for (const auto* name : { "a.aif", "a.aifc", "a.wave" })
        EXPECT_TRUE (audiofile::writableContainerFor (juce::File ("/tmp/").getChildFile (name)).has_value()) << name;

    for (const auto* name : { "a.ogg", "a.oga" })
    {
        EXPECT_FALSE (audiofile::writableContainerFor (juce::File ("/tmp/").getChildFile (name)).has_value()) << name;
        EXPECT_TRUE (audiofile::isReadableExtension (juce::File ("/tmp/").getChildFile (name))) << name;
    }

    for (const auto* name : { "a.mp3", "a", "wav" })
        EXPECT_FALSE (audiofile::isReadableExtension (juce::File ("/tmp/").getChildFile (name))) << name;
}
