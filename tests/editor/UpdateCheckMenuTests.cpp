/*
 * Checks that the background menu's update item, the stored setting, the administrator's file and
 * the version notice agree. The fixture stores a notice before an editor exists; the tests then
 * pass item IDs straight to backgroundMenuChosen() and read the outcome from a newly built menu,
 * the setting and the shared update check.
 */
#include "editor/TarvenHolmEditor.h"
#include "support/ProcessorFixture.h"
#include "support/UpdateCheckEnvironment.h"
#include "tessel/update/UpdateCheckSetting.h"

namespace tessel = tarven::tessel;
namespace setting = tessel::UpdateCheckSetting;
using tarven::editor::TarvenHolmEditor;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    /** The background menu's "Check for updates" item as the menu shows it. */
    struct MenuItem
    {
        juce::String text;
        bool enabled = false, ticked = false;
    };

    // Finds the item by its ID, since its text differs when the administrator has turned the check
    // off. Without such an item the result has no text and is neither enabled nor ticked.
    MenuItem updateItem (const TarvenHolmEditor& editor)
    {
        // Held in a local because the iterator keeps a reference to the menu.
        const auto menu = editor.backgroundMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == TarvenHolmEditor::checkForUpdatesItem)
                return { it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked };

        return {};
    }

    /** A stored notice of a newer version, from an attempt just made: the window shows it and asks nothing. */
    class UpdateCheckMenuTest : public UpdateCheckEnvironment
    {
    protected:
        void SetUp() override
        {
            UpdateCheckEnvironment::SetUp();
            writeSettings (timeFromNow (0), updateDocument ("9.0.0"));
        }

        /** What the window's version tag shows, from the update check it shares. */
        static juce::String notice()
        {
            // This joins the object the open windows hold. With no other holder it would make a
            // new one and drop it on return, so call this while an editor is open.
            const juce::SharedResourcePointer<tessel::UpdateCheck> check;
            return check->getLatestVersion();
        }
    };
}

TEST_F (UpdateCheckMenuTest, UntickingTurnsTheCheckOffForEveryWindowAndTickingBack)
{
    TarvenHolmProcessor processor;
    TarvenHolmEditor editor (processor);
    const auto item = updateItem (editor);
    EXPECT_EQ (item.text, "Check for updates");
    EXPECT_TRUE (item.enabled);
    EXPECT_TRUE (item.ticked) << "ticked by default";
    EXPECT_EQ (notice(), "9.0.0");

    // The item is a toggle: this choice turns the check off, and the same ID further down turns it
    // on again.
    editor.backgroundMenuChosen (TarvenHolmEditor::checkForUpdatesItem);
    EXPECT_FALSE (updateItem (editor).ticked);
    EXPECT_TRUE (updateItem (editor).enabled);
    EXPECT_EQ (setting::read(), setting::State::offByUser) << "stored for the user";
    EXPECT_TRUE (setting::file().loadFileAsString().contains ("val=\"off\""));
    EXPECT_EQ (notice(), "") << "the notice goes at once";

    {
        TarvenHolmEditor another (processor);
        EXPECT_FALSE (updateItem (another).ticked) << "a new window";
    }

    editor.backgroundMenuChosen (0);   // dismissed
    EXPECT_EQ (setting::read(), setting::State::offByUser);

    editor.backgroundMenuChosen (TarvenHolmEditor::checkForUpdatesItem);
    EXPECT_TRUE (updateItem (editor).ticked);
    EXPECT_EQ (setting::read(), setting::State::on);
    EXPECT_EQ (notice(), "9.0.0") << "the stored notice is back";
    // Zoom steps and this item go through the same handler, so its ID must not be taken for a
    // step.
    EXPECT_EQ (editor.getZoom(), 1.0f) << "the zoom is left alone";
}

TEST_F (UpdateCheckMenuTest, TurnedOffByTheAdministratorTheItemIsGreyedAndChangesNothing)
{
    // An explicit choice of "on" is stored first, so the test shows the administrator's file
    // overriding the user's choice and not just the default.
    ASSERT_TRUE (setting::save (true));
    const auto choiceBefore = setting::file().loadFileAsString();
    ASSERT_TRUE (administratorFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (administratorFile().replaceWithText ("off\n"));

    TarvenHolmProcessor processor;
    TarvenHolmEditor editor (processor);
    const auto item = updateItem (editor);
    EXPECT_EQ (item.text, "Check for updates (turned off by the administrator)");
    EXPECT_FALSE (item.enabled);
    EXPECT_FALSE (item.ticked) << "whatever the user chose";
    EXPECT_EQ (notice(), "");

    // A greyed item cannot be picked from the menu, so the handler is called directly to show that
    // it refuses by itself.
    editor.backgroundMenuChosen (TarvenHolmEditor::checkForUpdatesItem);
    EXPECT_EQ (setting::file().loadFileAsString(), choiceBefore);
    EXPECT_EQ (notice(), "");
}
