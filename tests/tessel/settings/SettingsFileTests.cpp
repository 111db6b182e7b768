/*
 * Checks that settings survive the trip to disk and back, that bad input is refused with a reason,
 * and that a write replaces the file as a whole. The tests share one path, over which settings()
 * builds a new object at each call, so nothing is held over in an object between a write and a
 * read. write() puts raw bytes at that path without going through the class, to try what it
 * refuses. kind() and namesInFolder() then look at the disk itself, to catch a replaced folder or
 * a leftover temporary file.
 */
#include "tessel/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    /** A folder of its own for each test, and a settings file in it of at most 4 KB. */
    class SettingsFileTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process number keeps test programs running at the same time apart, and
            // getNonexistentChildFile picks another name if that one is taken.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tarven-settings-file-" + juce::String ((int) ::getpid()), {}, false);
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::File file() const { return folder.getChildFile ("Some Plug-in.settings"); }
        tarven::tessel::SettingsFile settings() const { return { file(), 4096 }; }

        void write (const std::string& bytes) const
        {
            file().deleteRecursively();
            // replaceWithData deletes the file when given no bytes, so an empty file has to come
            // from create(). A failed ASSERT ends this helper but not the test that called it.
            ASSERT_TRUE (bytes.empty() ? file().create().wasOk() : file().replaceWithData (bytes.data(), bytes.size()));
        }

        /** The kind of what stands at the file's name (a regular file, a folder, a FIFO), links not followed. */
        mode_t kind() const
        {
            struct stat info
            {};
            // lstat reports a link as a link, where stat would report its target. The mask leaves
            // the type bits: mode 0100644 gives 0100000, which is S_IFREG. Zero means that lstat
            // failed, for example because nothing is there.
            return ::lstat (file().getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & S_IFMT : 0;
        }

        /** The names in the folder, the settings file's among them. */
        juce::StringArray namesInFolder() const
        {
            juce::StringArray names;
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                names.add (child.getFileName());
            // Directory order is not fixed, so the names are sorted for comparison. The sort heeds
            // case: "Some Plug-in.settings" comes before "new" because S (0x53) is below n (0x6e),
            // and the list expected after a blocked write relies on that order.
            names.sort (false);
            return names;
        }

        static juce::StringPairArray valuesOf (std::initializer_list<std::pair<const char*, juce::String>> pairs)
        {
            // Passing false makes names case-sensitive; with the default, "Zoom" would overwrite
            // "zoom" and leave the set one value short.
            juce::StringPairArray values (false);
            for (const auto& [name, value] : pairs)
                values.set (name, value);
            return values;
        }

        static std::string stored (const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + body + "</PROPERTIES>\n"; }

        juce::File folder;
    };

    std::string repeat (int times, const std::string& text)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }

    /** The text again and again, its # the count each time. */
    std::string numbered (int times, const std::string& text)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += juce::String (text).replace ("#", juce::String (i)).toStdString();
        return result;
    }
}

TEST_F (SettingsFileTest, TheFrameworksPropertiesFileAndThisReadEachOther)
{
    // Quotes, a line break, letters beyond ASCII, and a value that is XML, which the framework
    // keeps as an element of its own.
    const auto values = valuesOf ({ { "zoom", "1.50" },
                                    { "list", "{\"Tarven Holm\": \"0.4.0\",\n \"download\": \"https://quellbrook.audio/d?a=1&b=2\"}" },
                                    { "name", juce::String::fromUTF8 ("Kl\xc3\xa4nge <R\xc3\xb8r>") },
                                    { "Zoom", "another name: names are compared case and all" },
                                    { "setup", "<DEVICESETUP deviceType=\"ALSA\"/>" } });
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile framework (file(), options);
        for (int i = 0; i < values.size(); ++i)
            framework.setValue (values.getAllKeys()[i], values.getAllValues()[i]);
        ASSERT_TRUE (framework.save());
    }

    const auto read = settings().read();
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, juce::PropertiesFile (file(), options).getAllProperties()) << "as the framework reads it";
    // The comparison above would also hold if both readers lost the same value; the count rules
    // that out.
    EXPECT_EQ (read->size(), values.size());
    EXPECT_EQ ((*read)["list"], values["list"]);

    ASSERT_TRUE (file().deleteFile());
    ASSERT_TRUE (settings().write (values));
    juce::PropertiesFile framework (file(), options);
    EXPECT_EQ (framework.getAllProperties(), values);

    EXPECT_EQ (namesInFolder(), juce::StringArray ("Some Plug-in.settings")) << "no temporary file left";
}

TEST_F (SettingsFileTest, AHostileFileIsRefusedAndSaysWhy)
{
    // The root tag's 12 bytes and 1000 times 3 make 3012, below the limit of 4096, so the size is
    // not what gets this refused.
    const auto deep = "<PROPERTIES>" + repeat (1000, "<a>");
    const auto laughs = "<!DOCTYPE P [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><PROPERTIES><VALUE name=\"zoom\" val=\"&b;\"/></PROPERTIES>";

    // "Cut short" keeps 60 bytes: 39 of declaration and line break, 12 of root tag and the 9 of
    // "<VALUE na". The 65 attributes are name and a0 to a63. The 257 empty values take 2056 bytes,
    // so the file stays within the size limit and the child count decides. The UTF-16 text is
    // given its length, 10, because it holds zero bytes.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        { "empty", "", "not plain XML" },
        { "not XML", "zoom = 1.5", "not plain XML" },
        { "cut short", stored ("<VALUE name=\"zoom\" val=\"1.5\"/>").substr (0, 60), "not plain XML" },
        { "another root", "<SETTINGS><VALUE name=\"zoom\" val=\"1.5\"/></SETTINGS>", "not a settings file" },
        { "nested 1000 deep in 3 KB", deep, "not plain XML" },
        { "entities of its own", laughs, "not plain XML" },
        { "an entity from outside", "<!DOCTYPE P [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PROPERTIES>&x;</PROPERTIES>", "not plain XML" },
        { "a comment", stored ("<!-- zoom --><VALUE name=\"zoom\" val=\"1.5\"/>"), "not plain XML" },
        { "not UTF-8", stored ("<VALUE name=\"zoom\" val=\"1.5\"/>\xff"), "text is not valid UTF-8" },
        { "an overlong form in a name", stored ("<VAL\xc0\xb2 name=\"zoom\"/>"), "text is not valid UTF-8" },
        { "UTF-16", std::string ("\xff\xfe<\0P\0/\0>\0", 10), "text is not valid UTF-8" },
        { "an attribute given twice", stored ("<VALUE name=\"zoom\" val=\"1.5\" name=\"other\"/>"), "an attribute is given twice" },
        { "65 attributes", stored ("<VALUE name=\"zoom\"" + numbered (64, " a#=\"1\"") + "/>"), "an element has more than 64 attributes" },
        { "257 values", stored (repeat (257, "<VALUE/>")), "an element has more than 256 child elements" },
        { "4097 bytes", stored ("<VALUE name=\"zoom\" val=\"1.5\"/>" + std::string (4097, ' ')), "larger than a settings file can be" },
    };

    for (const auto& [name, bytes, why] : cases)
    {
        write (bytes);
        juce::String whyNot;
        EXPECT_FALSE (settings().read (&whyNot).has_value()) << name;
        // Compares the start alone, since the "not plain XML" reason goes on with a list in
        // brackets of what is refused.
        EXPECT_TRUE (whyNot.startsWith (why)) << name << ": " << whyNot;
    }
}

TEST_F (SettingsFileTest, OnlyARegularFileIsRead)
{
    // The links' targets lie in a folder of their own, so clearing the settings file's name
    // between cases takes away the link and leaves the target.
    const auto other = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (other.createDirectory());
    const auto fifo = other.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto regular = other.getChildFile ("regular.settings");
    ASSERT_TRUE (regular.replaceWithText (stored ("<VALUE name=\"zoom\" val=\"1.5\"/>")));

    // Each would block the reader for good (a FIFO, /dev/zero's endless zeros were it not
    // refused before it is read), or is no file.
    const struct
    {
        const char* name;
        // Puts the case's obstacle at the settings file's name. In createSymbolicLink the object
        // is the target and the argument is the link to create.
        std::function<bool()> make;
        const char* why;
    } cases[] = {
        { "a folder", [&] { return file().createDirectory().wasOk(); }, "not a regular file" },
        { "a FIFO", [&] { return ::mkfifo (file().getFullPathName().toRawUTF8(), 0600) == 0; }, "not a regular file" },
        { "a link to a FIFO", [&] { return fifo.createSymbolicLink (file(), true); }, "not a regular file" },
        { "a link to a folder", [&] { return other.createSymbolicLink (file(), true); }, "not a regular file" },
        { "a link to a device", [&] { return juce::File ("/dev/zero").createSymbolicLink (file(), true); }, "not a regular file" },
        { "a link that leads nowhere", [&] { return other.getChildFile ("gone").createSymbolicLink (file(), true); }, "not there" },
    };

    for (const auto& [name, make, why] : cases)
    {
        file().deleteRecursively();
        ASSERT_TRUE (make()) << name;
        juce::String whyNot;
        EXPECT_FALSE (settings().read (&whyNot).has_value()) << name;
        EXPECT_EQ (whyNot, why) << name;
    }

    // A link to a regular file is read, and no file at all is no values.
    file().deleteRecursively();
    ASSERT_TRUE (regular.createSymbolicLink (file(), true));
    EXPECT_EQ (settings().read().value_or (juce::StringPairArray())["zoom"], "1.5");
    ASSERT_TRUE (file().deleteFile());
    // The fallback holds one value, so a refusal would give size 1; 0 means that the read
    // succeeded and found no values.
    EXPECT_EQ (settings().read().value_or (valuesOf ({ { "refused", "" } })).size(), 0);
}

TEST_F (SettingsFileTest, WrittenWholeKeepingOtherValuesAndLeavingWhatIsInTheWay)
{
    // The folder is made; an update keeps what it does not change.
    const tarven::tessel::SettingsFile nested { folder.getChildFile ("new/Some Plug-in.settings"), 4096 };
    ASSERT_TRUE (nested.write (valuesOf ({ { "zoom", "1.50" }, { "later", "kept" } })));
    ASSERT_TRUE (nested.update ([] (juce::StringPairArray& values) { values.set ("zoom", "2.00"); }));
    EXPECT_EQ (nested.read(), valuesOf ({ { "zoom", "2.00" }, { "later", "kept" } }));

    // A refused file is written over.
    write ("<PROPERTIES>" + repeat (100, "<a>"));
    // The old content cannot be read, so the update starts from no values and zoom ends up as the
    // one value stored.
    ASSERT_TRUE (settings().update ([] (juce::StringPairArray& values) { values.set ("zoom", "1.25"); }));
    EXPECT_EQ (settings().read(), valuesOf ({ { "zoom", "1.25" } }));

    // Values that would be refused when read are not written, and the file stays as it was.
    EXPECT_FALSE (settings().write (valuesOf ({ { "zoom", juce::String::repeatedString ("9", 5000) } })));
    // 5000 digits exceed the 4096-byte limit by themselves, so the values from the update above
    // must still be there.
    EXPECT_EQ (settings().read(), valuesOf ({ { "zoom", "1.25" } }));

    // A link is replaced by the file, and what it led to is left alone.
    const auto elsewhere = folder.getChildFile ("elsewhere.settings");
    ASSERT_TRUE (elsewhere.replaceWithText ("mine"));
    ASSERT_TRUE (file().deleteFile());
    ASSERT_TRUE (elsewhere.createSymbolicLink (file(), true));
    ASSERT_TRUE (settings().write (valuesOf ({ { "zoom", "1.50" } })));
    EXPECT_EQ (kind(), (mode_t) S_IFREG);
    EXPECT_EQ (elsewhere.loadFileAsString(), "mine");
    // Removed so that the folder holds just "new" besides the settings file, which the check of
    // names in the loop below counts on.
    ASSERT_TRUE (elsewhere.deleteFile());

    // Not a file: not written over nor into, and refused at once.
    const struct
    {
        const char* name;
        std::function<bool()> make;
    } inTheWay[] = {
        { "an empty folder", [&] { return file().createDirectory().wasOk(); } },
        { "a full folder", [&] { return file().createDirectory().wasOk() && file().getChildFile ("kept").replaceWithText ("mine"); } },
        { "a FIFO", [&] { return ::mkfifo (file().getFullPathName().toRawUTF8(), 0600) == 0; } },
    };

    for (const auto& [name, make] : inTheWay)
    {
        file().deleteRecursively();
        ASSERT_TRUE (make()) << name;
        const auto kindBefore = kind();
        // Counts the entries inside a folder, 0 for the empty one and 1 for the one with "kept",
        // so a file written into it would show.
        const auto contents = file().getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        EXPECT_FALSE (settings().write (valuesOf ({ { "zoom", "1.50" } }))) << name;
        EXPECT_EQ (kind(), kindBefore) << name;
        EXPECT_EQ (file().getNumberOfChildFiles (juce::File::findFilesAndDirectories), contents) << name;
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Some Plug-in.settings", "new")) << name << ": no temporary file left";
    }
}

TEST_F (SettingsFileTest, AReaderSeesTheOldValuesOrTheNewNeverHalfAFile)
{
    // Two sets of values that fill most of the file: a write in place (truncate, then write)
    // would be caught empty or half written.
    const auto first = valuesOf ({ { "a", juce::String::repeatedString ("1", 3000) } });
    // The sets differ in digit, length and number of values, so a mix of them shows as neither;
    // both stay below the 4096-byte limit.
    const auto second = valuesOf ({ { "a", juce::String::repeatedString ("2", 2000) }, { "b", "2" } });
    // The file must exist before the reading starts: a missing file reads as no values, which
    // would count as unknown.
    ASSERT_TRUE (settings().write (first));

    std::atomic<bool> done { false };
    std::atomic<int> failedWrites { 0 };
    std::thread writer ([&] {
        // Even rounds write second and odd ones first, so each write changes the content,
        // beginning with the first set on disk.
        for (int i = 0; i < 200; ++i)
            failedWrites += settings().write (i % 2 == 0 ? second : first) ? 0 : 1;
        done = true;
    });

    int reads = 0, refused = 0, unknown = 0;
    while (! done)
    {
        const auto values = settings().read();
        ++reads;
        refused += values.has_value() ? 0 : 1;
        // has_value() comes first because dereferencing an empty optional is undefined. A refused
        // read is therefore counted above and not here as well.
        unknown += values.has_value() && *values != first && *values != second ? 1 : 0;
    }

    // Joined before the checks, as destroying a thread that is still joinable would end the
    // program.
    writer.join();
    EXPECT_EQ (failedWrites, 0);
    EXPECT_EQ (refused, 0) << "of " << reads << " reads";
    EXPECT_EQ (unknown, 0) << "of " << reads << " reads";
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Some Plug-in.settings")) << "no temporary file left";
}
