#pragma once

#include "controls/Knob.h"
#include "controls/MiniSwitch.h"
#include "controls/SelectorSwitch.h"
#include "controls/TarvenLookAndFeel.h"
#include "editor/AbSwitch.h"
#include "editor/EditorLayout.h"
#include "editor/HistoryButton.h"
#include "editor/PresetBar.h"
#include "engine/Character.h"
#include "engine/characters/Shaper.h"
#include "tessel/update/VersionTag.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarven::plugin
{
    class TarvenHolmProcessor;
}

namespace tarven::editor
{
    /** The plug-in window: 820 x 510 at a zoom of 100 %. Places and binds the controls, and a 30 Hz
        timer follows the parameters and the input level, repainting only the areas whose picture
        changed. The layout stays that of 820 x 510 at every size: the window is drawn through the
        user's zoom (a menu on a right-click of its background) and the host's scale. */
    class TarvenHolmEditor : public juce::AudioProcessorEditor,
                             public juce::Timer
    {
    public:
        static constexpr int width = layout::width, height = layout::height;   // at 100 %

        explicit TarvenHolmEditor (plugin::TarvenHolmProcessor&);
        ~TarvenHolmEditor() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

        /** The host's scale (LV2 ui:scaleFactor, VST3 content scale), on top of the zoom. */
        void setScaleFactor (float newScale) override;

        /** A right-click on the background opens backgroundMenu. */
        void mouseDown (const juce::MouseEvent&) override;

        /** Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (the processor's edit history). Tab from the
            window itself (a click on its background focuses it) goes to its first control, Shift+Tab
            to its last; the controls follow in reading order (the focus order below). The window
            takes the keyboard focus when clicked, not when it opens: the host keeps its keys. */
        bool keyPressed (const juce::KeyPress&) override;

        /** Draws the window at this zoom (clamped to ZoomSetting's range) and resizes it to match;
            the host's window follows. Stores nothing: the menu does. */
        void setZoom (float newZoom);
        float getZoom() const noexcept { return zoom; }

        /** The window's size at a zoom, before any host scale: 820 x 510 times the zoom, rounded up. */
        static juce::Rectangle<int> sizeAt (float zoom) noexcept;

        /** The background's menu: one item per zoom step (ZoomSetting::steps), the current one
            ticked, a step whose window would not fit the screen greyed out; then "Check for
            updates", ticked while the update check is on (tessel::UpdateCheckSetting), unticked and
            greyed out when the administrator has turned it off. */
        juce::PopupMenu backgroundMenu() const;

        /** What choosing an item of backgroundMenu does: a zoom is stored for the next window and
            applied (a step that would not fit the screen is not); "Check for updates" stores the
            other choice for every instance of this user and applies it here at once. */
        void backgroundMenuChosen (int itemId);

        /** The item id of "Check for updates" in backgroundMenu (the zooms are 1 to 6). */
        static constexpr int checkForUpdatesItem = 100;

        /** Whether the whole window around the editor (the host's or the Standalone's, with its title
            bar and frame) would fit the user area of the display it is on at this zoom. True while
            the editor is on no display. */
        bool fitsOnScreen (float zoom) const;

        void parentHierarchyChanged() override;

        /** The description of a character with its variant; Pentode and 30 ips have their own. */
        static juce::String describe (engine::Character character, int variant);

        /** What the last timer tick derived, as painting uses it. */
        struct DisplayState
        {
            int character, variant;   // the character as its choice index
            float drive, lampLevel, lampHeat, meterLevel;
            bool tubeActive, tapeActive;
            int selectorIndex;
        };

        DisplayState displayState() const;

    private:
        void repaintArea (juce::Rectangle<float> area);
        void refreshHeader();   // the undo and redo arrows and the A/B switch follow the processor
        void fitHostWindow();
        void fitHostWindowLater();
        void fitScreen();
        void keepWindowOnScreen();
        void paintLamp (juce::Graphics&) const;
        void paintCurvePanel (juce::Graphics&) const;
        void paintCharacterPanel (juce::Graphics&) const;
        void paintFooter (juce::Graphics&) const;
        void paintSwitchRows (juce::Graphics&) const;

        plugin::TarvenHolmProcessor& owner;
        controls::TarvenLookAndFeel lookAndFeel;
        controls::Knob driveKnob, toneKnob, mixKnob, outputKnob;
        controls::SelectorSwitch characterSelector;
        controls::MiniSwitch tubeSwitch, tapeSwitch;
        juce::OwnedArray<controls::MiniSwitch> onOffSwitches;   // one for each of layout::onOffRows, lit while on
        HistoryButton undoButton, redoButton;
        AbSwitch abSwitch;
        PresetBar presetBar;
        juce::TooltipWindow tooltipWindow;
        engine::Shaper curveShaper;

        juce::Rectangle<float> lampArea, curveArea, characterArea, hintArea;
        juce::Rectangle<int> tubeRow, tapeRow;
        float lampLevel = -1.0f, lampHeat = 0.0f, meterLevel = 0.0f, lastDrive = -1.0f;
        engine::Character lastCharacter = engine::Character::Tube;
        int32_t lastVariant = -1;   // none yet: the first tick shows whatever is set
        float zoom = 1.0f;
        float hostScale = 1.0f;   // the host's, less what gtkScale already gives
        float gtkScale = 1.0f;    // a GTK 3 host's window scale, for an LV2 editor (HostScale)

        tessel::VersionTag versionTag;

        // The same atomics the audio code reads.
        const std::atomic<float>& characterValue;
        const std::atomic<float>& driveValue;
        const std::atomic<float>& tubeTypeValue;
        const std::atomic<float>& tapeSpeedValue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenHolmEditor)
    };
}
