#include "editor/TarvenHolmEditor.h"

#include "controls/TarvenColours.h"
#include "editor/EditorLayout.h"
#include "editor/HostScale.h"
#include "editor/ZoomSetting.h"
#include "engine/Character.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"
#include "tessel/update/UpdateCheckSetting.h"

#include <optional>
#include <utility>
#include <vector>

namespace tarven::editor
{
    // The window: its controls and their bindings, the layout and the 30 Hz refresh. The painting is
    // in EditorPainting.cpp.

    namespace
    {
        namespace params = plugin::params;

        juce::String labelOf (const char* id) { return params::get (id).editorLabel(); }

        /** A knob's texts from its row of the table: the same reading of typed text as the host's. */
        controls::Knob::Texts textsOf (const char* id)
        {
            const auto& row = params::get (id);
            return { [&row] (float plain) { return row.exactText (plain); },
                     [&row] (const juce::String& text) { return row.valueFromText (text); } };
        }
    }

    TarvenHolmEditor::TarvenHolmEditor (plugin::TarvenHolmProcessor& p)
        : AudioProcessorEditor (p),
          owner (p),
          driveKnob (p.parameters, params::drive, labelOf (params::drive), true, textsOf (params::drive)),
          toneKnob (p.parameters, params::tone, labelOf (params::tone), false, textsOf (params::tone)),
          mixKnob (p.parameters, params::mix, labelOf (params::mix), false, textsOf (params::mix)),
          outputKnob (p.parameters, params::output, labelOf (params::output), false, textsOf (params::output)),
          tubeSwitch (p.parameters, params::tubeType, params::get (params::tubeType).shortChoices.toArray()),
          tapeSwitch (p.parameters, params::tapeSpeed, params::get (params::tapeSpeed).shortChoices.toArray()),
          undoButton (p.history, HistoryButton::Direction::undo),
          redoButton (p.history, HistoryButton::Direction::redo),
          abSwitch (p.abSlots, p.history),
          presetBar (p),
          tooltipWindow (this, 600),
          versionTag (tessel::look::font (8.0f, tessel::look::Weight::Regular, 0.08f), controls::colours::creamDim, controls::colours::creamWarm),
          characterValue (*p.parameters.getRawParameterValue (params::character)),
          driveValue (*p.parameters.getRawParameterValue (params::drive)),
          tubeTypeValue (*p.parameters.getRawParameterValue (params::tubeType)),
          tapeSpeedValue (*p.parameters.getRawParameterValue (params::tapeSpeed))
    {
        addAndMakeVisible (versionTag);
        for (auto* step : { &undoButton.onStep, &redoButton.onStep, &abSwitch.onStep })
            *step = [this] { refreshHeader(); };
        addAndMakeVisible (undoButton);
        addAndMakeVisible (redoButton);
        addAndMakeVisible (abSwitch);
        addAndMakeVisible (presetBar);
        addAndMakeVisible (tubeSwitch);
        addAndMakeVisible (tapeSwitch);

        for (const auto& place : layout::onOffRows)
        {
            const auto& row = params::get (place.id);
            auto* toggle = onOffSwitches.add (new controls::MiniSwitch (p.parameters, row.id, row.shortChoices.toArray()));
            toggle->setTooltip (row.tip);
            addAndMakeVisible (toggle);
        }

        setLookAndFeel (&lookAndFeel);

        for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob })
            addAndMakeVisible (*knob);

        characterSelector.items = params::get (params::character).choices.toArray();
        characterSelector.onChange = [this] (int index) {
            if (auto* parameter = owner.parameters.getParameter (params::character))
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
                parameter->endChangeGesture();
            }
        };
        characterSelector.setTooltip (params::get (params::character).tip);
        addAndMakeVisible (characterSelector);

        tubeSwitch.setTooltip (params::get (params::tubeType).tip);
        tapeSwitch.setTooltip (params::get (params::tapeSpeed).tip);

        // Tab goes through the controls as the window reads, a panel at a time: the drive with its
        // switches, the small knobs under the curve, the character with its variants. It stays in
        // the window; a click on the background takes the focus off the controls.
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        setWantsKeyboardFocus (true);
        std::vector<juce::Component*> readingOrder { &driveKnob };
        readingOrder.insert (readingOrder.end(), onOffSwitches.begin(), onOffSwitches.end());
        readingOrder.insert (readingOrder.end(), { &toneKnob, &mixKnob, &outputKnob, &characterSelector, &tubeSwitch, &tapeSwitch });

        for (size_t i = 0; i < readingOrder.size(); ++i)
            readingOrder[i]->setExplicitFocusOrder ((int) i + 1);

        // Prepared like the engine's shapers; the rate does not change the static curve.
        curveShaper.prepare (192000.0f);
        curveShaper.setParams (engine::Character::Tube, 0.0f, 0);

        // jalv and other GTK 3 hosts embed an LV2 editor in a window they size in GTK's scaled
        // pixels (from the size the editor asks for, and the size its X11 window had when embedded)
        // and pass no scale: the editor is drawn that much larger once it is embedded (fitHostWindow).
        if (p.wrapperType == juce::AudioProcessor::wrapperType_LV2)
            gtkScale = (float) HostScale::gtkWindowScale();

        if (gtkScale > 1.0f)
            fitHostWindowLater();

        // Focus comes with a click in the window, for Ctrl+Z; none is taken on opening.
        setWantsKeyboardFocus (true);

        zoom = ZoomSetting::load();
        setSize (sizeAt (zoom).getWidth(), sizeAt (zoom).getHeight());
        timerCallback();
        startTimerHz (30);
    }

    TarvenHolmEditor::~TarvenHolmEditor()
    {
        stopTimer();
        setLookAndFeel (nullptr);
    }

    TarvenHolmEditor::DisplayState TarvenHolmEditor::displayState() const
    {
        return {
            (int) lastCharacter,
            lastVariant,
            lastDrive,
            lampLevel,
            lampHeat,
            meterLevel,
            tubeSwitch.active,
            tapeSwitch.active,
            characterSelector.index,
        };
    }

    //==============================================================================
    void TarvenHolmEditor::resized()
    {
        // The window has one size at each zoom. Whoever resizes it anyway (a window manager that
        // ignores the fixed size, or X11 without a window manager, where the framework sets no size
        // hints) gets it back at once; the Standalone's window follows its editor's size.
        if (const auto size = sizeAt (zoom); getWidth() != size.getWidth() || getHeight() != size.getHeight())
        {
            setSize (size.getWidth(), size.getHeight());

            // The LV2 wrapper leaves its own window at the size it was given; a GTK host's embedding
            // resizes it to GTK's pixels.
            if (gtkScale > 1.0f)
                fitHostWindowLater();

            return;
        }

        versionTag.setBounds (layout::versionTag);
        undoButton.setBounds (layout::undoButton);
        redoButton.setBounds (layout::redoButton);
        abSwitch.setBounds (layout::abSlots);
        presetBar.setBounds (layout::presetBar);
        lampArea = layout::lamp.toFloat();
        curveArea = layout::curvePanel.toFloat();
        characterArea = layout::characterPanel.toFloat();
        hintArea = layout::hint.toFloat();
        driveKnob.setBounds (layout::driveKnob);
        toneKnob.setBounds (layout::toneKnob);
        mixKnob.setBounds (layout::mixKnob);
        outputKnob.setBounds (layout::outputKnob);
        characterSelector.radius = layout::characterSelectorRadius;
        characterSelector.setBounds (layout::characterSelector);
        tubeRow = layout::tubeRow;
        tapeRow = layout::tapeRow;
        tubeSwitch.setBounds (layout::tubeSwitch);
        tapeSwitch.setBounds (layout::tapeSwitch);

        for (int i = 0; i < onOffSwitches.size(); ++i)
            onOffSwitches[i]->setBounds (layout::onOffRows[i].toggle);

        // The children keep their places at 100 % and are drawn through the zoom, as paint() is;
        // the tooltip window places itself in the window's own pixels.
        for (auto* child : getChildren())
            if (child != &tooltipWindow)
                child->setTransform (juce::AffineTransform::scale (zoom));
    }

    juce::Rectangle<int> TarvenHolmEditor::sizeAt (float zoom) noexcept
    {
        // (less a hair, so that 820 x 1.3 in floats does not round up a pixel too far)
        const auto scaled = [zoom] (int length) { return (int) std::ceil ((float) length * zoom - 0.01f); };
        return { scaled (width), scaled (height) };
    }

    void TarvenHolmEditor::setZoom (float newZoom)
    {
        newZoom = juce::jlimit (ZoomSetting::smallest, ZoomSetting::largest, std::isfinite (newZoom) ? newZoom : 1.0f);

        if (newZoom == zoom)
            return;

        zoom = newZoom;
        const auto size = sizeAt (zoom);

        // The host hears of the new size in its own pixels, then GTK's scale comes back on top.
        if (gtkScale > 1.0f)
        {
            AudioProcessorEditor::setScaleFactor (hostScale);
            fitHostWindowLater();
        }

        if (getWidth() == size.getWidth() && getHeight() == size.getHeight())
            resized();
        else
            setSize (size.getWidth(), size.getHeight());   // lays out again; the host's window follows

        keepWindowOnScreen();
        repaint();
    }

    namespace
    {
        /** The window the editor is in, as the screen has it: on screen, with its frame. */
        struct ScreenPlace
        {
            juce::Component* window = nullptr;
            juce::Rectangle<int> bounds;     // the window's, its frame included
            juce::BorderSize<int> frame;     // the window manager's around the window
            juce::Rectangle<int> userArea;   // of the display the window is on
        };

        std::optional<ScreenPlace> screenPlace (const juce::Component& editor)
        {
            auto* window = editor.getTopLevelComponent();

            if (window == nullptr || ! window->isOnDesktop() || ! editor.isShowing())
                return std::nullopt;

            ScreenPlace place { window, window->getScreenBounds(), {}, {} };

            if (auto* peer = window->getPeer())
                if (const auto frame = peer->getFrameSizeIfPresent())
                    place.frame = *frame;

            place.bounds = place.frame.addedTo (place.bounds);

            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (place.bounds);

            if (display == nullptr || display->userArea.isEmpty())
                return std::nullopt;

            place.userArea = display->userArea;
            return place;
        }
    }

    bool TarvenHolmEditor::fitsOnScreen (float newZoom) const
    {
        const auto place = screenPlace (*this);

        if (! place.has_value() || getWidth() <= 0 || getHeight() <= 0)
            return true;

        // The window grows with the editor, which it shows at the host's scale; the rest of it (a
        // title bar, a notice, a frame) stays as it is.
        const auto editorOnScreen = getScreenBounds();
        const auto scale = (float) editorOnScreen.getWidth() / (float) getWidth();
        const auto editorAt = sizeAt (newZoom).toFloat() * scale;

        return (float) (place->bounds.getWidth() - editorOnScreen.getWidth()) + editorAt.getWidth() <= (float) place->userArea.getWidth() + 0.5f
               && (float) (place->bounds.getHeight() - editorOnScreen.getHeight()) + editorAt.getHeight() <= (float) place->userArea.getHeight() + 0.5f;
    }

    void TarvenHolmEditor::keepWindowOnScreen()
    {
        // Only the Standalone's window is ours to move; a host places its own.
        if (owner.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            return;

        if (const auto place = screenPlace (*this); place.has_value() && place->window != this)
        {
            const auto onScreen = place->bounds.constrainedWithin (place->userArea);

            if (onScreen.getPosition() != place->bounds.getPosition())
                place->window->setTopLeftPosition (place->frame.subtractedFrom (onScreen.withSize (place->bounds.getWidth(), place->bounds.getHeight())).getPosition());
        }
    }

    void TarvenHolmEditor::parentHierarchyChanged()
    {
        // The Standalone's window opens at the stored zoom: once it is on screen, a zoom it would not
        // fit at gives way to the largest that fits (stored as it was, for a larger screen).
        if (owner.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
            juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<TarvenHolmEditor> (this)] {
                if (auto* e = editor.getComponent())
                    e->fitScreen();
            });
    }

    void TarvenHolmEditor::fitScreen()
    {
        if (! fitsOnScreen (zoom))
        {
            for (auto step = ZoomSetting::steps.rbegin(); step != ZoomSetting::steps.rend(); ++step)
            {
                if (*step < zoom && (fitsOnScreen (*step) || *step == ZoomSetting::smallest))
                {
                    setZoom (*step);
                    return;
                }
            }
        }

        keepWindowOnScreen();
    }

    void TarvenHolmEditor::setScaleFactor (float newScale)
    {
        hostScale = HostScale::contentScale (newScale, gtkScale);

        // The LV2 wrapper tells the host the window's size right after this: without GTK's scale,
        // which the host applies itself.
        AudioProcessorEditor::setScaleFactor (hostScale);

        if (gtkScale > 1.0f)
            fitHostWindowLater();
    }

    void TarvenHolmEditor::fitHostWindowLater()
    {
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<TarvenHolmEditor> (this)] {
            if (auto* e = editor.getComponent())
                e->fitHostWindow();
        });
    }

    void TarvenHolmEditor::fitHostWindow()
    {
        // Drawn at GTK's scale, and the wrapper's window (an X11 window in the host's) grown to
        // match in the screen's pixels. The host is not told: in its own pixels the size is right.
        // A transform alone does not make the wrapper ask the host for another size.
        AudioProcessorEditor::setScaleFactor (hostScale * gtkScale);

        if (auto* parent = getParentComponent())
            parent->setSize (getBoundsInParent().getRight(), getBoundsInParent().getBottom());
    }

    void TarvenHolmEditor::mouseDown (const juce::MouseEvent& e)
    {
        // Only the background's clicks reach the editor: the controls take their own.
        if (! e.mods.isPopupMenu())
            return;

        backgroundMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [editor = juce::Component::SafePointer<TarvenHolmEditor> (this)] (int chosen) {
                                            if (auto* window = editor.getComponent())
                                                window->backgroundMenuChosen (chosen);
                                        });
    }

    bool TarvenHolmEditor::keyPressed (const juce::KeyPress& key)
    {
        using juce::ModifierKeys;
        const auto undo = key == juce::KeyPress ('z', ModifierKeys::commandModifier, 0);
        const auto redo = key == juce::KeyPress ('z', ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0)
                          || key == juce::KeyPress ('y', ModifierKeys::commandModifier, 0);

        if (undo || redo)
        {
            if (undo)
                owner.history.undo();
            else
                owner.history.redo();

            refreshHeader();
            return true;
        }

        // With the focus on the window itself, Tab starts at the first control (Shift+Tab at the
        // last); from a control the framework moves it on.
        if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
            return false;

        if (const auto traverser = createKeyboardFocusTraverser())
            if (const auto controls = traverser->getAllComponents (this); ! controls.empty())
                (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();

        return true;
    }

    void TarvenHolmEditor::refreshHeader()
    {
        undoButton.refresh();
        redoButton.refresh();
        abSwitch.refresh();
    }

    juce::PopupMenu TarvenHolmEditor::backgroundMenu() const
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("Zoom");

        for (size_t i = 0; i < ZoomSetting::steps.size(); ++i)
        {
            const auto step = ZoomSetting::steps[i];
            const auto current = ZoomSetting::stepIndex (zoom) == (int) i;
            menu.addItem ((int) i + 1, juce::String (juce::roundToInt (step * 100.0f)) + " %", current || fitsOnScreen (step), current);
        }

        using State = tessel::UpdateCheckSetting::State;
        const auto updateCheck = tessel::UpdateCheckSetting::read();
        menu.addSeparator();

        if (updateCheck == State::offByAdministrator)
            menu.addItem (checkForUpdatesItem, "Check for updates (turned off by the administrator)", false, false);
        else
            menu.addItem (checkForUpdatesItem, "Check for updates", true, updateCheck == State::on);

        return menu;
    }

    void TarvenHolmEditor::backgroundMenuChosen (int itemId)
    {
        if (itemId == checkForUpdatesItem)
        {
            // Read again: the menu may have stayed open while the administrator or another window
            // changed it.
            using State = tessel::UpdateCheckSetting::State;
            const auto updateCheck = tessel::UpdateCheckSetting::read();

            if (updateCheck != State::offByAdministrator)
            {
                tessel::UpdateCheckSetting::save (updateCheck != State::on);
                versionTag.followUpdateSetting();
            }

            return;
        }

        // 0 is a menu dismissed without a choice.
        if (itemId < 1 || itemId > (int) ZoomSetting::steps.size())
            return;

        const auto step = ZoomSetting::steps[(size_t) itemId - 1];

        if (step != zoom && ! fitsOnScreen (step))
            return;

        ZoomSetting::save (step);
        setZoom (step);
    }

    void TarvenHolmEditor::repaintArea (juce::Rectangle<float> area)
    {
        const juce::Rectangle<int> pixels (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                           juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
        auto grown = pixels.expanded (4);

        if (zoom != 1.0f)
            grown = (grown.toFloat() * zoom).getSmallestIntegerContainer();

        repaint (grown.getIntersection (getLocalBounds()));
    }

    void TarvenHolmEditor::timerCallback()
    {
        const auto character = engine::characterFrom (characterValue.load());
        const auto d = driveValue.load();
        const auto v = engine::variantFrom (character, tubeTypeValue.load(), tapeSpeedValue.load());

        auto paramsChanged = false;

        if (character != lastCharacter || v != lastVariant)
        {
            lastCharacter = character;
            lastVariant = v;

            const auto setActive = [] (controls::MiniSwitch& s, bool active) {
                if (s.active != active)
                {
                    s.active = active;
                    s.repaint();
                }
            };

            setActive (tubeSwitch, character == engine::Character::Tube);
            setActive (tapeSwitch, character == engine::Character::Tape);
            characterSelector.index = (int) character;
            characterSelector.repaint();
            repaintArea (characterArea);

            if (std::abs (d - lastDrive) > 0.0001f)
                lastDrive = d;

            curveShaper.setParams (character, d, v);
            paramsChanged = true;
        }
        else if (std::abs (d - lastDrive) > 0.0001f)
        {
            lastDrive = d;
            curveShaper.setParams (character, d, v);
            paramsChanged = true;
        }

        refreshHeader();

        // The on/off switches light up, with their row's label, while on.
        for (int i = 0; i < onOffSwitches.size(); ++i)
        {
            auto& toggle = *onOffSwitches[i];

            if (toggle.active != (toggle.index == 1))
            {
                toggle.active = toggle.index == 1;
                toggle.repaint();
                repaint ((layout::onOffRows[i].row.toFloat() * zoom).getSmallestIntegerContainer());   // the row in the zoomed window's pixels
            }
        }

        // Lamp: brighter with drive and input level, warmer towards red for Sizzle.
        const auto level = owner.inputLevel.load();
        const auto p = std::pow (d, 0.8f);
        const auto q = 0.88f + 0.24f * juce::jlimit (0.0f, 1.0f, 2.0f * level);
        auto target = juce::jlimit (0.0f, 1.0f, 0.22f + 0.78f * p * q);
        auto heatTarget = 0.0f;

        if (character == engine::Character::Sizzle)
        {
            target *= 0.8f;
            heatTarget = juce::jlimit (0.0f, 1.0f, p * q);
        }

        const auto oldLevel = lampLevel, oldHeat = lampHeat;
        const auto newLevel = lampLevel < 0.0f ? target : lampLevel + 0.3f * (target - lampLevel);
        const auto newHeat = lampLevel < 0.0f ? heatTarget : lampHeat + 0.3f * (heatTarget - lampHeat);
        const auto lampMoved = std::abs (newLevel - oldLevel) > 0.003f || std::abs (newHeat - oldHeat) > 0.003f;
        lampLevel = newLevel;
        lampHeat = newHeat;

        const auto m = juce::jlimit (0.0f, 1.0f, level);
        const auto meterMoved = std::abs (m - meterLevel) > 0.002f;
        meterLevel = m;

        if (lampMoved)
            repaintArea (lampArea);

        if (paramsChanged || meterMoved)
            repaintArea (curveArea);
    }
}
