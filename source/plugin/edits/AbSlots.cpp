/*
 * Keeps the settings of the slot not held in the parameters and trades them with the live ones on
 * a switch. The stored contents are read and replaced under the lock, so a state saved from
 * another thread gets one consistent set. An edit works on a copy, fills it from the parameters
 * and stores it before any parameter moves. The XML functions touch only the contents handed to
 * them, so a state can be checked before it is stored.
 */
#include "plugin/edits/AbSlots.h"

#include "plugin/edits/ParameterGesture.h"
#include "plugin/StateXml.h"

#include <cmath>

namespace tarven::plugin
{
    AbSlots::AbSlots (juce::AudioProcessorValueTreeState& state)
        : parameters (state)
    {
    }

    AbSlots::Slot AbSlots::shown() const
    {
        const std::scoped_lock hold (lock);
        return slots.shown;
    }

    juce::String AbSlots::nameOf (Slot slot)
    {
        return slot == Slot::a ? "A" : "B";
    }

    AbSlots::Contents AbSlots::contents() const
    {
        const std::scoped_lock hold (lock);
        return slots;
    }

    void AbSlots::setContents (const Contents& newContents, juce::NotificationType hostHears)
    {
        {
            // The lock is not recursive and ends before the host is told: a host that saves the
            // state from within that call comes back through contents() and would deadlock.
            const std::scoped_lock hold (lock);
            slots = newContents;
        }

        // Not a parameter's change: without it, a host would not save a session whose slots alone changed.
        if (hostHears != juce::dontSendNotification)
            parameters.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }

    // Leaves no entry empty, which switchSlot() relies on, and stores plain values, not the 0 to 1
    // form.
    void AbSlots::keepCurrentIn (Contents& contents) const
    {
        for (int i = 0; i < params::count; ++i)
            contents.other[(size_t) i] = parameters.getRawParameterValue (params::table[i].id)->load();
    }

    void AbSlots::copyShownToOther()
    {
        auto next = contents();
        keepCurrentIn (next);
        setContents (next, juce::sendNotification);
    }

    void AbSlots::switchSlot()
    {
        // With A shown at 3 and 5 stored, next becomes B shown with 3 stored, and the loop then
        // moves the parameter from 3 to 5.
        const auto before = contents();
        auto next = before;
        next.shown = otherThan (before.shown);
        keepCurrentIn (next);

        // Kept before any parameter moves: whoever hears of a move sees the slot it belongs to.
        setContents (next, juce::sendNotification);

        for (int i = 0; i < params::count; ++i)
        {
            const auto& wanted = before.other[(size_t) i];
            auto* parameter = parameters.getParameter (params::table[i].id);

            if (wanted.has_value() && parameter != nullptr && *wanted != *next.other[(size_t) i])
                setAsGesture (*parameter, parameter->convertTo0to1 (*wanted));
        }
    }

    std::unique_ptr<juce::XmlElement> AbSlots::toXml (const Contents& contents)
    {
        auto element = std::make_unique<juce::XmlElement> (tag);
        element->setAttribute ("shown", nameOf (contents.shown));

        for (int i = 0; i < params::count; ++i)
        {
            if (const auto& value = contents.other[(size_t) i])
            {
                auto* child = element->createNewChildElement ("PARAM");
                child->setAttribute ("id", params::table[i].id);
                child->setAttribute ("value", (double) *value);
            }
        }

        // B shown with nothing stored is still written, or a reload would come back to A.
        if (contents.shown == Slot::a && element->getNumChildElements() == 0)
            return {};

        return element;
    }

    AbSlots::Contents AbSlots::fromXml (const juce::XmlElement* element)
    {
        Contents contents;

        if (element == nullptr)
            return contents;

        contents.shown = element->getStringAttribute ("shown") == "B" ? Slot::b : Slot::a;

        for (auto* child : element->getChildWithTagNameIterator ("PARAM"))
        {
            for (int i = 0; i < params::count; ++i)
            {
                const auto& row = params::table[i];

                if (child->getStringAttribute ("id") != row.id || ! child->hasAttribute ("value"))
                    continue;

                // The NaN fallback makes an infinite or out-of-range number fail the check below,
                // so the entry stays empty instead of being clamped to an end.
                const auto value = readStateValue (child->getStringAttribute ("value"), std::nan (""));

                if (std::isfinite (value))
                {
                    // For a choice from 0 to 2, 1.6 rounds to 2 and 7 is clamped to 2.
                    const auto clamped = juce::jlimit (row.start, row.end, (float) value);
                    contents.other[(size_t) i] = row.isChoice() ? std::round (clamped) : clamped;
                }
            }
        }

        return contents;
    }
}
