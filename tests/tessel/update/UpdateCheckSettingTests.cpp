/*
 * Tests the setting that turns the update check on or off: how a user's stored choice and an
 * administrator's file or variable combine into one State, and how UpdateCheck obeys it. Each test
 * arranges files and environment variables under the fixture's root, reads the setting, and in two
 * tests also runs a check against a local HTTP server that counts connections. The rows of a table
 * share one fixture object, so clear() runs before each arrangement; otherwise a file left by one
 * row would decide the next.
 */
#include "tessel/update/TestHttpServer.h"
#include "support/UpdateCheckEnvironment.h"
#include "support/WaitUntil.h"
#include "tessel/update/UpdateCheckSetting.h"

#include <functional>
#include <sys/stat.h>

namespace tessel = tarven::tessel;
namespace setting = tessel::UpdateCheckSetting;
using setting::State;
using tessel::UpdateCheck;
using namespace tarven::testing;

namespace
{
    // An upper bound for a fetch to finish, not an expected duration: the wait returns as soon as
    // the thread has ended.
    constexpr int fetchTimeoutMs = 15000;

    // EXPECT_EQ on two const char* compares addresses. That works because both sides come from
    // this function, where equal states return the same literal, and a failure then prints
    // readable words.
    const char* nameOf (State state)
    {
        return state == State::on ? "on" : state == State::offByUser ? "off by the user"
                                                                     : "off by the administrator";
    }

    // The ASSERTs return from this helper alone, so the calling test goes on after a failed write.
    // Passing the size keeps zero bytes in the content.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }
}

class UpdateCheckSettingTest : public UpdateCheckEnvironment
{
protected:
    /** No choice stored, no administrator's switch. */
    void clear()
    {
        // Recursive because a test may have put a folder at this path instead of a file.
        setting::file().deleteRecursively();
        root.getChildFile ("system").deleteRecursively();
        root.getChildFile ("other").deleteRecursively();
        ::unsetenv ("TESSEL_UPDATE_CHECK");
        // Keeps the system-wide search inside the root, so that a switch file in the machine's own
        // /etc/xdg cannot change a result.
        setVariable ("XDG_CONFIG_DIRS", root.getChildFile ("system").getFullPathName());
    }
};

TEST_F (UpdateCheckSettingTest, TurnedOffNothingReachesTheServerAndNothingStoredIsShown)
{
    struct Case
    {
        const char* label;
        std::function<void()> arrange;
        State state;
    };

    const auto otherFolder = root.getChildFile ("other");

    const Case cases[] = {
        { "nothing said", [] {}, State::on },
        { "ticked", [] { ASSERT_TRUE (setting::save (true)); }, State::on },
        { "the administrator's file says on", [this] { writeBytes (administratorFile(), "on\n"); }, State::on },
        { "unticked", [] { ASSERT_TRUE (setting::save (false)); }, State::offByUser },
        { "the administrator's file", [this] { writeBytes (administratorFile(), "off\n"); }, State::offByAdministrator },
        { "the administrator's file, as a person writes it", [this] { writeBytes (administratorFile(), "  OFF \r\n"); }, State::offByAdministrator },
        { "the administrator's file in the last folder of XDG_CONFIG_DIRS",
          [&] {
              // This folder lies outside "system", which is why clear() deletes "other" as well.
              writeBytes (otherFolder.getChildFile ("Quellbrook Audio/update-check"), "off");
              // The relative entry and the empty one between the two colons are passed over, and
              // "system" holds no file, so the "off" in the last folder decides.
              setVariable ("XDG_CONFIG_DIRS", "relative/xdg::" + root.getChildFile ("system").getFullPathName() + ":" + otherFolder.getFullPathName());
          },
          State::offByAdministrator },
        { "the administrator's variable", [] { setVariable ("TESSEL_UPDATE_CHECK", "off"); }, State::offByAdministrator },
        { "the administrator over the user's tick",
          [this] {
              // The tick alone would give State::on, so the expected state can only come from the
              // administrator's file.
              ASSERT_TRUE (setting::save (true));
              writeBytes (administratorFile(), "off");
          },
          State::offByAdministrator },
    };

    // The built-in address, whose check keeps its attempts in the settings, and the environment's.
    for (const auto fromEnvironment : { false, true })
    {
        for (const auto& [label, arrange, state] : cases)
        {
            const auto where = juce::String (label) + (fromEnvironment ? ", address from the environment" : "");
            clear();
            arrange();
            EXPECT_EQ (nameOf (setting::read()), nameOf (state)) << where;

            // Without a last attempt a fetch is due. The versions tell the outcomes apart: 0.5.0
            // was fetched, 0.4.0 is the stored notice, and empty means that neither is shown.
            writeSettings (std::nullopt, updateDocument ("0.4.0"));
            const auto settingsBefore = settingsFile().loadFileAsString();
            TestHttpServer server ({ "200 OK", updateDocument ("0.5.0") });

            // Both addresses lead to the same server, so its count covers a request made by either
            // route.
            if (fromEnvironment)
                setVariable ("TESSEL_UPDATE_URL", server.url());

            {
                UpdateCheck check (server.url());
                ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs)) << where;
                EXPECT_EQ (check.getLatestVersion(), state == State::on ? "0.5.0" : "") << where;
            }

            // Connections are counted rather than requests, so an off state fails even if a socket
            // is opened and nothing is asked.
            EXPECT_EQ (server.connections, state == State::on ? 1 : 0) << where;

            // With the check on, the built-in address notes its attempt and stores the new
            // document, so the settings are compared for the off states only.
            if (state != State::on)
            {
                EXPECT_EQ (settingsFile().loadFileAsString(), settingsBefore) << where << ": no attempt noted";
            }

            ::unsetenv ("TESSEL_UPDATE_URL");
        }
    }
}

TEST_F (UpdateCheckSettingTest, AnInstanceMadeBeforeTheChoiceStopsAndAsksNothingMore)
{
    // An answer that never comes: without the choice the request would wait for its deadline.
    writeSettings (std::nullopt, updateDocument ("0.4.0"));
    TestHttpServer server ({ "200 OK", {}, TestHttpResponse::Tail::silence });
    UpdateCheck check (server.url());
    EXPECT_EQ (check.getLatestVersion(), "0.4.0");
    // The request has to be under way before the choice changes; otherwise the test could pass on
    // a fetch that never started.
    ASSERT_TRUE (waitUntil ([&] { return server.requests.load() == 1; }, fetchTimeoutMs));

    // Unticked in another process's window: only the file says so.
    ASSERT_TRUE (setting::save (false));
    // Half the deadline is the limit, so a thread that merely ran into its deadline would fail
    // here.
    EXPECT_TRUE (check.waitForThreadToExit (tessel::UpdateLimits::fetchDeadlineMs / 2)) << "the request under way is cancelled";
    EXPECT_TRUE (waitUntil ([&] { return server.trickleClientGone.load(); }, 2000));
    // Turning the check off leaves the stored document in place, which is what lets the notice
    // return below without a request.
    EXPECT_EQ (storedValue ("list"), updateDocument ("0.4.0"));

    // A window of this process follows the choice: the notice goes, and nothing is asked.
    check.followSetting();
    EXPECT_EQ (check.getLatestVersion(), "");
    // A wait of 0 ms succeeds only if no thread is running at that moment, so followSetting()
    // cannot have started a fetch.
    EXPECT_TRUE (check.waitForThreadToExit (0));

    // Ticked again, within the interval of the attempt made: the stored notice, no request.
    ASSERT_TRUE (setting::save (true));
    // The cancelled request had already noted its attempt, so the interval has begun although no
    // answer came.
    check.followSetting();
    EXPECT_EQ (check.getLatestVersion(), "0.4.0");
    EXPECT_TRUE (check.waitForThreadToExit (0));
    EXPECT_EQ (server.connections, 1);

    // Ticked again once a fetch is due: it fetches as a new instance would.
    server.setResponse ({ "200 OK", updateDocument ("0.5.0") });
    // Rewriting the settings without a last attempt makes a fetch due again. This and the new
    // response must be in place before followSetting() starts the thread.
    writeSettings (std::nullopt, updateDocument ("0.4.0"));
    check.followSetting();
    ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
    EXPECT_EQ (check.getLatestVersion(), "0.5.0");
    EXPECT_EQ (server.connections, 2);
}

TEST_F (UpdateCheckSettingTest, HostileFilesReadAsNoSayWithoutHanging)
{
    // Builds a well-formed settings file. The padding goes before the value, so a reader has to
    // get past it to find the choice.
    const auto userFile = [] (const juce::String& value, const juce::String& padding = {}) {
        return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + padding + "<VALUE name=\"checkForUpdates\" val=\"" + value
                + "\"/></PROPERTIES>\n")
            .toStdString();
    };

    // The elements are opened and never closed, 1000 of them, after a value that on its own would
    // say off.
    juce::String deep;
    for (int i = 0; i < 1000; ++i)
        deep << "<a>";

    struct Case
    {
        const char* label;
        bool administrators;   // whose file: the administrator's, else the user's
        std::string bytes;
        State state;
    };

    // The first two rows are controls: they prove that this format is understood, so the later
    // rows read as on because of their one flaw. Spaces, for example, are harmless in XML, which
    // leaves the size as the only reason to refuse the 5 KB file. The zero-byte row gives its
    // length of 6, since a plain literal would end after "off" and be a valid switch.
    const Case cases[] = {
        { "the user's off", false, userFile ("off"), State::offByUser },
        { "the user's off beside other values", false, userFile ("off", "<VALUE name=\"later\" val=\"1\"/>"), State::offByUser },
        { "the user's off in 5 KB", false, userFile ("off", juce::String::repeatedString (" ", 5000)), State::on },
        { "the user's off, not UTF-8", false, userFile ("off") + "\xff", State::on },
        { "the user's off, nested 1000 deep", false, "<PROPERTIES><VALUE name=\"checkForUpdates\" val=\"off\"/>" + deep.toStdString(), State::on },
        { "the user's file, not XML", false, "checkForUpdates = off", State::on },
        { "the user's word that is not off", false, userFile ("no"), State::on },
        { "the administrator's off in 1 MB", true, "off" + std::string (1024 * 1024, ' '), State::on },
        { "the administrator's off, not UTF-8", true, "off\n\xc0\xaf", State::on },
        { "the administrator's off before a zero byte", true, std::string ("off\0on", 6), State::on },
        { "the administrator's empty file", true, "", State::on },
        { "the administrator's two words", true, "off off", State::on },
    };

    for (const auto& [label, administrators, bytes, state] : cases)
    {
        clear();
        writeBytes (administrators ? administratorFile() : setting::file(), bytes);
        EXPECT_EQ (nameOf (setting::read()), nameOf (state)) << label;
    }

    // Not regular files: a FIFO (which would block whoever opens it to read) and a folder.
    for (const auto& file : { setting::file(), administratorFile() })
    {
        // Also removes the parent folder of the administrator's file, hence the createDirectory()
        // that follows.
        clear();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (nameOf (setting::read()), nameOf (State::on)) << file.getFullPathName() << " as a FIFO";

        // The FIFO has to go first, because a folder cannot be created under a name already taken.
        ASSERT_TRUE (file.deleteFile());
        // Creating the child makes the settings path itself a folder, and one that is not empty.
        ASSERT_TRUE (file.getChildFile ("off").createDirectory());
        EXPECT_EQ (nameOf (setting::read()), nameOf (State::on)) << file.getFullPathName() << " as a folder";
    }

    // A choice is not stored over a folder, which is left as it is.
    clear();
    ASSERT_TRUE (setting::file().getChildFile ("kept").createDirectory());
    EXPECT_FALSE (setting::save (false));
    EXPECT_TRUE (setting::file().getChildFile ("kept").isDirectory());

    // Once the folder is gone the same call succeeds, so the refusal above was due to the folder
    // and not to the location.
    clear();
    ASSERT_TRUE (setting::save (false));
    EXPECT_EQ (nameOf (setting::read()), nameOf (State::offByUser));
}

TEST_F (UpdateCheckSettingTest, TheFilesArePerUserAndSystemWide)
{
    // Pins the exact path: a different name would lose the choices already stored by users.
    EXPECT_EQ (setting::file(), root.getChildFile ("config/Quellbrook Audio/UpdateCheckChoice.settings"));

    struct Case
    {
        const char* label;
        std::optional<juce::String> configDirs;
        juce::StringArray files;
    };

    // Neither folder is created. The list names the places to look, whether or not a file exists
    // there.
    const auto a = root.getChildFile ("a").getFullPathName(), b = root.getChildFile ("b").getFullPathName();

    for (const auto& [label, configDirs, files] : {
             // Unset, empty and purely relative values all fall back to /etc/xdg. "etc:xdg" splits
             // into two relative entries, both are dropped, and nothing usable remains.
             Case { "unset", std::nullopt, { "/etc/xdg/Quellbrook Audio/update-check" } },
             Case { "empty", juce::String(), { "/etc/xdg/Quellbrook Audio/update-check" } },
             Case { "only relative folders", juce::String ("etc:xdg"), { "/etc/xdg/Quellbrook Audio/update-check" } },
             Case { "two folders", a + "::relative:" + b, { a + "/Quellbrook Audio/update-check", b + "/Quellbrook Audio/update-check" } },
         })
    {
        if (configDirs.has_value())
            setVariable ("XDG_CONFIG_DIRS", *configDirs);
        else
            ::unsetenv ("XDG_CONFIG_DIRS");

        // Compared as an ordered list of paths, so a change in the order of the folders fails too.
        juce::StringArray read;
        for (const auto& file : setting::administratorFiles())
            read.add (file.getFullPathName());

        EXPECT_EQ (read, files) << label;
    }

    // All 100 entries name the same folder, yet 16 files come back: repeats count towards the
    // limit and are not merged into one.
    setVariable ("XDG_CONFIG_DIRS", juce::String::repeatedString (a + ":", 100));
    EXPECT_EQ (setting::administratorFiles().size(), 16) << "a long list is cut short";
}
