/*
 * Turns the raw bytes of an update document into findings, or into nothing when a check fails, and
 * compares dotted version strings. Size and plain JSON are checked before the parser runs, then
 * the root's type, then the version's type and form. A bad version rejects the whole document,
 * while a bad download address is merely left out of the findings.
 */
#include "tessel/update/UpdateDocument.h"

#include "tessel/update/JsonCheck.h"
#include "tessel/update/WebPage.h"

namespace tarven::tessel
{

    namespace
    {
        // The number a version part stands for: its leading decimal integer, 0 without one.
        juce::int64 partNumber (const juce::StringArray& parts, int index)
        {
            // An index past the end counts as 0, so 1.2 and 1.2.0 compare as equal; a part such as
            // "3-rc1" counts as 3.
            return juce::isPositiveAndBelow (index, parts.size()) ? parts[index].getLargeIntValue() : 0;
        }

        juce::StringArray versionParts (const juce::String& version)
        {
            const auto trimmed = version.trim();

            if (trimmed.isEmpty())
                return {};

            return juce::StringArray::fromTokens (trimmed, ".", {});
        }

        // What may be shown as a version: letters, digits, dots and hyphens, nothing to read as a
        // message of its own.
        bool isVersionText (const juce::String& text)
        {
            return text.length() <= UpdateLimits::versionLength
                   && text.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-");
        }
    }

    std::optional<UpdateFindings> readUpdateDocument (const char* data, size_t size, const char* productKey)
    {
        if (size > (size_t) UpdateLimits::documentBytes || ! isPlainJson (data, size, UpdateLimits::documentDepth))
            return std::nullopt;

        const auto document = juce::JSON::parse (juce::String::fromUTF8 (data, (int) size));

        // The framework's isObject() also says yes to arrays.
        if (document.getDynamicObject() == nullptr)
            return std::nullopt;

        const auto version = document.getProperty (productKey, {});
        const auto download = document.getProperty ("download", {});

        // A missing key gives a void value, which becomes an empty version and is accepted: the
        // document then names no release for this product.
        if (! (version.isVoid() || version.isString() || version.isInt() || version.isInt64() || version.isDouble()))
            return std::nullopt;

        UpdateFindings findings;
        findings.version = version.toString();

        if (! isVersionText (findings.version))
            return std::nullopt;

        if (download.isString() && isWebAddress (download.toString()))
            findings.download = download.toString();

        return findings;
    }

    bool isNewerVersion (const juce::String& candidate, const juce::String& running)
    {
        const auto theirs = versionParts (candidate);
        const auto ours = versionParts (running);

        // Parts are compared as numbers from the left and the first difference decides: 1.10 is
        // above 1.9 because 10 > 9, although it sorts lower as text.
        for (int i = 0; i < juce::jmax (theirs.size(), ours.size()); ++i)
        {
            const auto a = partNumber (theirs, i);
            const auto b = partNumber (ours, i);

            if (a != b)
                return a > b;
        }

        return false;
    }

}   // namespace tessel
