// How long restoring a state takes, for the shapes that used to cost the most and for the
// costliest state that is accepted; any blob up to the tool's 1 MB cap is to be decided within
// 50 ms. Each row's label gives the blob's size and whether it was accepted, or why not.

#include "plugin/Parameters.h"
#include "plugin/StateXml.h"
#include "plugin/TarvenHolmProcessor.h"
#include "support/StateBlob.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    using Document = std::function<std::string (int iteration)>;

    std::string repeated (const std::string& text, size_t bytes)
    {
        std::string result;
        while (result.size() + text.size() <= bytes)
            result += text;
        return result;
    }

    /** The most a state may hold: every parameter, then elements of 63 attributes each until
        there are 4096 elements and attributes, every name a new one for the framework's pool of
        names, and long enough to bring the text to just under 256 KB. The pool keeps its names
        sorted in one array, and these count down, so each goes in at the front of the ones
        before; they differ only at the end, so each comparison reads them whole. A different
        first letter for each iteration keeps them new. */
    std::string largestAccepted (int iteration)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvenHolm>";
        int nodes = 1;

        for (const auto& row : plugin::params::table)
        {
            xml += std::string ("<PARAM id=\"") + row.id + "\" value=\"0.5\"/>";
            nodes += 3;
        }

        const auto perElement = plugin::StateLimits::attributes;   // the element and 63 attributes
        const auto elements = (plugin::StateLimits::nodes - nodes - 1) / perElement;
        const auto names = 1 + elements * perElement;
        const auto length = (size_t) (plugin::StateLimits::textBytes - 1024) / (size_t) names - 4;   // ' name=""'
        int left = names;

        const auto nextName = [&] {
            auto name = std::string (1, (char) ('A' + iteration % 26)) + std::string (length - 1, 'x');
            auto n = --left;
            for (auto i = length - 1; i >= length - 4; --i, n /= 26)
                name[i] = (char) ('a' + n % 26);
            return name;
        };

        const auto outer = nextName();
        xml += "<" + outer + ">";

        for (int e = 0; e < elements; ++e)
        {
            xml += "<" + nextName();
            for (int a = 1; a < perElement; ++a)
                xml += " " + nextName() + "=\"\"";
            xml += "/>";
        }

        return xml + "</" + outer + "></TarvenHolm>";
    }

    void restore (benchmark::State& state, Document makeDocument)
    {
        TarvenHolmProcessor processor;
        juce::Result result = juce::Result::ok();
        size_t bytes = 0;
        int iteration = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto data = makeStateBlob (makeDocument (iteration++));
            bytes = data.getSize();
            state.ResumeTiming();

            result = processor.restoreState (data.getData(), (int) data.getSize());
        }

        state.SetLabel (std::to_string ((bytes + 1023) / 1024) + " KB, " + (result.wasOk() ? "accepted" : "refused: " + result.getErrorMessage().toStdString()));
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;   // the parameter tree needs the message manager
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    TarvenHolmProcessor fresh;
    const auto savedText = stateText (saveState (fresh));

    const std::pair<const char*, Document> rows[] = {
        { "Saved", [=] (int) { return savedText; } },
        { "Attributes/80000", [=] (int) { return header + "<TarvenHolm" + manyAttributes (80000) + "/>"; } },
        { "Attributes/20000", [=] (int) { return header + "<TarvenHolm" + manyAttributes (20000) + "/>"; } },
        { "Children", [=] (int) { return header + "<TarvenHolm>" + repeated ("<a/>", 250000) + "</TarvenHolm>"; } },
        { "Nesting", [=] (int) { return header + "<TarvenHolm>" + repeated ("<a>", 250000); } },
        { "Elements", [=] (int) { return header + "<TarvenHolm>" + repeated ("<a>" + repeated ("<b/>", 64 * 4) + "</a>", 250000) + "</TarvenHolm>"; } },
        { "EscapedOver256KB", [=] (int) { return header + "<TarvenHolm><Extra a='" + std::string (250000, '"') + "'/></TarvenHolm>"; } },
        { "LargestAccepted", largestAccepted },
    };

    for (const auto& [name, document] : rows)
        benchmark::RegisterBenchmark (name, restore, document)->Unit (benchmark::kMillisecond)->Iterations (20);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
