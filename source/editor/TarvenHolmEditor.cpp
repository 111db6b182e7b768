#include "editor/TarvenHolmEditor.h"

#include "plugin/TarvenHolmProcessor.h"

TarvenHolmEditor::TarvenHolmEditor (TarvenHolmProcessor& p)
    : AudioProcessorEditor (p)
{
    setResizable (false, false);
    setSize (820, 510);
}

TarvenHolmEditor::~TarvenHolmEditor() = default;

void TarvenHolmEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1a1f));
}
