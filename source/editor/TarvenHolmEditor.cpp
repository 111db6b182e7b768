#include "editor/TarvenHolmEditor.h"

#include "controls/TarvenColours.h"
#include "editor/EditorLayout.h"
#include "engine/Character.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"

#include <utility>

// The window: its controls and their bindings, the layout and the 30 Hz refresh. The painting is
// in EditorPainting.cpp.

namespace
{
    namespace params = holm::params;

    juce::String nameOf (const char* id) { return params::get (id).name; }
}

TarvenHolmEditor::TarvenHolmEditor (TarvenHolmProcessor& p)
    : AudioProcessorEditor (p),
      owner (p),
      driveKnob (p.parameters, params::drive, nameOf (params::drive), true),
      toneKnob (p.parameters, params::tone, nameOf (params::tone), false),
      mixKnob (p.parameters, params::mix, nameOf (params::mix), false),
      outputKnob (p.parameters, params::output, nameOf (params::output), false),
      tubeSwitch (p.parameters, params::tubeType, params::get (params::tubeType).shortChoices.toArray()),
      tapeSwitch (p.parameters, params::tapeSpeed, params::get (params::tapeSpeed).shortChoices.toArray()),
      autoGainSwitch (p.parameters, params::autoGain, params::get (params::autoGain).shortChoices.toArray()),
      deltaSwitch (p.parameters, params::delta, params::get (params::delta).shortChoices.toArray()),
      tooltipWindow (this, 600),
      versionTag (tessel::look::font (8.0f, tessel::look::Weight::Regular, 0.08f), TarvenColours::creamDim, TarvenColours::creamWarm),
      characterValue (*p.parameters.getRawParameterValue (params::character)),
      driveValue (*p.parameters.getRawParameterValue (params::drive)),
      tubeTypeValue (*p.parameters.getRawParameterValue (params::tubeType)),
      tapeSpeedValue (*p.parameters.getRawParameterValue (params::tapeSpeed))
{
    addAndMakeVisible (versionTag);
    addAndMakeVisible (tubeSwitch);
    addAndMakeVisible (tapeSwitch);
    addAndMakeVisible (autoGainSwitch);
    addAndMakeVisible (deltaSwitch);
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
    characterSelector.setTooltip ("Character: click a name, or drag the switch");
    addAndMakeVisible (characterSelector);

    tubeSwitch.setTooltip ("Tube: triode (warm, even harmonics) or pentode (brighter, more edge)");
    tapeSwitch.setTooltip ("Tape: 15 ips (warmer, softer top) or 30 ips (cleaner, tighter low end)");
    autoGainSwitch.setTooltip ("Auto gain: the output kept as loud as the input, to compare colour rather than level");
    deltaSwitch.setTooltip ("Delta: hear only what the saturation adds");

    // Prepared like the engine's shapers; the rate does not change the static curve.
    curveShaper.prepare (192000.0f);
    curveShaper.setParams (holm::Character::Tube, 0.0f, 0);

    setSize (width, height);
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
    // The window has one size. Whoever resizes it anyway (a window manager that ignores the
    // fixed size, or X11 without a window manager, where the framework sets no size hints)
    // gets it back at once; the Standalone's window follows its editor's size.
    if (getWidth() != width || getHeight() != height)
    {
        setSize (width, height);
        return;
    }

    versionTag.setBounds (EditorLayout::versionTag);
    lampArea = EditorLayout::lamp.toFloat();
    curveArea = EditorLayout::curvePanel.toFloat();
    characterArea = EditorLayout::characterPanel.toFloat();
    hintArea = EditorLayout::hint.toFloat();
    driveKnob.setBounds (EditorLayout::driveKnob);
    toneKnob.setBounds (EditorLayout::toneKnob);
    mixKnob.setBounds (EditorLayout::mixKnob);
    outputKnob.setBounds (EditorLayout::outputKnob);
    characterSelector.radius = EditorLayout::characterSelectorRadius;
    characterSelector.setBounds (EditorLayout::characterSelector);
    tubeRow = EditorLayout::tubeRow;
    tapeRow = EditorLayout::tapeRow;
    tubeSwitch.setBounds (EditorLayout::tubeSwitch);
    tapeSwitch.setBounds (EditorLayout::tapeSwitch);
    autoGainRow = EditorLayout::autoGainRow;
    deltaRow = EditorLayout::deltaRow;
    autoGainSwitch.setBounds (EditorLayout::autoGainSwitch);
    deltaSwitch.setBounds (EditorLayout::deltaSwitch);
}

void TarvenHolmEditor::repaintArea (juce::Rectangle<float> area)
{
    const juce::Rectangle<int> pixels (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                       juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    repaint (pixels.expanded (4).getIntersection (getLocalBounds()));
}

void TarvenHolmEditor::timerCallback()
{
    const auto character = holm::characterFrom (characterValue.load());
    const auto d = driveValue.load();
    const auto v = holm::variantFrom (character, tubeTypeValue.load(), tapeSpeedValue.load());

    auto paramsChanged = false;

    if (character != lastCharacter || v != lastVariant)
    {
        lastCharacter = character;
        lastVariant = v;

        const auto setActive = [] (MiniSwitch& s, bool active) {
            if (s.active != active)
            {
                s.active = active;
                s.repaint();
            }
        };

        setActive (tubeSwitch, character == holm::Character::Tube);
        setActive (tapeSwitch, character == holm::Character::Tape);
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

    // The on/off switches light up, with their row's label, while on.
    for (auto [toggle, row] : { std::pair { &autoGainSwitch, autoGainRow }, { &deltaSwitch, deltaRow } })
    {
        if (toggle->active != (toggle->index == 1))
        {
            toggle->active = toggle->index == 1;
            toggle->repaint();
            repaint (row);
        }
    }

    // Lamp: brighter with drive and input level, warmer towards red for Sizzle.
    const auto level = owner.inputLevel.load();
    const auto p = std::pow (d, 0.8f);
    const auto q = 0.88f + 0.24f * juce::jlimit (0.0f, 1.0f, 2.0f * level);
    auto target = juce::jlimit (0.0f, 1.0f, 0.22f + 0.78f * p * q);
    auto heatTarget = 0.0f;

    if (character == holm::Character::Sizzle)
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
