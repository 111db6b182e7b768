#include "controls/TarvenColours.h"
#include "editor/TarvenHolmEditor.h"
#include "support/PngFile.h"
#include "support/ProcessorFixture.h"

#include <cmath>

using namespace testing_support;

namespace
{
    const juce::Colour amber = TarvenColours::tarven, red { 0xffcc5750 };
    const juce::Rectangle<int> curveArea { 262, 104, 298, 238 }, characterArea { 584, 104, 204, 340 }, lampArea { 752, 36, 24, 24 };

    /** Records the areas a component is asked to repaint, its children's included. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        std::vector<juce::Rectangle<int>> areas;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas.push_back ({ 0, 0, 820, 510 });
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return true;
        }
        void releaseResources() override {}

        bool saw (juce::Rectangle<int> area) const { return std::find (areas.begin(), areas.end(), area) != areas.end(); }
    };

    /** A processor with its editor, visible (so that repaints are reported) but on no screen. */
    struct EditorFixture
    {
        explicit EditorFixture (std::initializer_list<std::pair<const char*, float>> settings = {})
        {
            for (auto [id, value] : settings)
                processor.setPlainValue (id, value);

            editor = std::make_unique<TarvenHolmEditor> (processor);
            editor->setVisible (true);
            recorder = new RepaintRecorder();
            editor->setCachedComponentImage (recorder);   // the editor owns it
        }

        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, 820, 510, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            return image;
        }

        void tick (int times = 1)
        {
            recorder->areas.clear();
            for (int i = 0; i < times; ++i)
                editor->timerCallback();
        }

        TarvenHolmProcessor processor;
        std::unique_ptr<TarvenHolmEditor> editor;
        RepaintRecorder* recorder = nullptr;
    };

    juce::File renderFolder()
    {
        const auto build = juce::SystemStats::getEnvironmentVariable ("TARVEN_BUILD_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
        auto folder = juce::File (build).getChildFile ("renders/editor");
        folder.createDirectory();
        return folder;
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        ASSERT_TRUE (testing_support::writePng (file, image).wasOk()) << file.getFullPathName();
    }

    float distance (juce::Colour a, juce::Colour b)
    {
        return (float) (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()));
    }

    /** The pixel of the region closest in colour to the target, and how close it is. */
    float closest (const juce::Image& image, juce::Rectangle<int> region, juce::Colour target)
    {
        auto best = 1e9f;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                best = std::min (best, distance (image.getPixelAt (x, y), target));
        return best;
    }

    juce::Rectangle<int> grown (juce::Rectangle<int> r) { return r.expanded (4); }

    /** Geometry of the plot inside the curve panel. */
    struct Plot
    {
        float cx = 262 + 298 * 0.5f, cy = 104 + 24 + 12 + (238 - 36 - 24) * 0.5f;
        float hw = (298 - 28 - 28) * 0.5f, hh = (238 - 36 - 24) * 0.5f;
    };
}

TEST (EditorState, OpeningOnSizzleShowsSizzleAtOnce)
{
    EditorFixture f ({ { "character", 3.0f }, { "tubetype", 1.0f }, { "tapespeed", 1.0f }, { "drive", 0.6f } });
    const auto state = f.editor->displayState();

    EXPECT_EQ (state.character, 3);
    EXPECT_EQ (state.variant, 0);
    EXPECT_EQ (state.selectorIndex, 3);
    EXPECT_FALSE (state.tubeActive);
    EXPECT_FALSE (state.tapeActive);
    EXPECT_EQ (TarvenHolmEditor::describe (3, 0).substring (0, 10), "Two stages");

    const auto image = f.render();
    EXPECT_LT (closest (image, curveArea, red), 12.0f) << "the Sizzle curve is red";
    EXPECT_GT (closest (image, curveArea.reduced (20), amber), 40.0f) << "and nothing in the plot is amber";
}

TEST (EditorState, VariantSwitchOfAnInactiveCharacterLeavesTheDisplayAlone)
{
    EditorFixture f ({ { "character", 1.0f } });
    f.tick();

    f.processor.setPlainValue ("tubetype", 1.0f);
    f.tick();
    EXPECT_EQ (f.editor->displayState().variant, 0);
    EXPECT_FALSE (f.recorder->saw (grown (curveArea)));
    EXPECT_FALSE (f.recorder->saw (grown (characterArea)));

    f.processor.setPlainValue ("character", 0.0f);
    f.tick();
    EXPECT_EQ (f.editor->displayState().character, 0);
    EXPECT_EQ (f.editor->displayState().variant, 1) << "Tube shows Pentode at once";
    EXPECT_TRUE (f.editor->displayState().tubeActive);
    EXPECT_FALSE (f.editor->displayState().tapeActive);
    EXPECT_TRUE (f.recorder->saw (grown (characterArea)));
    EXPECT_TRUE (f.recorder->saw (grown (curveArea)));
}

TEST (EditorState, DriveBelowTheThresholdDoesNotRedrawTheCurve)
{
    EditorFixture f ({ { "drive", 0.5f } });
    f.tick (3);

    f.processor.setPlainValue ("drive", 0.50005f);
    f.tick();
    EXPECT_FALSE (f.recorder->saw (grown (curveArea)));
    EXPECT_EQ (f.editor->displayState().drive, 0.5f);

    f.processor.setPlainValue ("drive", 0.5002f);
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (curveArea)));
    EXPECT_NEAR (f.editor->displayState().drive, 0.5002f, 1e-7f);
}

TEST (EditorState, LampSettlesInSilenceAndFollowsTheLevel)
{
    for (auto [character, scale] : { std::pair { 0.0f, 1.0f }, { 3.0f, 0.8f } })
    {
        EditorFixture f ({ { "drive", 0.7f }, { "character", character } });
        f.tick (100);
        EXPECT_NEAR (f.editor->displayState().lampLevel, (0.22f + 0.78f * std::pow (0.7f, 0.8f) * 0.88f) * scale, 1e-4f) << character;
    }

    EditorFixture f;
    for (auto [level, shown] : { std::pair { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 0.4f, 0.4f } })
    {
        f.processor.inputLevel = level;
        f.tick();
        EXPECT_EQ (f.editor->displayState().meterLevel, shown) << "input level " << level;
    }
}

TEST (EditorRepaint, TicksRepaintOnlyTheAreasThatChanged)
{
    EditorFixture f;
    f.tick (100);   // settle the lamp

    f.tick();
    EXPECT_TRUE (f.recorder->areas.empty()) << "an idle tick repaints nothing";

    f.processor.inputLevel = 0.5f;
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (curveArea)));
    EXPECT_TRUE (f.recorder->saw (grown (lampArea)));
    EXPECT_FALSE (f.recorder->saw (grown (characterArea)));

    f.processor.setPlainValue ("character", 2.0f);
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (characterArea)));
    EXPECT_TRUE (f.recorder->saw (grown (curveArea)));
    EXPECT_TRUE (f.recorder->saw ({ 596, 127, 180, 148 })) << "the selector";
    EXPECT_TRUE (f.recorder->saw ({ 676, 290, 100, 20 })) << "the tube switch went dark";

    for (const auto& area : f.recorder->areas)
        EXPECT_NE (area, juce::Rectangle<int> (0, 0, 820, 510)) << "never the whole editor";
}

TEST (EditorPaint, BackgroundHairlinesAndLabels)
{
    EditorFixture f ({ { "character", 0.0f }, { "tubetype", 1.0f } });
    const auto image = f.render();

    EXPECT_LT (distance (image.getPixelAt (5, 0), juce::Colour (0xff2b1e1a)), 4.0f);
    EXPECT_LT (distance (image.getPixelAt (5, 509), juce::Colour (0xff110c0a)), 4.0f);

    // Hairlines: amber washes over the background on their rows, not on the rows next to them.
    for (int row : { 84, 356, 476 })
    {
        const auto x = row == 356 ? 300 : 400;
        EXPECT_GT (image.getPixelAt (x, row).getRed() - image.getPixelAt (x, row - 2).getRed(), 8) << "row " << row;
    }

    // TUBE lit in amber while Tube is on, TAPE dim.
    EXPECT_LT (closest (image, { 600, 290, 60, 20 }, amber), 40.0f);
    EXPECT_GT (closest (image, { 600, 320, 60, 20 }, amber), 60.0f);

    // Pentode and 30 ips have their own descriptions.
    const auto hint = juce::Rectangle<int> (600, 362, 176, 70);
    const auto pentode = image.getClippedImage (hint).createCopy();
    f.processor.setPlainValue ("tubetype", 0.0f);
    f.tick();
    const auto triode = f.render().getClippedImage (hint).createCopy();
    int differing = 0;
    for (int y = 0; y < hint.getHeight(); ++y)
        for (int x = 0; x < hint.getWidth(); ++x)
            differing += triode.getPixelAt (x, y) != pentode.getPixelAt (x, y);
    EXPECT_GT (differing, 200);

    EXPECT_TRUE (TarvenHolmEditor::describe (0, 1).startsWith ("Pentode:"));
    EXPECT_TRUE (TarvenHolmEditor::describe (1, 1).startsWith ("30 ips:"));
    EXPECT_TRUE (TarvenHolmEditor::describe (1, 0).startsWith ("15 ips:"));
}

TEST (EditorPaint, CurveAndLevelDot)
{
    const Plot plot;
    const auto near = [] (float x, float y) { return juce::Rectangle<int> ((int) x - 1, (int) y - 1, 3, 3); };

    EditorFixture f ({ { "drive", 0.0f } });   // the identity: through the centre and (0.5, 0.5)
    const auto silent = f.render();
    EXPECT_LT (closest (silent, near (plot.cx, plot.cy), amber), 40.0f);
    EXPECT_LT (closest (silent, near (plot.cx + 0.5f * plot.hw, plot.cy - 0.5f * plot.hh), amber), 40.0f);

    f.processor.inputLevel = 0.003f;
    f.tick();
    const auto quiet = f.render();
    f.processor.inputLevel = 0.5f;
    f.tick();
    const auto loud = f.render();

    const auto dot = juce::Rectangle<int> (16, 16).withCentre ({ (int) (plot.cx + 0.5f * plot.hw), (int) (plot.cy - 0.5f * plot.hh) });
    int quietDiffers = 0, loudDiffers = 0;
    for (int y = curveArea.getY(); y < curveArea.getBottom(); ++y)
        for (int x = curveArea.getX(); x < curveArea.getRight(); ++x)
        {
            quietDiffers += quiet.getPixelAt (x, y) != silent.getPixelAt (x, y);
            const auto differs = loud.getPixelAt (x, y) != silent.getPixelAt (x, y);
            loudDiffers += differs;
            EXPECT_TRUE (! differs || dot.contains (x, y)) << "the dot changed (" << x << ", " << y << ")";
        }

    EXPECT_EQ (quietDiffers, 0) << "no dot at a level of 0.003";
    EXPECT_GT (loudDiffers, 40) << "a dot at 0.5";
    EXPECT_LT (distance (loud.getPixelAt ((int) std::round (plot.cx + 0.5f * plot.hw), (int) std::round (plot.cy - 0.5f * plot.hh)), amber), 40.0f);

    // The widest curve any setting draws (Tube Triode near drive 0.53 reaches -1.053 at x = -1)
    // stays inside the plot, which also clips the line.
    EditorFixture widest ({ { "drive", 0.534f } });
    const auto image = widest.render();
    EXPECT_LT (closest (image, { 290, (int) (plot.cy + 1.053f * plot.hh) - 2, 4, 5 }, amber), 60.0f);
}

TEST (EditorPaint, GoldenRenderPerCharacter)
{
    const auto golden = juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/editor/golden");
    const auto update = juce::SystemStats::getEnvironmentVariable ("TARVEN_UPDATE_GOLDEN", {}) == "1";
    const char* const names[] = { "tube", "tape", "iron", "sizzle" };

    for (int character = 0; character < 4; ++character)
    {
        EditorFixture f ({ { "character", (float) character }, { "drive", 0.55f } });
        f.processor.inputLevel = 0.4f;
        f.tick (60);
        const auto image = f.render();
        const auto file = golden.getChildFile (juce::String (names[character]) + ".png");
        writePng (image, renderFolder().getChildFile (file.getFileName()));

        if (update)
        {
            writePng (image, file);
            continue;
        }

        const auto expected = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (expected.isValid()) << file.getFullPathName() << " (TARVEN_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ (expected.getBounds(), image.getBounds());

        int off = 0;
        for (int y = 0; y < 510; ++y)
            for (int x = 0; x < 820; ++x)
                off += distance (expected.getPixelAt (x, y), image.getPixelAt (x, y)) > 24.0f;

        EXPECT_LT (off, 50) << names[character] << ": " << off << " pixels differ from the golden render";
    }
}
