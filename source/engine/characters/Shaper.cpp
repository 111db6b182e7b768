/*
 * Routes each call to one of four saturation units held by value, chosen by the stored character.
 * prepare(), reset(), memorySum() and copySettingsFrom() cover all four units, whereas
 * setParams(), curve() and processing touch only the current one. The order is prepare(), then
 * setParams(), then samples. Mono and stereo share processChannels(), which collects the matching
 * unit of every shaper and passes them on together.
 */
#include "engine/characters/Shaper.h"

namespace tarven::engine
{
    // Every unit is prepared, not just the current one, so a later change of character needs only
    // setParams().
    void Shaper::prepare (float oversampledRate) noexcept
    {
        tube.prepare (oversampledRate);
        tape.prepare (oversampledRate);
        iron.prepare (oversampledRate);
        sizzle.prepare (oversampledRate);
    }

    void Shaper::reset() noexcept
    {
        tube.reset();
        tape.reset();
        iron.reset();
        sizzle.reset();
    }

    void Shaper::setParams (Character newCharacter, float newDrive, int newVariant) noexcept
    {
        character = newCharacter;
        drive = newDrive;
        variant = newVariant;

        // Only the chosen unit derives its coefficients; the others keep those of their last turn.
        // Changing character must therefore go through here. An unknown character is stored but
        // alters no unit.
        switch (character)
        {
            case Character::Tube: tube.setDrive (drive, variant); break;
            case Character::Tape: tape.setDrive (drive, variant); break;
            case Character::Iron: iron.setDrive (drive); break;
            case Character::Sizzle: sizzle.setDrive (drive); break;
            default: break;
        }
    }

    void Shaper::copySettingsFrom (const Shaper& source) noexcept
    {
        character = source.character;
        drive = source.drive;
        variant = source.variant;
        tube.copySettingsFrom (source.tube);
        tape.copySettingsFrom (source.tape);
        iron.copySettingsFrom (source.iron);
        sizzle.copySettingsFrom (source.sizzle);
    }

    float Shaper::memorySum() const noexcept
    {
        // Idle units count too, so a NaN left in one still shows. Infinities of opposite sign add
        // up to NaN, which is not finite either.
        return (float) (tube.memorySum() + tape.memorySum() + iron.memorySum() + sizzle.memorySum());
    }

    float Shaper::curve (float x) const noexcept
    {
        switch (character)
        {
            case Character::Tube: return tube.curve (x);
            case Character::Tape: return tape.curve (x);
            case Character::Iron: return iron.curve (x);
            case Character::Sizzle: return sizzle.curve (x);
            default: return x;
        }
    }

    void Shaper::process (const float* input, float* output, int numSamples) noexcept
    {
        processChannels<1> ({ this }, { input }, { output }, numSamples);
    }

    void Shaper::processPair (Shaper& left, Shaper& right, const float* leftInput, const float* rightInput,
                              float* leftOutput, float* rightOutput, int numSamples) noexcept
    {
        // One call can serve both channels only if they run the same unit type and variant; Tube
        // beside Tape, for instance, takes two separate runs. Drive is not compared, since each
        // unit brings its own gains and coefficients.
        if (left.character != right.character || left.variant != right.variant)
        {
            left.process (leftInput, leftOutput, numSamples);
            right.process (rightInput, rightOutput, numSamples);
            return;
        }

        processChannels<2> ({ &left, &right }, { leftInput, rightInput }, { leftOutput, rightOutput }, numSamples);
    }

    template <std::size_t C>
    void Shaper::processChannels (const std::array<Shaper*, C>& s, const characters::Inputs<C>& input,
                                  const characters::Outputs<C>& output, int numSamples) noexcept
    {
        // The units of the one character all the shapers run.
        const auto units = [&s] (auto member) {
            // The unit type is deduced from the member pointer. The array holds pointers into the
            // shapers, so processing updates their own filter memory.
            std::array<std::remove_reference_t<decltype (s[0]->*member)>*, C> all;

            for (std::size_t c = 0; c < C; ++c)
                all[c] = &(s[c]->*member);

            return all;
        };

        // Only the first shaper is asked, so callers must make sure that all of them share its
        // character.
        switch (s[0]->character)
        {
            case Character::Tube: Tube::process<C> (units (&Shaper::tube), input, output, numSamples); break;
            case Character::Tape: Tape::process<C> (units (&Shaper::tape), input, output, numSamples); break;
            case Character::Iron: Iron::process<C> (units (&Shaper::iron), input, output, numSamples); break;
            case Character::Sizzle: Sizzle::process<C> (units (&Shaper::sizzle), input, output, numSamples); break;
            default:
                // Matches curve(), which returns x for an unknown character.
                for (std::size_t c = 0; c < C; ++c)
                    std::copy (input[c], input[c] + numSamples, output[c]);
                break;
        }
    }
}
