#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "cli/PngFile.h"

#include "editor/TarvenHolmEditor.h"
#include "tessel/update/UpdateCheck.h"

namespace tool
{
    int Commands::snapshot (const juce::StringArray& args)
    {
        CommandLine line;
        auto valueFlags = ParameterFlags::names();
        valueFlags.insert ({ "state", "level" });

        if (auto result = line.parse (args, valueFlags, {}); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        juce::File out;
        if (auto result = line.getPngOutput ("snapshot", out); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        double level = 0.0;
        if (auto result = line.getNumber ("level", 0.0, 1.0, level); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        // A picture of the window is not a session: no fetch, and the settings stay as they are.
        tessel::UpdateCheck::disableInThisProcess();

        TarvenHolmProcessor processor;

        if (auto result = ParameterFlags::configure (line, processor); result.failed())
            return fail ("snapshot: " + result.getErrorMessage());

        // The input level as the audio thread would publish it; the ticks let the lamp settle.
        processor.inputLevel = (float) level;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        for (int tick = 0; tick < 60; ++tick)
            static_cast<TarvenHolmEditor&> (*editor).timerCallback();

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }

        const auto result = PngFile::write (out, image);

        return result.wasOk() ? 0 : fail ("snapshot: " + result.getErrorMessage());
    }
}
