#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarven::tessel
{

    /** The bounds an update document and the request that fetches it are held to. */
    struct UpdateLimits
    {
        static constexpr int documentBytes = 64 * 1024;
        static constexpr int documentDepth = 16;
        static constexpr int versionLength = 24;

        static constexpr int redirects = 5;           // followed on the way to the document
        static constexpr int redirectLength = 2048;   // of a Location header, and of the address it resolves to
        static constexpr int connectionTimeoutMs = 5000;
        static constexpr int fetchDeadlineMs = 10000;              // the whole request, redirects included
        static constexpr juce::int64 checkIntervalMs = 72000000;   // 20 hours between two fetches
    };

    /** What an accepted update document says. */
    struct UpdateFindings
    {
        juce::String version;    // the released version it names for the product; empty when it names none
        juce::String download;   // the downloads page; empty unless a web address
    };

    /** Checks an update document: at most UpdateLimits::documentBytes of plain JSON in strict
        UTF-8, nested at most documentDepth deep, its root an object, the version under productKey
        (a string or a number) at most versionLength letters, digits, dots and hyphens. Nothing
        otherwise. The framework's JSON parser sees the text only once it has passed isPlainJson. */
    std::optional<UpdateFindings> readUpdateDocument (const char* data, size_t size, const char* productKey);

    /** True when the candidate names a version above the running one (dot-separated numbers). */
    bool isNewerVersion (const juce::String& candidate, const juce::String& running);

}   // namespace tessel
