#pragma once

#include "tessel/text/Decimal.h"
#include "tessel/text/PlainXml.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tarven::plugin
{
    /** How large a saved state's document may be. The format is one root with no attributes and
        one PARAM child per parameter, with an id and a value: 64 children leave room for many
        more parameters than there are, and 64 attributes for any element a later version might
        add. A real state is about 400 bytes of text; 256 KB is a thousand times that. The count
        of elements and attributes in all bounds the names the framework pools: it keeps them in
        one sorted array, so each new name costs as much as the names already there. Together
        they keep what a hostile state costs to read within a few milliseconds. */
    struct StateLimits
    {
        static constexpr int depth = 16;
        static constexpr int attributes = 64;   // per element
        static constexpr int children = 64;     // child elements per element
        static constexpr int nodes = 64 * 64;   // elements and attributes in all
        static constexpr int textBytes = 256 * 1024;

        static constexpr tessel::XmlLimits xml { depth, attributes, children, nodes };
    };

    /** The XML document of a saved state blob: the "VC2!" marker, a positive length, then that
        many bytes of text or up to a zero byte, whichever ends first. Returns null for anything
        else, for text over StateLimits::textBytes, not strict UTF-8 or not plain XML within the
        other StateLimits, and for an attribute given twice in one element: the parser would read
        past the end of malformed UTF-8, can take exponential time on malformed nesting and its
        tree costs more the more it holds, and the value tree would read one of two equal
        attributes and write the other. When it returns null and whyNot is given, whyNot says
        which of these the blob failed, in a few words. */
    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes, juce::String* whyNot = nullptr);

    /** Why a state's text of length bytes is refused before it is parsed, in a few words: over
        StateLimits::textBytes less bytesToSpare, not strict UTF-8, or not plain XML within the
        other StateLimits (tessel::xmlTextFault). Empty when it is not. */
    juce::String stateTextFault (const char* text, int length, int bytesToSpare = 0);

    /** Why a parsed state's layout is refused, or an empty string when it is not: an attribute
        on the root (it has none), a PARAM element with anything but "id" and "value", or two
        PARAM elements with the same id. The value tree would keep an attribute it does not know
        and write it back in every later state, and of two PARAM elements with one id a parameter
        takes the last and the other is saved again as it came. The A/B slots' element
        (AbSlots::tag) is held to the same rules for its PARAMs, has only "shown", "A" or "B", and
        comes at most once. Other elements are left alone. */
    juce::String stateLayoutFault (const juce::XmlElement& root);

    /** A parameter value as the state stores it, a decimal number (tessel::readDecimal): no
        number reads as 0, and one that is not finite, or out of double's range, gives fallback. */
    inline double readStateValue (const juce::String& text, double fallback) noexcept
    {
        return tessel::readDecimal (text, fallback, 0.0);
    }
}
