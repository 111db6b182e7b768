/*
 * Checks that the editor shows the processor's parameters and levels, repaints just what changed,
 * and keeps its picture and hit areas at other sizes. The tests share a fixture that sets
 * parameters, builds the editor, drives its timer callback by hand and renders it into an image in
 * memory. Most checks follow one path: set a value on the processor, tick, then read the display
 * state, the recorded repaint areas or the rendered pixels. The tick matters, because the editor
 * picks up a change in its timer callback. Golden tests compare whole renders with stored PNG
 * files, or rewrite those files when TARVEN_UPDATE_GOLDEN is 1.
 */
#include "controls/TarvenColours.h"
#include "editor/EditorLayout.h"
#include "editor/HostScale.h"
#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "support/ProcessorFixture.h"
#include "support/Render.h"

#include <cmath>
#include <limits>

namespace engine = tarven::engine;
namespace editor = tarven::editor;
namespace controls = tarven::controls;
using tarven::plugin::TarvenHolmProcessor;
using editor::TarvenHolmEditor;
using namespace tarven::testing;
namespace params = tarven::plugin::params;
namespace layout = editor::layout;

namespace
{
    // Amber marks what is lit and the curves other than Sizzle's, which is red; the tests search
    // renders for these two colours within a tolerance.
    const juce::Colour amber = controls::colours::tarven, red = controls::colours::sizzle;

    /** Records the areas a component is asked to repaint, its children's included. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        // In the editor's own coordinates and in the order reported. tick() empties the list
        // first, so it holds what the last call to tick() caused, plus anything repainted since.
        std::vector<juce::Rectangle<int>> areas;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            // A request to repaint everything arrives without a rectangle, so the window's bounds
            // stand in for it. That lets a test find a full repaint by comparing areas with
            // layout::window.
            areas.push_back (layout::window);
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return true;
        }
        void releaseResources() override {}

        // Matches a whole rectangle exactly. An area that merely overlaps or contains the wanted
        // one does not count, so a test must name the very rectangle the editor asks for, margin
        // included.
        bool saw (juce::Rectangle<int> area) const { return std::find (areas.begin(), areas.end(), area) != areas.end(); }
    };

    /** A processor with its editor, visible (so that repaints are reported) but on no screen. */
    struct EditorFixture
    {
        explicit EditorFixture (std::initializer_list<std::pair<const char*, float>> settings = {})
        {
            // The settings go in before the editor exists, so it opens on them as it would on a
            // restored session, and a test can check its first state without a tick.
            for (auto [id, value] : settings)
                processor.setPlainValue (id, value);

            editor = std::make_unique<TarvenHolmEditor> (processor);
            editor->setVisible (true);
            // A raw pointer, because the editor takes ownership in the next call and deletes the
            // recorder with itself. It is valid as long as the editor lives.
            recorder = new RepaintRecorder();
            editor->setCachedComponentImage (recorder);   // the editor owns it
        }

        // Calls paintEntireComponent directly, which draws the editor and its children without
        // going through the cached image; the recorder's paint is empty and would give a blank
        // picture. The image starts out transparent and uses the software type, so its pixels can
        // be read back straight from memory.
        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, layout::width, layout::height, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            return image;
        }

        // Runs the timer callback directly instead of waiting for a message loop, so a test
        // decides exactly how many steps pass. The areas are cleared once, before the first step:
        // after tick (3) they hold the repaints of all three.
        void tick (int times = 1)
        {
            recorder->areas.clear();
            for (int i = 0; i < times; ++i)
                editor->timerCallback();
        }

        // Declared before the editor, which refers to it: members are destroyed in reverse order,
        // so the editor goes first while its processor still exists.
        TarvenHolmProcessor processor;
        std::unique_ptr<TarvenHolmEditor> editor;
        RepaintRecorder* recorder = nullptr;
    };

    /** Whether any pixel of the region is the target colour, within a tolerance on every channel. */
    bool shows (const juce::Image& image, juce::Rectangle<int> region, juce::Colour target, int tolerance)
    {
        // The right and bottom edges are exclusive, as in juce::Rectangle. One matching pixel is
        // enough, so an empty region gives false, and a check that a colour is absent is stricter
        // with a larger tolerance.
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (near (image.getPixelAt (x, y), target, tolerance))
                    return true;
        return false;
    }

    // The margin expected around the areas the editor repaints for itself, such as the panels and
    // the lamp. Child controls report their plain bounds, so their checks do without it.
    juce::Rectangle<int> grown (juce::Rectangle<int> r) { return r.expanded (4); }
}

TEST (EditorState, OpeningOnSizzleShowsSizzleAtOnce)
{
    // Both variant parameters are at 1 here, yet the variant is expected to be 0: Sizzle has none,
    // and the settings of Tube and Tape must not leak into its display. No tick runs before the
    // state is read, so the constructor has to fill it.
    EditorFixture f ({ { params::character, 3.0f }, { params::tubeType, 1.0f }, { params::tapeSpeed, 1.0f }, { params::drive, 0.6f } });
    const auto state = f.editor->displayState();

    EXPECT_EQ (state.character, (int) engine::Character::Sizzle);
    EXPECT_EQ (state.variant, 0);
    EXPECT_EQ (state.selectorIndex, 3);
    EXPECT_FALSE (state.tubeActive);
    EXPECT_FALSE (state.tapeActive);
    EXPECT_EQ (TarvenHolmEditor::describe (engine::Character::Sizzle, 0).substring (0, 10), "Two stages");

    const auto image = f.render();
    EXPECT_TRUE (shows (image, layout::curvePanel, red, 4)) << "the Sizzle curve is red";
    // Leaves out the outer 20 pixels of the panel, so amber near its edge does not count against
    // the plot.
    EXPECT_FALSE (shows (image, layout::curvePanel.reduced (20), amber, 13)) << "and nothing in the plot is amber";
}

TEST (EditorState, ACharacterValueThatIsNotANumberShowsTube)
{
    // What a broken host may leave in the raw value; the audio code reads it as Tube too.
    EditorFixture f ({ { params::character, 2.0f }, { params::tapeSpeed, 1.0f } });
    // Stores into the parameter's atomic directly, past any conversion or range limit that setting
    // the parameter would apply. The fixture starts at character 2, so Tube in the state below
    // cannot simply be left over from before.
    f.processor.parameters.getRawParameterValue (params::character)->store (std::numeric_limits<float>::quiet_NaN());
    f.tick();

    const auto state = f.editor->displayState();
    EXPECT_EQ (state.character, (int) engine::Character::Tube);
    EXPECT_EQ (state.selectorIndex, (int) engine::Character::Tube);
    EXPECT_TRUE (state.tubeActive);
    EXPECT_FALSE (state.tapeActive);
}

TEST (EditorState, VariantSwitchOfAnInactiveCharacterLeavesTheDisplayAlone)
{
    // Character 1 is Tape, so the tube type changed below belongs to a character that is not
    // showing. The new value must still be picked up once Tube is selected, which the second half
    // checks.
    EditorFixture f ({ { params::character, 1.0f } });
    f.tick();

    f.processor.setPlainValue (params::tubeType, 1.0f);
    f.tick();
    EXPECT_EQ (f.editor->displayState().variant, 0);
    EXPECT_FALSE (f.recorder->saw (grown (layout::curvePanel)));
    EXPECT_FALSE (f.recorder->saw (grown (layout::characterPanel)));

    f.processor.setPlainValue (params::character, 0.0f);
    f.tick();
    EXPECT_EQ (f.editor->displayState().character, (int) engine::Character::Tube);
    EXPECT_EQ (f.editor->displayState().variant, 1) << "Tube shows Pentode at once";
    EXPECT_TRUE (f.editor->displayState().tubeActive);
    EXPECT_FALSE (f.editor->displayState().tapeActive);
    EXPECT_TRUE (f.recorder->saw (grown (layout::characterPanel)));
    EXPECT_TRUE (f.recorder->saw (grown (layout::curvePanel)));
}

TEST (EditorState, DriveBelowTheThresholdDoesNotRedrawTheCurve)
{
    EditorFixture f ({ { params::drive, 0.5f } });
    f.tick (3);

    // A change of 0.00005 is below the threshold and one of 0.0002 is above it. After the small
    // one the state keeps exactly 0.5, the drive of the curve still on screen, so state and
    // picture agree.
    f.processor.setPlainValue (params::drive, 0.50005f);
    f.tick();
    EXPECT_FALSE (f.recorder->saw (grown (layout::curvePanel)));
    EXPECT_EQ (f.editor->displayState().drive, 0.5f);

    f.processor.setPlainValue (params::drive, 0.5002f);
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (layout::curvePanel)));
    // Floats just above 0.5 lie about 6e-8 apart, so this allows one step of rounding on the way
    // through the parameter.
    EXPECT_NEAR (f.editor->displayState().drive, 0.5002f, 1e-7f);
}

TEST (EditorState, LampSettlesInSilenceAndFollowsTheLevel)
{
    for (auto [character, scale] : { std::pair { 0.0f, 1.0f }, { 3.0f, 0.8f } })
    {
        EditorFixture f ({ { params::drive, 0.7f }, { params::character, character } });
        // The lamp moves towards its target over many ticks; 100 bring it within 1e-4 of the
        // resting level.
        f.tick (100);
        // The resting level follows the drive, and Sizzle scales it by 0.8. At drive 0.7, 0.7 to
        // the power 0.8 is about 0.752, so Tube rests near 0.22 + 0.78 * 0.752 * 0.88 = 0.736 and
        // Sizzle near 0.589.
        EXPECT_NEAR (f.editor->displayState().lampLevel, (0.22f + 0.78f * std::pow (0.7f, 0.8f) * 0.88f) * scale, 1e-4f) << character;
    }

    EditorFixture f;
    // The meter is limited to 0 to 1 and takes a new level in a single tick, without smoothing, so
    // the values can be compared exactly.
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
    // Without this the lamp would still be moving, and the idle tick below would report its area.
    f.tick (100);   // settle the lamp

    f.tick();
    EXPECT_TRUE (f.recorder->areas.empty()) << "an idle tick repaints nothing";

    f.processor.inputLevel = 0.5f;
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (layout::curvePanel)));
    EXPECT_TRUE (f.recorder->saw (grown (layout::lamp)));
    EXPECT_FALSE (f.recorder->saw (grown (layout::characterPanel)));

    f.processor.setPlainValue (params::character, 2.0f);
    f.tick();
    EXPECT_TRUE (f.recorder->saw (grown (layout::characterPanel)));
    EXPECT_TRUE (f.recorder->saw (grown (layout::curvePanel)));
    // The selector and the switch are components of their own: each repaints its full bounds,
    // which reach the recorder in the editor's coordinates without the margin of 4.
    EXPECT_TRUE (f.recorder->saw (layout::characterSelector)) << "the selector";
    EXPECT_TRUE (f.recorder->saw (layout::tubeSwitch)) << "the tube switch went dark";

    // The list covers the last tick, the one after the character change, which touches the most
    // areas at once. A full repaint would appear here as the window rectangle.
    for (const auto& area : f.recorder->areas)
        EXPECT_NE (area, layout::window) << "never the whole editor";
}

TEST (EditorPaint, BackgroundHairlinesAndLabels)
{
    EditorFixture f ({ { params::character, 0.0f }, { params::tubeType, 1.0f } });
    const auto image = f.render();

    EXPECT_TRUE (near (image.getPixelAt (5, 0), controls::colours::backgroundTop)) << image.getPixelAt (5, 0);
    EXPECT_TRUE (near (image.getPixelAt (5, layout::height - 1), controls::colours::backgroundBottom)) << image.getPixelAt (5, layout::height - 1);

    // Hairlines: amber washes over the background on their rows, not on the rows next to them.
    for (const auto& line : { layout::titleLine, layout::knobLine, layout::footerLine })
    {
        // Compares with the row two above, since the one directly next to the line might share
        // some of its wash. The background gradient changes little over two rows, so a rise of
        // more than 8 in red comes from the line.
        const auto x = line.getCentreX(), row = line.getY();
        EXPECT_GT (image.getPixelAt (x, row).getRed() - image.getPixelAt (x, row - 2).getRed(), 8) << "row " << row;
    }

    // TUBE lit in amber while Tube is on, TAPE dim.
    EXPECT_TRUE (shows (image, layout::tubeRow.withWidth (60), amber, 13));
    // The first 60 pixels of a row hold its label and leave out the switch. The tolerance is wider
    // than for the lit label, so even a near amber would fail here.
    EXPECT_FALSE (shows (image, layout::tapeRow.withWidth (60), amber, 20));

    // Pentode and 30 ips have their own descriptions.
    const auto hint = layout::hint;
    // A clipped image shares the pixels of the render it was cut from; the copy has its own and
    // counts its coordinates from the hint's corner, which is why the loops below start at 0.
    const auto pentode = image.getClippedImage (hint).createCopy();
    f.processor.setPlainValue (params::tubeType, 0.0f);
    f.tick();
    const auto triode = f.render().getClippedImage (hint).createCopy();
    int differing = 0;
    for (int y = 0; y < hint.getHeight(); ++y)
        for (int x = 0; x < hint.getWidth(); ++x)
            differing += triode.getPixelAt (x, y) != pentode.getPixelAt (x, y);
    // A high bar, so that the text itself must have changed and not just a few smoothed edge
    // pixels.
    EXPECT_GT (differing, 200);

    using engine::Character;
    EXPECT_TRUE (TarvenHolmEditor::describe (Character::Tube, 1).startsWith ("Pentode:"));
    EXPECT_TRUE (TarvenHolmEditor::describe (Character::Tape, 1).startsWith ("30 ips:"));
    EXPECT_TRUE (TarvenHolmEditor::describe (Character::Tape, 0).startsWith ("15 ips:"));
    EXPECT_EQ (TarvenHolmEditor::describe (Character::Iron, 1), TarvenHolmEditor::describe (Character::Iron, 0)) << "Iron has one";
}

TEST (EditorPaint, CurveAndLevelDot)
{
    const auto around = [] (juce::Point<float> p) { return juce::Rectangle<int> ((int) p.x - 1, (int) p.y - 1, 3, 3); };
    // At drive 0 the output equals the input, so the curve's points are known without computing
    // the shaper: input 0.5 is drawn at height 0.5, and a level of 0.5 puts the dot on that same
    // point.
    const auto centre = layout::curvePoint (0.0f, 0.0f), half = layout::curvePoint (0.5f, 0.5f);

    EditorFixture f ({ { params::drive, 0.0f } });   // the identity: through the centre and (0.5, 0.5)
    // The reference for both comparisons below, so it has to be rendered before the input level is
    // first set.
    const auto silent = f.render();
    EXPECT_TRUE (shows (silent, around (centre), amber, 13));
    EXPECT_TRUE (shows (silent, around (half), amber, 13));

    f.processor.inputLevel = 0.003f;
    f.tick();
    const auto quiet = f.render();
    f.processor.inputLevel = 0.5f;
    f.tick();
    const auto loud = f.render();

    // The dot must fit in these 16 by 16 pixels. Any other pixel of the panel that changes with
    // the level fails the test, so the curve and grid have to be redrawn identically.
    const auto dot = juce::Rectangle<int> (16, 16).withCentre (half.toInt());
    const auto& panel = layout::curvePanel;
    int quietDiffers = 0, loudDiffers = 0;
    for (int y = panel.getY(); y < panel.getBottom(); ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
        {
            quietDiffers += quiet.getPixelAt (x, y) != silent.getPixelAt (x, y);
            const auto differs = loud.getPixelAt (x, y) != silent.getPixelAt (x, y);
            loudDiffers += differs;
            EXPECT_TRUE (! differs || dot.contains (x, y)) << "the dot changed (" << x << ", " << y << ")";
        }

    EXPECT_EQ (quietDiffers, 0) << "no dot at a level of 0.003";
    EXPECT_GT (loudDiffers, 40) << "a dot at 0.5";
    EXPECT_TRUE (near (loud.getPixelAt (juce::roundToInt (half.x), juce::roundToInt (half.y)), amber, 13));

    // The widest curve any setting draws (Tube Triode near drive 0.53 reaches -1.053 at x = -1)
    // stays inside the plot, which also clips the line.
    EditorFixture widest ({ { params::drive, 0.534f } });
    const auto image = widest.render();
    const auto lowest = layout::curvePoint (-1.0f, -1.053f);
    // A few pixels to the right of the curve's end at x = -1 and two rows either side of its
    // lowest point, to allow for rounding and the smoothed line.
    EXPECT_TRUE (shows (image, { (int) lowest.x, (int) lowest.y - 2, 4, 5 }, amber, 20));
}

TEST (EditorPaint, GoldenRenderPerCharacter)
{
    const auto golden = juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/editor/golden");
    const auto update = juce::SystemStats::getEnvironmentVariable ("TARVEN_UPDATE_GOLDEN", {}) == "1";
    const char* const names[] = { "tube", "tape", "iron", "sizzle" };

    for (int character = 0; character < 4; ++character)
    {
        // The parameter's value doubles as the index into names, so both must stay in the order
        // Tube, Tape, Iron, Sizzle. GoldenState repeats the settings used here for Tube; change
        // them together, as both compare with tube.png.
        EditorFixture f ({ { params::character, (float) character }, { params::drive, 0.55f } });
        f.processor.inputLevel = 0.4f;
        f.tick (60);
        const auto image = f.render();
        const auto file = golden.getChildFile (juce::String (names[character]) + ".png");
        // Written before the comparison, so a failing test leaves the current picture to set
        // beside the golden.
        EXPECT_TRUE (writePng (renderFolder ("editor").getChildFile (file.getFileName()), image).wasOk());

        if (update)
        {
            // When updating, the render becomes the golden and nothing is compared for this
            // character.
            ASSERT_TRUE (writePng (file, image).wasOk()) << file.getFullPathName();
            continue;
        }

        const auto expected = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (expected.isValid()) << file.getFullPathName() << " (TARVEN_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ (expected.getBounds(), image.getBounds());

        int off = 0;
        for (int y = 0; y < layout::height; ++y)
            for (int x = 0; x < layout::width; ++x)
                off += ! near (expected.getPixelAt (x, y), image.getPixelAt (x, y), 8);

        // Up to 49 pixels may be off by more than 8 in some channel, which leaves room for small
        // differences in text and edge smoothing between machines.
        EXPECT_LT (off, 50) << names[character] << ": " << off << " pixels differ from the golden render";
    }
}

TEST (EditorLayout, TheOnOffSwitchesTakeFreeSpace)
{
    // Under the drive knob, over nothing that was there: no control, panel, line or tag.
    const juce::Rectangle<int> taken[] = { layout::driveKnob, layout::toneKnob, layout::mixKnob, layout::outputKnob, layout::characterSelector,
                                           layout::tubeSwitch, layout::tapeSwitch, layout::versionTag, layout::lamp, layout::curvePanel,
                                           layout::characterPanel, layout::titleLine, layout::knobLine, layout::footerLine };

    // Works on the layout's rectangles alone; no editor is built. Both rows are checked against
    // everything in the list, and against each other at the end.
    for (const auto& [row, toggle] : { std::pair { layout::autoGainRow, layout::autoGainSwitch }, { layout::deltaRow, layout::deltaSwitch } })
    {
        EXPECT_TRUE (layout::window.contains (row));
        EXPECT_TRUE (row.contains (toggle)) << "the switch sits in its row";
        EXPECT_EQ (toggle.getRight(), row.getRight());

        for (const auto& other : taken)
            EXPECT_FALSE (row.intersects (other)) << row.toString() << " over " << other.toString();
    }

    EXPECT_FALSE (layout::autoGainRow.intersects (layout::deltaRow));
}

TEST (EditorPaint, AutoGainAndDeltaLightWhileOn)
{
    EditorFixture f;
    // The lamp must be at rest before the first render. If it still moved, its pixels would differ
    // between the two renders and fail the check that only the delta's row changed.
    f.tick (60);
    const auto off = f.render();

    for (const auto& row : { layout::autoGainRow, layout::deltaRow })
        EXPECT_FALSE (shows (off, row, amber, 20)) << row.toString() << ": dim while off";

    // Switched on by the host: the switch moves and lights, with its row's label; the other stays.
    f.processor.setPlainValue (params::delta, 1.0f);
    f.tick();
    EXPECT_TRUE (f.recorder->saw (layout::deltaSwitch));
    EXPECT_TRUE (f.recorder->saw (layout::deltaRow));
    EXPECT_FALSE (f.recorder->saw (layout::autoGainSwitch));

    const auto on = f.render();
    EXPECT_TRUE (shows (on, layout::deltaRow.withWidth (50), amber, 13)) << "DELTA";
    EXPECT_TRUE (shows (on, layout::deltaSwitch, amber, 13)) << "the thumb and ON";
    EXPECT_FALSE (shows (on, layout::autoGainRow, amber, 20));

    int changed = 0;
    for (int y = 0; y < layout::height; ++y)
        for (int x = 0; x < layout::width; ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
            {
                ++changed;
                // ASSERT ends the test at the first stray pixel, where EXPECT would report each
                // one of a large change.
                ASSERT_TRUE (layout::deltaRow.contains (x, y)) << "(" << x << ", " << y << ") changed outside the delta's row";
            }
    EXPECT_GT (changed, 30);

    f.processor.setPlainValue (params::autoGain, 1.0f);
    f.tick();
    EXPECT_TRUE (shows (f.render(), layout::autoGainRow.withWidth (70), amber, 13)) << "AUTO GAIN";
}

// The window at other sizes: the editor's own zoom, and the host's scale drawn on top of it.
namespace
{
    /** The editor drawn as the framework draws it for a screen at this scale. */
    juce::Image snapshotAt (TarvenHolmEditor& editor, float scale = 1.0f)
    {
        // A snapshot covers the local bounds, so the editor's zoom is in its size while a
        // transform set for the host's scale is not; that scale has to be passed in.
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    }

    /** Pixels that are not opaque: where the window shows the host's background. */
    int unpainted (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() != 255;
        return count;
    }

    /** Compares an image with the golden of that name (TARVEN_UPDATE_GOLDEN=1 writes it instead,
        unless the golden is another render's). */
    void expectGolden (const juce::Image& image, const juce::String& name, bool writesTheGolden = true)
    {
        // The ASSERTs below leave this helper and not the calling test, which goes on with its
        // next picture.
        const auto file = juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/editor/golden").getChildFile (name + ".png");
        EXPECT_TRUE (writePng (renderFolder ("editor").getChildFile (file.getFileName()), image).wasOk());

        if (writesTheGolden && juce::SystemStats::getEnvironmentVariable ("TARVEN_UPDATE_GOLDEN", {}) == "1")
        {
            ASSERT_TRUE (writePng (file, image).wasOk()) << file.getFullPathName();
            return;
        }

        const auto expected = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (expected.isValid()) << file.getFullPathName() << " (TARVEN_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ (expected.getBounds(), image.getBounds()) << name;

        int off = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                off += ! near (expected.getPixelAt (x, y), image.getPixelAt (x, y), 8);

        // The same share of the window as at 100 %: 50 of 820 x 510.
        EXPECT_LT (off, 50 * image.getWidth() * image.getHeight() / (layout::width * layout::height))
            << name << ": " << off << " pixels differ from the golden render";
    }

    /** The state of the "tube" golden. */
    struct GoldenState : EditorFixture
    {
        GoldenState()
            : EditorFixture ({ { params::character, 0.0f }, { params::drive, 0.55f } })
        {
            processor.inputLevel = 0.4f;
            tick (60);
        }
    };
}

TEST (EditorScale, GoldenRenderAtEachZoomAndAtTheHostsScale)
{
    // 100 % is the golden of the fixed-size window, unchanged.
    for (auto [zoom, name] : { std::pair { 1.0f, "tube" }, { 1.5f, "tube-150" }, { 2.0f, "tube-200" } })
    {
        // (the 100 % golden is GoldenRenderPerCharacter's, written there)
        GoldenState f;
        f.editor->setZoom (zoom);
        const auto image = snapshotAt (*f.editor);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (juce::roundToInt (820 * zoom), juce::roundToInt (510 * zoom)));
        // At 100 % the picture is compared even in an update run. Its golden is then the one
        // GoldenRenderPerCharacter has just written, as that test is defined earlier and so runs
        // first.
        expectGolden (image, name, zoom != 1.0f);
    }

    // A host scale of 2 (the editor at 100 %, drawn for a screen at twice its pixels) is the
    // 200 % picture.
    {
        GoldenState f;
        f.editor->setScaleFactor (2.0f);
        EXPECT_EQ (f.editor->getBounds(), layout::window) << "the layout keeps its pixels; the host scales them";
        // Must come after the loop above: in an update run the loop writes tube-200 at zoom 2, and
        // this compares with it. It passes false so that the host-scaled render cannot replace
        // that golden.
        expectGolden (snapshotAt (*f.editor, 2.0f), "tube-200", false);
    }
}

TEST (EditorScale, EveryZoomPaintsTheWholeWindow)
{
    // Zooms whose window is a fraction of a pixel larger than the picture (510 x 0.75 = 382.5)
    // included: the window is rounded up and its last row painted.
    for (auto zoom : { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 1.3f })
    {
        EditorFixture f;
        f.editor->setZoom (zoom);
        // Rounds up, less 0.01 so that float noise on a whole product does not add a pixel. At
        // 0.75 the width is 615 exactly, and the height of 382.5 becomes 383.
        const auto expected = juce::Rectangle<int> ((int) std::ceil (820 * zoom - 0.01f), (int) std::ceil (510 * zoom - 0.01f));
        EXPECT_EQ (f.editor->getLocalBounds(), expected) << zoom;
        EXPECT_EQ (unpainted (snapshotAt (*f.editor)), 0) << zoom;
    }
}

TEST (EditorScale, ControlsAreHitWhereTheyAreDrawn)
{
    const juce::Rectangle<int> controls[] = { layout::driveKnob, layout::toneKnob, layout::mixKnob, layout::outputKnob,
                                              layout::characterSelector, layout::tubeSwitch, layout::tapeSwitch };

    for (auto zoom : { 0.75f, 2.0f })
    {
        EditorFixture f;
        f.editor->setZoom (zoom);

        for (const auto& control : controls)
        {
            // The scaled rectangle rounded outwards to whole pixels, the same rule the editor must
            // use to place its controls for the bounds check below to hold.
            const auto drawnAt = (control.toFloat() * zoom).getSmallestIntegerContainer();
            auto* hit = f.editor->getComponentAt (drawnAt.getCentre());
            ASSERT_NE (hit, nullptr);
            // Getting the editor back means no child was hit. It also has to stop the test here,
            // because the loop below would climb past the editor and end on a null parent.
            ASSERT_NE (hit, f.editor.get()) << "nothing at the centre of " << control.toString() << " at " << zoom;

            // The hit may be a part inside a control; climbing to the editor's direct child gives
            // the control whose bounds the layout describes.
            while (hit->getParentComponent() != f.editor.get())
                hit = hit->getParentComponent();
            EXPECT_EQ (hit->getBoundsInParent(), drawnAt) << zoom;
        }

        // The background between the controls is the editor's own: its right-click is the menu.
        for (auto point : { juce::Point { 10, 200 }, juce::Point { 400, 50 }, juce::Point { 300, 200 } })
            EXPECT_EQ (f.editor->getComponentAt ((point.toFloat() * zoom).roundToInt()), f.editor.get()) << point.toString();
    }
}

TEST (EditorScale, ResizedFromOutsideItReturnsToTheChosenSize)
{
    // Declared before the fixture, so the host outlives the editor that is its child.
    juce::Component host;   // a host's window around the editor, as the plug-in wrappers have
    EditorFixture f;
    host.addAndMakeVisible (*f.editor);

    f.editor->setZoom (1.5f);
    f.editor->setScaleFactor (2.0f);

    for (auto [w, h] : { std::pair { 400, 300 }, { 3000, 2000 }, { 820, 510 } })
    {
        // Sizes smaller and larger than the chosen one, and the 100 % size, all have to return to
        // 820 x 510 times 1.5. The host's scale of 2 does not enter into the editor's own bounds.
        f.editor->setSize (w, h);
        EXPECT_EQ (f.editor->getLocalBounds(), juce::Rectangle<int> (1230, 765)) << w << " x " << h;
    }

    // The host's window: the zoom times the host's scale.
    EXPECT_EQ (host.getLocalArea (f.editor.get(), f.editor->getLocalBounds()), juce::Rectangle<int> (2460, 1530));
    host.removeChildComponent (f.editor.get());
}

TEST (EditorScale, TicksRepaintTheZoomedAreas)
{
    EditorFixture f;
    f.editor->setZoom (2.0f);
    f.tick (100);

    f.processor.inputLevel = 0.5f;
    f.tick();
    // The margin is added in layout pixels and then scaled with the area, so at zoom 2 it is 8
    // pixels wide on screen. Scaling first and adding 4 afterwards would give a rectangle the
    // recorder never saw.
    const auto zoomed = [] (juce::Rectangle<int> r) { return (r.expanded (4).toFloat() * 2.0f).getSmallestIntegerContainer(); };
    EXPECT_TRUE (f.recorder->saw (zoomed (layout::curvePanel)));
    EXPECT_TRUE (f.recorder->saw (zoomed (layout::lamp)));
    EXPECT_FALSE (f.recorder->saw (zoomed (layout::characterPanel)));
}

TEST (EditorScale, HostScaleHonouredOnceInAGtkHost)
{
    using editor::HostScale::contentScale;
    struct Case
    {
        float host, gtk, expected;
    };

    // The scale a host passes, GTK's window scale (1 in any other host), the editor's transform
    // before GTK's.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f },
        { 2.0f, 1.0f, 2.0f },
        { 1.5f, 1.0f, 1.5f },
        { 0.5f, 1.0f, 0.5f },
        { 1.0f, 2.0f, 1.0f },   // jalv: GTK's scale, no ui:scaleFactor
        { 2.0f, 2.0f, 1.0f },   // a host that passes GTK's scale as well does not mean it twice
        { 4.0f, 2.0f, 2.0f },
        { 0.0f, 1.0f, 1.0f },   // no scale at all, or one that no screen has
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f },
        { 100.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (contentScale (c.host, c.gtk), c.expected) << c.host << " in a host at " << c.gtk;

    EXPECT_EQ (editor::HostScale::gtkWindowScale(), 1) << "no GTK in this process";
}
