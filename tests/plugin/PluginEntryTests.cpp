#include "editor/TarvenHolmEditor.h"
#include "plugin/TarvenHolmProcessor.h"

#include <gtest/gtest.h>

using tarven::plugin::TarvenHolmProcessor;
using tarven::editor::TarvenHolmEditor;

// The processor every format makes comes with its window, as a host asks for it; one made by hand
// (a render, a test of the sound) has none unless it is given the factory.
TEST (PluginEntry, TheFormatsProcessorMakesItsWindow)
{
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TarvenHolmProcessor*> (processor.get()), nullptr);
    EXPECT_TRUE (processor->hasEditor());

    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<TarvenHolmEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (TarvenHolmEditor::width, TarvenHolmEditor::height));
        EXPECT_EQ (processor->getActiveEditor(), editor.get());
    }

    EXPECT_EQ (processor->getActiveEditor(), nullptr);

    TarvenHolmProcessor withoutWindow;
    EXPECT_FALSE (withoutWindow.hasEditor());
    EXPECT_EQ (withoutWindow.createEditorIfNeeded(), nullptr);
}
