#include "tessel/update/StandInOpener.h"
#include "support/WaitUntil.h"
#include "tessel/update/WebPage.h"

#include <gtest/gtest.h>

namespace tessel = tarven::tessel;
using tessel::isWebAddress;
using tessel::openWebPage;
using tarven::testing::waitUntil;

namespace
{
    // Addresses that a shell would turn into commands, or that lead elsewhere than the name a reader
    // sees; none of them is a web address.
    juce::StringArray hostileAddresses (const juce::File& marker)
    {
        const auto path = marker.getFullPathName();
        return { "https://x.example/$(touch${IFS}" + path + ")",
                 "https://x.example/`touch " + path + "`",
                 "https://x.example/\";touch " + path + ";\"",
                 "https://x.example/a\ntouch " + path,
                 "https://x.example/a\\b",
                 "https://quellbrook.audio@127.0.0.1:18777/x" };
    }
}

TEST (WebPage, AWebAddressIsHttpOrHttpsWithAHostInUrlCharacters)
{
    struct Case
    {
        const char* address;
        bool web;
    };

    for (auto [address, web] : {
             Case { "https://quellbrook.audio/downloads", true },
             { "HTTP://quellbrook.audio", true },
             { "https://127.0.0.1:8080/get?x=1&y=(2);z='3'#top", true },
             { "https://[::1]:8080/a%20b", true },
             { "https://quellbrook.audio/@x?y=a@b#@c", true },
             { "https://quellbrook.audio@127.0.0.1:18777/x", false },
             { "https://user:secret@quellbrook.audio/", false },
             { "https://@quellbrook.audio/", false },
             { "http://a@b@quellbrook.audio", false },
             { "https://user@[::1]:8080/a%20b", false },
             { "https://quellbrook.audio/a%2", false },
             { "https://quellbrook.audio/a%zz", false },
             { "https://quellbrook.audio/a b", false },
             { "https://quellbrook.audio/a\tb", false },
             { "https://quellbrook.audio/\"", false },
             { "https://quellbrook.audio/{x}", false },
             { "https://quellbrook.audio/caf\xc3\xa9", false },
             { "", false },
             { "file:///etc/passwd", false },
             { "javascript:alert(1)", false },
             { "/downloads", false },
             { "quellbrook.audio/downloads", false },
             { "ftp://quellbrook.audio/", false },
             { "https://", false },
             { "https://:80/", false },
             { "http:quellbrook.audio", false },
             { " https://quellbrook.audio", false },
             { "x-custom-scheme://open", false },
         })
        EXPECT_EQ (isWebAddress (juce::String::fromUTF8 (address)), web) << address;
}

TEST (WebPage, OpenerGetsTheAddressAsItsOneArgumentAndNoShellSeesIt)
{
    const StandInOpener opener;

    for (const auto& address : hostileAddresses (opener.marker()))
        EXPECT_FALSE (openWebPage (address)) << address;

    // Characters a shell treats specially but an address may hold: still one plain argument.
    const juce::String unusual ("https://x.example/a;touch(" + opener.marker().getFileName() + ")&b='c'*");
    const juce::String plain ("https://quellbrook.audio/downloads?from=0.3.3");
    ASSERT_TRUE (openWebPage (unusual));
    ASSERT_TRUE (waitUntil ([&] { return opener.calls().size() == 1; }));
    ASSERT_TRUE (openWebPage (plain));
    ASSERT_TRUE (waitUntil ([&] { return opener.calls().size() == 2; }));

    const auto calls = opener.calls();
    EXPECT_EQ (calls[0], juce::StringArray (unusual));
    EXPECT_EQ (calls[1], juce::StringArray (plain));
    EXPECT_FALSE (opener.marker().exists()) << "a shell ran part of an address";
    EXPECT_FALSE (opener.folder.getChildFile ("touch(marker)").exists());
}

TEST (WebPage, NoOpenerOnThePathIsAFailureNotACrash)
{
    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", "/nonexistent", 1);
    EXPECT_FALSE (openWebPage ("https://quellbrook.audio/downloads"));
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);
}

TEST (WebPage, AReferenceResolvesAgainstItsBaseAsInABrowser)
{
    struct Case
    {
        const char* reference;
        const char* resolved;
    };

    // RFC 3986's examples (5.4), fragments left out.
    for (auto [reference, resolved] : {
             Case { "g:h", "g:h" },
             { "https://q.example/x", "https://q.example/x" },
             { "g", "http://a/b/c/g" },
             { "./g", "http://a/b/c/g" },
             { "g/", "http://a/b/c/g/" },
             { "/g", "http://a/g" },
             { "//g", "http://g" },
             { "//user@g/x", "http://user@g/x" },
             { "?y", "http://a/b/c/d;p?y" },
             { "g?y", "http://a/b/c/g?y" },
             { "#s", "http://a/b/c/d;p?q" },
             { "g#s", "http://a/b/c/g" },
             { ";x", "http://a/b/c/;x" },
             { "", "http://a/b/c/d;p?q" },
             { ".", "http://a/b/c/" },
             { "..", "http://a/b/" },
             { "../g", "http://a/b/g" },
             { "../..", "http://a/" },
             { "../../../g", "http://a/g" },
             { "/./g", "http://a/g" },
             { "/../g", "http://a/g" },
             { "g.", "http://a/b/c/g." },
             { "g;x=1/../y", "http://a/b/c/y" },
             { "g?y/./x", "http://a/b/c/g?y/./x" },
             { "http:g", "http:g" },
         })
        EXPECT_EQ (tessel::resolveAddress ("http://a/b/c/d;p?q", reference), resolved) << reference;

    EXPECT_EQ (tessel::resolveAddress ("http://a", "g"), "http://a/g") << "a base without a path";
}
