#pragma once

#include "audiofile/Container.h"
#include "cli/OfflineRenderer.h"
#include "cli/ParameterFlags.h"

#include <functional>
#include <optional>

namespace tarven::cli
{
    /** One file rendered into another: IN opened, OUT's format chosen, the audio run through a
        processor of its own and OUT written atomically. The one path of both forms of the render
        command, a single file and a batch. */
    struct FileRender
    {
        /** What every file of one render command gets. */
        struct Settings
        {
            ParameterFlags::Configuration parameters;
            int blockSize = 512;
            bool keepLatency = false;
            OfflineRenderer::Quality quality = OfflineRenderer::Quality::standard;
            bool asFloat = false;                         // --float
            std::optional<audiofile::Container> format;   // --format of a batch, or none for each input's own
        };

        /** Renders in into out and sets seconds to the length of the audio rendered. warn is
            told what the user should hear of besides a failure (float input written as integers,
            samples clipped); showProgress draws a bar for a long file when standard error is a
            terminal.

            The processor is built and configured here, on the calling thread, also on a batch
            worker: its construction touches no state shared with other instances except JUCE's
            timer list and string pool, which are locked, and the message manager, which the tool's
            main thread created and never runs, so no timer callback ever reaches a processor. */
        static juce::Result render (const juce::File& in, const juce::File& out, const Settings& settings, bool showProgress,
                                    const std::function<void (const juce::String&)>& warn, double& seconds);
    };
}
