#pragma once

#include "plugin/FactoryPresets.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** The user's own presets: one file per preset, NAME.tarvenpreset, in a folder of this user's,
    saved from the window and read by the window and the tool. */
namespace tarven::presets
{
    /** Every parameter's plain value (a choice by its index, output in dB), in the table's order. */
    using Values = std::array<float, plugin::params::count>;

    /** The values a factory preset sets: its own, the rest at their defaults. */
    Values valuesOf (const plugin::presets::Preset&);

    /** The processor's current values. */
    Values valuesOf (const plugin::TarvenHolmProcessor&);

    /** Sets every parameter to its value, notifying the host, as apply does for a factory preset. */
    void apply (const Values&, plugin::TarvenHolmProcessor&);

    /** Whether the processor's values are those, to the precision the state keeps. */
    bool sameValues (const Values&, const Values&);

    /** The folder and its files. A file holds the plug-in's state as text: the XML document the
        state blob carries, without the framework's binary "VC2!" header, so that a preset is a
        text file a user can read, mail and compare. It is read as a host's blob is (the same
        checks, in the same code), within the bounds below, and anything else in the folder is
        listed with the reason it cannot be loaded. */
    class UserPresets
    {
    public:
        static constexpr const char* extension = ".tarvenpreset";
        static constexpr int maxFiles = 1000;                // listed, in name order; the rest are left out
        static constexpr juce::int64 maxBytes = 64 * 1024;   // a preset is about 400 bytes
        static constexpr int maxNameLength = plugin::TarvenHolmProcessor::maxPresetNameLength;

        /** $XDG_DATA_HOME/Quellbrook Audio/Tarven Holm/Presets (tessel::dataHome()); not made here. */
        static juce::File defaultFolder();

        explicit UserPresets (const juce::File& folder = defaultFolder());

        const juce::File& getFolder() const noexcept { return folder; }

        /** One file of the folder as the list shows it. */
        struct Entry
        {
            juce::String name;   // the file's name without the extension
            juce::File file;
            juce::String fault;   // why it cannot be loaded, in a few words; empty when it can
            Values values {};     // what it sets, when it can be loaded

            bool usable() const noexcept { return fault.isEmpty(); }
        };

        /** Every NAME.tarvenpreset in the folder (hidden files aside), at most maxFiles, sorted by
            name without regard to case; each one read and checked. None when there is no folder. */
        std::vector<Entry> list() const;

        /** The preset of this name, in any case, or in lower case with hyphens for spaces (as the
            tool's --preset takes factory presets); an exact name first. Nothing when no file has
            that name; an entry with a fault when it has but cannot be loaded. */
        std::optional<Entry> find (const juce::String& nameOrSlug) const;

        /** Reads one file: its values, or nothing and why not. */
        static std::optional<Values> read (const juce::File&, juce::String& whyNot);

        /** Why a name cannot be a preset's, in a few words, or empty: empty, "." or "..", over
            maxNameLength characters, blanks at either end, a leading dot (a hidden file), a path
            separator or a control character, or a factory preset's name. */
        static juce::String nameFault (const juce::String& name);

        /** Writes the values as the preset of this name, replacing one of that name: a temporary
            file in the folder renamed over it (the folder is made if needed). */
        juce::Result save (const juce::String& name, const Values&) const;

        /** Gives a preset another name; fails when a file already has it. */
        juce::Result rename (const juce::String& from, const juce::String& to) const;

        /** Removes the preset's file. */
        juce::Result remove (const juce::String& name) const;

        /** The file a preset of this name is kept in (the name unchecked). */
        juce::File fileFor (const juce::String& name) const;

    private:
        juce::File folder;
    };
}
