/*
 * Checks how the zoom is saved and loaded, which files and values are refused, and how a menu
 * choice reaches the open window and the next one. The fixture writes raw file contents, so load()
 * also meets input that save() would not produce. A refused file reads as 1.0, so several bad
 * files carry 1.5: one accepted by mistake would show.
 */
#include "editor/TarvenHolmEditor.h"
#include "editor/ZoomSetting.h"
#include "support/ProcessorFixture.h"
#include "support/UpdateCheckEnvironment.h"

#include <sys/stat.h>

namespace editor = tarven::editor;
using tarven::plugin::TarvenHolmProcessor;
using editor::TarvenHolmEditor;
using namespace tarven::testing;

namespace
{
    /** Each test with a settings folder of its own (the update check's environment). */
    class ZoomSettingTest : public UpdateCheckEnvironment
    {
    protected:
        void SetUp() override
        {
            UpdateCheckEnvironment::SetUp();

            // The editors made here run the update check too: with an address of its own it
            // asks nobody and leaves the settings folder to the zoom (a dead port on 127.0.0.1).
            setVariable ("TESSEL_UPDATE_URL", "http://127.0.0.1:9/versions.json");
        }

        juce::File zoomFile() const { return settingsFile().getParentDirectory().getChildFile ("Tarven Holm.settings"); }

        // Takes raw bytes so that invalid UTF-8 reaches the file unchanged. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        void write (const std::string& bytes) const
        {
            ASSERT_TRUE (zoomFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (zoomFile().replaceWithData (bytes.data(), bytes.size()));
        }

        void write (const juce::String& text) const { write (text.toStdString()); }

        // The padding goes inside the root element, before the value, so the file grows but stays
        // valid XML.
        static juce::String stored (const juce::String& value, const juce::String& padding = {})
        {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + padding + "<VALUE name=\"zoom\" val=\"" + value + "\"/></PROPERTIES>\n";
        }
    };
}

TEST_F (ZoomSettingTest, StoredBesideTheUpdateCheckAndReadBack)
{
    EXPECT_EQ (editor::ZoomSetting::file(), zoomFile());
    EXPECT_EQ (editor::ZoomSetting::load(), 1.0f) << "no file: 100 %";

    for (auto step : editor::ZoomSetting::steps)
    {
        ASSERT_TRUE (editor::ZoomSetting::save (step));
        EXPECT_EQ (editor::ZoomSetting::load(), step);
    }

    EXPECT_FALSE (editor::ZoomSetting::save (1.1f)) << "only the menu's steps";
    // NaN compares false with everything, so a check made only of "too small" and "too large"
    // would let it through.
    EXPECT_FALSE (editor::ZoomSetting::save (std::numeric_limits<float>::quiet_NaN()));
    // The loop above left its last step, 2.0, in the file, and the refused saves must not have
    // touched it.
    EXPECT_EQ (editor::ZoomSetting::load(), 2.0f);

    write (stored ("1.25"));
    EXPECT_EQ (editor::ZoomSetting::load(), 1.25f) << "as a person would write it";
}

TEST_F (ZoomSettingTest, ADamagedOversizedOrHostileFileIsIgnored)
{
    // 1000 tags of 3 characters and the 12 of the root make 3012 bytes, well below the 5 KB case,
    // so depth is tried separately from size.
    juce::String deep;
    for (int i = 0; i < 1000; ++i)
        deep << "<a>";

    // "Cut short" keeps 60 characters: 39 for the declaration and its line break, 12 for the root
    // tag and 9 more, ending inside the VALUE tag. In the last case the value is complete before
    // the bad byte, so a reader that stopped early would find 1.5.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "not XML", "zoom = 1.5" },
        { "cut short", stored ("1.5").substring (0, 60).toStdString() },
        { "another root", "<SETTINGS><VALUE name=\"zoom\" val=\"1.5\"/></SETTINGS>" },
        { "not a step", stored ("1.6").toStdString() },
        { "too large a zoom", stored ("20").toStdString() },
        { "not a number", stored ("nan").toStdString() },
        { "a huge exponent", stored ("1e999999999").toStdString() },
        { "nested 1000 deep, in 3 KB", ("<PROPERTIES>" + deep).toStdString() },
        { "a valid file of 5 KB", stored ("1.5", juce::String::repeatedString (" ", 5000)).toStdString() },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"zoom\" val=\"1.5\"/>\xff</PROPERTIES>" },
    };

    for (const auto& [what, text] : cases)
    {
        write (text);
        EXPECT_EQ (editor::ZoomSetting::load(), 1.0f) << what;
    }

    // Not a regular file: a folder, and a FIFO that would block whoever opens it.
    ASSERT_TRUE (zoomFile().deleteFile());
    ASSERT_TRUE (zoomFile().createDirectory());
    EXPECT_EQ (editor::ZoomSetting::load(), 1.0f) << "a folder";
    // The folder has to go first, as mkfifo fails on a path that exists.
    ASSERT_TRUE (zoomFile().deleteRecursively());
    ASSERT_EQ (::mkfifo (zoomFile().getFullPathName().toRawUTF8(), 0600), 0);
    // Nothing writes to the FIFO, so a plain blocking open would hang the test here instead of
    // failing it.
    EXPECT_EQ (editor::ZoomSetting::load(), 1.0f) << "a FIFO";
}

TEST_F (ZoomSettingTest, AFolderInTheFilesPlaceIsLeftAlone)
{
    // Not written over, and refused at once: the framework's write takes an empty folder's
    // place, and tries a full one five times over half a second.
    for (const auto full : { false, true })
    {
        // Clears the folder left by the round before; in the first round there is nothing to
        // delete, which also counts as success.
        ASSERT_TRUE (zoomFile().deleteRecursively());
        ASSERT_TRUE (zoomFile().createDirectory());
        if (full)
        {
            ASSERT_TRUE (zoomFile().getChildFile ("kept").replaceWithText ("mine"));
        }

        EXPECT_FALSE (editor::ZoomSetting::save (1.5f)) << (full ? "a full folder" : "an empty folder");
        EXPECT_TRUE (zoomFile().isDirectory()) << (full ? "a full folder" : "an empty folder");
        EXPECT_EQ (zoomFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), full ? 1 : 0);
        EXPECT_EQ (editor::ZoomSetting::load(), 1.0f);
    }
}

TEST_F (ZoomSettingTest, TheMenuZoomsAtOnceAndTheNextWindowOpensAtTheChoice)
{
    TarvenHolmProcessor processor;
    {
        TarvenHolmEditor editor (processor);
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (820, 510));

        const auto menu = editor.backgroundMenu();
        juce::StringArray items;
        // Separators and headings have ID 0 and are left out of the list.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items.add (it.getItem().text + (it.getItem().isTicked ? " (ticked)" : ""));
        EXPECT_EQ (items.joinIntoString (", "), "75 %, 100 % (ticked), 125 %, 150 %, 175 %, 200 %, Check for updates (ticked)");

        editor.backgroundMenuChosen (4);   // 150 %
        // 820 x 1.5 = 1230 and 510 x 1.5 = 765.
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (1230, 765));
        editor.backgroundMenuChosen (0);   // dismissed
        EXPECT_EQ (editor.getZoom(), 1.5f);
    }

    // The first editor is gone by now, so the zoom has to come from something that outlived it.
    TarvenHolmEditor next (processor);
    EXPECT_EQ (next.getZoom(), 1.5f);
    EXPECT_EQ (next.getLocalBounds(), juce::Rectangle<int> (1230, 765));
}
