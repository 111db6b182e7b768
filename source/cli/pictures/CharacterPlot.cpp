/*
 * Sends two test sines through a newly made processor for one character setting, turns what comes
 * back into a transfer curve, a spectrum, harmonic levels and THD, and paints such results as
 * cards in one image. measure does the first half; the drawing only reads the Measurements it
 * returns, so nothing is rendered while painting. curveScale has to see all measurements before
 * draw, because the cards share one scale and can be compared only through it. The sines, the
 * renderer and the frequency axis rely on the same sample rate.
 */
#include "cli/pictures/CharacterPlot.h"

#include "cli/OfflineRenderer.h"
#include "cli/ParameterFlags.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tarven::cli
{
    namespace
    {
        const juce::Colour background { 0xff17181b }, card { 0xff212226 }, gridLine { 0xff34353b },
            cream { 0xffeee7e3 }, creamDim { 0xffa0959f }, accent { 0xffd4845f };

        juce::Font font (float height, bool bold = false)
        {
            return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
        }

        /** The pieces on as few lines as hold them within width, in order, two spaces apart; a line
            after the first loses the dash that would start it. */
        juce::StringArray fitLines (const juce::StringArray& pieces, const juce::Font& f, float width)
        {
            juce::StringArray lines;

            for (const auto& piece : pieces)
            {
                // Measures the joined text, not the piece alone. Pieces "A" and "— B" give "A  —
                // B" where both fit and "A" over "B" where they do not; a piece wider than width
                // is not broken.
                if (! lines.isEmpty() && f.getStringWidthFloat (lines[lines.size() - 1] + "  " + piece) <= width)
                    lines.set (lines.size() - 1, lines[lines.size() - 1] + "  " + piece);
                else
                    lines.add (lines.isEmpty() ? piece : piece.trimCharactersAtStart (juce::String::fromUTF8 ("\xe2\x80\x94 ")));
            }

            return lines;
        }

        juce::AudioBuffer<float> sine (double hz, float amplitude, int length)
        {
            juce::AudioBuffer<float> buffer (1, length);

            for (int i = 0; i < length; ++i)
                buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / CharacterPlot::sampleRate));

            return buffer;
        }

        juce::AudioBuffer<float> run (const CharacterPlot::Setting& setting,
                                      const std::function<void (plugin::TarvenHolmProcessor&)>& configure,
                                      const juce::AudioBuffer<float>& input)
        {
            // A new processor for each run, so that no state left by one tone reaches the next.
            plugin::TarvenHolmProcessor processor;
            configure (processor);
            // After configure, so that the setting to be measured wins over a character configure
            // may have set.
            processor.setCharacterSetting (setting.character);

            OfflineRenderer renderer;
            // The rate the sines are written for; at another they would not be 200 Hz and 1 kHz.
            // measure pairs output sample i with input sample i, so the render must come back in
            // step with its input.
            renderer.sampleRate = CharacterPlot::sampleRate;
            return renderer.render (processor, input);
        }

        void drawCurvePanel (juce::Graphics& g, juce::Rectangle<float> area, const CharacterPlot::Measurement& m, float scale)
        {
            g.setColour (background);
            g.fillRoundedRectangle (area, 6.0f);

            // Maps -scale..scale to the whole panel; y is subtracted because the screen counts
            // downwards. With a scale of 1.25 and a panel 200 wide, an input of 1 lies 1 / 1.25 *
            // 100 = 80 right of the centre.
            const auto toScreen = [area, scale] (juce::Point<float> p) {
                return juce::Point<float> (area.getCentreX() + p.x / scale * area.getWidth() * 0.5f,
                                           area.getCentreY() - p.y / scale * area.getHeight() * 0.5f);
            };

            g.setColour (gridLine);
            // Steps of 0.5 are exact in binary, so v meets 0 exactly and the two axes get their
            // thicker line.
            for (float v = -1.0f; v <= 1.0f; v += 0.5f)
            {
                g.drawLine ({ toScreen ({ v, -scale }), toScreen ({ v, scale }) }, v == 0.0f ? 1.5f : 1.0f);
                g.drawLine ({ toScreen ({ -scale, v }), toScreen ({ scale, v }) }, v == 0.0f ? 1.5f : 1.0f);
            }

            const float dashes[] = { 4.0f, 4.0f };
            g.setColour (creamDim.withAlpha (0.5f));
            g.drawDashedLine ({ toScreen ({ -1.0f, -1.0f }), toScreen ({ 1.0f, 1.0f }) }, dashes, 2, 1.0f);

            juce::Path curve;
            for (size_t i = 0; i < m.curve.size(); ++i)
            {
                const auto p = toScreen (m.curve[i]);
                i == 0 ? curve.startNewSubPath (p) : curve.lineTo (p);
            }

            const auto colour = juce::Colour (m.setting.colour);
            // The clip keeps the wide translucent stroke, a glow under the thin line, from
            // spilling over the panel's edge; restoring the state lifts it again before the
            // labels.
            g.saveState();
            g.reduceClipRegion (area.toNearestInt());
            g.setColour (colour.withAlpha (0.25f));
            g.strokePath (curve, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (colour);
            g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.restoreState();

            g.setColour (creamDim);
            g.setFont (font (12.0f));
            g.drawText ("in", area.removeFromBottom (18.0f).reduced (6.0f, 0.0f), juce::Justification::centredRight);
            g.drawText ("out", area.removeFromTop (18.0f).reduced (6.0f, 0.0f), juce::Justification::centredLeft);
        }

        void drawSpectrumPanel (juce::Graphics& g, juce::Rectangle<float> area, const CharacterPlot::Measurement& m)
        {
            g.setColour (background);
            g.fillRoundedRectangle (area, 6.0f);

            const auto labels = area.removeFromLeft (34.0f);
            const auto axis = area.removeFromBottom (18.0f);
            const auto plot = area.reduced (4.0f, 8.0f);
            constexpr float floorDb = -120.0f, topHz = 20000.0f;

            const auto x = [plot] (float hz) { return plot.getX() + hz / topHz * plot.getWidth(); };
            // Both db and floorDb are negative, so the ratio grows downwards: -60 dB gives 0.5,
            // the middle. The limit puts levels below -120 dB, such as the -200 of an empty bin,
            // on the bottom line.
            const auto y = [plot] (float db) { return plot.getY() + juce::jlimit (0.0f, 1.0f, db / floorDb) * plot.getHeight(); };

            g.setFont (font (11.0f));
            for (float db = 0.0f; db >= floorDb; db -= 20.0f)
            {
                g.setColour (gridLine);
                g.drawHorizontalLine ((int) y (db), plot.getX(), plot.getRight());
                g.setColour (creamDim);
                g.drawText (juce::String ((int) db), labels.withY (y (db) - 7.0f).withHeight (14.0f), juce::Justification::centredRight);
            }

            for (int k = 5; k <= 20; k += 5)
            {
                g.setColour (gridLine);
                g.drawVerticalLine ((int) x ((float) k * 1000.0f), plot.getY(), plot.getBottom());
                g.setColour (creamDim);
                g.drawText (juce::String (k) + "k", juce::Rectangle<float> (x ((float) k * 1000.0f) - 20.0f, axis.getY(), 40.0f, axis.getHeight()),
                            juce::Justification::centred);
            }

            // 48000 / 16384 is about 2.93 Hz a bin, so the loop below draws bins 0 to 6826 and
            // leaves out those above 20 kHz.
            const auto binHz = (float) (CharacterPlot::sampleRate / (1 << CharacterPlot::fftOrder));
            juce::Path spectrum;
            // The outline starts and ends on the floor, so that closing it makes an area filled
            // down to the bottom.
            spectrum.startNewSubPath (x (0.0f), y (floorDb));

            for (size_t bin = 0; bin < m.spectrumDb.size() && (float) bin * binHz <= topHz; ++bin)
                spectrum.lineTo (x ((float) bin * binHz), y (m.spectrumDb[bin]));

            spectrum.lineTo (x (topHz), y (floorDb));
            spectrum.closeSubPath();

            const auto colour = juce::Colour (m.setting.colour);
            g.saveState();
            g.reduceClipRegion (plot.toNearestInt());
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f), 0.0f, plot.getY(),
                                                     colour.withAlpha (0.05f), 0.0f, plot.getBottom(), false));
            g.fillPath (spectrum);
            g.setColour (colour);
            g.strokePath (spectrum, juce::PathStrokeType (1.0f));
            g.restoreState();

            // The first harmonics, marked and named.
            g.setFont (font (11.0f, true));
            for (int h = 2; h <= 5; ++h)
            {
                // The array begins with H1, hence h - 1. Peaks at -114 dB or lower are passed
                // over, as their marks would crowd the floor line.
                const auto db = m.harmonicsDb[(size_t) h - 1];
                if (db <= floorDb + 6.0f)
                    continue;

                const juce::Point<float> p (x ((float) h * 1000.0f), y (db));
                g.setColour (cream);
                g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p));
                g.drawText ("H" + juce::String (h), juce::Rectangle<float> (p.x - 15.0f, p.y - 20.0f, 30.0f, 14.0f),
                            juce::Justification::centred);
            }
        }

        // The picture's measures: its margin, the gap between cards, a card, a line of the header and of the footer.
        constexpr int margin = 36, gap = 24;
        constexpr float cardWidth = 560.0f, cardHeight = 344.0f, headerLine = 24.0f, footerLine = 18.0f;

        /** What the headline says is drawn: the six characters, or the names of those drawn. */
        juce::String subjectOf (const std::vector<CharacterPlot::Measurement>& measurements)
        {
            if (measurements.size() >= CharacterPlot::settings().size())
                return "the six characters";

            juce::StringArray names;
            for (const auto& m : measurements)
                names.add (m.setting.character.name);

            return names.size() == 1 ? names[0] : names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
        }

        /** The name, then the headline's lines under it. */
        void drawHeader (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& headline)
        {
            g.setColour (cream);
            g.setFont (font (34.0f, true));
            g.drawText ("Tarven Holm", area.removeFromTop (42.0f), juce::Justification::centredLeft);
            g.setColour (accent);
            g.setFont (font (17.0f));
            for (const auto& line : headline)
                g.drawText (line, area.removeFromTop (headerLine), juce::Justification::centredLeft);
        }

        /** The footnote's lines, bottom up, so that the last line sits where the only one would. */
        void drawFooter (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& footnote)
        {
            g.setColour (creamDim);
            g.setFont (font (13.0f));
            // Each pass draws at the bottom of what is left and then cuts that line off, so the
            // line before it lands 18 pixels higher.
            for (int i = footnote.size(); --i >= 0;)
            {
                g.drawText (footnote[i], area, juce::Justification::bottomLeft);
                area.removeFromBottom (footerLine);
            }
        }

        /** One setting's card: its name and THD, its transfer curve and spectrum side by side, and
            its first harmonics in figures. */
        void drawCard (juce::Graphics& g, juce::Rectangle<float> box, const CharacterPlot::Measurement& m, float scale)
        {
            g.setColour (card);
            g.fillRoundedRectangle (box, 12.0f);
            g.setColour (juce::Colour (m.setting.colour).withAlpha (0.35f));
            g.drawRoundedRectangle (box.reduced (0.5f), 12.0f, 1.0f);

            box = box.reduced (16.0f);
            auto title = box.removeFromTop (30.0f);
            g.setColour (juce::Colour (m.setting.colour));
            g.fillEllipse (title.removeFromLeft (12.0f).withSizeKeepingCentre (12.0f, 12.0f));
            title.removeFromLeft (10.0f);
            g.setColour (cream);
            g.setFont (font (21.0f, true));
            // The character and its variant apart by a middle dot.
            const auto& setting = m.setting.character;
            const auto name = setting.character == engine::Character::Tube || setting.character == engine::Character::Tape
                                  ? juce::String (setting.name).replaceFirstOccurrenceOf (" ", juce::String::fromUTF8 (" \xc2\xb7 "))
                                  : juce::String (setting.name);
            g.drawText (name, title, juce::Justification::centredLeft);
            g.setColour (creamDim);
            g.setFont (font (15.0f));
            // Two decimals below 10 %, one from there on: 3.14 stays 3.14, 12.34 shows as 12.3.
            g.drawText ("THD " + juce::String (m.thdPercent, m.thdPercent < 10.0f ? 2 : 1) + " %", title, juce::Justification::centredRight);
            box.removeFromTop (10.0f);

            auto levels = box.removeFromBottom (20.0f);
            box.removeFromBottom (6.0f);
            // The transfer panel is square, so that the unity line runs at 45 degrees. A 560-pixel
            // card leaves 528 x 246 here and the width decides, 0.45 * 528 = 237.6; a lone card,
            // widened to 688, leaves 656 x 246 and the height decides.
            const auto side = std::min (box.getHeight(), box.getWidth() * 0.45f);
            drawCurvePanel (g, box.removeFromLeft (side).withHeight (side), m, scale);
            box.removeFromLeft (12.0f);
            drawSpectrumPanel (g, box.withHeight (side), m);

            // The first harmonics in figures, for those who read rather than look.
            g.setFont (font (13.0f));
            // Each figure takes its share of what is left, a fifth, then a quarter of the rest and
            // so on, which makes five equal fields: 528 / 5 = 105.6, then 422.4 / 4 = 105.6.
            for (int h = 2; h <= 6; ++h)
            {
                const auto db = m.harmonicsDb[(size_t) h - 1];
                g.setColour (h % 2 == 0 ? cream : creamDim);
                g.drawText ("H" + juce::String (h) + "  " + (db < -119.5f ? juce::String ("< -120") : juce::String (juce::roundToInt (db))) + " dB",
                            levels.removeFromLeft (levels.getWidth() / (float) (7 - h)), juce::Justification::centredLeft);
            }
        }
    }

    const std::array<CharacterPlot::Setting, 6>& CharacterPlot::settings()
    {
        // Built once, on the first call, and kept until the program ends, so callers may hold on
        // to the reference.
        static const std::array<Setting, 6> all = [] {
            // Matched to engine::characterSettings by position, so the two must be reordered
            // together; the assertion below catches only a difference in number.
            const juce::uint32 colours[] = { 0xffd4845f, 0xffe9b45a, 0xff6fb1bc, 0xff92d1b4, 0xffb9a3e3, 0xffe96f7c };
            static_assert (std::size (colours) == std::size (engine::characterSettings));
            std::array<Setting, 6> settings {};

            for (size_t i = 0; i < settings.size(); ++i)
                settings[i] = { engine::characterSettings[i], colours[i] };

            return settings;
        }();
        return all;
    }

    CharacterPlot::Measurement CharacterPlot::measure (const Setting& setting, const std::function<void (plugin::TarvenHolmProcessor&)>& configure)
    {
        // configure runs twice for each measurement, once on each tone's own processor, so it must
        // set the same parameters both times.
        Measurement m { setting, {}, {}, {}, 0.0f };

        // Transfer: one period of a 200 Hz sine after half a second.
        {
            // The 24000 samples to settle are 100 whole periods of 240, so the window opens where
            // the input crosses zero upwards. The loop takes 241 points, one more than a period,
            // so that the curve closes once the output repeats.
            const int period = (int) (sampleRate / 200.0), settle = (int) (sampleRate / 2);
            const auto input = sine (200.0, 1.0f, settle + period + 1);
            const auto output = run (setting, configure, input);

            for (int i = settle; i <= settle + period; ++i)
                m.curve.emplace_back (input.getSample (0, i), output.getSample (0, i));
        }

        // Spectrum: a 1 kHz sine at -6 dBFS, windowed after a quarter of a second.
        {
            const int size = 1 << fftOrder, settle = (int) (sampleRate / 4);
            const auto output = run (setting, configure, sine (1000.0, 0.5f, settle + size));

            // The transform works in place and needs twice its size in floats: samples go into the
            // first half, magnitudes come back in the same array.
            std::vector<float> data ((size_t) size * 2, 0.0f);
            for (int i = 0; i < size; ++i)
            {
                // A four-term Blackman-Harris window. 1 kHz falls between two bins, at 341.33, and
                // without a window its leakage would bury weak harmonics; the price is a peak
                // about 4 bins wide to each side.
                const auto w = 0.35875 - 0.48829 * std::cos (juce::MathConstants<double>::twoPi * i / size)
                               + 0.14128 * std::cos (2.0 * juce::MathConstants<double>::twoPi * i / size)
                               - 0.01168 * std::cos (3.0 * juce::MathConstants<double>::twoPi * i / size);
                data[(size_t) i] = output.getSample (0, settle + i) * (float) w;
            }

            juce::dsp::FFT fft (fftOrder);
            fft.performFrequencyOnlyForwardTransform (data.data(), true);

            const auto binHz = sampleRate / size;
            // Searches as far as the window spreads a tone: 1000 Hz gives centre 341 and bins 337
            // to 345. The limits keep it within the bins from 0 to half the rate, the ones the
            // transform was asked for.
            const auto peakNear = [&] (double hz) {
                const auto centre = (int) std::lround (hz / binHz);
                float peak = 0.0f;
                for (int b = std::max (0, centre - 4); b <= std::min (size / 2, centre + 4); ++b)
                    peak = std::max (peak, data[(size_t) b]);
                return peak;
            };

            // Every level below is divided by this. The tiny floor keeps a silent output from
            // dividing by zero; it then ends at -200 dB and 0 % THD.
            const auto fundamental = std::max (1.0e-12f, peakNear (1000.0));
            double distortion = 0.0;

            for (int h = 1; h <= 10; ++h)
            {
                const auto level = peakNear (1000.0 * h) / fundamental;
                m.harmonicsDb[(size_t) h - 1] = juce::Decibels::gainToDecibels (level, -200.0f);
                if (h > 1)
                    distortion += (double) level * level;
            }

            // The root of the summed squares of H2 to H10, relative to the fundamental: levels of
            // 0.03 and 0.04 give sqrt (0.0009 + 0.0016) = 0.05, or 5 %.
            m.thdPercent = (float) (100.0 * std::sqrt (distortion));

            // Divided by the same fundamental as the harmonics, so that the dots drawn for them
            // sit at the height of this curve's peaks.
            for (int b = 0; b <= size / 2; ++b)
                m.spectrumDb.push_back (juce::Decibels::gainToDecibels (data[(size_t) b] / fundamental, -200.0f));
        }

        return m;
    }

    float CharacterPlot::curveScale (const std::vector<Measurement>& measurements)
    {
        // Starting at 1 keeps full scale in view for quiet outputs and gives an empty list a
        // usable range. With the 5 % of headroom a peak of 1.2 gives 1.26, while one of 0.9 leaves
        // 1. Inputs need no check, since the sine stays within 1.
        float scale = 1.0f;
        for (const auto& m : measurements)
            for (const auto& p : m.curve)
                scale = std::max (scale, std::abs (p.y) * 1.05f);

        return scale;
    }

    juce::Image CharacterPlot::draw (const std::vector<Measurement>& measurements, float scale, const juce::String& caption)
    {
        jassert (! measurements.empty());

        // Every card has the size it has among all six, and fewer cards make a smaller image; a lone
        // card is widened some, so that the header and the footer take few lines.
        constexpr int maxColumns = 3, minWidth = 760;
        constexpr float headerHeight = 78.0f, footerHeight = 26.0f;
        const auto count = (int) measurements.size();
        const auto columns = std::min (count, maxColumns), rows = (count + maxColumns - 1) / maxColumns;
        // Six cards: 72 + 3 * 560 + 2 * 24 = 1800. One card: 72 + 560 = 632, raised to 760.
        const auto width = std::max (minWidth, 2 * margin + juce::roundToInt ((float) columns * cardWidth) + gap * (columns - 1));
        const auto textWidth = (float) (width - 2 * margin);

        // The text is broken into lines first, because the image's height depends on their number.
        // The font sizes here and for the footnote must match those in drawHeader and drawFooter,
        // or lines that fit here could be too wide when drawn.
        const auto headline = fitLines ({ "Transfer curves and harmonics of " + subjectOf (measurements), juce::String::fromUTF8 ("\xe2\x80\x94  ") + caption },
                                        font (17.0f), textWidth);
        const auto footnote = fitLines ({ "Measured through the plug-in's own processor at 48 kHz.",
                                          "Left: output against input for a 200 Hz sine at 0 dBFS (dashed: unity).",
                                          "Right: spectrum of a 1 kHz sine at -6 dBFS, dB relative to the fundamental." },
                                        font (13.0f), textWidth);
        const auto header = headerHeight + headerLine * (float) (headline.size() - 1);
        const auto footer = footerHeight + footerLine * (float) (footnote.size() - 1);
        // Six cards with one line each of headline and footnote: 72 + (78 + 12 + 2 * 344 + 24 +
        // 26) = 900.
        const auto height = 2 * margin + juce::roundToInt (header + 12.0f + (float) rows * cardHeight + (float) (gap * (rows - 1)) + footer);

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d1e22), 0.0f, 0.0f, background, 0.0f, (float) height, false));
        g.fillAll();

        auto area = juce::Rectangle<float> ((float) width, (float) height).reduced ((float) margin);
        drawHeader (g, area.removeFromTop (header), headline);
        drawFooter (g, area.removeFromBottom (footer), footnote);

        // Shares out the width there is: two or more cards get their 560 back, a lone one in the
        // 760-pixel image gets 688.
        const auto columnWidth = (area.getWidth() - (float) (gap * (columns - 1))) / (float) columns;
        area.removeFromTop (12.0f);

        for (size_t i = 0; i < measurements.size(); ++i)
        {
            // Fills row by row: with three columns, index 4 goes to column 1 of row 1.
            const auto column = (int) i % columns, row = (int) i / columns;
            drawCard (g,
                      juce::Rectangle<float> (area.getX() + (float) column * (columnWidth + (float) gap),
                                              area.getY() + (float) row * (cardHeight + (float) gap), columnWidth, cardHeight),
                      measurements[i], scale);
        }

        return image;
    }
}
