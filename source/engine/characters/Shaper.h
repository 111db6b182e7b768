#pragma once

#include "engine/Character.h"
#include "engine/characters/Iron.h"
#include "engine/characters/Sizzle.h"
#include "engine/characters/Tape.h"
#include "engine/characters/Tube.h"

#include <cstdint>
#include <type_traits>

/** The saturation stage: one shaper per channel, run at the oversampled rate. */
namespace tarven::engine
{
    /** Per-channel waveshaper: hands each call to the unit of its current character (Tube, Tape,
        Iron or Sizzle). A plain value: no heap, copyable byte for byte.

        prepare() sets the rate-dependent coefficients and clears the memory, setParams() derives
        everything that depends on character, drive and variant, process() runs a run of samples
        (or one) and curve() evaluates the static transfer curve for drawing.
    */
    class Shaper
    {
    public:
        /** Rate-dependent setup of every character at the oversampled rate, cleared memory. Call
            setParams afterwards. */
        void prepare (float oversampledRate) noexcept;

        /** Zeroes every filter memory and leaves every coefficient alone. */
        void reset() noexcept;

        /** Derives gains, biases, level compensation and filter coefficients of the character;
            never touches memory, so it may be called between any two samples. variant 1 is
            Pentode (Tube) or 30 ips (Tape). */
        void setParams (Character newCharacter, float newDrive, int newVariant) noexcept;

        /** Takes every setting of source (what setParams and prepare derive) and keeps this
            shaper's own filter memory: the same as repeating source's setParams here, cheaper. */
        void copySettingsFrom (const Shaper& source) noexcept;

        /** Sum of every filter memory: not finite once a NaN or infinity has got into the filters. */
        float memorySum() const noexcept;

        /** A run of samples through the chain of the current character; an unknown character
            passes the input. */
        void process (const float* input, float* output, int numSamples) noexcept;

        /** Two shapers, a stereo pair, side by side: the samples of a process() call on each, with
            the two channels' filter recursions overlapping in time when they share a setting. */
        static void processPair (Shaper& left, Shaper& right, const float* leftInput, const float* rightInput,
                                 float* leftOutput, float* rightOutput, int numSamples) noexcept;

        /** One sample: the run of one. */
        float process (float x) noexcept
        {
            float y;
            process (&x, &y, 1);
            return y;
        }

        /** Static transfer curve of the current setting, without filters or memory. */
        float curve (float x) const noexcept;

        Character getCharacter() const noexcept { return character; }
        float getDrive() const noexcept { return drive; }

    private:
        Character character = Character::Tube;   // settings of the last setParams
        float drive = 0.0f;
        int32_t variant = 0;
        Tube tube;
        Tape tape;
        Iron iron;
        Sizzle sizzle;

        template <std::size_t C>
        static void processChannels (const std::array<Shaper*, C>&, const characters::Inputs<C>&,
                                     const characters::Outputs<C>&, int numSamples) noexcept;
    };

    static_assert (std::is_trivially_copyable_v<Shaper>, "the engine copies shapers byte for byte");
}
