// The user's preset files: what is read, what is refused and why, the names, and the folder's
// file operations, in this test run's own HOME.

#include "plugin/FactoryPresets.h"
#include "plugin/TarvenHolmProcessor.h"
#include "presets/UserPresets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace presets = tarven::presets;
namespace params = tarven::plugin::params;
using presets::UserPresets;
using tarven::plugin::TarvenHolmProcessor;

namespace
{
    /** A fresh folder of presets under the test run's HOME, removed afterwards. */
    struct PresetFolder : testing::Test
    {
        // createTempFile() only picks a name that is not in use yet, so the folder has to be made
        // here. If that fails, the fatal assertion keeps the test body from running against a
        // missing folder.
        void SetUp() override
        {
            folder = juce::File::createTempFile ("presets");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override { folder.deleteRecursively(); }

        // Writes the bytes straight to disk, past UserPresets::save(), so a test can plant files
        // that save() would refuse. The check is an EXPECT because a fatal assertion cannot be
        // used in a function that returns a value.
        juce::File put (const juce::String& name, const std::string& bytes) const
        {
            const auto file = folder.getChildFile (name + UserPresets::extension);
            EXPECT_TRUE (bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));   // (no data deletes)
            return file;
        }

        // A factory preset with two parameters changed, so that it equals neither the defaults nor
        // a table entry by accident. 0.8125 is 13/16, which a float holds exactly.
        static presets::Values someValues()
        {
            auto values = presets::valuesOf (tarven::plugin::presets::table[5]);
            values[(size_t) params::indexOf (params::drive)] = 0.8125f;
            values[(size_t) params::indexOf (params::delta)] = 1.0f;
            return values;
        }

        // The names in the order list() gives them, refused files included: TheListIsBounded
        // counts files that are no valid presets.
        std::vector<juce::String> names() const
        {
            std::vector<juce::String> all;
            for (const auto& entry : UserPresets (folder).list())
                all.push_back (entry.name);
            return all;
        }

        juce::File folder;
    };

    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

TEST (UserPresetFolder, IsInTheDataHomeOrElseUnderHome)
{
    const auto home = juce::File ("~").getFullPathName();
    // Read before the loop overwrites it, so that the last line can put it back for the tests that
    // follow in this process.
    const auto before = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto tail = juce::String ("/Quellbrook Audio/Tarven Holm/Presets");

    // An absolute path is used as it stands. A relative one is ignored, as the XDG rules ask, and
    // the folder falls back to .local/share under the home.
    for (auto [value, expected] : { std::pair { "/data/here", juce::String ("/data/here") + tail },
                                    { "relative/data", home + "/.local/share" + tail },
                                    { "", home + "/.local/share" + tail } })
    {
        ::setenv ("XDG_DATA_HOME", value, 1);
        // The variable changes on each turn, so defaultFolder() has to read it at each call: a
        // path kept from the first case would fail the second.
        EXPECT_EQ (UserPresets::defaultFolder().getFullPathName(), expected) << "XDG_DATA_HOME=" << value;
    }

    ::setenv ("XDG_DATA_HOME", before.toRawUTF8(), 1);
}

TEST (UserPresetNames, RefusedWithTheirReasons)
{
    struct NameCase
    {
        juce::String name;
        const char* fault;   // the start of it; nullptr for a good name
    };

    // The length limit is tested on both sides: 64 characters pass, 65 do not. 0x85 is a control
    // character above the ASCII range, so a check for codes below 0x20 alone would miss it. The
    // last two rows show that neither another case nor hyphens for blanks get round a factory
    // preset's name.
    const NameCase cases[] = {
        { "My Bus", nullptr },
        { juce::String::fromUTF8 ("Gr\xc3\xbcn \xe2\x80\x94 warm"), nullptr },
        { juce::String::repeatedString ("x", 64), nullptr },
        { "", "no name" },
        { ".", "not a name" },
        { "..", "not a name" },
        { juce::String::repeatedString ("x", 65), "longer than 64" },
        { " Bus", "blanks" },
        { "Bus ", "blanks" },
        { ".hidden", "starts with a dot" },
        { "a/b", "a slash" },
        { "a\\b", "a slash" },
        { "line\nbreak", "a control" },
        { juce::String ("tab\tin"), "a control" },
        { juce::String::charToString (0x85) + "x", "a control" },
        { "tape glue drums", "a factory" },
        { "Tape-Glue-Drums", "a factory" },
    };

    for (const auto& [name, fault] : cases)
    {
        // Only the start of the reason is compared below, so the rest of its wording can change
        // without touching the table.
        const auto found = UserPresets::nameFault (name);

        if (fault == nullptr)
            EXPECT_EQ (found, "") << name;
        else
            EXPECT_TRUE (found.startsWith (fault)) << name.quoted() << ": " << found;
    }
}

TEST_F (PresetFolder, HostileFilesAreListedWithTheirReasonAndRefused)
{
    // Sets one parameter and leaves out the others, which lets the "fine" entry show the default
    // for mix. Two cases reuse it with bytes added before or after, so those bytes alone are what
    // gets them refused.
    const auto good = header + "<TarvenHolm><PARAM id=\"drive\" value=\"0.9\"/></TarvenHolm>";

    struct FileCase
    {
        const char* name;
        // A std::string and not a char pointer, since the "zero byte" case carries a zero in the
        // middle and has to reach the disk whole.
        std::string bytes;
        const char* fault;   // part of the reason given
    };

    // The bytes ff and fe occur nowhere in UTF-8. The pair c0 b2 decodes to 0x32, the digit 2,
    // which must be written as one byte, so a strict decoder refuses it. "huge" holds 70 * 1024 =
    // 71680 blanks, over the limit of 65536 bytes, though its XML is well formed. "twice" gives
    // one id two values, and neither is taken.
    const FileCase cases[] = {
        { "empty", "", "" },
        { "not xml", "hello", "" },
        { "truncated", header + "<TarvenHolm><PARAM id=\"drive\" value=\"0.9\"", "" },
        { "other plug-in", header + "<Other><PARAM id=\"drive\" value=\"0.9\"/></Other>", "another plug-in" },
        { "binary blob", "VC2!" + std::string (4, '\x10') + good, "" },
        { "zero byte", good + std::string (1, '\0') + "junk", "zero byte" },
        { "not utf-8", header + "<TarvenHolm><PARAM id=\"dr\xff\xfe\" value=\"0.9\"/></TarvenHolm>", "UTF-8" },
        { "overlong utf-8", header + "<TarvenHolm><PAR\xc0\xb2 id=\"drive\" value=\"0.\"/></TarvenHolm>", "UTF-8" },
        { "entity", header + "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><TarvenHolm>&a;</TarvenHolm>", "" },
        { "deep", header + "<TarvenHolm>" + std::string (600, '<') + "</TarvenHolm>", "" },
        { "root attribute", header + "<TarvenHolm evil=\"1\"><PARAM id=\"drive\" value=\"0.9\"/></TarvenHolm>", "unknown attribute" },
        { "twice", header + "<TarvenHolm><PARAM id=\"drive\" value=\"0.1\"/><PARAM id=\"drive\" value=\"0.9\"/></TarvenHolm>", "two PARAM" },
        { "huge", header + "<TarvenHolm>" + std::string (70 * 1024, ' ') + "</TarvenHolm>", "64 KB" },
    };

    for (const auto& c : cases)
        put (c.name, c.bytes);

    put ("fine", good);
    // Opening a fifo for reading normally blocks until a writer comes, so a list() that opened
    // every match that way would hang here. It has to look at the file's type first.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.tarvenpreset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.tarvenpreset").createDirectory());

    const auto entries = UserPresets (folder).list();
    // 13 cases and the fine file, the fifo and the folder make 16. A refused file keeps its place
    // in the list, with its reason, and is not dropped.
    ASSERT_EQ (entries.size(), std::size (cases) + 3);

    for (const auto& entry : entries)
    {
        if (entry.name == "fine")
        {
            EXPECT_TRUE (entry.usable()) << entry.fault;
            EXPECT_FLOAT_EQ (entry.values[(size_t) params::indexOf (params::drive)], 0.9f);
            EXPECT_FLOAT_EQ (entry.values[(size_t) params::indexOf (params::mix)], params::get (params::mix).defaultValue)
                << "what a file leaves out is at its default";
            continue;
        }

        EXPECT_FALSE (entry.usable()) << entry.name;

        // The entries are matched by name, so this test does not depend on the order of the list.
        // The fifo and the folder have no row in the table and are checked after this loop.
        for (const auto& c : cases)
        {
            if (entry.name == c.name)
            {
                EXPECT_TRUE (entry.fault.contains (c.fault)) << c.name << ": " << entry.fault;
            }
        }

        if (entry.name == "fifo" || entry.name == "folder")
        {
            EXPECT_EQ (entry.fault, "not a regular file") << entry.name;
        }
    }

    // Refused on load through the tool's and the bar's way in; the processor keeps its settings.
    TarvenHolmProcessor processor;
    processor.setPlainValue (params::drive, 0.25f);
    const auto before = presets::valuesOf (processor);

    for (const auto& entry : entries)
    {
        if (! entry.usable())
        {
            // find() returns a refused file too, with usable() false, while an unknown name gives
            // an empty optional. A caller has to check both before using the values.
            EXPECT_FALSE (UserPresets (folder).find (entry.name)->usable()) << entry.name;
        }
    }

    EXPECT_TRUE (presets::sameValues (presets::valuesOf (processor), before));
}

TEST_F (PresetFolder, SavedListedFoundRenamedAndDeleted)
{
    // None of these three levels exists yet; the first save has to make them all.
    const UserPresets files (folder.getChildFile ("made/on/save"));
    const auto values = someValues();

    ASSERT_TRUE (files.save ("bass", values).wasOk());
    ASSERT_TRUE (files.save ("Zed", values).wasOk());
    ASSERT_TRUE (files.save ("alpha Bus", presets::valuesOf (tarven::plugin::presets::table[0])).wasOk());

    // Sorted without regard to case; the file is the plug-in's state document, as text.
    const auto entries = files.list();
    // Fatal, because the lines below index the first three entries.
    ASSERT_EQ (entries.size(), 3u);
    // Plain byte order would put "Zed" first, as 'Z' is 0x5a and 'a' is 0x61.
    EXPECT_EQ (entries[0].name, "alpha Bus");
    EXPECT_EQ (entries[1].name, "bass");
    EXPECT_EQ (entries[2].name, "Zed");
    EXPECT_TRUE (presets::sameValues (entries[1].values, values));
    EXPECT_TRUE (entries[1].file.loadFileAsString().startsWith ("<?xml")) << entries[1].file.loadFileAsString();
    EXPECT_FALSE (entries[1].file.loadFileAsString().contains ("PRESET"));

    // Found by its name in any case or its slug, the exact name first.
    EXPECT_EQ (files.find ("ALPHA BUS")->name, "alpha Bus");
    EXPECT_EQ (files.find ("alpha-bus")->name, "alpha Bus");
    // A second file whose name differs only in case, with other values, so that the next line can
    // tell by the values which of the two was found.
    ASSERT_TRUE (files.save ("BASS", presets::valuesOf (tarven::plugin::presets::table[0])).wasOk());
    EXPECT_TRUE (presets::sameValues (files.find ("bass")->values, values));
    EXPECT_FALSE (files.find ("nothing").has_value());

    // Loading sets every parameter, the ones the preset leaves at their defaults too.
    TarvenHolmProcessor processor;
    // Moved before loading, so that an apply() which skipped parameters would leave a trace in the
    // comparison.
    processor.setPlainValue (params::mix, 0.3f);
    presets::apply (files.find ("bass")->values, processor);
    EXPECT_TRUE (presets::sameValues (presets::valuesOf (processor), values));

    // Renamed: not over another, nor to a bad name; deleted.
    EXPECT_TRUE (files.rename ("bass", "Zed").failed());
    EXPECT_TRUE (files.rename ("bass", "a/b").failed());
    EXPECT_TRUE (files.rename ("nothing", "new").failed());
    ASSERT_TRUE (files.rename ("bass", "Bass Two").wasOk());
    EXPECT_TRUE (presets::sameValues (files.find ("Bass Two")->values, values));
    // "BASS" is still there and find() ignores case, so a result is allowed here; it just must not
    // be the exact name "bass".
    EXPECT_FALSE (files.find ("bass").has_value() && files.find ("bass")->name == "bass");
    ASSERT_TRUE (files.remove ("Bass Two").wasOk());
    // Removing what is no longer there is reported as a failure, not passed over.
    EXPECT_TRUE (files.remove ("Bass Two").failed());
    EXPECT_FALSE (files.fileFor ("Bass Two").exists());

    // Nothing is left behind: no temporary file of any save.
    for (const auto& file : files.getFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        EXPECT_TRUE (file.getFileName() == "alpha Bus.tarvenpreset" || file.getFileName() == "Zed.tarvenpreset" || file.getFileName() == "BASS.tarvenpreset")
            << file.getFileName();
}

TEST_F (PresetFolder, WhatStandsInTheWayIsLeftAsItIs)
{
    const UserPresets files (folder);
    // A folder under the very name the preset's file would have. The file inside it shows whether
    // save() or remove() cleared the folder away.
    ASSERT_TRUE (files.fileFor ("taken").createDirectory());
    ASSERT_TRUE (files.fileFor ("taken").getChildFile ("inside").create());

    EXPECT_TRUE (files.save ("taken", someValues()).failed());
    EXPECT_TRUE (files.remove ("taken").failed());
    EXPECT_TRUE (files.fileFor ("taken").getChildFile ("inside").existsAsFile());

    EXPECT_TRUE (files.save ("a/b", someValues()).failed());
    EXPECT_TRUE (files.save ("Warm Vocal Bus", someValues()).failed()) << "a factory preset's name";
    // The one child is the "taken" folder; what is inside it is not counted, as the search does
    // not descend.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    // Without the flag for ignoring hidden files, this count takes in names that start with a dot,
    // so a hidden temporary file would show up too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0) << "no temporary file left";

    // A folder that cannot be made (a file in its place) fails the save.
    const juce::File blocked = folder.getChildFile ("file");
    ASSERT_TRUE (blocked.create());
    // The parent of this folder is a regular file, so no directory can be made under it. Listing
    // the same place gives an empty list and no error.
    EXPECT_TRUE (UserPresets (blocked.getChildFile ("Presets")).save ("x", someValues()).failed());
    EXPECT_TRUE (UserPresets (blocked.getChildFile ("Presets")).list().empty());
}

TEST_F (PresetFolder, TheListIsBounded)
{
    // 20 files more than the limit. Their content does not matter, as refused files are listed as
    // well.
    for (int i = 0; i < UserPresets::maxFiles + 20; ++i)
        put ("p" + juce::String (i), "");

    // Exactly the limit, so refused files count towards it like good ones.
    EXPECT_EQ ((int) names().size(), UserPresets::maxFiles);
}
