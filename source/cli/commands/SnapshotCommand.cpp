#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "cli/pictures/PngFile.h"

#include "editor/TarvenHolmEditor.h"
#include "editor/ZoomSetting.h"
#include "tessel/update/UpdateCheck.h"

namespace tarven::cli
{
    int Commands::snapshot (const juce::StringArray& args)
    {
        CommandLine line;
        auto valueFlags = ParameterFlags::names();
        valueFlags.insert ({ "state", "level", "zoom" });

        if (auto result = line.parse (args, valueFlags, {}); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        juce::File out;
        if (auto result = line.getPngOutput ("snapshot", out); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        double level = 0.0;
        if (auto result = line.getNumber ("level", 0.0, 1.0, level); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        // The window at this size: any zoom the editor draws at, not only the menu's steps.
        double zoom = 1.0;
        if (auto result = line.getNumber ("zoom", (double) editor::ZoomSetting::smallest, (double) editor::ZoomSetting::largest, zoom); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        // A picture of the window is not a session: no fetch, and the settings stay as they are. It
        // shows what a window opened now would, the stored update notice only while "Check for
        // updates" is on.
        tessel::UpdateCheck::neverFetchInThisProcess();

        plugin::TarvenHolmProcessor processor;

        if (auto result = ParameterFlags::configure (line, processor); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        // The input level as the audio thread would publish it; the ticks let the lamp settle.
        processor.inputLevel = (float) level;
        editor::TarvenHolmEditor window (processor);

        // --zoom, never the zoom the user last chose in a window: the same options, the same picture.
        window.setZoom ((float) zoom);

        for (int tick = 0; tick < 60; ++tick)
            window.timerCallback();

        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
        }

        const auto result = PngFile::write (out, image);

        return result.wasOk() ? 0 : fail ("snapshot: " + result.getErrorMessage());
    }
}
