#include "editor/TarvenHolmEditor.h"
#include "plugin/TarvenHolmProcessor.h"

// What every format makes (the framework's wrappers call it): the processor with its window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    using tarven::plugin::TarvenHolmProcessor;
    return new TarvenHolmProcessor ([] (TarvenHolmProcessor& processor) -> juce::AudioProcessorEditor* {
        return new tarven::editor::TarvenHolmEditor (processor);
    });
}
