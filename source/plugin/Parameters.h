#pragma once

#include "engine/EngineParameters.h"
#include "plugin/ParameterText.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

/** The plug-in's parameters, each described once: the processor builds its parameters from this
    table and fills the engine's from them, the command-line tool makes its flags and help, the
    build the manual page's and the completion's parts for them, the editor its labels and tips.
    A new parameter is a row here plus what the audio code does with it (and its place in the
    editor's layout, if it has a control there): docs/development.md lists the rest. */
namespace tarven::plugin::params
{
    // The identifiers hosts and saved states know the parameters by; the tool's flags too, where a
    // row does not spell its flag otherwise.
    inline constexpr const char* drive = "drive";
    inline constexpr const char* character = "character";
    inline constexpr const char* tubeType = "tubetype";
    inline constexpr const char* tapeSpeed = "tapespeed";
    inline constexpr const char* tone = "tone";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
    inline constexpr const char* autoGain = "autogain";
    inline constexpr const char* delta = "delta";

    /** A fixed list of words, viewed from a static array. */
    struct Words
    {
        constexpr Words() noexcept = default;

        template <size_t size>
        constexpr Words (const char* const (&list)[size]) noexcept : items (list), count ((int) size)
        {
        }

        constexpr int size() const noexcept { return count; }
        constexpr const char* operator[] (int index) const noexcept { return items[index]; }
        const char* const* begin() const noexcept { return items; }
        const char* const* end() const noexcept { return items + count; }

        juce::StringArray toArray() const { return juce::StringArray (items, count); }

    private:
        const char* const* items = nullptr;
        int count = 0;
    };

    /** One parameter. A choice's plain values are its indices 0 .. choices.size() - 1; a switch is
        a choice of Off and On that hosts get as an on/off parameter (VST3 one step, LV2 toggled). */
    struct Parameter
    {
        const char* id;
        const char* name;                                                   // as hosts show it
        float start, end, interval, skew;                                   // the plain range
        float defaultValue;                                                 // plain: a choice's default index
        const char* label;                                                  // the unit hosts show beside the value, or ""
        Words choices;                                                      // the choice names hosts show; none for a number
        Words shortChoices;                                                 // a choice as the editor's small switch shows it; none if the editor has none
        Words flagWords;                                                    // a choice as the tool's flag takes it
        const char* help;                                                   // the tool's --help line says what it does
        juce::String (*toText) (float) = nullptr;                           // the value text hosts show; none for a choice
        std::optional<float> (*fromText) (const juce::String&) = nullptr;   // typed text back to a plain value (nullopt: unreadable); none for a choice
        juce::String (*toExactText) (float) = nullptr;                      // the finer text the window shows while its knob is held or focused
        const char* flag = nullptr;                                         // the tool's flag, without its dashes
        bool isSwitch = false;                                              // an Off/On choice, a switch to hosts
        int versionHint = 1;                                                // the release that brought it: 1 the first
        float engine::EngineParameters::*engineValue = nullptr;             // the engine's field it sets, plain; or
        bool engine::EngineParameters::*engineSwitch = nullptr;             // the one it sets on or off; neither: not the engine's
        const char* editorName = nullptr;                                   // the editor's label for it, where not the name
        const char* tip = nullptr;                                          // the editor's tooltip on its control, or none
        const char* manual = nullptr;                                       // what the manual page says beyond help, or none

        constexpr bool isChoice() const noexcept { return choices.size() > 0; }

        /** Typed text as a plain value within the range, for hosts and the window alike; nullopt for
            text the row cannot read, which changes nothing, and for a choice. */
        std::optional<float> valueFromText (const juce::String& text) const
        {
            if (fromText == nullptr)
                return std::nullopt;

            const auto plain = fromText (text);

            if (! plain.has_value() || ! std::isfinite (*plain))
                return std::nullopt;

            return juce::jlimit (start, end, *plain);
        }

        /** The value text in full: the finer one where the row has it. */
        juce::String exactText (float plain) const
        {
            return toExactText != nullptr ? toExactText (plain) : toText (plain);
        }

        /** What the editor labels its control with (in capitals): "Drive", "Tube" beside the tube type's switch. */
        constexpr const char* editorLabel() const noexcept { return editorName != nullptr ? editorName : name; }

        /** The row with one of its parts set; the table below sets the optional ones with these. */
        template <typename Part>
        constexpr Parameter with (Part Parameter::*part, Part value) const noexcept
        {
            auto row = *this;
            row.*part = value;
            return row;
        }

        constexpr Parameter withEditorName (const char* text) const noexcept { return with (&Parameter::editorName, text); }
        constexpr Parameter withTip (const char* text) const noexcept { return with (&Parameter::tip, text); }
        constexpr Parameter withManual (const char* text) const noexcept { return with (&Parameter::manual, text); }
        constexpr Parameter feeding (float engine::EngineParameters::*field) const noexcept { return with (&Parameter::engineValue, field); }
        constexpr Parameter feeding (bool engine::EngineParameters::*field) const noexcept { return with (&Parameter::engineSwitch, field); }

        /** Sets the engine's field of this parameter, if it has one, to a plain value. */
        constexpr void feed (engine::EngineParameters& engine, float plain) const noexcept
        {
            if (engineValue != nullptr)
                engine.*engineValue = plain;
            else if (engineSwitch != nullptr)
                engine.*engineSwitch = plain > 0.5f;
        }
    };

    namespace detail
    {
        inline constexpr const char* characterNames[] = { "Tube", "Tape", "Iron", "Sizzle" };
        inline constexpr const char* characterWords[] = { "tube", "tape", "iron", "sizzle" };
        inline constexpr const char* tubeTypeNames[] = { "Triode", "Pentode" };
        inline constexpr const char* tubeTypeShort[] = { "TRI", "PEN" };
        inline constexpr const char* tubeTypeWords[] = { "triode", "pentode" };
        inline constexpr const char* tapeSpeedNames[] = { "15 ips", "30 ips" };
        inline constexpr const char* tapeSpeedWords[] = { "15", "30" };   // also what the editor's switch shows
        inline constexpr const char* switchNames[] = { "Off", "On" };     // what hosts show for an on/off parameter
        inline constexpr const char* switchShort[] = { "OFF", "ON" };
        inline constexpr const char* switchWords[] = { "off", "on" };

        /** The three texts of a number: shown, read back, shown in full. */
        struct Texts
        {
            juce::String (*shown) (float);
            std::optional<float> (*read) (const juce::String&);
            juce::String (*exact) (float);
        };

        inline constexpr Texts percent { text::percentText, text::percentValue, text::exactPercentText };
        inline constexpr Texts tilt { text::toneText, text::toneValue, text::exactToneText };
        inline constexpr Texts decibels { text::outputText, text::decibelValue, text::exactOutputText };

        constexpr Parameter number (const char* id, const char* name, float start, float end, float defaultValue, const char* label,
                                    const char* help, Texts texts)
        {
            Parameter row { id, name, start, end, 0.0f, 1.0f, defaultValue, label, {}, {}, {}, help, texts.shown, texts.read, texts.exact };
            row.flag = id;
            return row;
        }

        constexpr Parameter choice (const char* id, const char* name, Words choices, Words shortChoices, Words flagWords, const char* help)
        {
            Parameter row { id, name, 0.0f, (float) (choices.size() - 1), 1.0f, 1.0f, 0.0f, "", choices, shortChoices, flagWords, help };
            row.flag = id;
            return row;
        }

        /** An on/off parameter, off by default; its flag is spelled as users read it ("auto-gain"). */
        constexpr Parameter onOff (const char* id, const char* flag, const char* name, const char* help, int versionHint)
        {
            auto row = choice (id, name, switchNames, switchShort, switchWords, help);
            row.flag = flag;
            row.isSwitch = true;
            row.versionHint = versionHint;
            return row;
        }
    }

    /** Every parameter, in the order hosts list them. New ones go at the end: a VST3 host knows
        a parameter by a hash of its identifier, an LV2 host by its symbol, so neither moves. */
    inline constexpr Parameter table[] = {
        detail::number (drive, "Drive", 0.0f, 1.0f, 0.3f, "", "amount of saturation", detail::percent)
            .feeding (&engine::EngineParameters::drive),
        detail::choice (character, "Character", detail::characterNames, {}, detail::characterWords, "saturation character")
            .feeding (&engine::EngineParameters::character)
            .withTip ("Character: click a name, or drag the switch"),
        detail::choice (tubeType, "Tube Type", detail::tubeTypeNames, detail::tubeTypeShort, detail::tubeTypeWords, "variant of tube")
            .feeding (&engine::EngineParameters::tubeType)
            .withEditorName ("Tube")
            .withTip ("Tube: triode (warm, even harmonics) or pentode (brighter, more edge)"),
        detail::choice (tapeSpeed, "Tape Speed", detail::tapeSpeedNames, detail::tapeSpeedWords, detail::tapeSpeedWords, "variant of tape, in ips")
            .feeding (&engine::EngineParameters::tapeSpeed)
            .withEditorName ("Tape")
            .withTip ("Tape: 15 ips (warmer, softer top) or 30 ips (cleaner, tighter low end)"),
        detail::number (tone, "Tone", -1.0f, 1.0f, 0.0f, "", "tilt, -1 dark, +1 bright", detail::tilt)
            .feeding (&engine::EngineParameters::tone),
        detail::number (mix, "Mix", 0.0f, 1.0f, 1.0f, "", "share of the processed signal", detail::percent)
            .feeding (&engine::EngineParameters::mix),
        detail::number (output, "Output", -18.0f, 12.0f, 0.0f, "dB", "output gain in dB", detail::decibels)
            .feeding (&engine::EngineParameters::outputDb),
        detail::onOff (autoGain, "auto-gain", "Auto Gain", "output as loud as the input", 2)
            .feeding (&engine::EngineParameters::autoGain)
            .withManual ("a gain, before the output gain, that follows the loudness of both")
            .withTip ("Auto gain: the output kept as loud as the input, to compare colour rather than level"),
        detail::onOff (delta, "delta", "Delta", "only what the saturation adds", 2)   // the block frame's, around the engine
            .withManual ("the output less the input, delayed by the latency to line up")
            .withTip ("Delta: hear only what the saturation adds"),
    };

    inline constexpr int count = (int) std::size (table);

    /** The row of an identifier, or nullptr for one that is not a parameter's. */
    constexpr const Parameter* find (std::string_view id) noexcept
    {
        for (const auto& row : table)
            if (id == row.id)
                return &row;

        return nullptr;
    }

    /** The row of one of the identifiers above. Any other is a fault of the caller's, and loud:
        where the row is wanted as a constant it does not compile, elsewhere it throws
        std::invalid_argument. (find is for identifiers from outside, a saved state's.) */
    constexpr const Parameter& get (std::string_view id)
    {
        for (const auto& row : table)
            if (id == row.id)
                return row;

        throw std::invalid_argument ("not a parameter's identifier");
    }

    /** Where one of the identifiers above is in the table, as hosts list the parameters; as get,
        loud for any other. */
    constexpr int indexOf (std::string_view id)
    {
        return (int) (&get (id) - table);
    }

    /** The engine's parameters with every row at its default: the plug-in as it starts. */
    constexpr engine::EngineParameters engineDefaults() noexcept
    {
        engine::EngineParameters engine;

        for (const auto& row : table)
            row.feed (engine, row.defaultValue);

        return engine;
    }
}
