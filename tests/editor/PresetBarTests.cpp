// The header's preset bar, through the editor: its arrows and name clicked where they are drawn
// at 100 % and 200 %, the edited mark, the menu's items and the names it takes, with the user's
// presets in this test run's own HOME.

#include "controls/TarvenColours.h"
#include "editor/EditorLayout.h"
#include "editor/PresetBar.h"
#include "editor/TarvenHolmEditor.h"
#include "plugin/FactoryPresets.h"
#include "plugin/TarvenHolmProcessor.h"
#include "presets/PresetFiles.h"
#include "support/Render.h"

#include <gtest/gtest.h>

namespace editor = tarven::editor;
namespace presets = tarven::presets;
namespace factory = tarven::plugin::presets;
namespace params = tarven::plugin::params;
using editor::PresetBar;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    namespace layout = editor::layout;

    juce::Image snapshotAt (editor::TarvenHolmEditor& window)
    {
        return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    }

    /** An editor at a zoom, its bar, and an empty folder of user presets (the default one, in the
        test run's HOME). */
    struct BarFixture
    {
        explicit BarFixture (float zoom = 1.0f)
        {
            presets::UserPresets::defaultFolder().deleteRecursively();
            window = std::make_unique<editor::TarvenHolmEditor> (processor);
            window->setZoom (zoom);
            window->setVisible (true);   // (components off screen are hit too, once visible)

            for (auto* child : window->getChildren())
                if (auto* found = dynamic_cast<PresetBar*> (child))
                    bar = found;
        }

        ~BarFixture() { presets::UserPresets::defaultFolder().deleteRecursively(); }

        /** A left click on the window where a point of the 100 % layout is drawn, given to whatever
            component is there, as the desktop would. */
        void click (juce::Point<int> at)
        {
            const auto onScreen = (at.toFloat() * window->getZoom()).roundToInt();
            auto* hit = window->getComponentAt (onScreen);
            ASSERT_NE (hit, nullptr);
            hit->mouseDown (press (*hit, hit->getLocalPoint (window.get(), onScreen).toFloat()));
        }

        juce::Point<int> previous() const { return layout::presetBar.getPosition() + bar->previousArea().getCentre(); }
        juce::Point<int> next() const { return layout::presetBar.getPosition() + bar->nextArea().getCentre(); }

        float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

        TarvenHolmProcessor processor;
        std::unique_ptr<editor::TarvenHolmEditor> window;
        PresetBar* bar = nullptr;
    };
}

TEST (PresetBar, ArrowsStepThroughFactoryThenUserPresetsAtEveryZoom)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (zoom);
        BarFixture f (zoom);
        ASSERT_NE (f.bar, nullptr);
        EXPECT_EQ (f.bar->shownName(), "Default");
        EXPECT_FALSE (f.bar->isEdited());

        // The bar is hit where it is drawn: the arrows at its ends.
        EXPECT_EQ (f.window->getComponentAt ((layout::presetBar.getCentre().toFloat() * zoom).roundToInt()), f.bar);

        f.click (f.next());
        EXPECT_EQ (f.bar->shownName(), factory::table[0].name);
        EXPECT_EQ (f.processor.getPresetName(), factory::table[0].name);
        EXPECT_FLOAT_EQ (f.value (params::drive), factory::valueOf (factory::table[0], params::drive));

        f.click (f.next());
        EXPECT_EQ (f.bar->shownName(), factory::table[1].name);
        EXPECT_FLOAT_EQ (f.value (params::mix), factory::valueOf (factory::table[1], params::mix));

        // A user's preset comes after the last factory one, and the walk goes round.
        ASSERT_TRUE (f.bar->userPresets().save ("Mine", presets::valuesOf (factory::table[3])).wasOk());
        f.click (f.previous());
        f.click (f.previous());
        EXPECT_EQ (f.bar->shownName(), "Mine");
        EXPECT_FLOAT_EQ (f.value (params::tubeType), 1.0f);
        f.click (f.previous());
        EXPECT_EQ (f.bar->shownName(), factory::table[factory::count - 1].name);
        f.click (f.next());
        f.click (f.next());
        EXPECT_EQ (f.bar->shownName(), factory::table[0].name);
    }
}

TEST (PresetBar, TheEditedMarkFollowsTheParametersAndGoesOnReload)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (zoom);
        BarFixture f (zoom);
        f.click (f.next());
        ASSERT_FALSE (f.bar->isEdited());

        const auto barArea = (layout::presetBar.toFloat() * zoom).getSmallestIntegerContainer();
        const auto before = snapshotAt (*f.window).getClippedImage (barArea);

        f.processor.setPlainValue (params::drive, 0.99f);
        f.bar->refresh();
        EXPECT_TRUE (f.bar->isEdited());

        // Drawn as an accent dot beside the name.
        const auto marked = snapshotAt (*f.window).getClippedImage (barArea);
        int accent = 0;
        for (int y = 0; y < marked.getHeight(); ++y)
            for (int x = 0; x < marked.getWidth(); ++x)
                accent += near (marked.getPixelAt (x, y), tarven::controls::colours::tarven, 24) && ! near (before.getPixelAt (x, y), tarven::controls::colours::tarven, 24);
        EXPECT_GT (accent, zoom > 1.0f ? 8 : 2) << "the dot";

        // Back to the preset's own value: no mark. Loaded again: none either.
        f.processor.setPlainValue (params::drive, factory::valueOf (factory::table[0], params::drive));
        f.bar->refresh();
        EXPECT_FALSE (f.bar->isEdited());
        f.processor.setPlainValue (params::tone, 0.7f);
        f.bar->refresh();
        EXPECT_TRUE (f.bar->isEdited());
        f.click (f.next());
        f.click (f.previous());
        EXPECT_FALSE (f.bar->isEdited());
        EXPECT_FLOAT_EQ (f.value (params::tone), factory::valueOf (factory::table[0], params::tone));
    }
}

TEST (PresetBar, ALoadIsOneUndoStepThatTakesTheNameBackWithTheValues)
{
    BarFixture f;
    f.click (f.next());
    f.click (f.next());
    ASSERT_EQ (f.bar->shownName(), factory::table[1].name);

    // Undone, the settings and the name are the first preset's again, unedited; redone, the second's.
    ASSERT_TRUE (f.processor.history.undo());
    f.bar->refresh();
    EXPECT_EQ (f.bar->shownName(), factory::table[0].name);
    EXPECT_FALSE (f.bar->isEdited());
    EXPECT_FLOAT_EQ (f.value (params::mix), factory::valueOf (factory::table[0], params::mix));

    ASSERT_TRUE (f.processor.history.undo());
    f.bar->refresh();
    EXPECT_EQ (f.bar->shownName(), "Default");
    EXPECT_FALSE (f.bar->isEdited());

    ASSERT_TRUE (f.processor.history.redo());
    ASSERT_TRUE (f.processor.history.redo());
    f.bar->refresh();
    EXPECT_EQ (f.bar->shownName(), factory::table[1].name);
    EXPECT_FALSE (f.bar->isEdited());
    EXPECT_FLOAT_EQ (f.value (params::mix), factory::valueOf (factory::table[1], params::mix));
}

TEST (PresetBar, TheNameComesBackWithTheStateAndAHostsPresetClearsIt)
{
    BarFixture f;
    f.click (f.next());
    f.processor.setPlainValue (params::mix, 0.5f);
    juce::MemoryBlock session;
    f.processor.getStateInformation (session);

    // A new instance with the session: the same name, still marked as edited.
    TarvenHolmProcessor reopened;
    ASSERT_TRUE (reopened.restoreState (session.getData(), (int) session.getSize()).wasOk());
    EXPECT_EQ (reopened.getPresetName(), factory::table[0].name);
    PresetBar bar (reopened);
    EXPECT_EQ (bar.shownName(), factory::table[0].name);
    EXPECT_TRUE (bar.isEdited());

    // A host's own preset carries no name: the bar shows none.
    const auto hostPreset = tarven::presets::stateOf (factory::table[2]);
    ASSERT_TRUE (reopened.restoreState (hostPreset.getData(), (int) hostPreset.getSize()).wasOk());
    bar.refresh();
    EXPECT_EQ (bar.shownName(), "Default");
}

TEST (PresetBar, SaveAsRenameAndDeleteFromTheMenu)
{
    BarFixture f;
    const auto& files = f.bar->userPresets();
    f.processor.setPlainValue (params::drive, 0.77f);

    f.bar->menuChosen (PresetBar::saveAsItem);
    ASSERT_TRUE (f.bar->isNaming());
    f.bar->finishNaming ("My Drums");
    EXPECT_FALSE (f.bar->isNaming());
    EXPECT_EQ (f.bar->shownName(), "My Drums");
    EXPECT_FALSE (f.bar->isEdited());
    ASSERT_TRUE (files.find ("My Drums").has_value());
    EXPECT_FLOAT_EQ (files.find ("My Drums")->values[(size_t) params::indexOf (params::drive)], 0.77f);

    // Names refused with a message, nothing written: bad ones, a factory one, one taken.
    ASSERT_TRUE (files.save ("Other", presets::valuesOf (factory::table[0])).wasOk());

    for (auto bad : { "a/b", "", "Warm Vocal Bus", "other" })
    {
        f.bar->menuChosen (PresetBar::saveAsItem);
        f.bar->finishNaming (bad);
        EXPECT_TRUE (f.bar->shownMessage().isNotEmpty()) << bad;
        EXPECT_EQ (f.bar->shownName(), "My Drums") << bad;
    }

    EXPECT_EQ (files.list().size(), 2u);

    // The menu lists the user's and offers Rename and Delete for the current one.
    auto menuText = juce::String();
    const auto menu = f.bar->menu();   // (the iterator keeps a reference)
    for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
        menuText << item.getItem().text << (item.getItem().isEnabled ? "" : " (off)") << "\n";
    EXPECT_TRUE (menuText.contains ("My Drums\n")) << menuText;
    EXPECT_TRUE (menuText.contains (juce::String::fromUTF8 ("Rename…\n"))) << menuText;
    EXPECT_TRUE (menuText.contains ("Open folder\n")) << menuText;

    f.bar->menuChosen (PresetBar::renameItem);
    f.bar->finishNaming ("Drums Two");
    EXPECT_EQ (f.bar->shownName(), "Drums Two");
    EXPECT_EQ (f.processor.getPresetName(), "Drums Two");
    EXPECT_FALSE (files.fileFor ("My Drums").exists());

    f.bar->menu();
    f.bar->menuChosen (PresetBar::deleteItem);
    EXPECT_FALSE (files.fileFor ("Drums Two").exists());
    EXPECT_EQ (f.bar->shownName(), "Default");
    EXPECT_FLOAT_EQ (f.value (params::drive), 0.77f) << "deleting a preset leaves the settings";

    // Factory presets are not renamed or deleted.
    f.click (f.next());
    const auto factoryMenu = f.bar->menu();
    for (juce::PopupMenu::MenuItemIterator item (factoryMenu, true); item.next();)
    {
        if (item.getItem().text == juce::String::fromUTF8 ("Rename…") || item.getItem().text == "Delete")
        {
            EXPECT_FALSE (item.getItem().isEnabled) << item.getItem().text;
        }
    }
}

TEST (PresetBar, ADamagedFileIsMarkedInTheMenuAndNeverLoaded)
{
    BarFixture f;
    const auto& files = f.bar->userPresets();
    ASSERT_TRUE (files.save ("Good", presets::valuesOf (factory::table[4])).wasOk());
    ASSERT_TRUE (files.fileFor ("Broken").replaceWithText ("<TarvenHolm><PARAM id=\"drive\" value=\"1\""));
    f.processor.setPlainValue (params::drive, 0.42f);

    juce::String broken;
    const auto menu = f.bar->menu();
    for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
        if (item.getItem().text.startsWith ("Broken"))
        {
            broken = item.getItem().text;
            EXPECT_FALSE (item.getItem().isEnabled);
            f.bar->menuChosen (item.getItem().itemID);
        }

    EXPECT_TRUE (broken.contains ("cannot be loaded")) << broken;
    EXPECT_FLOAT_EQ (f.value (params::drive), 0.42f);

    // The arrows pass over it.
    for (int i = 0; i < factory::count + 2; ++i)
    {
        f.click (f.next());
        EXPECT_NE (f.bar->shownName(), "Broken");
    }
}
