#pragma once

#include "tessel/look/Look.h"

/** The plug-in's fixed palette. */
namespace tarven::controls::colours
{
    const juce::Colour cream { 0xffeee7e3 };       // main text: knob labels, panel titles, unlit switch thumb
    const juce::Colour creamDim { 0xffa0959f };    // subdued text: unselected labels, the plain version tag
    const juce::Colour tarven { 0xffd4845f };      // the accent: value arcs, pointer dots, selected and lit items
    const juce::Colour creamWarm { 0xfff1e3dc };   // bright text: buttons that are on, the headline, the update notice
    const juce::Colour sizzle { 0xffcc5750 };      // Sizzle's red: its curve, and the lamp's heat leans to it

    /** The keyboard focus's ring around a control: the accent, a little quieter than a lit arc. */
    const juce::Colour focusRing = tarven.withAlpha ((juce::uint8) 0xd0);

    /** A knob's value text: cream, a little quieter than the knob's label. */
    const juce::Colour valueText = cream.withAlpha ((juce::uint8) 0xe0);

    /** The window's background, a vertical gradient from top to bottom. */
    const juce::Colour backgroundTop { 0xff2b1e1a };
    const juce::Colour backgroundBottom { 0xff110c0a };

    /** The neutral colours of every knob: the rotary sliders and the character selector. */
    const tessel::look::KnobStyle knob { juce::Colour (0x1affffff), juce::Colour (0x0effffff) };
}
