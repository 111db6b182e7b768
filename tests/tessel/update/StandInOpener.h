#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Puts a stand-in for the desktop's opener (xdg-open) first on PATH for its lifetime: it records
    each call's arguments, one line each after a line with their number, and opens nothing. */
class StandInOpener
{
public:
    StandInOpener()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarven-opener", {}, false)),
          log (folder.getChildFile ("calls.txt")),
          savedPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '"
                                    + log.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Each call's arguments, in the order the calls were made. */
    juce::Array<juce::StringArray> calls() const
    {
        juce::Array<juce::StringArray> result;
        auto lines = juce::StringArray::fromLines (log.loadFileAsString());

        for (int i = 0; i < lines.size() && lines[i].isNotEmpty();)
        {
            const auto count = lines[i++].getIntValue();
            juce::StringArray arguments;

            for (int a = 0; a < count && i < lines.size(); ++a)
                arguments.add (lines[i++]);

            result.add (arguments);
        }

        return result;
    }

    /** Where a hostile address would make a shell create a file. */
    juce::File marker() const { return folder.getChildFile ("marker"); }

    juce::File folder;
    juce::File log;

private:
    juce::String savedPath;
};
