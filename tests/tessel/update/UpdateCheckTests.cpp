/*
 * Tests UpdateCheck from its settings file to its network traffic: when it fetches, which
 * documents it accepts, what it stores and publishes, and which addresses and redirects it
 * refuses. A typical test writes the settings, starts a local HTTP server, creates a check, waits
 * for its thread to exit, and then compares the published version with the stored values and the
 * server's counts. The settings and the response have to be in place before the check is
 * constructed, since construction applies the stored document and starts a fetch that is due. Many
 * cases store 0.4.0 and offer a higher version, so a wrongly accepted answer shows.
 */
#include "tessel/update/TestHttpServer.h"
#include "support/UpdateCheckEnvironment.h"
#include "support/WaitUntil.h"

#include <sys/resource.h>
#include <sys/stat.h>

namespace tessel = tarven::tessel;
using tessel::UpdateCheck;
using namespace tarven::testing;

namespace
{
    // An address on 127.0.0.1 where nothing listens any more.
    juce::String refusedAddress()
    {
        // The server is destroyed on return, which closes its port, so the address is well formed
        // but a connection to it is refused at once.
        TestHttpServer gone;
        return gone.url();
    }

    constexpr int fetchTimeoutMs = 15000;
}

class UpdateCheckTest : public UpdateCheckEnvironment
{
};

TEST_F (UpdateCheckTest, FetchPublishesAndStoresTheDocumentInTheConfigFolder)
{
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    // Taken before the check exists, so together with the time read afterwards it brackets the
    // moment at which the attempt may be noted.
    const auto before = juce::Time::currentTimeMillis();

    {
        // The inner scope destroys the check before the settings file and the counts are examined.
        UpdateCheck check (server.url());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "0.4.0");
        EXPECT_EQ (check.getDownloadUrl(), downloadsPage);
    }

    EXPECT_EQ (server.requests, 1);
    EXPECT_EQ (storedValue ("list"), updateDocument ("0.4.0"));
    // A missing value becomes empty text and reads as 0, which then fails the comparison with the
    // earlier time.
    const auto lastAttempt = storedValue ("lastAttempt").value_or ("").getLargeIntValue();
    EXPECT_GE (lastAttempt, before);
    EXPECT_LE (lastAttempt, juce::Time::currentTimeMillis());

    // Under $XDG_CONFIG_HOME, and nothing of ours in the home folder.
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (root.getChildFile ("home").findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
}

TEST_F (UpdateCheckTest, VersionsCompareAsNumbersPartByPart)
{
    // A fetch on the worker thread could otherwise run alongside the apply() calls below.
    writeSettings (timeFromNow (0), std::nullopt);   // not due: no fetch, only apply
    UpdateCheck check (refusedAddress());

    struct Case
    {
        const char* candidate;
        const char* published;
    };

    for (auto [candidate, published] : {
             Case { "0.4.0", "0.4.0" },
             { "0.3.10", "0.3.10" },
             { "0.3.3", "" },
             { "0.3", "" },
             { "0.3.3.1", "0.3.3.1" },
             { "1", "1" },
             { "V1.0", "" },
             { "0.3.2", "" },
             { "0.3.3.0", "" },
             { "0..4", "" },
             { "0.10", "0.10" },
             { "-1", "" },
             { "", "" },
             { "1.0.0-beta-2", "1.0.0-beta-2" },
         })
    {
        check.apply (updateDocument ("9.9.9"));   // an earlier notice that an older version clears
        check.apply (updateDocument (candidate, "https://quellbrook.audio/v" + juce::String (candidate)));
        EXPECT_EQ (check.getLatestVersion(), published) << "candidate '" << candidate << "'";
        // The download address is taken over even when the version is not published, so the two
        // values follow separate rules.
        EXPECT_EQ (check.getDownloadUrl(), "https://quellbrook.audio/v" + juce::String (candidate)) << "candidate '" << candidate << "'";
    }

    check.apply ("{\"Tarven Holm\": 1}");
    EXPECT_EQ (check.getLatestVersion(), "1") << "a JSON number reads as its text";
}

TEST_F (UpdateCheckTest, DocumentWithoutVersionOrNotAnObject)
{
    writeSettings (timeFromNow (0), std::nullopt);
    UpdateCheck check (refusedAddress());

    check.apply (updateDocument ("0.4.0"));
    // A valid object that lacks the version withdraws the earlier notice but still supplies its
    // download address.
    check.apply ("{\"download\": \"https://elsewhere.example/get\"}");
    EXPECT_EQ (check.getLatestVersion(), "");
    EXPECT_EQ (check.getDownloadUrl(), "https://elsewhere.example/get");

    // None of these parses to an object: HTML, an array, a truncated object, a string, null and
    // empty text. Unlike the object without a version above, they leave the earlier notice
    // standing.
    for (auto* text : { "<html><body>502 Bad Gateway</body></html>", "[{\"Tarven Holm\": \"9.0.0\"}]",
                        "{\"Tarven Holm\": \"9.0.0\"", "\"9.0.0\"", "null", "" })
    {
        // Applied again for each text, so every row starts from the same published state.
        check.apply (updateDocument ("0.4.0"));
        check.apply (text);
        EXPECT_EQ (check.getLatestVersion(), "0.4.0") << text;
        EXPECT_EQ (check.getDownloadUrl(), downloadsPage) << text;
    }
}

TEST_F (UpdateCheckTest, ResponseThatIsNotAnObjectChangesNothingStoredOrPublished)
{
    struct Case
    {
        const char* status;
        const char* body;
    };

    for (auto [status, body] : {
             Case { "404 Not Found", "<html><body>Not found</body></html>" },
             { "200 OK", "[{\"Tarven Holm\": \"9.0.0\"}]" },
             { "200 OK", "{\"Tarven Holm\": \"9.0.0\", " },
             { "200 OK", "" },
         })
    {
        // The stored download address differs from the default page, so a fallback to that page
        // would be noticed.
        const auto stored = updateDocument ("0.4.0", "https://stored.example/");
        writeSettings (std::nullopt, stored);
        TestHttpServer server ({ status, body });

        {
            UpdateCheck check (server.url());
            ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
            EXPECT_EQ (check.getLatestVersion(), "0.4.0") << body;
            EXPECT_EQ (check.getDownloadUrl(), "https://stored.example/") << body;
        }

        // One request proves that the answer arrived and was rejected, rather than never having
        // been asked for.
        EXPECT_EQ (server.requests, 1) << body;
        EXPECT_EQ (storedValue ("list"), stored) << body;
        // The settings were written without an attempt, so this one was noted by the check
        // although its answer was useless.
        EXPECT_TRUE (storedValue ("lastAttempt").has_value()) << body;
    }
}

TEST_F (UpdateCheckTest, FetchesOnlyWhenTheLastAttemptIsMoreThanTwentyHoursAgo)
{
    struct Case
    {
        const char* label;
        std::optional<juce::String> lastAttempt;
        int requests;
    };

    // 19 and 21 hours bracket the limit. A time in the future counts as due; otherwise a clock
    // once set wrong would silence the check until that time came round.
    for (const auto& [label, lastAttempt, requests] : {
             Case { "19 hours old", timeFromNow (-19), 0 },
             Case { "21 hours old", timeFromNow (-21), 1 },
             Case { "in the future", timeFromNow (1), 1 },
             Case { "missing", std::nullopt, 1 },
             Case { "not a number", juce::String ("soon"), 1 },
         })
    {
        writeSettings (lastAttempt, updateDocument ("0.4.0"));
        TestHttpServer server ({ "200 OK", updateDocument ("0.5.0") });
        const auto before = juce::Time::currentTimeMillis();

        {
            UpdateCheck check (server.url());
            EXPECT_EQ (check.getLatestVersion(), "0.4.0") << label << ": the stored document is applied at once";
            ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
            EXPECT_EQ (check.getLatestVersion(), requests == 0 ? "0.4.0" : "0.5.0") << label;
        }

        EXPECT_EQ (server.requests, requests) << label;

        // Without a fetch the stored attempt must stay exactly as written. Renewing it at each
        // start would keep pushing the next fetch away.
        if (requests == 0)
            EXPECT_EQ (storedValue ("lastAttempt"), lastAttempt) << label;
        else
            EXPECT_GE (storedValue ("lastAttempt").value_or ("").getLargeIntValue(), before) << label;
    }
}

TEST_F (UpdateCheckTest, FailedRequestStillCountsAsTheAttempt)
{
    const auto before = juce::Time::currentTimeMillis();

    {
        UpdateCheck check (refusedAddress());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "");
    }

    EXPECT_GE (storedValue ("lastAttempt").value_or ("").getLargeIntValue(), before);
    // The attempt is noted without a document, so the two values are stored independently.
    EXPECT_FALSE (storedValue ("list").has_value());

    // The next update check waits for the interval.
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    {
        UpdateCheck check (server.url());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
    }
    // This server had a valid newer document to give, so only the attempt noted a moment ago can
    // have held the request back.
    EXPECT_EQ (server.requests, 0);
}

TEST_F (UpdateCheckTest, EnvironmentAddressFetchesEveryTimeAndNeverWritesTheSettings)
{
    // An attempt one hour old would hold back a check of the built-in address, so the requests
    // counted below show that the interval is ignored.
    writeSettings (timeFromNow (-1), updateDocument ("0.4.0"));
    const auto settingsBefore = settingsFile().loadFileAsString();

    TestHttpServer server ({ "500 Internal Server Error", "<html>oops</html>" });
    setVariable ("TESSEL_UPDATE_URL", server.url());

    {
        // The constructor gets an address that refuses connections, so any version published here
        // must come from the environment's address.
        UpdateCheck check (refusedAddress());
        EXPECT_EQ (check.getLatestVersion(), "") << "the stored document is not applied";
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "");
    }

    server.setResponse ({ "200 OK", updateDocument ("0.5.0") });

    {
        UpdateCheck check (refusedAddress());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "0.5.0");
    }

    EXPECT_EQ (server.requests, 2) << "the interval is not consulted";
    EXPECT_EQ (settingsFile().loadFileAsString(), settingsBefore);

    // Nor is a missing settings file created.
    ASSERT_TRUE (settingsFile().deleteFile());
    {
        // The server still answers with 0.5.0, so this covers a successful fetch, the case in
        // which there would be a document to store.
        UpdateCheck check (refusedAddress());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
    }
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (UpdateCheckTest, AnEnvironmentAddressThatIsNotAWebAddressTurnsTheCheckOff)
{
    // A FIFO never ends: reading one kept the worker, and the closing window, waiting for good.
    const auto fifo = root.getChildFile ("versions.json");
    // mkfifo only creates the entry. With no writer, opening it for reading would block, so a
    // check that tried would not finish.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // 21 hours makes a fetch due, so its absence can only be caused by the address.
    writeSettings (timeFromNow (-21), updateDocument ("0.4.0"));
    const auto settingsBefore = settingsFile().loadFileAsString();

    for (const auto& address : { juce::URL (fifo).toString (false), fifo.getFullPathName(), juce::String ("ftp://127.0.0.1/versions.json"),
                                 refusedAddress().replace ("127.0.0.1", "files.quellbrook.audio@127.0.0.1") })
    {
        setVariable ("TESSEL_UPDATE_URL", address);
        UpdateCheck check (refusedAddress());
        // No thread may be running right after construction. A refused address does not fall back
        // to the constructor's address either.
        EXPECT_TRUE (check.waitForThreadToExit (0)) << address << ": nothing is fetched";
        EXPECT_EQ (check.getLatestVersion(), "") << address;
    }

    EXPECT_EQ (settingsFile().loadFileAsString(), settingsBefore);
}

TEST_F (UpdateCheckTest, SettingsFileFollowsTheDesktopConfigConvention)
{
    const auto home = root.getChildFile ("home");
    struct Case
    {
        const char* label;
        std::optional<juce::String> configHome;
        juce::File folder;
    };

    // The last three rows share one folder: empty and relative values are treated as if the
    // variable were unset.
    for (const auto& [label, configHome, folder] : {
             Case { "set", root.getChildFile ("xdg").getFullPathName(), root.getChildFile ("xdg") },
             Case { "unset", std::nullopt, home.getChildFile (".config") },
             Case { "empty", juce::String(), home.getChildFile (".config") },
             Case { "relative", juce::String ("relative/config"), home.getChildFile (".config") },
         })
    {
        if (configHome.has_value())
            setVariable ("XDG_CONFIG_HOME", *configHome);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        // A due check notes its attempt in the settings file before it asks the server.
        const auto expected = folder.getChildFile ("Quellbrook Audio/UpdateCheck.settings");
        {
            UpdateCheck check (refusedAddress());
            ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs)) << label;
        }
        // The fetch itself fails here, but the noted attempt alone is enough to create the file.
        EXPECT_TRUE (expected.existsAsFile()) << label;
        // Without this, the file from the "unset" row would satisfy the "empty" and "relative"
        // rows as well.
        expected.deleteFile();
    }
}

namespace
{
    // The arrays sit inside the object, so the document is depth + 1 levels deep: nested (2) ends
    // in "a": [[]]} and has three levels.
    juce::String nested (int depth)
    {
        return "{\"Tarven Holm\": \"0.9.0\", \"a\": " + juce::String::repeatedString ("[", depth)
               + juce::String::repeatedString ("]", depth) + "}";
    }

    // The text is plain ASCII, so its length in characters is also its size in bytes: padded
    // (0).length() plus the argument.
    juce::String padded (int bytes)
    {
        return "{\"Tarven Holm\": \"0.9.0\", \"padding\": \"" + juce::String::repeatedString ("x", bytes) + "\"}";
    }

    // ru_maxrss is a high-water mark for the whole process, in kilobytes on Linux. It never falls,
    // so a difference shows only growth beyond the earlier peak.
    juce::int64 peakMemoryKb()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
}

TEST_F (UpdateCheckTest, HostileOrBrokenDocumentsAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* label;
        juce::String status;
        TestHttpBody body;
    };

    // Every row has one flaw and carries a version above the stored 0.4.0, or text that begins
    // like one, so accepting it would change what is published. The 25 characters are 13 digits
    // and 12 dots.
    const Case cases[] = {
        { "nested 60 000 deep", "200 OK", nested (60000) },
        { "nested 17 deep", "200 OK", nested (16) },   // the object itself is the 17th level
        { "over 64 KB", "200 OK", padded (70000) },
        { "404 with a JSON body", "404 Not Found", updateDocument ("0.7.0") },
        { "500 with a JSON body", "500 Internal Server Error", updateDocument ("0.7.0") },
        { "a message as the version", "200 OK", updateDocument ("9.9 SECURITY ALERT: your licence expired, call") },
        { "a version of 25 characters", "200 OK", updateDocument ("1.0.0.0.0.0.0.0.0.0.0.0.0") },
        { "a version with blanks", "200 OK", updateDocument (" 0.9.0 ") },
        { "a version that is an object", "200 OK", "{\"Tarven Holm\": {\"v\": \"0.9.0\"}}" },
        { "malformed UTF-8", "200 OK", "{\"Tarven Holm\": \"0.9.0\", \"x\": \"\xc0\xaf\"}" },
        { "a number of 30 digits", "200 OK", "{\"Tarven Holm\": \"0.9.0\", \"x\": 123456789012345678901234567890}" },
        { "single quotes", "200 OK", "{'Tarven Holm': '0.9.0'}" },
        { "text after the object", "200 OK", updateDocument ("0.9.0") + " {}" },
    };

    for (const auto& [label, status, body] : cases)
    {
        const auto stored = updateDocument ("0.4.0", "https://stored.example/");
        writeSettings (std::nullopt, stored);
        TestHttpServer server ({ status, body });

        {
            UpdateCheck check (server.url());
            ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs)) << label;
            EXPECT_EQ (check.getLatestVersion(), "0.4.0") << label;
            EXPECT_EQ (check.getDownloadUrl(), "https://stored.example/") << label;
        }

        // The document was asked for and then refused; without this, a check that never fetched
        // would pass too.
        EXPECT_EQ (server.requests, 1) << label;
        EXPECT_EQ (storedValue ("list"), stored) << label;
    }

    // The same check refuses each as a stored document; the largest accepted ones pass.
    for (const auto& [label, status, body] : cases)
    {
        // The rows with an error status hold valid documents. Only the status condemns them, and
        // this function does not see it.
        if (status != "200 OK")
            continue;

        EXPECT_FALSE (tessel::readUpdateDocument (body.bytes.data(), body.bytes.size(), "Tarven Holm").has_value()) << label;
    }

    UpdateCheck check (refusedAddress());
    // One level below the refused nested (16): 15 arrays and the object make 16, so the two cases
    // pin the limit from both sides.
    check.apply (nested (15));
    EXPECT_EQ (check.getLatestVersion(), "0.9.0") << "16 deep";
    // The padding is the limit minus the length of the empty frame, so the document is exactly
    // documentBytes long. The replacement keeps that length and changes the version, since 0.9.0
    // is already published from the line above.
    check.apply (padded (tessel::UpdateLimits::documentBytes - padded (0).length()).replace ("0.9.0", "0.9.1"));
    EXPECT_EQ (check.getLatestVersion(), "0.9.1") << "64 KB";
}

TEST_F (UpdateCheckTest, EndlessOrTricklingAnswersEndWithinTheDeadlineAndMemoryStaysBounded)
{
    using Tail = TestHttpResponse::Tail;
    const auto stored = updateDocument ("0.4.0");

    // The three tails differ in what follows the first bytes, and each has to be ended by the
    // client, as none of them completes the answer.
    for (auto [label, tail] : {
             std::pair { "flood", Tail::flood },
             std::pair { "trickle", Tail::trickle },
             std::pair { "silence", Tail::silence },
         })
    {
        writeSettings (std::nullopt, stored);
        // The body stops inside a string, so whatever had arrived when the request was cut off is
        // not a complete document.
        TestHttpServer server ({ "200 OK", "{\"Tarven Holm\": \"0.9.0\", \"padding\": \"", tail });
        const auto memoryBefore = peakMemoryKb();

        {
            UpdateCheck check (server.url());
            // The extra 4 s allow for starting and stopping the thread. The limit still follows
            // fetchDeadlineMs if that is changed.
            ASSERT_TRUE (check.waitForThreadToExit (tessel::UpdateLimits::fetchDeadlineMs + 4000)) << label;
            EXPECT_EQ (check.getLatestVersion(), "0.4.0") << label;
        }

        // 32 * 1024 kilobytes is 32 MB, which a client that kept the whole flood in memory could
        // exceed.
        EXPECT_LT (peakMemoryKb() - memoryBefore, 32 * 1024) << label << ": kilobytes";
        EXPECT_EQ (storedValue ("list"), stored) << label;
        // The server notices the closed connection a little later than the client drops it, hence
        // the short wait instead of an immediate check.
        EXPECT_TRUE (waitUntil ([&] { return server.trickleClientGone.load(); }, 2000)) << label << ": the request was abandoned";
    }
}

TEST_F (UpdateCheckTest, AnOversizedSettingsFileIsDroppedNotReadAtEveryStart)
{
    // An older version stored documents of any size; this one never writes a file near the limit.
    writeSettings (timeFromNow (-1), padded (2 * 1024 * 1024));
    // The settings claim an attempt one hour ago. Had the file been read, no request would be due,
    // so the one counted below shows that it was dropped.
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });

    {
        UpdateCheck check (server.url());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "0.4.0");
    }

    EXPECT_EQ (server.requests, 1) << "the file's last attempt went with it";
    // Reading the value back shows that a usable settings file has replaced the oversized one.
    EXPECT_EQ (storedValue ("list"), updateDocument ("0.4.0"));
}

namespace
{
    // Whether the path, with any query, was asked for since the given request.
    bool wasRequested (const TestHttpServer& server, const juce::String& path, int since = 0)
    {
        // One list of paths in the order asked, so a request count taken earlier serves as the
        // index at which newer requests begin.
        const auto targets = server.requestedPaths();

        // A path without a query is compared whole, as upToFirstOccurrenceOf returns the full text
        // when there is no "?". "/a/third?x=1" is compared as "/a/third".
        for (int i = since; i < targets.size(); ++i)
            if (targets[i].upToFirstOccurrenceOf ("?", false, false) == path)
                return true;

        return false;
    }
}

TEST_F (UpdateCheckTest, RedirectsLeavingTheWebOrGoingOnTooLongBringNoDocument)
{
    using Response = TestHttpResponse;
    CountingListener ftp;   // nothing may connect to it
    TestHttpServer server;
    // The prize at the end of the chains: if 0.9.0 shows up in any case, a redirect was followed
    // that should have been refused.
    server.setResponse ("/latest.json", { "200 OK", updateDocument ("0.9.0") });
    const auto good = server.url ("/latest.json");

    // The file exists and holds a valid document, so following the redirect to it would be visible
    // as 0.9.0.
    const auto file = root.getChildFile ("versions.json");
    ASSERT_TRUE (file.replaceWithText (updateDocument ("0.9.0")));

    struct Case
    {
        const char* label;
        Response first;   // the answer to the document's address
        int maxRequests;
    };

    // A limit of 1 means that the target is refused before anything is sent to it. A limit of 6 is
    // the first request plus five redirects: the loop alternates between /versions.json and /loop,
    // and the long chain gets as far as /hop5, whose redirect would be the sixth.
    const Case cases[] = {
        { "to ftp", Response::redirect ("ftp://127.0.0.1:" + juce::String (ftp.port()) + "/versions.json"), 1 },
        { "to a file", Response::redirect (juce::URL (file).toString (false)), 1 },
        { "to an address with user info", Response::redirect (good.replace ("127.0.0.1", "files.quellbrook.audio@127.0.0.1")), 1 },
        { "to a scheme-relative address with user info", Response::redirect (good.replace ("http://127.0.0.1", "//files.quellbrook.audio@127.0.0.1")), 1 },
        { "to an address of 3000 characters", Response::redirect (good + "?" + juce::String::repeatedString ("x", 3000)), 1 },
        { "in a loop", Response::redirect ("/loop"), 6 },
        { "six times", Response::redirect ("/hop1"), 6 },
        { "without a Location", Response::redirect ({}), 1 },
    };

    // Closes the loop: /versions.json leads here in that case, and this leads back.
    server.setResponse ("/loop", Response::redirect ("/versions.json", "307 Temporary Redirect"));

    // /hop1 to /hop4 each point to the next, and /hop5 points to the good document, one redirect
    // beyond what is followed.
    for (int i = 1; i <= 5; ++i)
        server.setResponse ("/hop" + juce::String (i), Response::redirect (i < 5 ? "/hop" + juce::String (i + 1) : good));

    for (const auto& [label, first, maxRequests] : cases)
    {
        const auto stored = updateDocument ("0.4.0", "https://stored.example/");
        writeSettings (std::nullopt, stored);
        server.setResponse ("/versions.json", first);
        // One server and one listener serve all the cases, so each case is judged by the
        // difference from the counts taken here.
        const auto requestsBefore = server.requests.load();
        const auto connectionsBefore = ftp.connections.load();
        const auto before = juce::Time::currentTimeMillis();

        {
            UpdateCheck check (server.url());
            ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs)) << label;
            EXPECT_EQ (check.getLatestVersion(), "0.4.0") << label;
            EXPECT_EQ (check.getDownloadUrl(), "https://stored.example/") << label;
        }

        EXPECT_EQ (storedValue ("list"), stored) << label;
        EXPECT_GE (storedValue ("lastAttempt").value_or ("").getLargeIntValue(), before) << label;
        // An upper bound, because stopping earlier is fine as long as the document is not reached.
        EXPECT_LE (server.requests - requestsBefore, maxRequests) << label;
        EXPECT_FALSE (wasRequested (server, "/latest.json", requestsBefore)) << label;
        EXPECT_EQ (ftp.connections - connectionsBefore, 0) << label;
    }
}

TEST_F (UpdateCheckTest, AChainOfFiveRedirectsOfEveryKindReachesTheDocument)
{
    using Response = TestHttpResponse;
    TestHttpServer server;
    // Host and port without the scheme, so that the scheme-relative and the absolute address below
    // can be put together from it.
    const auto authority = server.url (juce::String()).fromFirstOccurrenceOf ("//", false, false);

    // An absolute path, a relative one, one with dot segments and a query, a scheme-relative
    // address and an absolute one, each with another status.
    server.setResponse ("/versions.json", Response::redirect ("/a/b/first", "301 Moved Permanently"));
    // "second" replaces the last segment of the current path, which gives /a/b/second.
    server.setResponse ("/a/b/first", Response::redirect ("second", "302 Found"));
    // Resolved against /a/b/second, "./.." climbs from /a/b/ to /a/, which gives /a/third. The
    // query is sent along, while the fragment "#part" is not part of a request.
    server.setResponse ("/a/b/second", Response::redirect ("./../third?x=1#part", "303 See Other"));
    server.setResponse ("/a/third", Response::redirect ("//" + authority + "/fourth", "307 Temporary Redirect"));
    // The scheme is in capitals on purpose, as schemes are compared without regard to case.
    server.setResponse ("/fourth", Response::redirect ("HTTP://" + authority + "/latest.json", "308 Permanent Redirect"));
    server.setResponse ("/latest.json", { "200 OK", updateDocument ("0.9.0") });

    {
        UpdateCheck check (server.url());
        ASSERT_TRUE (check.waitForThreadToExit (fetchTimeoutMs));
        EXPECT_EQ (check.getLatestVersion(), "0.9.0");
    }

    // Five redirects make six requests, the most that is allowed. The case "six times" in the test
    // above shows that one more is refused.
    EXPECT_EQ (server.requestedPaths(), juce::StringArray ({ "/versions.json", "/a/b/first", "/a/b/second", "/a/third?x=1", "/fourth", "/latest.json" }));
    EXPECT_EQ (storedValue ("list"), updateDocument ("0.9.0"));
}

TEST_F (UpdateCheckTest, TheDeadlineCoversTheWholeRedirectChain)
{
    // Four hops of 3 s each: every one well within the deadline, all of them together not.
    using Response = TestHttpResponse;
    TestHttpServer server;
    server.setResponse ("/versions.json", Response::redirect ("/hop1", "302 Found", 3000));

    // /versions.json and the three hops each wait 3 s, 12 s in all. A deadline restarted at every
    // hop would let the chain reach the document.
    for (int i = 1; i <= 3; ++i)
        server.setResponse ("/hop" + juce::String (i), Response::redirect (i < 3 ? "/hop" + juce::String (i + 1) : "/latest.json", "302 Found", 3000));

    server.setResponse ("/latest.json", { "200 OK", updateDocument ("0.9.0") });

    {
        UpdateCheck check (server.url());
        ASSERT_TRUE (check.waitForThreadToExit (tessel::UpdateLimits::fetchDeadlineMs + 4000));
        EXPECT_EQ (check.getLatestVersion(), "");
    }

    // The chain was cut before its last step, so the empty version does not come from a document
    // that was fetched and then rejected.
    EXPECT_FALSE (wasRequested (server, "/latest.json"));
    EXPECT_FALSE (storedValue ("list").has_value());
}
