#pragma once

#include "engine/SaturationEngine.h"

namespace tarven::testing
{
    /** A read-only look at the state of a SaturationEngine that changes over time: what the
        shapers run with and where the crossfade and the output gain ramp stand after the last
        process(). The engine names this struct its friend. */
    struct EngineProbe
    {
        engine::Character character;         // the setting the shapers run
        engine::Character fadingCharacter;   // the setting fading out, while crossfadeWeight > 0
        float crossfadeWeight;               // weight of the fading setting, 1 at a change, falling to 0
        float drive;                         // the drive the shapers run at, stepped by the glide
        float outputGain;                    // linear, the ramp's current value
        float autoGainDecibels;              // the loudness-matching gain as tracked, applied or not
        float autoGain;                      // linear, what it multiplied the last sample by

        static EngineProbe of (const engine::SaturationEngine& engine) noexcept
        {
            return {
                engine.shapers[0].getCharacter(),
                engine.fadingShapers[0].getCharacter(),
                engine.characterFade.weight(),
                engine.shapers[0].getDrive(),
                engine.outputGainSmoothed.current,
                engine.autoGain.getTrackedDecibels(),
                engine.autoGain.getAppliedGain(),
            };
        }
    };

    inline EngineProbe inspect (const engine::SaturationEngine& engine) noexcept { return EngineProbe::of (engine); }
}
