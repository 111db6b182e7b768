/*
 * Turns a saved state's bytes into an XML element and judges whether its layout is one the plug-in
 * writes. parseStateXml unwraps the binary header, has stateTextFault bound and scan the text, and
 * only then lets the framework parse it. stateLayoutFault works on the parsed element, and relies
 * on those limits having been applied to keep its lookups cheap. Reasons for refusal travel as
 * text, empty when there is nothing to refuse.
 */
#include "plugin/StateXml.h"

#include "plugin/edits/AbSlots.h"

#include <algorithm>
#include <cstring>

namespace tarven::plugin
{
    // bytesToSpare lowers the limit by what the caller wants kept free, and is counted into the
    // size the message gives.
    juce::String stateTextFault (const char* text, int length, int bytesToSpare)
    {
        // Rounded up, so 1025 bytes show as 2 KB.
        const auto kilobytes = [] (int bytes) { return juce::String ((bytes + 1023) / 1024) + " KB"; };

        // Bounded before anything else reads it: every later step is linear in it, or nearly.
        if (length > StateLimits::textBytes - bytesToSpare)
            return "XML text of " + kilobytes (length + bytesToSpare) + ", over the limit of " + kilobytes (StateLimits::textBytes);

        return tessel::xmlTextFault (text, length, StateLimits::xml);
    }

    // The data is a 4-byte marker, a 4-byte length and the text, both numbers little-endian. A
    // refusal returns null and, if whyNot is given, sets the reason.
    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes, juce::String* whyNot)
    {
        constexpr uint32_t magic = 0x21324356;   // "VC2!", the framework's XML-in-binary marker

        const auto refuse = [whyNot] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement> {
            if (whyNot != nullptr)
                *whyNot = reason;
            return {};
        };

        // Nine bytes are the header and at least one of text. The size is tested before the
        // marker, so no read passes the end.
        if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
            return refuse ("no state marker");

        // Read as signed, so a length of 2^31 or more turns negative and is refused below.
        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return refuse ("empty or negative length");

        const auto* text = static_cast<const char*> (data) + 8;
        // The stated length is not taken at its word: a block of 108 bytes that claims 500 is
        // searched for 100 at most. Both operands of min are positive by now, so the cast to
        // size_t cannot wrap.
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) std::min (length, sizeInBytes - 8)));
        // The text ends at the first zero, or at the bound where there is none.
        const auto available = zero != nullptr ? (int) (zero - text) : std::min (length, sizeInBytes - 8);

        if (const auto fault = stateTextFault (text, available); fault.isNotEmpty())
            return refuse (fault);

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, available));

        if (xml == nullptr)
            return refuse ("XML does not parse");

        return xml;
    }

    namespace
    {
        // An id may hold any character, line breaks too, and the reason is shown on one line.
        juce::String quoted (const juce::String& name)
        {
            juce::String shown;
            // Cut to 40 characters, so a long name cannot swamp the message; control characters,
            // tabs included, become question marks.
            for (auto c : name.substring (0, 40))
                shown += c < 0x20 || c == 0x7f ? (juce::juce_wchar) '?' : c;
            return shown.quoted();
        }

        /** The PARAM children of the root or of the A/B slots' element: only "id" and "value", no id twice. */
        juce::String paramElementsFault (const juce::XmlElement& parent)
        {
            juce::StringArray ids;

            // At most 64 children of at most 64 attributes each (plainXmlFault): the lookups by index,
            // which walk lists, stay cheap. The tag as the value tree names its type, case and all.
            for (auto* child : parent.getChildIterator())
            {
                // Children with other tags are passed over, not refused.
                if (child->getTagName() != "PARAM")
                    continue;

                for (int i = 0; i < child->getNumAttributes(); ++i)
                    if (const auto name = child->getAttributeName (i); name != "id" && name != "value")
                        return "unknown attribute " + quoted (name) + " on a PARAM element";

                // addIfNotAlreadyThere returns false for an id seen before, so a second "drive" is
                // refused. The comparison minds case, and an element without an id is let through.
                if (child->hasAttribute ("id") && ! ids.addIfNotAlreadyThere (child->getStringAttribute ("id")))
                    return "two PARAM elements with the id " + quoted (child->getStringAttribute ("id"));
            }

            return {};
        }

        juce::String abElementFault (const juce::XmlElement& ab)
        {
            for (int i = 0; i < ab.getNumAttributes(); ++i)
                if (ab.getAttributeName (i) != "shown")
                    return "unknown attribute " + quoted (ab.getAttributeName (i)) + " on <" + AbSlots::tag + ">";

            // A missing attribute reads as an empty string, so it is refused here as well.
            if (const auto shown = ab.getStringAttribute ("shown"); shown != "A" && shown != "B")
                return juce::String ("<") + AbSlots::tag + "> shows " + quoted (shown) + ", neither A nor B";

            if (const auto fault = paramElementsFault (ab); fault.isNotEmpty())
                return fault + " in <" + AbSlots::tag + ">";

            return {};
        }
    }

    // Checks the root first, then its own PARAM children, then the A/B element; the first fault
    // found is the one returned.
    juce::String stateLayoutFault (const juce::XmlElement& root)
    {
        if (root.getNumAttributes() > 0)
            return "unknown attribute " + quoted (root.getAttributeName (0)) + " on <" + root.getTagName().substring (0, 40) + ">";

        if (const auto fault = paramElementsFault (root); fault.isNotEmpty())
            return fault;

        const juce::XmlElement* ab = nullptr;

        // The search goes on after the first match, since a second one is a fault.
        for (auto* child : root.getChildWithTagNameIterator (AbSlots::tag))
        {
            if (ab != nullptr)
                return juce::String ("two <") + AbSlots::tag + "> elements";

            ab = child;
        }

        // A state without the A/B element is accepted.
        return ab != nullptr ? abElementFault (*ab) : juce::String();
    }
}
