#include "plugin/ParameterText.h"

#include "engine/ToneTilt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace tarven::plugin::text
{
    namespace
    {
        /** The number with this many decimals, rounded as printf rounds, with a point whatever the
            process's locale (a GTK host sets the user's, which may write a comma): the readers
            below take a point only. */
        juce::String decimals (float value, int places)
        {
            char text[64];
            std::snprintf (text, sizeof (text), "%.*f", places, (double) value);
            return juce::String (text).replaceCharacter (',', '.');
        }

        /** A typed value taken apart: a word before the number, the number, and what follows it,
            blanks around each dropped and letters in lower case ("Dark -2 dB": "dark", -2, "db"). */
        struct Typed
        {
            juce::String word;
            std::optional<double> number;
            char sign = 0;   // '+', '-' or none, as typed
            juce::String unit;
        };

        bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\t'; }
        bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }
        bool isLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || c == '%'; }

        /** nullopt for anything but [word] [sign] [digits][.digits] [unit], in plain ASCII and at
            most 32 characters: typed values are short, and anything else is not one. */
        std::optional<Typed> takeApart (const juce::String& text)
        {
            if (text.length() > 32)
                return std::nullopt;

            const auto lower = text.toLowerCase();
            auto p = lower.getCharPointer();
            Typed typed;

            const auto skipBlanks = [&p] {
                while (isBlank (*p))
                    ++p;
            };

            const auto takeWord = [&p] {
                juce::String word;
                while (isLetter (*p))
                    word += juce::String::charToString (*p++);
                return word;
            };

            skipBlanks();
            typed.word = takeWord();
            skipBlanks();

            if (*p == '+' || *p == '-')
            {
                typed.sign = (char) *p++;
                skipBlanks();
            }

            std::string digits;
            auto digitCount = 0;
            auto points = 0;

            while (isDigit (*p) || (*p == '.' && points == 0))
            {
                digitCount += isDigit (*p) ? 1 : 0;
                points += *p == '.' ? 1 : 0;
                digits += (char) *p++;
            }

            if (digitCount > 0)
            {
                // Digits and at most one point, so from_chars (which ignores the locale) reads them whole.
                double magnitude = 0.0;
                std::from_chars (digits.data(), digits.data() + digits.size(), magnitude);
                typed.number = typed.sign == '-' ? -magnitude : magnitude;
            }
            else if (typed.sign != 0 || points > 0)
                return std::nullopt;   // a sign or a point without digits

            skipBlanks();
            typed.unit = takeWord();
            skipBlanks();

            if (! p.isEmpty())
                return std::nullopt;

            return typed;
        }
    }

    juce::String percentText (float value)
    {
        // nearbyint rounds halfway cases to even in the default rounding mode: 0.125 -> 12%.
        return juce::String ((int) std::nearbyint (value * 100.0f)) + "%";
    }

    juce::String exactPercentText (float value)
    {
        return decimals (value * 100.0f, 1) + "%";
    }

    std::optional<float> percentValue (const juce::String& text)
    {
        const auto typed = takeApart (text);

        if (! typed.has_value() || ! typed->number.has_value() || typed->word.isNotEmpty()
            || (typed->unit.isNotEmpty() && typed->unit != "%"))
            return std::nullopt;

        const auto number = *typed->number;
        return (float) (typed->unit == "%" || number > 1.0 ? number / 100.0 : number);
    }

    juce::String toneText (float value)
    {
        const auto tilt = engine::ToneTilt::tiltDecibels (value);

        if (std::abs (tilt) < 0.05f)
            return "Flat";

        return (tilt > 0.0f ? "Bright +" : "Dark ") + decimals (tilt, 1) + " dB";
    }

    juce::String exactToneText (float value)
    {
        const auto tilt = engine::ToneTilt::tiltDecibels (value);

        if (std::abs (tilt) < 0.005f)
            return "Flat";

        return (tilt > 0.0f ? "Bright +" : "Dark ") + decimals (tilt, 2) + " dB";
    }

    std::optional<float> toneValue (const juce::String& text)
    {
        const auto typed = takeApart (text);

        if (! typed.has_value() || (typed->unit.isNotEmpty() && typed->unit != "db"))
            return std::nullopt;

        if (typed->word == "flat")
            return typed->number.has_value() || typed->unit.isNotEmpty() ? std::nullopt : std::optional<float> (0.0f);

        if (! typed->number.has_value())
            return std::nullopt;

        auto decibels = *typed->number;

        if (typed->word == "dark" || typed->word == "bright")
        {
            const auto dark = typed->word == "dark";

            if (typed->sign == (dark ? '+' : '-'))
                return std::nullopt;

            decibels = dark ? -std::abs (decibels) : std::abs (decibels);
        }
        else if (typed->word.isNotEmpty())
        {
            return std::nullopt;
        }

        return engine::ToneTilt::toneForTilt ((float) decibels);
    }

    juce::String outputText (float value)
    {
        return (value > 0.04f ? "+" : "") + decimals (value, 1) + " dB";
    }

    juce::String exactOutputText (float value)
    {
        return (value > 0.004f ? "+" : "") + decimals (value, 2) + " dB";
    }

    std::optional<float> decibelValue (const juce::String& text)
    {
        const auto typed = takeApart (text);

        if (! typed.has_value() || ! typed->number.has_value() || typed->word.isNotEmpty()
            || (typed->unit.isNotEmpty() && typed->unit != "db"))
            return std::nullopt;

        return (float) *typed->number;
    }
}
