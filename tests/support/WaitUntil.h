#pragma once

#include <juce_events/juce_events.h>

namespace tarven::testing
{
    /** Runs the message loop (timers, repaints) until the condition holds or the time is up. */
    template <typename Condition>
    bool waitUntil (Condition condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }
}
