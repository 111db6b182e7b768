/*
 * Reads the start of a text as a double with std::from_chars, ignoring whatever follows the
 * number.
 */
#include "tessel/text/Decimal.h"

#include <charconv>
#include <cmath>

namespace tarven::tessel
{
    double readDecimal (const juce::String& text, double fallback, double whenNone) noexcept
    {
        const auto utf8 = text.toStdString();
        const auto* p = utf8.data();
        const auto* end = p + utf8.size();

        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;

        // from_chars takes a minus but no plus. "+-5" keeps its plus, so it fails and gives
        // whenNone instead of -5.
        if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;

        double value = 0.0;
        const auto [stop, error] = std::from_chars (p, end, value, std::chars_format::general);

        if (error == std::errc::invalid_argument)
            return whenNone;

        return error == std::errc() && std::isfinite (value) ? value : fallback;
    }
}
