#include "editor/TarvenHolmEditor.h"

#include "controls/TarvenColours.h"
#include "engine/Character.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"

// The window: its controls and their bindings, the layout and the 30 Hz refresh. The painting is
// in EditorPainting.cpp.

TarvenHolmEditor::TarvenHolmEditor (TarvenHolmProcessor& p)
    : AudioProcessorEditor (p),
      owner (p),
      driveKnob (p.parameters, "drive", "Drive", true),
      toneKnob (p.parameters, "tone", "Tone", false),
      mixKnob (p.parameters, "mix", "Mix", false),
      outputKnob (p.parameters, "output", "Output", false),
      tubeSwitch (p.parameters, "tubetype", { "TRI", "PEN" }),
      tapeSwitch (p.parameters, "tapespeed", { "15", "30" }),
      tooltipWindow (this, 600),
      versionTag (tessel::look::font (8.0f, tessel::look::Weight::Regular, 0.08f), TarvenColours::creamDim, TarvenColours::creamWarm),
      characterValue (*p.parameters.getRawParameterValue ("character")),
      driveValue (*p.parameters.getRawParameterValue ("drive")),
      tubeTypeValue (*p.parameters.getRawParameterValue ("tubetype")),
      tapeSpeedValue (*p.parameters.getRawParameterValue ("tapespeed"))
{
    addAndMakeVisible (versionTag);
    addAndMakeVisible (tubeSwitch);
    addAndMakeVisible (tapeSwitch);
    setLookAndFeel (&lookAndFeel);

    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob })
        addAndMakeVisible (*knob);

    characterSelector.items = { "Tube", "Tape", "Iron", "Sizzle" };
    characterSelector.onChange = [this] (int index) {
        if (auto* parameter = owner.parameters.getParameter ("character"))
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
        lastCharacter,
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

    const auto w = getWidth(), h = getHeight();

    versionTag.setBounds (w - 336, h - 22, 300, 14);
    lampArea = { (float) w - 68.0f, 36.0f, 24.0f, 24.0f };
    curveArea = { 262.0f, 104.0f, 298.0f, 238.0f };
    characterArea = { 584.0f, 104.0f, 204.0f, 340.0f };
    hintArea = { 600.0f, 362.0f, 176.0f, 70.0f };
    driveKnob.setBounds (35, 111, 210, 300);
    toneKnob.setBounds (262, 366, 99, 96);
    mixKnob.setBounds (361, 366, 99, 96);
    outputKnob.setBounds (460, 366, 99, 96);
    characterSelector.radius = 24.0f;
    characterSelector.setBounds (596, 127, 180, 148);
    tubeRow = { 600, 290, 176, 20 };
    tapeRow = { 600, 320, 176, 20 };
    tubeSwitch.setBounds (676, 290, 100, 20);
    tapeSwitch.setBounds (676, 320, 100, 20);
}

void TarvenHolmEditor::repaintArea (juce::Rectangle<float> area)
{
    const juce::Rectangle<int> pixels (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                       juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    repaint (pixels.expanded (4).getIntersection (getLocalBounds()));
}

void TarvenHolmEditor::timerCallback()
{
    const auto raw = characterValue.load();
    const auto t = (int) raw;   // truncated towards zero
    const auto k = juce::jlimit (0, 3, t);
    const auto d = driveValue.load();
    const auto v = holm::variantFrom ((holm::Character) k, tubeTypeValue.load(), tapeSpeedValue.load());

    auto paramsChanged = false;

    if (k != lastCharacter || v != lastVariant)
    {
        lastCharacter = k;
        lastVariant = v;

        const auto setActive = [] (MiniSwitch& s, bool active) {
            if (s.active != active)
            {
                s.active = active;
                s.repaint();
            }
        };

        setActive (tubeSwitch, t <= 0);
        setActive (tapeSwitch, t == 1);
        characterSelector.index = k;
        characterSelector.repaint();
        repaintArea (characterArea);

        if (std::abs (d - lastDrive) > 0.0001f)
            lastDrive = d;

        curveShaper.setParams ((holm::Character) k, d, v);
        paramsChanged = true;
    }
    else if (std::abs (d - lastDrive) > 0.0001f)
    {
        lastDrive = d;
        curveShaper.setParams ((holm::Character) k, d, v);
        paramsChanged = true;
    }

    // Lamp: brighter with drive and input level, warmer towards red for Sizzle.
    const auto level = owner.inputLevel.load();
    const auto p = std::pow (d, 0.8f);
    const auto q = 0.88f + 0.24f * juce::jlimit (0.0f, 1.0f, 2.0f * level);
    auto target = juce::jlimit (0.0f, 1.0f, 0.22f + 0.78f * p * q);
    auto heatTarget = 0.0f;

    if (t >= 3)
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
