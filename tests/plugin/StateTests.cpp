/*
 * Checks the saved state of the processor: its bytes, which documents are restored or refused, and
 * what a later save writes. The tests build a document, wrap it in the binary blob a host would
 * hand over, restore it and compare both the parameter values and a fresh save with those taken
 * before. Refusal is all or nothing, so both must then be unchanged. The order matters throughout:
 * the processor is moved off its defaults first, then its state is recorded, and only then is the
 * blob restored.
 */
#include "support/ProcessorFixture.h"
#include "plugin/StateXml.h"
#include "support/StateBlob.h"

#include <algorithm>
#include <cstring>

namespace plugin = tarven::plugin;
using plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    // This order is the index order of values() and of the expected list in the old-state test. A
    // saved document lists the parameters alphabetically instead, so the two must not be matched
    // by position.
    const char* const ids[] = { "drive", "character", "tubetype", "tapespeed", "tone", "mix", "output", "autogain", "delta" };

    juce::MemoryBlock save (TarvenHolmProcessor& processor) { return saveState (processor); }
    // A length of -1 asks for the true one; tests pass another to falsify the field. The default
    // magic is stored little-endian, so its bytes 0x56, 0x43, 0x32, 0x21 read "VC2!".
    juce::MemoryBlock makeBlob (const std::string& xml, int64_t lengthField = -1, uint32_t magic = 0x21324356)
    {
        return makeStateBlob (xml, lengthField, magic);
    }

    // The declaration and the space after it match what the processor writes, so a document built
    // here can be compared with saved text byte for byte. They also count towards the size limits.
    std::string document (const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + body;
    }

    // The host's entry point returns nothing, so a refusal shows only in the values and the next
    // save. Tests that need the reason call restoreState instead.
    void restore (TarvenHolmProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    /** Moves every parameter away from its default so that a restore's effect is visible. */
    void setAwayFromDefaults (TarvenHolmProcessor& processor)
    {
        processor.setPlainValue ("drive", 0.8f);
        processor.setPlainValue ("character", 2.0f);
        processor.setPlainValue ("tubetype", 1.0f);
        processor.setPlainValue ("tapespeed", 1.0f);
        processor.setPlainValue ("tone", -0.5f);
        processor.setPlainValue ("mix", 0.25f);
        processor.setPlainValue ("output", -6.5f);
        processor.setPlainValue ("autogain", 1.0f);
        processor.setPlainValue ("delta", 1.0f);
    }

    // Reads the raw values in the order of ids, so two results can be compared as whole vectors,
    // exactly and without a tolerance.
    std::vector<float> values (TarvenHolmProcessor& processor)
    {
        std::vector<float> result;
        for (auto* id : ids)
            result.push_back (rawValue (processor, id));
        return result;
    }
}

TEST (State, FreshInstanceSavesTheStandardBlob)
{
    TarvenHolmProcessor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());

    // Stops the test before the reads below if the blob is too short: the framing alone takes 9
    // bytes, and subtracting 9 from a smaller unsigned size would wrap around.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field counts the text only. The 9 bytes left out are 4 of magic, 4 for the field
    // itself and the zero that ends the text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The whole text is pinned, including the alphabetical order and the number format. Drive
    // shows 0.300000011920929 because the float nearest to 0.3 is widened to a double before it is
    // written, so a shorter form here would mean a changed format.
    EXPECT_EQ (stateText (blob),
               document ("<TarvenHolm>"
                         "<PARAM id=\"autogain\" value=\"0.0\"/>"
                         "<PARAM id=\"character\" value=\"0.0\"/>"
                         "<PARAM id=\"delta\" value=\"0.0\"/>"
                         "<PARAM id=\"drive\" value=\"0.300000011920929\"/>"
                         "<PARAM id=\"mix\" value=\"1.0\"/>"
                         "<PARAM id=\"output\" value=\"0.0\"/>"
                         "<PARAM id=\"tapespeed\" value=\"0.0\"/>"
                         "<PARAM id=\"tone\" value=\"0.0\"/>"
                         "<PARAM id=\"tubetype\" value=\"0.0\"/>"
                         "</TarvenHolm>"));
}

TEST (State, RoundTripIntoANewInstanceIsExact)
{
    TarvenHolmProcessor source, target;
    setAwayFromDefaults (source);
    // A value with no short decimal form: if the text carried too few digits, the restored float
    // would differ in its last bits and the exact comparison below would fail.
    source.setPlainValue ("drive", 0.123456789f);
    restore (target, save (source));

    EXPECT_EQ (values (target), values (source));
    EXPECT_EQ (save (target), save (source));
}

TEST (State, RejectedBlobsChangeNothing)
{
    // Drive 0.9 differs from the 0.8 the processor is set to, so a blob built on this text that
    // was accepted by mistake would show in the values.
    const auto valid = document ("<TarvenHolm><PARAM id=\"drive\" value=\"0.9\"/></TarvenHolm>");
    struct RejectCase
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    // Each entry breaks one layer: the framing first, then the text inside it. Eight bytes are a
    // complete header with no text after it. The wrong magic differs by one in its lowest byte,
    // and 0x80000000 in a 32-bit field is negative when read as a signed number.
    const RejectCase cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (makeBlob (valid).getData(), 8) },
        { "wrong magic", makeBlob (valid, -1, 0x21324357) },
        { "zero length", makeBlob (valid, 0) },
        { "negative length", makeBlob (valid, 0x80000000ll) },
        { "not XML", makeBlob ("this is not xml at all") },
        { "unterminated XML", makeBlob (document ("<TarvenHolm><PARAM id=\"drive\" value=\"0.9\"")) },
        { "other root tag", makeBlob (document ("<OtherPlugin><PARAM id=\"drive\" value=\"0.9\"/></OtherPlugin>")) },
        // Malformed UTF-8 would make the XML parser read past the end of the text.
        { "repeated attribute", makeBlob (document ("<TarvenHolm><PARAM id=\"drive\" value=\"x\" value=\"0.9\"/></TarvenHolm>")) },
        { "malformed UTF-8", makeBlob ("<?xml version=\"1" + std::string (120, '\xff') + "\"?> <TarvenHolm/>") },
    };

    for (const auto& [name, blob] : cases)
    {
        TarvenHolmProcessor processor;
        setAwayFromDefaults (processor);
        const auto before = values (processor);
        // The save is compared as well as the values, because it also contains what no parameter
        // shows, such as unknown elements taken over from a refused document.
        const auto savedBefore = save (processor);

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (values (processor), before) << name;
        EXPECT_EQ (save (processor), savedBefore) << name;
    }
}

TEST (State, RestoreRules)
{
    // Each case restores a document into a processor, fresh or moved away from the defaults,
    // and names the parameters it expects then; the others keep the values they had. A case
    // with a refusal is one the processor ignores entirely, for that reason.
    struct RestoreCase
    {
        const char* name;
        bool awayFromDefaults;
        std::string body;
        // Only the parameters that should change are listed. A refused case leaves this empty,
        // which makes the loop at the end demand that all nine kept their values.
        std::vector<std::pair<const char*, float>> expected;
        // Part of the expected message, not all of it; null means that the restore must succeed.
        const char* refusal = nullptr;
        int64_t lengthPadding = 0;   // added to the blob's length field
    };

    // Each # becomes the index, so repeat (3, " a#=\"1\"") gives a0, a1 and a2. The names have to
    // differ, because an element that repeats an attribute is refused for that and would never
    // reach the limit being tested.
    const auto repeat = [] (int count, const char* pattern) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += juce::String (pattern).replace ("#", juce::String (i)).toStdString();
        return text;
    };
    const auto drive = std::string ("<PARAM id=\"drive\" value=\"0.9\"/>");
    const auto allNine = drive + "<PARAM id=\"character\" value=\"3\"/><PARAM id=\"tubetype\" value=\"1\"/><PARAM id=\"tapespeed\" value=\"1\"/>"
                                 "<PARAM id=\"tone\" value=\"0.5\"/><PARAM id=\"mix\" value=\"0.75\"/><PARAM id=\"output\" value=\"-3\"/>"
                                 "<PARAM id=\"autogain\" value=\"1\"/><PARAM id=\"delta\" value=\"1\"/>";
    // Must agree with allNine above: the cases that sit exactly on a limit use it to prove that
    // the document was really applied and not just accepted.
    const std::vector<std::pair<const char*, float>> allNineValues = {
        { "drive", 0.9f }, { "character", 3.0f }, { "tubetype", 1.0f }, { "tapespeed", 1.0f }, { "tone", 0.5f }, { "mix", 0.75f }, { "output", -3.0f }, { "autogain", 1.0f }, { "delta", 1.0f }
    };
    // A body around filler that makes the whole document exactly so many bytes long.
    const auto sized = [] (const std::string& before, char filler, const std::string& after, size_t bytes) {
        // The filler is the target less the size of the frame, declaration included, so the limit
        // is hit to the byte. The target must not be smaller than the frame, since the unsigned
        // subtraction would wrap around to a huge count.
        return before + std::string (bytes - document (before + after).size(), filler) + after;
    };

    // Limits are tested in pairs, at the bound and one past it. For 4096 in all: the root is 1,
    // nine PARAMs with two attributes each are 27, Extra with 35 attributes is 36, and 64 B
    // elements with 62 attributes each are 4032; a 36th attribute on Extra makes 4097. Two cases
    // are small enough as read but not as saved: 64 children without eight of the parameters would
    // become 72, and 50 000 quotes at six bytes each would become 300 000 bytes.
    const RestoreCase cases[] = {
        {
            "the root tag is compared without regard to case",
            false,
            "<tarvenholm><PARAM id=\"drive\" value=\"0.9\"/></tarvenholm>",
            { { "drive", 0.9f } },
        },
        {
            "a blob naming only drive leaves the other six of the first release as they were, and turns auto gain and delta off",
            true,
            "<TarvenHolm><PARAM id=\"drive\" value=\"0.5\"/></TarvenHolm>",
            { { "drive", 0.5f }, { "autogain", 0.0f }, { "delta", 0.0f } },
        },
        {
            "a PARAM without a value sets the default",
            true,
            "<TarvenHolm><PARAM id=\"drive\"/></TarvenHolm>",
            { { "drive", 0.3f }, { "autogain", 0.0f }, { "delta", 0.0f } },
        },
        {
            "a length field larger than the data reads what is there",
            false,
            "<TarvenHolm><PARAM id=\"mix\" value=\"0.5\"/></TarvenHolm>",
            { { "mix", 0.5f } },
            nullptr,
            1000,
        },
        {
            "a value that is not a number keeps the current value instead of poisoning the audio",
            true,
            "<TarvenHolm><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"output\" value=\"-inf\"/>"
            "<PARAM id=\"tone\" value=\"1e999\"/><PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"character\" value=\"nan\"/></TarvenHolm>",
            { { "mix", 0.5f }, { "autogain", 0.0f }, { "delta", 0.0f } },
        },
        {
            "out-of-range values are clamped; choices take the nearest index",
            false,
            "<TarvenHolm><PARAM id=\"output\" value=\"40\"/><PARAM id=\"character\" value=\"2.4\"/><PARAM id=\"tone\" value=\"-7\"/></TarvenHolm>",
            { { "output", 12.0f }, { "character", 2.0f }, { "tone", -1.0f } },
        },
        // The bounds on a state's shape, and its layout.
        {
            "80 000 attributes on the root (869 KB) are refused at once",
            true,
            "<TarvenHolm" + repeat (80000, " a#=\"1\"") + ">" + drive + "</TarvenHolm>",
            {},
            "over the limit of 256 KB",
        },
        {
            "65 attributes on an element",
            true,
            "<TarvenHolm>" + drive + "<Extra" + repeat (65, " a#=\"1\"") + "/></TarvenHolm>",
            {},
            "an element has more than 64 attributes",
        },
        {
            "64 attributes on an element other than the root and PARAM",
            false,
            "<TarvenHolm>" + drive + "<Extra" + repeat (64, " a#=\"1\"") + "/></TarvenHolm>",
            { { "drive", 0.9f } },
        },
        {
            "65 child elements",
            true,
            "<TarvenHolm>" + allNine + repeat (56, "<PARAM id=\"future#\" value=\"1\"/>") + "</TarvenHolm>",
            {},
            "an element has more than 64 child elements",
        },
        {
            "64 child elements, with the nine parameters among them, and 64 of one below",
            false,
            "<TarvenHolm>" + allNine + repeat (54, "<PARAM id=\"future#\" value=\"1\"/>") + "<Extra>" + repeat (64, "<a/>") + "</Extra></TarvenHolm>",
            allNineValues,
        },
        {
            "4096 elements and attributes in all",
            false,
            "<TarvenHolm>" + allNine + "<Extra" + repeat (35, " a#=\"1\"") + ">" + repeat (64, ("<B" + repeat (62, " a#=\"1\"") + "/>").c_str()) + "</Extra></TarvenHolm>",
            allNineValues,
        },
        {
            "4097 elements and attributes in all",
            true,
            "<TarvenHolm>" + allNine + "<Extra" + repeat (36, " a#=\"1\"") + ">" + repeat (64, ("<B" + repeat (62, " a#=\"1\"") + "/>").c_str()) + "</Extra></TarvenHolm>",
            {},
            "more than 4096 elements and attributes in all",
        },
        {
            "64 child elements that leave parameters out, which would be saved with them added",
            true,
            "<TarvenHolm>" + drive + repeat (63, "<Extra/>") + "</TarvenHolm>",
            {},
            "as it would be saved again, an element has more than 64 child elements",
        },
        {
            "two PARAM elements with one id",
            true,
            "<TarvenHolm>" + drive + "<PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"drive\" value=\"0.1\"/></TarvenHolm>",
            {},
            "two PARAM elements with the id \"drive\"",
        },
        {
            "two PARAM elements with one id that holds a line break (shown on one line)",
            true,
            "<TarvenHolm>" + drive + "<PARAM id=\"a&#10;b\"/><PARAM id=\"a&#10;b\"/></TarvenHolm>",
            {},
            "two PARAM elements with the id \"a?b\"",
        },
        {
            "an attribute on the root",
            true,
            "<TarvenHolm version=\"2\">" + drive + "</TarvenHolm>",
            {},
            "unknown attribute \"version\" on <TarvenHolm>",
        },
        {
            "an attribute other than id and value on a PARAM",
            true,
            "<TarvenHolm><PARAM id=\"drive\" unit=\"%\" value=\"0.9\"/></TarvenHolm>",
            {},
            "unknown attribute \"unit\" on a PARAM element",
        },
        {
            "text over 256 KB",
            true,
            sized ("<TarvenHolm>" + drive + "<Extra>", 'x', "</Extra></TarvenHolm>", 256 * 1024 + 1),
            {},
            "over the limit of 256 KB",
        },
        {
            "256 KB of text",
            false,
            sized ("<TarvenHolm>" + drive + "<Extra>", 'x', "</Extra></TarvenHolm>", 256 * 1024),
            { { "drive", 0.9f } },
        },
        {
            "attribute values that would be saved escaped (a quote as &quot;), over 256 KB",
            true,
            "<TarvenHolm>" + drive + "<Extra a='" + std::string (50000, '"') + "'/></TarvenHolm>",
            {},
            "as it would be saved again, XML text of ",
        },
    };

    for (const auto& c : cases)
    {
        TarvenHolmProcessor processor;
        // The refused cases all start away from the defaults. In a fresh processor, a refusal that
        // wrongly reset the parameters would go unnoticed.
        if (c.awayFromDefaults)
            setAwayFromDefaults (processor);

        const auto before = values (processor);
        const auto savedBefore = save (processor);
        const auto text = document (c.body);
        // The padding makes the field promise more than the blob holds: with 1000, it claims the
        // text's size plus 1000 while the data ends where it did.
        const auto blob = makeBlob (text, c.lengthPadding > 0 ? (int64_t) text.size() + c.lengthPadding : -1);
        const auto result = processor.restoreState (blob.getData(), (int) blob.getSize());
        const auto after = values (processor);

        if (c.refusal != nullptr)
        {
            // An accepted state has an empty message, which cannot contain the expected words, so
            // this one check covers both a wrong acceptance and a wrong reason.
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.name << ": " << (result.wasOk() ? "accepted" : result.getErrorMessage());
            EXPECT_TRUE (save (processor) == savedBefore) << c.name << ": the saved state changed";
        }
        else
        {
            EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        }

        for (size_t i = 0; i < std::size (ids); ++i)
        {
            // The names are C strings, so they are compared by content; == would compare their
            // addresses.
            const auto named = std::find_if (c.expected.begin(), c.expected.end(),
                                             [&] (const auto& e) { return std::strcmp (e.first, ids[i]) == 0; });

            if (named != c.expected.end())
            {
                // A value that went through text gets the few units of rounding this macro allows,
                // while a parameter that was not named must be bit for bit what it was.
                EXPECT_FLOAT_EQ (after[i], named->second) << c.name << ": " << ids[i];
            }
            else
            {
                EXPECT_EQ (after[i], before[i]) << c.name << ": " << ids[i] << " should keep its value";
            }
        }
    }
}

TEST (State, ABlobFromBeforeAutoGainAndDeltaLoadsWithBothOff)
{
    // Saved by the tool of 3b306d7 (the state format of 8da2e52), with every parameter of the
    // time away from its default: "render --save-state main-3b306d7.state --drive 0.8
    // --character tape --tapespeed 30 --tone -0.4 --mix 0.6 --output -3".
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/plugin/fixtures/main-3b306d7.state").loadFileAsData (blob));
    // Guards the fixture: if it were saved again by a build that writes delta, the test would no
    // longer show what happens when that entry is absent.
    ASSERT_EQ (stateText (blob).find ("delta"), std::string::npos) << "the fixture is from before the delta";

    // A fresh processor has auto gain and delta off already. Only the second round, where both
    // start at 1, proves that the restore turns them off.
    for (const auto away : { false, true })
    {
        TarvenHolmProcessor processor;
        if (away)
            setAwayFromDefaults (processor);

        const auto result = processor.restoreState (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        // In the order of ids. Choices are held as indices, so tape is 1 and a tape speed of 30 is
        // 1 as well; the two zeros at the end are auto gain and delta.
        const std::vector<float> expected = { 0.8f, 1.0f, 0.0f, 1.0f, -0.4f, 0.6f, -3.0f, 0.0f, 0.0f };
        const auto after = values (processor);
        for (size_t i = 0; i < std::size (ids); ++i)
            EXPECT_FLOAT_EQ (after[i], expected[i]) << ids[i] << (away ? ", restored over other values" : ", into a fresh instance");

        // What it saves now loads as it is.
        TarvenHolmProcessor again;
        restore (again, save (processor));
        EXPECT_EQ (values (again), after);
    }
}

TEST (State, UnknownParametersSurviveTheNextSave)
{
    TarvenHolmProcessor processor;
    restore (processor, makeBlob (document ("<TarvenHolm><PARAM id=\"future\" value=\"0.25\"/>"
                                            "<PARAM id=\"drive\" value=\"0.75\"/></TarvenHolm>")));
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 0.75f);

    const auto xml = juce::parseXML (stateText (save (processor)));
    ASSERT_NE (xml, nullptr);
    auto* future = xml->getChildByAttribute ("id", "future");
    ASSERT_NE (future, nullptr);
    EXPECT_EQ (future->getStringAttribute ("value"), "0.25");
    // The two elements restored, future and drive, plus the eight make ten. A count of nine would
    // mean that the unknown element was lost or took the place of a parameter.
    EXPECT_EQ (xml->getNumChildElements(), 10) << "the eight missing parameters are appended";
}

TEST (State, OnlyStrictUtf8IsRead)
{
    // A blob found by the fuzzer: an overlong form in a tag read once and saved in a form that
    // did not load again. Refused, it changes nothing.
    TarvenHolmProcessor processor;
    const auto before = save (processor);
    // The bytes 0xC0 0xB2 carry the bits of 0x32, the digit 2, in two bytes where UTF-8 demands
    // one. A lenient decoder would read the tag as PAR2 and keep it as an unknown element, which
    // the comparison of the saves would reveal.
    restore (processor, makeBlob (document ("<TarvenHolm><PAR\xc0\xb2 id=\"drive\" value=\"0.\"/></TarvenHolm>")));
    EXPECT_EQ (save (processor), before);
}

TEST (State, OnlyPlainShallowXmlReachesTheParser)
{
    // The checks themselves are tessel's (tests/tessel/text); here, the depth a state may have.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    // An empty answer means no fault. The length is passed in bytes, without the closing zero, and
    // sixteen levels is the deepest that passes.
    EXPECT_EQ (plugin::stateTextFault (nested (16).toRawUTF8(), (int) nested (16).getNumBytesAsUTF8()), "");
    EXPECT_TRUE (plugin::stateTextFault (nested (17).toRawUTF8(), (int) nested (17).getNumBytesAsUTF8()).startsWith ("not plain XML")) << "17 deep";

    // A blob found by the fuzzer: unclosed elements nested in each other, which kept the
    // framework's parser busy for minutes. Refused at once, it changes nothing.
    const auto blob = juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/fuzz/seeds/exponential-nesting");
    juce::MemoryBlock data;
    ASSERT_TRUE (blob.loadFileAsData (data));
    TarvenHolmProcessor processor;
    const auto before = save (processor);
    // The seed is a whole blob with its own header, so it is restored as it is and not wrapped by
    // makeBlob.
    restore (processor, data);
    EXPECT_EQ (save (processor), before);
}

TEST (State, ValuesAreReadAsDecimalNumbers)
{
    struct ValueCase
    {
        const char* text;
        double value;
    };

    // The fallback of -7 is unlike any parsed result here, so it shows which rule applied. Text
    // without a leading number reads as 0, and trailing text is ignored: "45 %" gives 45 and
    // "0x10" stops at the x. Infinities, nan and numbers too large for a double give the fallback.
    // A zero stays 0 however large its exponent, so the exponent alone must not decide.
    for (auto [text, value] : {
             ValueCase { "0.25", 0.25 },
             { "  -3.5e1", -35.0 },
             { "+2", 2.0 },
             { "45 %", 45.0 },
             { "0.300000011920929", 0.300000011920929 },
             { "loud", 0.0 },
             { "", 0.0 },
             { "0e300010019020929", 0.0 },
             { "1e300010019020929", -7.0 },
             { "1e999", -7.0 },
             { "nan", -7.0 },
             { "-inf", -7.0 },
             { "0x10", 0.0 },
         })
        EXPECT_EQ (plugin::readStateValue (text, -7.0), value) << "'" << text << "'";
}

TEST (State, ThePresetNameIsKeptBesideTheParameters)
{
    // Saved only when there is one, so a state without a preset is as it always was.
    TarvenHolmProcessor processor;
    EXPECT_EQ (stateText (save (processor)).find ("PRESET"), std::string::npos);
    processor.setPresetName ("My Bus");
    EXPECT_NE (stateText (save (processor)).find ("<PRESET name=\"My Bus\"/>"), std::string::npos);

    TarvenHolmProcessor reopened;
    restore (reopened, save (processor));
    EXPECT_EQ (reopened.getPresetName(), "My Bus");
    // Equal bytes show that the name is written back in the same place and form, so opening and
    // saving a project again does not alter it.
    EXPECT_EQ (save (reopened), save (processor));

    // What a state may say, and what the name is then; a refused state keeps the name it had.
    struct NameCase
    {
        const char* name;
        std::string xml;
        juce::String expected;
    };

    const auto param = std::string ("<PARAM id=\"drive\" value=\"0.5\"/>");
    // A state that is accepted always decides the name: a missing, unprintable or overlong one (65
    // characters here) clears it. Only the last case keeps the old name, because the attribute on
    // the root has the whole state refused.
    const NameCase cases[] = {
        { "none: an older state", "<TarvenHolm>" + param + "</TarvenHolm>", "" },
        { "a name", "<TarvenHolm><PRESET name=\"Tape Glue Drums\"/>" + param + "</TarvenHolm>", "Tape Glue Drums" },
        { "the first of two", "<TarvenHolm><PRESET name=\"a\"/><PRESET name=\"b\"/></TarvenHolm>", "a" },
        { "a line break", "<TarvenHolm><PRESET name=\"a&#10;b\"/></TarvenHolm>", "" },
        { "too long", "<TarvenHolm><PRESET name=\"" + std::string (65, 'x') + "\"/></TarvenHolm>", "" },
        { "refused state", "<TarvenHolm x=\"1\"><PRESET name=\"c\"/></TarvenHolm>", "kept" },
    };

    for (const auto& [name, xml, expected] : cases)
    {
        TarvenHolmProcessor target;
        // A name set beforehand separates a cleared name from one that was never touched; without
        // it, both would read as empty.
        target.setPresetName ("kept");
        restore (target, makeBlob (document (xml)));
        EXPECT_EQ (target.getPresetName(), expected) << name;

        // The tree keeps parameters only: the name is saved once, from the processor.
        const auto saved = stateText (save (target));
        // The first and the last occurrence are at the same place only if there is at most one;
        // with no name saved, both searches return npos and still agree. In the case of two names,
        // the second element must therefore be gone from the save.
        EXPECT_EQ (saved.find ("<PRESET"), saved.rfind ("<PRESET")) << name << ": " << saved;
    }
}
