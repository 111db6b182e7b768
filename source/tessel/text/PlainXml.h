#pragma once

#include <juce_core/juce_core.h>

namespace tarven::tessel
{
    /** How large a document of outside XML may be, in the shapes that make the framework's parser
        and tree costly: nesting (the parser recurses once per level), attributes and child
        elements per element (the tree looks both up by walking lists), and elements and
        attributes in all (the framework pools every name in one sorted array, so each new name
        costs as much as the names already there). */
    struct XmlLimits
    {
        int depth;
        int attributes;   // per element
        int children;     // child elements per element
        int nodes;        // elements and attributes in all
    };

    /** What plainXmlFault finds wrong with a text. */
    enum class XmlFault
    {
        none,
        notPlain,   // not well formed, not plain, or nested too deep
        tooManyAttributes,
        tooManyChildren,
        tooManyNodes,
        repeatedAttribute
    };

    /** Whether the text up to its first zero byte, or length bytes, is one well-formed element
        (after an optional XML declaration) of elements, attributes, character data and the
        predefined and numeric character references, within the limits' depth, attributes and
        children per element and nodes in all, with no attribute given twice in one element; if
        not, the first fault found. No comments, processing instructions, CDATA or document type
        declarations (and so no entities of its own), which none of our documents has. Linear in
        the length of the text. */
    XmlFault plainXmlFault (const char* text, int length, XmlLimits limits) noexcept;

    /** Why a text of length bytes may not go to the framework's XML parser, in a few words, or
        an empty string when it may: not strict UTF-8 (isStrictUtf8), or not plain XML within the
        limits (plainXmlFault). */
    juce::String xmlTextFault (const char* text, int length, const XmlLimits& limits);
}
