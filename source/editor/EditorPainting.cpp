/*
 * Paints the window's background, title, lamp, curve panel, character panel, switch labels and
 * footer. paint applies the zoom once, then calls helpers that work in unscaled window pixels. The
 * helpers are const and read what the editor holds: lamp level and heat, meter level, curve
 * shaper, last character and variant. That state has to be up to date before a repaint, since
 * nothing here fetches it.
 */
#include "editor/TarvenHolmEditor.h"

#include "controls/TarvenColours.h"
#include "plugin/Parameters.h"
#include "tessel/look/Look.h"

#include <iterator>

namespace tarven::editor
{
    // The painting of the window: background, title, lamp, curve panel, character panel, footer.

    namespace
    {
        using tessel::look::Weight;
        using tessel::look::font;

        const tessel::look::Theme theme { controls::colours::cream };

        namespace params = plugin::params;

        /** A parameter's label as the table gives it, in capitals: "CHARACTER", "TUBE", "AUTO GAIN". */
        juce::String labelOf (const char* id)
        {
            return juce::String (params::get (id).editorLabel()).toUpperCase();
        }

        void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour,
                       float x, float y, juce::Justification justification = juce::Justification::left)
        {
            g.setColour (colour);
            tessel::look::drawTextAt (g, text, f, x, y, justification);
        }

        // One per setting, in the order of engine::characterSettings.
        const char* const settingHints[] = {
            "Triode: even harmonics, warm and round. The lows take a gentler path, so they stay tight.",
            "Pentode: a harder knee and more 3rd harmonic. Brighter, forward and cutting. The lows stay tight.",
            "15 ips: soft odd harmonics, a deep low bump and rounded highs.",
            "30 ips: soft odd harmonics, a tighter low bump and more top end. Cleaner and punchier.",
            "Transformer weight: the lows thicken and saturate first.",
            "Two stages, pushed in the upper mids: grit and bite, up to full distortion. Stays smooth on top.",
        };

        // A setting added without its hint stops the build here. The check compares counts, not
        // order: hints swapped by mistake would still compile.
        static_assert (std::size (settingHints) == std::size (engine::characterSettings));
    }

    juce::String TarvenHolmEditor::describe (engine::Character character, int variant)
    {
        // A variant the character does not have reads as its first.
        const char* hint = nullptr;

        // The character's first setting is taken whatever its variant, and a later one replaces it
        // if the variant matches. With two settings, asking for the second's variant sets hint
        // twice; an unknown variant leaves the first.
        for (size_t i = 0; i < std::size (engine::characterSettings); ++i)
            if (engine::characterSettings[i].character == character && (hint == nullptr || engine::characterSettings[i].variant == variant))
                hint = settingHints[i];

        // A character found in no setting leaves the pointer null, which juce::String turns into
        // an empty string.
        return hint;
    }

    void TarvenHolmEditor::paint (juce::Graphics& g)
    {
        // Drawn in the pixels of the window at 100 %, through the zoom: vectors and text at the size
        // they reach the screen.
        g.addTransform (juce::AffineTransform::scale (zoom));
        const auto w = (float) width, h = (float) height;

        // (a pixel further: a zoom whose window is a fraction of a pixel taller or wider than the
        // picture still has its last row filled)
        g.setGradientFill (juce::ColourGradient::vertical (controls::colours::backgroundTop, 0.0f, controls::colours::backgroundBottom, h));
        g.fillRect (0.0f, 0.0f, w + 1.0f, h + 1.0f);

        // Alpha comes first in these colours: 0x59 is 89 of 255, about 35 %. The two hairlines
        // drawn further down use the same tint at about 17 % and 21 %.
        g.setColour (juce::Colour (0x59d4845f));
        g.fillRect (layout::titleLine.toFloat());

        const auto title = font (34.0f, Weight::ExtraLight, 0.42f);
        const auto step = tessel::look::trackingStep (title);
        drawText (g, "TARVEN", title, controls::colours::creamWarm, 40.0f, 48.0f);
        // Placed from the measured width of the first word, so a change of the title's font moves
        // this word along with it.
        drawText (g, "HOLM", title, controls::colours::tarven,
                  40.0f + tessel::look::textWidth ("TARVEN", title) + step + 13.94f, 48.0f);
        drawText (g, "WARM SATURATION", font (9.0f, Weight::Medium, 0.2f), controls::colours::creamDim, 41.0f, 66.0f);

        paintLamp (g);
        paintCurvePanel (g);
        paintCharacterPanel (g);
        paintSwitchRows (g);

        g.setColour (juce::Colour (0x2cd4845f));
        g.fillRect (layout::knobLine.toFloat());
        g.setColour (juce::Colour (0x35d4845f));
        g.fillRect (layout::footerLine.toFloat());

        paintFooter (g);
    }

    void TarvenHolmEditor::paintLamp (juce::Graphics& g) const
    {
        const auto centre = lampArea.getCentre();
        // Heat is clamped to 0 .. 1 and moves the colour at most 60 % of the way to sizzle: a heat
        // of 0.5 moves it 30 %.
        const auto colour = controls::colours::tarven.interpolatedWith (controls::colours::sizzle, juce::jlimit (0.0f, 1.0f, lampHeat) * 0.6f);
        const auto around = [centre] (float size) { return juce::Rectangle<float> (size, size).withCentre (centre); };

        // The cast picks the overload that counts alpha from 0 to 255; the float one expects 0 to
        // 1.
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (around (18.0f), 1.0f);

        const auto a = juce::jlimit (0.0f, 1.0f, lampLevel);

        if (a > 0.0f)
        {
            g.setColour (colour.withAlpha (0.18f * a));
            g.fillEllipse (around (14.0f));
        }

        // The bulb stays visible when dark: level 0 leaves 35 % of its alpha, 0.5 gives 67.5 % and
        // 1 gives all of it. The glow above is left out at 0.
        g.setColour (colour.withMultipliedAlpha (0.35f + 0.65f * a));
        g.fillEllipse (around (9.0f));
    }

    void TarvenHolmEditor::paintCurvePanel (juce::Graphics& g) const
    {
        tessel::look::drawPanel (g, curveArea, theme, "CURVE", 10.0f);

        const auto plot = layout::curvePlot();
        g.setColour (juce::Colour (0x5c000000));
        g.fillRoundedRectangle (plot, 7.0f);

        const auto inner = layout::curveAxes();
        const auto cx = inner.getCentreX(), cy = inner.getCentreY();
        // Half the axes' size is one unit of input or output. With the layout's numbers the axes
        // are 242 x 178 around (411, 229), so 1.0 is 121 pixels across and 89 up.
        const auto hw = inner.getWidth() * 0.5f, hh = inner.getHeight() * 0.5f;

        g.setColour (juce::Colour (0x0dffffff));

        // Five lines each way, at -1, -0.5, 0, 0.5 and 1. The 0.5 taken off centres each one-pixel
        // line on its value.
        for (int i = -2; i <= 2; ++i)
        {
            g.fillRect (inner.getX(), cy + (float) i * hh * 0.5f - 0.5f, inner.getWidth(), 1.0f);
            g.fillRect (cx + (float) i * hw * 0.5f - 0.5f, inner.getY(), 1.0f, inner.getHeight());
        }

        // The diagonal where output equals input, as a reference for how far the curve bends away
        // from it.
        juce::Path identity, dashed;
        identity.startNewSubPath (inner.getX(), inner.getBottom());
        identity.lineTo (inner.getRight(), inner.getY());
        const float dashes[] = { 3.0f, 4.0f };
        // Three pixels drawn, four left out. The result is the outline of the dashes, which is why
        // it is filled below and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, identity, dashes, 2);
        g.setColour (juce::Colour (0x2eeee7e3));
        g.fillPath (dashed);

        // Limits the output a little beyond the axes: 1.08 x 89 is about 96 pixels from the
        // centre, while the plot's edge is at 101, so a curve that overshoots still shows as a
        // flat line inside the plot.
        const auto shown = [this] (float x) { return juce::jlimit (-1.08f, 1.08f, curveShaper.curve (x)); };
        juce::Path curve;

        // 161 points in input steps of 1/80: i = 0 is -1, 80 is 0 and 160 is 1.
        for (int i = 0; i <= 160; ++i)
        {
            const auto x = -1.0f + 2.0f * (float) i / 160.0f;
            const auto y = cy - shown (x) * hh;

            if (i == 0)
                curve.startNewSubPath (inner.getX(), y);
            else
                curve.lineTo (cx + x * hw, y);
        }

        const auto colour = lastCharacter == engine::Character::Sizzle ? controls::colours::sizzle : controls::colours::tarven;

        {
            // The clip keeps the stroke and the dot's halo inside the plot. It ends with this
            // block, before the axis labels are drawn.
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (plot.toNearestInt());
            g.setColour (colour);
            g.strokePath (curve, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            if (meterLevel > 0.003f)
            {
                // Goes through the same limited curve as the line, so the dot sits on it. The
                // level is above 0 here, which keeps the dot right of the centre: 0.5 lands 60.5
                // pixels from it.
                const juce::Point<float> dot (cx + meterLevel * hw, cy - shown (meterLevel) * hh);
                g.setColour (colour.withAlpha ((juce::uint8) 0x33));
                g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (dot));
                g.setColour (colour);
                g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dot));
            }
        }

        const auto axis = font (7.5f, Weight::Regular, 0.0f);
        drawText (g, "OUT", axis, controls::colours::creamDim, cx, inner.getY() + 12.0f, juce::Justification::horizontallyCentred);
        drawText (g, "IN", axis, controls::colours::creamDim, inner.getRight() - 4.0f, inner.getBottom() - 6.0f, juce::Justification::right);
    }

    void TarvenHolmEditor::paintCharacterPanel (juce::Graphics& g) const
    {
        tessel::look::drawPanel (g, characterArea, theme, labelOf (params::character), 10.0f);

        juce::AttributedString text;
        text.setJustification (juce::Justification::left);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setReadingDirection (juce::AttributedString::natural);
        text.setLineSpacing (2.8f);
        text.append (describe (lastCharacter, lastVariant), font (9.0f, Weight::Regular, 0.01f), controls::colours::cream);

        juce::TextLayout layout;
        // Limits the width alone, so a longer hint grows downwards by whole lines.
        layout.createLayout (text, hintArea.getWidth());
        layout.draw (g, hintArea);

        const auto rowFont = font (9.69f, Weight::Medium, 0.07f);
        // The text's y is 3 pixels below the row's middle: a row at 290 and 20 high gives 303.
        // paintSwitchRows uses the same sum and font, so a change here belongs there too.
        const auto row = [&] (const char* id, juce::Rectangle<int> bounds, bool lit) {
            drawText (g, labelOf (id), rowFont, lit ? controls::colours::tarven : controls::colours::creamDim,
                      (float) bounds.getX(), (float) (bounds.getY() + bounds.getHeight() / 2 + 3));
        };

        // Lit by the character in use, not by the switch's position, so at most one of these two
        // labels is lit.
        row (params::tubeType, tubeRow, lastCharacter == engine::Character::Tube);
        row (params::tapeSpeed, tapeRow, lastCharacter == engine::Character::Tape);
    }

    void TarvenHolmEditor::paintSwitchRows (juce::Graphics& g) const
    {
        const auto rowFont = font (9.69f, Weight::Medium, 0.07f);

        // Switch i belongs to row i of the layout's table: the switches have to be made in the
        // table's order, and there may not be more of them than rows.
        for (int i = 0; i < onOffSwitches.size(); ++i)
        {
            const auto& row = layout::onOffRows[i].row;
            drawText (g, labelOf (layout::onOffRows[i].id), rowFont, onOffSwitches[i]->active ? controls::colours::tarven : controls::colours::creamDim,
                      (float) row.getX(), (float) (row.getY() + row.getHeight() / 2 + 3));
        }
    }

    void TarvenHolmEditor::paintFooter (juce::Graphics& g) const
    {
        const auto h = (float) height;
        // Moves (2, 16) to the origin, scales by 11/48, then places it at (40, h - 27). In a
        // window 510 high the ridge's peak (52, 22) lands near (51.5, 484.4).
        const auto mark = juce::AffineTransform::translation (-2.0f, -16.0f)
                              .scaled (11.0f / 48.0f)
                              .translated (40.0f, h - 27.0f);
        // The transform is applied to the paths' points and not to the stroke, so 1.4 is a width
        // in window pixels.
        const juce::PathStrokeType stroke (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path ridge;
        ridge.startNewSubPath (6, 66);
        for (auto [x, y] : { std::pair { 24, 42 }, { 34, 52 }, { 52, 22 }, { 70, 50 }, { 78, 42 }, { 94, 62 } })
            ridge.lineTo ((float) x, (float) y);

        juce::Path wave;
        // Starts at the ridge's last point, so the two strokes join although their colours differ.
        wave.startNewSubPath (94, 62);
        wave.cubicTo (70, 64, 46, 60, 40, 70);
        wave.cubicTo (34, 80, 60, 82, 52, 94);

        g.setColour (controls::colours::cream);
        g.strokePath (ridge, stroke, mark);
        g.setColour (tessel::look::quellTeal);
        g.strokePath (wave, stroke, mark);

        const auto name = font (9.5f, Weight::Regular, 0.28f);
        const auto step = tessel::look::trackingStep (name);
        drawText (g, "QUELLBROOK", name, controls::colours::cream, 70.0f, h - 13.0f);
        // The gap between the words is 0.6 of a measured "A", so it follows the font's size.
        drawText (g, "AUDIO", font (9.5f, Weight::Light, 0.28f), tessel::look::quellTeal,
                  70.0f + tessel::look::textWidth ("QUELLBROOK", name) + step
                      + 0.6f * tessel::look::textWidth ("A", name),
                  h - 13.0f);
    }
}
