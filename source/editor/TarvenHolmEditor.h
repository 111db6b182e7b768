#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TarvenHolmProcessor;

/** The plug-in window: 820 x 510, fixed size. */
class TarvenHolmEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarvenHolmEditor (TarvenHolmProcessor&);
    ~TarvenHolmEditor() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenHolmEditor)
};
