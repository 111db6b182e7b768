#pragma once

#include <juce_graphics/juce_graphics.h>

/** Quellbrook's shared look: the embedded Readex Pro fonts and the text, panel and knob
    primitives every window of ours is drawn with. Message thread only, apart from font(),
    which may be called from any thread. */
namespace tarven::tessel::look
{
    /** The library's house teal. */
    const juce::Colour quellTeal { 0xff6fb1bc };

    /** The four embedded weights of Readex Pro. */
    enum class Weight
    {
        ExtraLight = 0,
        Light = 1,
        Regular = 2,
        Medium = 3
    };

    /** Colours a panel is drawn with. */
    struct Theme
    {
        juce::Colour text;   // panel titles (drawn at 80 % alpha)
    };

    /** The two neutral colours of a knob. */
    struct KnobStyle
    {
        juce::Colour track;   // the full-range arc
        juce::Colour body;    // base of the body's shading; its alpha is scaled for the gradient
    };

    /** A Readex Pro font whose em is `size` pixels, with `tracking` × size pixels of extra space
        after every glyph. The four typefaces are made on the first call and shared from then on. */
    juce::Font font (float size, Weight weight, float tracking);

    /** How many typefaces have been made so far in this process: 0 before the first font()
        call, 4 ever after. */
    int typefacesMade();

    /** Draws `text` on one line with its baseline at y; x is its left edge, right edge or centre
        as the justification's horizontal flags say. The extra space a tracked font adds after
        the last glyph is not counted, so right-justified and centred text sit exactly on x. */
    void drawTextAt (juce::Graphics& g, juce::String const& text, juce::Font const& font,
                     float x, float y, juce::Justification justification);

    /** The width drawTextAt places: the line's advance width without the trailing tracking, >= 0. */
    float textWidth (juce::String const& text, juce::Font const& font);

    /** The extra space a tracked font puts after each glyph, the last one included. */
    float trackingStep (juce::Font const& font);

    /** A raised, rounded, translucent panel filling bounds, with its title (when not empty)
        in the top left corner. */
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, Theme const& theme,
                    juce::String const& title, float radius);

    /** A round knob centred in bounds and sized from its shorter side: track arc, value arc up to
        `proportion` (0…1) of the way from startAngle to endAngle, shaded body with a drop shadow,
        and a pointer dot. Angles are radians clockwise from twelve o'clock. */
    void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                   float startAngle, float endAngle, juce::Colour accent, KnobStyle const& style);
}
