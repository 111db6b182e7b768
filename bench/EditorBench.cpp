// What the editor's painting costs at 100 % and at 200 %: one 30 Hz refresh while audio plays
// (the lamp and the curve panel, the areas the timer repaints for a moving level), and a whole
// window, as a host that repaints everything asks for. The software renderer draws into an image
// of the window's size, as the framework does on Linux.
//
// usage: editor_bench [benchmark options]

#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/update/UpdateCheck.h"

#include <benchmark/benchmark.h>

using tarven::plugin::TarvenHolmProcessor;
using tarven::editor::TarvenHolmEditor;

namespace
{
    /** Records the areas the editor asks to repaint, instead of painting them then. */
    struct Invalidated : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return false; }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return true;
        }
        void releaseResources() override {}
    };

    struct Window
    {
        explicit Window (float zoom)
        {
            editor.setZoom (zoom);
            editor.setVisible (true);
            editor.setCachedComponentImage (invalidated);   // the editor owns it
            processor.setPlainValue (tarven::plugin::params::drive, 0.6f);
        }

        void paint (const juce::RectangleList<int>& areas)
        {
            for (const auto& area : areas)
            {
                juce::Graphics g (image);
                g.reduceClipRegion (area);
                editor.paintEntireComponent (g, false);
            }
        }

        TarvenHolmProcessor processor;
        TarvenHolmEditor editor { processor };
        Invalidated* invalidated = new Invalidated();
        juce::Image image { juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType() };
    };

    float zoomOf (const benchmark::State& state) { return (float) state.range (0) / 100.0f; }

    void refresh (benchmark::State& state)
    {
        Window window (zoomOf (state));
        int tick = 0;
        double pixels = 0.0;

        for (auto _ : state)
        {
            // A level that moves every tick, as music does: the lamp and the curve's dot follow.
            window.processor.inputLevel = 0.3f + 0.25f * (float) (tick++ % 8) / 8.0f;
            window.invalidated->areas.clear();
            window.editor.timerCallback();
            window.paint (window.invalidated->areas);

            for (const auto& area : window.invalidated->areas)
                pixels += (double) area.getWidth() * area.getHeight();
        }

        state.counters["pixels"] = benchmark::Counter (pixels / (double) state.iterations());
    }

    void wholeWindow (benchmark::State& state)
    {
        Window window (zoomOf (state));

        for (auto _ : state)
            window.paint (juce::RectangleList<int> (window.editor.getLocalBounds()));
    }
}

BENCHMARK (refresh)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeWindow)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // A benchmark is not a session: no fetch, no settings written.
    tarven::tessel::UpdateCheck::neverFetchInThisProcess();
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
