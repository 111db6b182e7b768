#pragma once

#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace tarven::plugin
{
    /** Two slots of settings, A and B, to compare: the parameters hold the slot shown, and this
        keeps the other. Message thread only, but for what a saved state takes (contents, toXml),
        which a host may ask for from any thread. */
    class AbSlots
    {
    public:
        enum class Slot
        {
            a,
            b
        };

        /** What the slots keep beside the parameters: which one is shown, and the other's settings
            as plain values in the order of params::table. A value the other slot does not have (it
            was never filled, or came from a state without it) is the one the parameter has then. */
        struct Contents
        {
            Slot shown = Slot::a;
            std::array<std::optional<float>, params::count> other {};

            bool operator== (const Contents& o) const noexcept { return shown == o.shown && other == o.other; }
            bool operator!= (const Contents& o) const noexcept { return ! operator== (o); }
        };

        /** The saved state's element: <AB shown="B"> with a PARAM child (id, plain value) for each
            setting of the slot not shown. */
        static constexpr const char* tag = "AB";

        explicit AbSlots (juce::AudioProcessorValueTreeState& parameters);

        Slot shown() const;

        /** "A" or "B". */
        static juce::String nameOf (Slot slot);
        static Slot otherThan (Slot slot) noexcept { return slot == Slot::a ? Slot::b : Slot::a; }

        /** Keeps the current settings as the shown slot's and shows the other: its settings are set as
            the window's controls set them, a change gesture for each parameter that moves, so the
            engine's crossfades and smoothing apply. A slot never filled takes the current settings.
            The host hears of it, as of a copy, as a change of the plug-in's state. */
        void switchSlot();

        /** Copies the current settings into the slot not shown; no parameter moves. */
        void copyShownToOther();

        Contents contents() const;

        /** Sets what the slots keep, and no parameter (a restored state, an undone step). With
            sendNotification the host hears that the plug-in's state changed, and marks its session
            as edited. */
        void setContents (const Contents& newContents, juce::NotificationType hostHears = juce::dontSendNotification);

        /** The saved state's element for these contents, or null when it would say nothing (A shown,
            B never filled), so that a state of a plug-in whose slots were never used is as before. */
        static std::unique_ptr<juce::XmlElement> toXml (const Contents& contents);

        /** The contents a saved state's element holds: none (a state from before the slots) is A shown
            and B never filled. Values are read as the state's (readStateValue), clamped to the
            parameter's range, a choice to its nearest index; an unknown id or a value that is not a
            number is left out. The element must have passed stateLayoutFault. */
        static Contents fromXml (const juce::XmlElement* element);

    private:
        void keepCurrentIn (Contents&) const;   // the current settings as the hidden slot's

        juce::AudioProcessorValueTreeState& parameters;
        mutable std::mutex lock;   // the contents, against a host saving the state from another thread
        Contents slots;
    };
}
