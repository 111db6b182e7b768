#pragma once

#include "presets/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tarven::plugin
{
    class TarvenHolmProcessor;
}

namespace tarven::editor
{
    /** The header's preset bar: a previous arrow, the current preset's name (with a dot while any
        parameter differs from what the preset set) and a next arrow. A click on the name opens the
        menu of the factory presets and the user's, with Save as, Rename, Delete and Open folder;
        Save as and Rename take the name in a text field over the name. The arrows walk the factory
        presets, then the user's. The name is the processor's, saved with its state; none shows as
        "Default", the parameters' defaults. */
    class PresetBar : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer,
                      private juce::TextEditor::Listener
    {
    public:
        PresetBar (plugin::TarvenHolmProcessor&, const presets::UserPresets& = presets::UserPresets());
        ~PresetBar() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The left arrow steps back, the right one on, the name between them opens the menu. */
        void mouseDown (const juce::MouseEvent&) override;

        /** One preset the bar offers: a factory preset, or a user's file. */
        struct Choice
        {
            juce::String name;
            bool user = false;
            juce::String fault;   // a user's file that cannot be loaded: why
            presets::Values values {};
        };

        /** The factory presets, then the user's files (read again now). */
        std::vector<Choice> choices() const;

        /** Loads the next (+1) or previous (-1) loadable preset, around the ends; from no preset,
            the first or the last. */
        void step (int direction);

        /** Loads a preset: every parameter set, notifying the host, and its name kept. */
        void load (const Choice&);

        /** The menu's items, as menuChosen takes them. */
        enum MenuItem
        {
            factoryItems = 1,   // + the factory preset's index
            userItems = 1000,   // + the index among the user's files
            saveAsItem = 3000,
            renameItem,
            deleteItem,
            openFolderItem,
        };

        /** The menu as the name's click shows it, from the choices as they are now. */
        juce::PopupMenu menu();

        /** What choosing an item of the last menu() does; 0 (dismissed) does nothing. */
        void menuChosen (int itemId);

        /** Opens the name field for Save as or Rename, with the current name in it. */
        void beginNaming (bool renaming);

        /** What Enter in the name field does: saves (or renames) under the name, or shows why not. */
        void finishNaming (const juce::String& name);

        /** Closes the name field without doing anything (Escape). */
        void cancelNaming();

        /** Reads the processor's preset name and values again: the 10 Hz timer's work. */
        void refresh();

        const juce::String& shownName() const noexcept { return name; }   // "Default" for none
        bool isEdited() const noexcept { return edited; }
        bool isNaming() const noexcept { return nameField.isVisible(); }
        const juce::String& shownMessage() const noexcept { return message; }   // a refusal's reason, for a while
        const presets::UserPresets& userPresets() const noexcept { return files; }

        /** The areas the clicks take, in the bar's pixels. */
        juce::Rectangle<int> previousArea() const;
        juce::Rectangle<int> nextArea() const;
        juce::Rectangle<int> nameArea() const;

    private:
        void timerCallback() override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;

        void showMessage (const juce::String&);
        bool currentIsUser() const;

        plugin::TarvenHolmProcessor& processor;
        presets::UserPresets files;
        juce::TextEditor nameField;
        bool renaming = false;

        juce::String presetName;         // the processor's, as last read: empty for none
        juce::String name = "Default";   // as shown
        bool resolved = false;           // the name read at least once
        bool referenceKnown = true;
        presets::Values reference {};   // what the preset set
        bool edited = false;

        std::vector<Choice> lastChoices;   // those the last menu() showed
        juce::String message;
        int messageTicks = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
    };
}
