#include "tessel/update/StandInOpener.h"
#include "tessel/update/TestHttpServer.h"
#include "support/PngFile.h"
#include "support/Render.h"
#include "support/UpdateCheckEnvironment.h"
#include "support/WaitUntil.h"
#include "tessel/update/VersionTag.h"

#include "controls/TarvenColours.h"

namespace controls = tarven::controls;
using tarven::tessel::VersionTag;
using namespace tarven::testing;

namespace
{
    constexpr int tagWidth = 300, tagHeight = 20;

    juce::Font tagFont()
    {
        return juce::Font (14.0f);
    }

    float noticeWidth (const juce::String& version)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (tagFont(), "v" + version + " available", 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    /** A tag of the editor's proportions whose browser launches are recorded, not made, unless
        it is to use the real opener. */
    struct RecordingTag
    {
        explicit RecordingTag (bool realOpener = false)
        {
            tag.setBounds (0, 0, tagWidth, tagHeight);

            if (! realOpener)
                tag.openInBrowser = [this] (const juce::String& page) { opened.add (page); };
        }

        bool showsNotice() { return tag.hitTest (tagWidth - 1, 0); }

        void click (bool dragged)
        {
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> at { (float) tagWidth - 5.0f, tagHeight * 0.5f };
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &tag, &tag, now, dragged ? at.translated (-40.0f, 0.0f) : at, now, 1, dragged);
            tag.mouseUp (event);
        }

        void hover (bool inside)
        {
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &tag, &tag, now, {}, now, 0, false);
            inside ? tag.mouseEnter (event) : tag.mouseExit (event);
        }

        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, tagWidth, tagHeight, true);
            juce::Graphics g (image);
            tag.paint (g);
            return image;
        }

        VersionTag tag { tagFont(), controls::colours::creamDim, controls::colours::creamWarm };
        juce::StringArray opened;
    };

    // Share of the columns in [x0, x1) whose pixel in row y is mostly opaque.
    float coveredShare (const juce::Image& image, int y, int x0, int x1)
    {
        int covered = 0;

        for (int x = x0; x < x1; ++x)
            covered += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;

        return (float) covered / (float) juce::jmax (1, x1 - x0);
    }

    // The text's own colour at the given opacity: the most opaque pixel is where the text covers it fully.
    void expectColour (const juce::Image& image, juce::Colour expected, int alpha, const char* what)
    {
        const auto ink = inkColour (image, image.getBounds());
        EXPECT_TRUE (near (ink, expected.withAlpha ((juce::uint8) alpha))) << what << ": " << ink;
    }

    void saveRender (const juce::Image& image, const juce::String& name)
    {
        const auto folder = renderFolder ("version-tag");
        // Over a dark ground like the editor's footer, four times enlarged, to be looked at.
        juce::Image shown (juce::Image::RGB, tagWidth * 4, tagHeight * 4, false);
        juce::Graphics g (shown);
        g.fillAll (juce::Colour (0xff1e1b1d));
        g.drawImage (image, shown.getBounds().toFloat());

        tarven::testing::writePng (folder.getChildFile (name + ".png"), shown);
    }

    // Waits for the one fetch of the shared update check.
    void waitForFetch()
    {
        juce::SharedResourcePointer<tarven::tessel::UpdateCheck> shared;
        ASSERT_TRUE (shared->waitForThreadToExit (15000));
    }

    // Waits for the fetch, then polls at once instead of waiting for the tag's timer.
    void fetchAndPoll (RecordingTag& t)
    {
        waitForFetch();
        t.tag.timerCallback();
    }
}

class VersionTagTest : public UpdateCheckEnvironment
{
};

TEST_F (VersionTagTest, PlainTagShowsTheRunningVersionDimAndLetsTheMouseThrough)
{
    setVariable ("TESSEL_UPDATE_URL", std::make_unique<TestHttpServer>()->url());   // nothing listens there

    RecordingTag t;
    fetchAndPoll (t);

    for (auto x : { 0, tagWidth / 2, tagWidth - 1 })
        EXPECT_FALSE (t.tag.hitTest (x, tagHeight / 2)) << x;

    EXPECT_EQ (t.tag.getTooltip(), "");
    EXPECT_TRUE (t.tag.getMouseCursor() == juce::MouseCursor());

    const auto image = t.render();
    saveRender (image, "plain");
    expectColour (image, controls::colours::creamDim, 255, "plain text");

    // "v0.3.3", right-aligned: ink near the right edge, none in the left half.
    EXPECT_EQ (coveredShare (image, tagHeight / 2, 0, tagWidth / 2), 0.0f);
    EXPECT_GT (coveredShare (image, tagHeight / 2, tagWidth - 40, tagWidth), 0.0f);
}

TEST_F (VersionTagTest, NoticeShowsWithinOnePollHoversAndOpensItsAddress)
{
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    setVariable ("TESSEL_UPDATE_URL", server.url());

    RecordingTag t;
    EXPECT_FALSE (t.showsNotice());
    waitForFetch();
    ASSERT_TRUE (waitUntil ([&] { return t.showsNotice(); }, 1100)) << "the timer's next poll shows the notice";

    EXPECT_EQ (t.tag.getTooltip(), "A newer version is available. Click to open the downloads page.");
    EXPECT_TRUE (t.tag.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The strip from 4 pixels left of the notice to the right edge, at any height.
    const auto stripLeft = (int) std::ceil ((float) tagWidth - noticeWidth ("0.4.0") - 4.0f);
    EXPECT_TRUE (t.tag.hitTest (stripLeft, 0));
    EXPECT_TRUE (t.tag.hitTest (tagWidth - 1, 500));
    EXPECT_FALSE (t.tag.hitTest (stripLeft - 1, tagHeight / 2));

    const auto resting = t.render();
    t.hover (true);
    const auto hovered = t.render();
    t.hover (false);
    saveRender (resting, "notice");
    saveRender (hovered, "notice-hovered");

    expectColour (resting, controls::colours::creamWarm, 204, "notice at 80 %");
    expectColour (hovered, controls::colours::creamWarm, 255, "hovered notice");

    // The underline: the row below the text, across the notice's width, only while hovered.
    const auto underlineRow = (int) (tagHeight * 0.5f + tagFont().getHeight() * 0.5f);
    const auto noticeLeft = (int) std::ceil ((float) tagWidth - noticeWidth ("0.4.0"));
    EXPECT_GT (coveredShare (hovered, underlineRow, noticeLeft + 1, tagWidth - 2), 0.95f);
    EXPECT_EQ (coveredShare (resting, underlineRow, 0, tagWidth), 0.0f);
    EXPECT_EQ (coveredShare (hovered, underlineRow, 0, noticeLeft - 1), 0.0f);

    t.click (true);
    EXPECT_TRUE (t.opened.isEmpty()) << "a drag that started on the tag opens nothing";

    t.click (false);
    EXPECT_EQ (t.opened, juce::StringArray (downloadsPage));
}

TEST_F (VersionTagTest, OnlyAWebAddressMakesTheNoticeClickable)
{
    TestHttpServer server;
    setVariable ("TESSEL_UPDATE_URL", server.url());

    struct Case
    {
        const char* address;
        bool clickable;
    };

    for (auto [address, clickable] : {
             Case { "https://quellbrook.audio/downloads", true },
             { "HTTP://quellbrook.audio", true },
             { "https://127.0.0.1:8080/get?x=1", true },
             { "", false },
             { "file:///etc/passwd", false },
             { "javascript:alert(1)", false },
             { "quellbrook.audio/downloads", false },
             { "https://", false },
             { "https://quellbrook.audio/a b", false },
             { "https://x.example/$(touch${IFS}marker)", false },
             { "https://x.example/`touch marker`", false },
             { "x-custom-scheme://open", false },
             { "https://quellbrook.audio@127.0.0.1:18777/x", false },
         })
    {
        server.setResponse ({ "200 OK", updateDocument ("0.4.0", address) });
        RecordingTag t;
        fetchAndPoll (t);
        ASSERT_TRUE (t.showsNotice()) << address;

        EXPECT_EQ (t.tag.getTooltip().isNotEmpty(), clickable) << address;
        EXPECT_EQ (t.tag.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), clickable) << address;

        t.click (false);
        EXPECT_EQ (t.opened.size(), clickable ? 1 : 0) << address;
    }
}

TEST_F (VersionTagTest, AClickStartsTheOpenerWithTheAddressAsItsOneArgumentAndNothingElse)
{
    const StandInOpener opener;
    const auto hostile = "https://x.example/$(touch${IFS}" + opener.marker().getFullPathName() + ")";

    // Fetched documents, and a stored one that is applied at start without any fetch.
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0", hostile) });
    setVariable ("TESSEL_UPDATE_URL", server.url());

    {
        RecordingTag t (true);
        fetchAndPoll (t);
        ASSERT_TRUE (t.showsNotice());
        t.click (false);
    }

    ::unsetenv ("TESSEL_UPDATE_URL");
    writeSettings (timeFromNow (0), updateDocument ("0.4.1", hostile));

    {
        RecordingTag t (true);
        ASSERT_TRUE (t.showsNotice());
        t.click (false);
    }

    setVariable ("TESSEL_UPDATE_URL", server.url());
    server.setResponse ({ "200 OK", updateDocument ("0.4.2") });

    {
        RecordingTag t (true);
        fetchAndPoll (t);
        t.click (false);
        ASSERT_TRUE (waitUntil ([&] { return opener.calls().size() >= 1; }));
    }

    EXPECT_EQ (opener.calls(), juce::Array<juce::StringArray> { juce::StringArray (downloadsPage) });
    EXPECT_FALSE (opener.marker().exists()) << "a shell ran a command from the document";
}

TEST_F (VersionTagTest, TagsShareOneUpdateCheckAndOneRequest)
{
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    setVariable ("TESSEL_UPDATE_URL", server.url());

    auto first = std::make_unique<RecordingTag>();
    RecordingTag second;
    fetchAndPoll (second);
    first->tag.timerCallback();
    EXPECT_TRUE (second.showsNotice());
    EXPECT_TRUE (first->showsNotice());
    EXPECT_EQ (server.requests, 1);

    // Closing one leaves the other working, on the same update check.
    first.reset();
    second.tag.timerCallback();
    EXPECT_TRUE (second.showsNotice());
    second.click (false);
    EXPECT_EQ (second.opened, juce::StringArray (downloadsPage));
    EXPECT_EQ (server.requests, 1);
}

TEST_F (VersionTagTest, TheLastTagMadeAfterAllWereClosedChecksAgain)
{
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    setVariable ("TESSEL_UPDATE_URL", server.url());

    for (int opened = 1; opened <= 2; ++opened)
    {
        RecordingTag t;
        fetchAndPoll (t);
        EXPECT_TRUE (t.showsNotice());
        EXPECT_EQ (server.requests, opened);
    }
}

TEST_F (VersionTagTest, ClosingTheLastTagDuringARequestReturnsWithinTwoSeconds)
{
    using Tail = TestHttpResponse::Tail;

    for (auto [label, tail] : { std::pair { "trickled answer", Tail::trickle }, std::pair { "no answer", Tail::silence } })
    {
        TestHttpServer server ({ "200 OK", "{\"Tarven Holm\": \"9.9.9\", \"padding\": \"", tail });
        setVariable ("TESSEL_UPDATE_URL", server.url());

        auto t = std::make_unique<RecordingTag>();
        const auto silent = tail == Tail::silence;   // (C++17 lambdas cannot capture a structured binding)
        ASSERT_TRUE (waitUntil ([&] { return silent ? server.requests > 0 : server.trickledBytes >= 400; })) << label;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        t.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_LT (elapsed, 2000.0) << label;
        EXPECT_TRUE (waitUntil ([&] { return server.trickleClientGone.load(); }, 2000)) << label << ": the request was abandoned";
    }
}

TEST_F (VersionTagTest, TagsComeAndGoWhileTheWorkerFetches)
{
    // The address comes from the environment, so every new update check fetches at once. Each
    // round closes the last tag at another point of that fetch: before it connects, while it
    // waits for the answer, after it has published.
    TestHttpServer server ({ "200 OK", updateDocument ("0.4.0") });
    setVariable ("TESSEL_UPDATE_URL", server.url());
    constexpr int rounds = 12;

    for (int round = 0; round < rounds; ++round)
    {
        auto first = std::make_unique<RecordingTag>();
        RecordingTag second;
        juce::Thread::sleep (round % 4 * 4);
        first->tag.timerCallback();
        first.reset();
        waitUntil ([] { return false; }, round % 3 * 10);
        second.tag.timerCallback();
    }

    RecordingTag last;
    fetchAndPoll (last);
    EXPECT_TRUE (last.showsNotice());
    EXPECT_LE (server.requests.load(), rounds + 1);
}
