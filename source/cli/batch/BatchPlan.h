#pragma once

#include "cli/CommandLine.h"
#include "cli/FileRender.h"
#include "cli/batch/BatchInput.h"
#include "cli/batch/BatchShard.h"

namespace tarven::cli
{
    /** The files of one batch render (render IN... --out-dir DIR), checked: every check that
        concerns more than one file, and every check of an output, comes before anything is
        rendered or any input is read. A shard checks the whole list as every other shard does,
        and the outputs that exist only among its own files. */
    struct BatchPlan
    {
        juce::File outDir;                         // DIR, which may not exist yet
        juce::File stateOut;                       // --save-state, or none
        std::vector<BatchInput> batch;             // every input, in the order given
        juce::Array<juce::File> inputs, outputs;   // each input's file and the file it is written to
        std::vector<int> mine;                     // the positions this shard renders, in the order it takes them

        /** Collects the inputs, names their outputs and checks them all; a failure is one line
            for after "render: ". Writes nothing. */
        juce::Result make (const CommandLine& line, const FileRender::Settings& settings, const BatchShard& shard);

        /** Where a batch writes an input: in DIR, in the chosen format or else the input's own
            where the tool writes it, WAV otherwise. The input's name is kept when its extension
            already names that format; otherwise the format's extension replaces it. */
        static juce::File outputFor (const juce::File& in, const juce::File& outDir, std::optional<audiofile::Container> chosen);

    private:
        juce::Result checkOutDir() const;
        juce::Result checkFoldersIn (const juce::StringArray& words) const;
        juce::Result nameOutputs (const FileRender::Settings& settings);
        juce::Result checkExisting (bool overwrite) const;
        juce::Result checkStateOut() const;
    };
}
