#pragma once

#include <juce_core/juce_core.h>

namespace tarven::tessel
{
    /** The leading decimal number of a text from outside (blanks and a sign before it allowed),
        read without the locale and without the framework's reader, which overflows on long
        exponents: whenNone when the text does not start with a number, fallback when the number
        is not finite or out of double's range. */
    double readDecimal (const juce::String& text, double fallback, double whenNone) noexcept;
}
