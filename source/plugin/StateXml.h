#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace holm
{
    /** The XML document of a saved state blob: the "VC2!" marker, a positive length, then that
        many bytes of text or up to a zero byte, whichever ends first. Returns null for anything
        else, for text that is not strict UTF-8 or not plain XML nested at most 16 deep, and for
        an attribute given twice in one element: the parser would read past the end of malformed
        UTF-8 and can take exponential time on malformed nesting, and the value tree would read
        one of two equal attributes and write the other. When it returns null and whyNot is given,
        whyNot says which of these the blob failed, in a few words. */
    std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes, juce::String* whyNot = nullptr);

    /** A parameter value as the state stores it: the leading decimal number of the text (blanks
        and a sign before it allowed; no number reads as 0), read without the locale and without
        the framework's reader, which overflows on long exponents. A value that is not finite, or
        out of double's range, gives fallback. */
    double readStateValue (const juce::String& text, double fallback) noexcept;

    /** Whether the text up to its first zero byte, or length bytes, is one well-formed element
        (after an optional XML declaration) of elements, attributes, character data and the
        predefined and numeric character references, nested at most maxDepth deep: no comments,
        processing instructions, CDATA or document type declarations, which the state never has. */
    bool isPlainXml (const char* text, int length, int maxDepth) noexcept;

    /** Whether the text up to its first zero byte, or length bytes, is well-formed UTF-8: no
        overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut short. */
    bool isStrictUtf8 (const char* text, int length) noexcept;
}
