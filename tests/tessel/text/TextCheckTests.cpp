/*
 * Checks strict UTF-8, plain XML and decimal reading at the edges of what they accept. Each test
 * walks a table of texts and expected results, in which several refused texts are one step past an
 * accepted one. For XML, plainXmlFault gives the kind of fault, while xmlTextFault also checks the
 * UTF-8 and puts the reason in words, with the bound. Of the four limits, 16 bounds the nesting,
 * 24 the elements and attributes together, and the two fours the attributes and the children of
 * one element.
 */
#include "tessel/text/Decimal.h"
#include "tessel/text/PlainXml.h"
#include "tessel/text/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessel = tarven::tessel;

namespace
{
    // Small limits, so that each bound shows with a short text.
    constexpr tessel::XmlLimits limits { 16, 4, 4, 24 };

    std::string nested (int depth)
    {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
        {
            open += "<a>";
            close = "</a>" + close;
        }
        return open + close;
    }

    std::string repeat (int times, const std::string& text)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }
}

TEST (TextChecks, OnlyStrictUtf8Passes)
{
    struct Utf8Case
    {
        const char* bytes;
        bool valid;
        const char* name;
    };

    // The first entry names its type so that the loop can deduce the list's. Here c0 b2 would
    // decode to 0x32, the digit 2, which one byte already spells, and f4 90 80 80 to U+110000, one
    // past the last code point. For "ok\0\xff" strlen gives 2 and the added 2 makes 4, so the zero
    // and the ff lie within the length, and true means that the check stopped at the zero.
    for (auto [bytes, valid, name] : {
             Utf8Case { "plain", true, "ASCII" },
             { "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8", true, "two, three and four bytes" },
             { "ok\0\xff", true, "ends at the zero byte" },
             { "PAR\xc0\xb2", false, "overlong two bytes" },
             { "\xe0\x80\xaf", false, "overlong three bytes" },
             { "\xed\xa0\x80", false, "surrogate" },
             { "\xf4\x90\x80\x80", false, "above U+10FFFF" },
             { "\xe2\x82", false, "cut short" },
             { "\xbf", false, "lone continuation" },
             { "\xff", false, "never a lead byte" },
         })
        EXPECT_EQ (tessel::isStrictUtf8 (bytes, (int) std::strlen (bytes) + (std::string (name) == "ends at the zero byte" ? 2 : 0)), valid) << name;
}

TEST (TextChecks, OnlyPlainXmlWithinTheLimitsPasses)
{
    using tessel::XmlFault;

    struct XmlCase
    {
        std::string text;
        XmlFault fault;
        const char* name;
    };

    // Each bound is crossed while the others hold. The 24 are P, its 3 attributes, 4 a and 16 b; a
    // fourth attribute makes 25 but is still within the 4 allowed on one element. Likewise nested
    // (17) has 17 elements, fewer than 24, so the depth is what refuses it.
    const XmlCase cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<P>\n  <V name=\"a\" val=\"0.3\"/>\n</P>\n", XmlFault::none, "as the framework writes it" },
        { "<P>\n  <V id='mix' value=\"1\" />\n  <E>text &amp; &#60; &#x3c;</E>\n</P>\n", XmlFault::none, "spaces, text, references" },
        { nested (16), XmlFault::none, "16 deep" },
        { nested (17), XmlFault::notPlain, "17 deep" },
        { "<P><V id=\"drive\"></P>", XmlFault::notPlain, "unclosed" },
        { "<P></p>", XmlFault::notPlain, "mismatched close" },
        { "<P><!-- note --></P>", XmlFault::notPlain, "comment" },
        { "<!DOCTYPE x [<!ENTITY e \"<a>\">]><P>&e;</P>", XmlFault::notPlain, "document type" },
        { "<P><![CDATA[x]]></P>", XmlFault::notPlain, "CDATA" },
        { "<P><?pi x?></P>", XmlFault::notPlain, "processing instruction" },
        { "<P a=1/>", XmlFault::notPlain, "unquoted attribute" },
        { "<P a=\"<\"/>", XmlFault::notPlain, "< in an attribute" },
        { "<P a=\"&nbsp;\"/>", XmlFault::notPlain, "unknown entity" },
        { "<P/>junk", XmlFault::notPlain, "text after the root" },
        { "<P/><Q/>", XmlFault::notPlain, "two roots" },
        { "", XmlFault::notPlain, "empty" },
        { "<P><?xml version=\"1.0\"?></P>", XmlFault::notPlain, "declaration inside" },
        { "<P><Q a=\"1\" b=\"2\" a=\"3\"/></P>", XmlFault::repeatedAttribute, "an attribute given twice, apart" },
        { "<P a=\"1\" ab=\"2\" b=\"3\" ba=\"4\"/>", XmlFault::none, "names that share letters, as many as allowed" },
        { "<P a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"/>", XmlFault::tooManyAttributes, "one attribute more" },
        { "<P>" + repeat (4, "<a/>") + "</P>", XmlFault::none, "as many children as allowed" },
        { "<P>" + repeat (5, "<a/>") + "</P>", XmlFault::tooManyChildren, "one child more" },
        { "<P x=\"1\" y=\"2\" z=\"3\">" + repeat (4, "<a>" + repeat (4, "<b/>") + "</a>") + "</P>", XmlFault::none, "24 elements and attributes" },
        { "<P w=\"0\" x=\"1\" y=\"2\" z=\"3\">" + repeat (4, "<a>" + repeat (4, "<b/>") + "</a>") + "</P>", XmlFault::tooManyNodes, "25" },
    };

    for (const auto& [text, fault, name] : cases)
        EXPECT_EQ (tessel::plainXmlFault (text.data(), (int) text.size(), limits), fault) << name;

    // The reason given names the bound.
    EXPECT_EQ (tessel::xmlTextFault ("<P>\xff</P>", 8, limits), "text is not valid UTF-8");
    EXPECT_EQ (tessel::xmlTextFault (nested (17).data(), (int) nested (17).size(), limits),
               "not plain XML (comments, CDATA, processing instructions, DOCTYPE or nesting over 16 deep are refused)");
    // The length is counted by hand and must follow the text: 3 for the opening tag, 5 times 4 for
    // the children and 4 for the closing tag make 27.
    EXPECT_EQ (tessel::xmlTextFault ("<P><a/><a/><a/><a/><a/></P>", 27, limits), "an element has more than 4 child elements");
    EXPECT_EQ (tessel::xmlTextFault ("<P/>", 4, limits), "");
}

TEST (TextChecks, DecimalsAreReadWithoutTheFrameworksReader)
{
    struct DecimalCase
    {
        const char* text;
        double value;
    };

    // -7 when the number is out of range or not finite, -1 when there is none.
    for (auto [text, value] : {
             // No text here stands for -7 or -1, so these results can't be mistaken for numbers
             // read. Reading stops at the first character that does not fit: "45 %" gives 45 and
             // "0x10" gives 0. With the same huge exponent, a zero stays 0 while a 1 is out of
             // range.
             DecimalCase { "0.25", 0.25 },
             { "  -3.5e1", -35.0 },
             { "+2", 2.0 },
             { "45 %", 45.0 },
             { "0.300000011920929", 0.300000011920929 },
             { "loud", -1.0 },
             { "", -1.0 },
             { "+-2", -1.0 },
             { "0e300010019020929", 0.0 },
             { "1e300010019020929", -7.0 },
             { "1e999", -7.0 },
             { "nan", -7.0 },
             { "-inf", -7.0 },
             { "0x10", 0.0 },
         })
        EXPECT_EQ (tessel::readDecimal (text, -7.0, -1.0), value) << "'" << text << "'";
}
