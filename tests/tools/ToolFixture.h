#pragma once

#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** A scratch folder per test, a way to run the tarven-holm binary, and signal helpers. */
class ToolFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("tarven-tool-test");
        ASSERT_TRUE (folder.createDirectory());
        home = folder.getSiblingFile (folder.getFileName() + "-home");
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        home.deleteRecursively();
    }

    /** The tool's environment: its own HOME and settings folder, never the user's. */
    juce::String environment() const
    {
        return "HOME='" + home.getFullPathName() + "' XDG_CONFIG_HOME='" + home.getChildFile (".config").getFullPathName() + "' ";
    }

    struct Run
    {
        int exitCode;
        juce::String errors;   // standard error
        juce::String output;   // standard output
    };

    /** Runs the tool with the arguments (shell words, already quoted where needed) inside folder,
        in its own environment with further assignments (NAME=value words) on top. */
    Run tool (const juce::String& arguments, const juce::String& moreEnvironment = {}) const
    {
        const auto errorFile = folder.getChildFile (".stderr"), outputFile = folder.getChildFile (".stdout");
        const auto command = "cd '" + folder.getFullPathName() + "' && " + environment() + moreEnvironment + " '" + juce::String (TARVEN_TOOL) + "' "
                             + arguments + " </dev/null >'" + outputFile.getFullPathName() + "' 2>'" + errorFile.getFullPathName() + "'";
        const auto status = std::system (command.toRawUTF8());
        const Run run { WIFEXITED (status) ? WEXITSTATUS (status) : -1, errorFile.loadFileAsString(), outputFile.loadFileAsString() };
        errorFile.deleteFile();
        outputFile.deleteFile();
        return run;
    }

    /** A few sines well inside the band the oversampler passes, a different mix per channel,
        faded in and out over 5 ms. */
    static juce::AudioBuffer<float> tones (int channels, double rate, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto t = i / rate;
                const auto fade = std::min ({ 1.0, t / 0.005, (length - 1 - i) / rate / 0.005 });
                buffer.setSample (ch, i, (float) fade * (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t + ch)
                                                  + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1234.0 * t)
                                                  + 0.1 * std::sin (juce::MathConstants<double>::twoPi * (3000.0 + 700.0 * ch) * t)));
            }

        return buffer;
    }

    /** Writes a WAV or AIFF file; 32 bits are float unless asked for integers. */
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate = 48000.0, int bits = 24,
                      bool isFloat = true) const
    {
        const auto file = folder.getChildFile (name);
        const auto result = tool::AudioFiles::write (file, samples, rate, tool::AudioFiles::formatForExtension (file), bits, isFloat && bits == 32);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return file;
    }

    tool::AudioFile read (const juce::String& name) const
    {
        tool::AudioFile audio;
        const auto result = tool::AudioFiles::read (folder.getChildFile (name), audio);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return audio;
    }

    static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, int shift = 0)
    {
        float worst = 0.0f;

        for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
            for (int i = from; i < a.getNumSamples() && i + shift < b.getNumSamples(); ++i)
                if (i + shift >= 0)
                    worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i + shift)));

        return worst;
    }

    juce::File folder, home;
};
