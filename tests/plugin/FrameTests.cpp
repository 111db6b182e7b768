/*
 * Checks the audio path around the engine: splitting of long blocks, the bypass fade, latency,
 * preparing again, recovery from non-finite input and the delta output. Mostly a test signal is
 * rendered in place and compared with a second processor that differs in one respect, or with the
 * input moved back by the latency. delayedInput supplies that dry reference and rampWeights the
 * fade expected between it and the processed sound. Fades and delay lines carry state from block
 * to block, so a test that switches bypass sends consecutive stretches of one buffer through the
 * same processor, in order.
 */
#include "plugin/Parameters.h"
#include "support/ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <tuple>

namespace engine = tarven::engine;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;
namespace params = tarven::plugin::params;

namespace
{
    // In samples and the same at each sample rate tested below, unlike the fade, whose 960 samples
    // hold for 48 kHz alone.
    constexpr int latency = 65;
    constexpr int fadeLength = 960;   // 20 ms at 48 kHz

    float delayedInput (const juce::AudioBuffer<float>& input, int channel, int index)
    {
        // The first 65 outputs are silence, as from an empty delay line: index 64 gives 0 and
        // index 65 gives input sample 0.
        return index >= latency ? input.getSample (channel, index - latency) : 0.0f;
    }

    /** The ideal linear ramp: the weight moves by 1/960 per sample, the first step included. */
    std::vector<float> rampWeights (float from, float to, int length)
    {
        std::vector<float> weights;

        // Counting from i + 1 makes the first sample move already. From 1 to 0, index 0 gives
        // 959/960, index 479 gives 0.5 and index 959 gives 0, and the clamp holds 0 from there on.
        for (int i = 0; i < length; ++i)
            weights.push_back ((float) juce::jlimit (0.0, 1.0, from + (to - from) * (i + 1) / (double) fadeLength));

        return weights;
    }
}

TEST (Frame, LongHostBlockEqualsItsChunks)
{
    TarvenHolmProcessor whole, pieces;
    whole.prepareToPlay (48000.0, 512);
    pieces.prepareToPlay (48000.0, 512);
    whole.setPlainValue (params::drive, 0.7f);
    pieces.setPlainValue (params::drive, 0.7f);

    auto a = makeSignal (2, 1500), b = a;
    // One block of 1500 samples is nearly three times the 512 prepared for, so the processor has
    // to divide it itself.
    runBlocks (whole, a, 1500);

    juce::MidiBuffer midi;
    int start = 0;
    // Cuts by hand at multiples of 512, leaving 1500 - 1024 = 476 for the last block. The samples
    // must then match exactly, not just closely, so the inner chunks have to fall on the same
    // boundaries.
    for (int length : { 512, 512, 476 })
    {
        // Refers to a stretch of b without copying it, so the processed samples land in b itself.
        juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, length);
        pieces.processBlock (block, midi);
        start += length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (Frame, BypassFadesToTheInputDelayedByTheLatencyAndBack)
{
    // The reference gets the same settings and input but is never bypassed, which gives the
    // processed side of the fade at each sample.
    TarvenHolmProcessor processor, reference;
    for (auto* p : { &processor, &reference })
    {
        p->prepareToPlay (48000.0, 512);
        p->setPlainValue (params::drive, 0.8f);
        p->setPlainValue (params::character, 3.0f);
    }
    EXPECT_EQ (processor.getLatencySamples(), latency);

    const int lead = 2048, bypassed = 2048, back = 2048, total = lead + bypassed + back;
    const auto input = makeSignal (2, total);
    auto out = input, ref = input;
    runBlocks (reference, ref, 256);

    // Three adjoining views of one buffer. Running them in turn switches bypass on at sample 2048
    // and off at 4096 with no gap in the signal.
    juce::AudioBuffer<float> first (out.getArrayOfWritePointers(), 2, 0, lead);
    juce::AudioBuffer<float> second (out.getArrayOfWritePointers(), 2, lead, bypassed);
    juce::AudioBuffer<float> third (out.getArrayOfWritePointers(), 2, lead + bypassed, back);
    runBlocks (processor, first, 256);
    runBlocks (processor, second, 256, true);
    runBlocks (processor, third, 256);

    const auto down = rampWeights (1.0f, 0.0f, bypassed);
    const auto up = rampWeights (0.0f, 1.0f, back);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Until bypass is switched on the two processors have done the same work, so equality is
        // exact.
        for (int i = 0; i < lead; ++i)
            ASSERT_EQ (out.getSample (ch, i), ref.getSample (ch, i)) << "processed, sample " << i;

        for (int i = 0; i < bypassed + back; ++i)
        {
            const auto t = lead + i;
            const auto g = i < bypassed ? down[(size_t) i] : up[(size_t) (i - bypassed)];
            const auto dry = delayedInput (input, ch, t);
            // A plain crossfade: weight 1 gives the processed sample and 0 the dry one. At i = 479
            // the weight is 0.5, halfway between the two.
            const auto expected = (ref.getSample (ch, t) - dry) * g + dry;
            ASSERT_NEAR (out.getSample (ch, t), expected, 1e-5f) << "channel " << ch << " sample " << t;

            // Exactly 960 samples of fade: from the 960th on the output is the delayed input itself.
            if (i >= fadeLength - 1 && i < bypassed)
            {
                ASSERT_EQ (out.getSample (ch, t), dry) << "settled bypass must be the exact delayed input, sample " << t;
            }
        }
    }

    // Guards against a fade that ends early. At index 958 the weight is still 1/960, so the output
    // may not yet equal the delayed input.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NE (out.getSample (ch, lead + fadeLength - 2), delayedInput (input, ch, lead + fadeLength - 2)) << "still fading";
}

TEST (Frame, BypassFadesLast20MillisecondsAtEveryRate)
{
    // The weight is read back from the audio: out = dry + (processed - dry) x weight, with the
    // processed signal from a twin that is never bypassed. It must move by 1/length per sample,
    // the first sample included, for exactly length samples each way.
    struct RateCase
    {
        // The length is 0.02 times the rate and comes out whole for each case, such as 22050 x
        // 0.02 = 441, so no rounding is involved.
        double rate;
        int length;
    };

    for (auto [rate, length] : {
             RateCase { 8000.0, 160 },
             { 22050.0, 441 },
             { 44100.0, 882 },
             { 48000.0, 960 },
             { 96000.0, 1920 },
             { 192000.0, 3840 },
             { 384000.0, 7680 },
         })
    {
        TarvenHolmProcessor processor, twin;
        for (auto* p : { &processor, &twin })
        {
            p->setPlainValue (params::drive, 0.8f);
            p->setPlainValue (params::character, 3.0f);
            p->prepareToPlay (rate, 512);
        }

        // Each phase holds the whole fade and 512 settled samples after it. At 48 kHz that is 1472
        // samples a phase and 1024 + 2944 = 3968 in all.
        const int lead = 1024, phase = length + 512, total = lead + 2 * phase;
        const auto input = makeSignal (2, total);
        auto out = input, processed = input;
        runBlocks (twin, processed, 512);

        for (auto [start, count, bypassed] : { std::tuple { 0, lead, false }, { lead, phase, true }, { lead + phase, phase, false } })
        {
            juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, start, count);
            runBlocks (processor, part, 512, bypassed);
        }

        int checked = 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 2 * phase; ++i)
            {
                const auto t = lead + i;
                const auto dry = delayedInput (input, ch, t);
                const auto difference = processed.getSample (ch, t) - dry;
                // Counts from 1 within the current phase, starting over when bypass is switched
                // off. At 48 kHz step 480 gives 0.5 either way, and from step 960 on the minimum
                // holds the value at 1.
                const auto step = (i < phase ? i : i - phase) + 1;
                const auto expected = (float) std::min (step, length) / (float) length;
                const auto weight = i < phase ? 1.0f - expected : expected;

                // Comes before the skip below, so settled samples are compared exactly even where
                // the processed and the dry signal nearly meet.
                if (i < phase && step >= length)
                {
                    ASSERT_EQ (out.getSample (ch, t), dry) << rate << " Hz: settled bypass is the delayed input, sample " << i;
                }

                // The weight is found by dividing by this difference, so a tiny one would blow
                // rounding errors up past the tolerance.
                if (std::abs (difference) < 0.05f)
                    continue;   // too little between the two to read the weight from

                // The tolerance is a tenth of one ramp step, so a fade that starts a single sample
                // early or late fails.
                ASSERT_NEAR ((out.getSample (ch, t) - dry) / difference, weight, 0.1f / (float) length)
                    << rate << " Hz, " << (i < phase ? "into bypass" : "back") << ", sample " << (i < phase ? i : i - phase);
                ++checked;
            }
        }

        // Keeps the skip from emptying the test. Two channels of two phases give at most 4 x phase
        // readings, and more than a quarter of them must have been usable.
        EXPECT_GT (checked, phase) << rate << " Hz";
    }
}

TEST (Frame, MonoInputBypassedCarriesTheDelayedInputOnBothOutputs)
{
    TarvenHolmProcessor processor;
    setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    processor.prepareToPlay (48000.0, 512);

    const auto input = makeSignal (1, 3000);
    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.copyFrom (0, 0, input, 0, 0, 3000);
    // The second channel goes in silent, so whatever appears there must have been put there from
    // the mono input.
    buffer.clear (1, 0, 3000);

    runBlocks (processor, buffer, 300, true);

    // Prepared while the weight is settled at 1, so the first bypassed block fades from processed.
    for (int i = fadeLength; i < 3000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (buffer.getSample (ch, i), delayedInput (input, 0, i)) << "channel " << ch << " sample " << i;
}

TEST (Frame, PrepareDuringBypassStaysDryUntilTheNextProcessedBlock)
{
    TarvenHolmProcessor processor, reference;
    processor.prepareToPlay (48000.0, 512);

    auto warmUp = makeSignal (2, 2048);
    // 2048 bypassed samples are more than the 960 of the fade, so bypass has settled before the
    // second prepare.
    runBlocks (processor, warmUp, 512, true);

    // A prepare completes the fade at once: fully bypassed, with empty rings and a fresh engine.
    processor.prepareToPlay (48000.0, 512);
    reference.prepareToPlay (48000.0, 512);

    const auto input = makeSignal (2, 1536, 0.5f, 7);
    auto out = input, ref = input;
    // The reference processes all 1536 samples while the other is bypassed for 1024 of them. The
    // fade back can match it only if the engine keeps running on the input during bypass.
    runBlocks (reference, ref, 512);

    juce::AudioBuffer<float> stillBypassed (out.getArrayOfWritePointers(), 2, 0, 1024);
    juce::AudioBuffer<float> processedAgain (out.getArrayOfWritePointers(), 2, 1024, 512);
    runBlocks (processor, stillBypassed, 512, true);
    runBlocks (processor, processedAgain, 512);

    // Covers just the first 512 samples of the way back, where the weight ends at 512/960, about
    // 0.53.
    const auto up = rampWeights (0.0f, 1.0f, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (out.getSample (ch, i), delayedInput (input, ch, i)) << "no fade after a prepare, sample " << i;

        for (int i = 1024; i < 1536; ++i)
        {
            const auto dry = delayedInput (input, ch, i);
            ASSERT_NEAR (out.getSample (ch, i), (ref.getSample (ch, i) - dry) * up[(size_t) (i - 1024)] + dry, 1e-5f)
                << "fade back, sample " << i;
        }
    }
}

TEST (Frame, UnpreparedOrEmptyBlocksPassThrough)
{
    TarvenHolmProcessor processor;
    setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());

    auto buffer = makeSignal (2, 256);
    const auto input = buffer;
    juce::MidiBuffer midi;
    // Called before any prepare, so the samples are expected back undelayed, not 65 samples late.
    // The buffer's second channel holds a signal of its own, which the mono input must replace.
    processor.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (0, i)) << "mono input copied to the second output";
    }

    processor.prepareToPlay (48000.0, 512);
    // No samples at all, through both entry points and after a prepare. Neither call may move the
    // input level from 0.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    processor.processBlockBypassed (empty, midi);
    EXPECT_EQ (processor.inputLevel.load(), 0.0f);
}

TEST (Frame, LatencyIs65AtEveryRateAndKnownBeforePreparing)
{
    // Known from construction, so preparing never has to announce a change to the host.
    struct LatencyAnnouncements : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // The callback also reports other kinds of change, so just those flagged as a latency
        // change are counted.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.latencyChanged ? 1 : 0; }
        int count = 0;
    };

    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        TarvenHolmProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 65) << "before preparing";

        LatencyAnnouncements announcements;
        processor.addListener (&announcements);
        processor.prepareToPlay (sampleRate, 512);
        // A second prepare with a larger block must not announce a latency either.
        processor.prepareToPlay (sampleRate, 2048);
        processor.removeListener (&announcements);

        EXPECT_EQ (processor.getLatencySamples(), 65) << sampleRate;
        EXPECT_EQ (announcements.count, 0) << sampleRate;
    }
}

TEST (Frame, PreparingAgainStartsFromScratch)
{
    TarvenHolmProcessor processor;
    processor.setPlainValue (params::drive, 0.9f);
    processor.setPlainValue (params::character, 3.0f);

    // The copy is taken before any processing, because runBlocks overwrites its buffer.
    auto first = makeSignal (2, 4096), second = first;
    processor.prepareToPlay (48000.0, 512);
    runBlocks (processor, first, 512);
    processor.prepareToPlay (48000.0, 512);
    runBlocks (processor, second, 512);

    // Zero tolerance: anything kept from the first run, in the engine, the delay lines or a fade,
    // would show as a difference.
    EXPECT_EQ (maxDifference (first, second), 0.0f);
}

TEST (Frame, RecoversFromNonFiniteInputWithinTheLatencyAndOneChunk)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        for (float character : { 0.0f, 1.0f, 2.0f, 3.0f })
        {
            TarvenHolmProcessor processor;
            processor.setPlainValue (params::character, character);
            processor.setPlainValue (params::drive, 0.7f);
            processor.setPlainValue (params::tone, 0.5f);
            processor.prepareToPlay (48000.0, 512);

            auto buffer = makeSignal (2, 512 * 8);
            // Both bad samples lie in the second chunk, 512 to 1023, and the one in the right
            // channel is its very last sample. This is the latest a chunk can be hit.
            buffer.setSample (0, 1000, bad);
            buffer.setSample (1, 1023, bad);
            runBlocks (processor, buffer, 512);

            // The last bad sample is in the chunk ending at 1024; from 1024 + 512 + 65 all is finite.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 1024 + 512 + 65; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "sample " << i << " character " << character;

            // A level meter that takes in a NaN could hold on to it, so the published level is
            // checked as well as the audio.
            EXPECT_TRUE (std::isfinite (processor.inputLevel.load()));
            // Silence would pass the finite check too, so the last chunk must also carry a real
            // signal.
            EXPECT_GT (buffer.getMagnitude (0, 4096 - 512, 512), 0.01f) << "still processing audio";
        }
    }
}

namespace
{
    /** A 100 Hz sine at -6 dBFS, both channels, through a processor at drive 0.8 in host blocks
        of 64 that are also cut where the delta switches: it is on from sample on[i] to off[i]. */
    juce::AudioBuffer<float> renderDelta (const engine::CharacterSetting& setting, std::vector<std::pair<int, int>> onOff, int total)
    {
        TarvenHolmProcessor processor;
        processor.setCharacterSetting (setting);
        processor.setPlainValue (params::drive, 0.8f);
        processor.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (2, total);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / 48000.0f));

        // Spans include their first sample and leave out their last, so { 4800, 4801 } is on for
        // exactly one sample.
        const auto deltaAt = [&] (int sample) {
            return std::any_of (onOff.begin(), onOff.end(), [sample] (auto span) { return sample >= span.first && sample < span.second; });
        };

        juce::MidiBuffer midi;

        for (int start = 0; start < total;)
        {
            // Ends at the next multiple of 64, or sooner at an edge inside the block. With the
            // span 4800 to 4801, the block from 4800 ends at 4801 and the next runs from 4801 to
            // 4864.
            auto end = std::min (total, (start / 64 + 1) * 64);
            for (auto [on, off] : onOff)
                for (auto edge : { on, off })
                    if (edge > start && edge < end)
                        end = edge;

            // Set once for the whole block, which is why an edge must never fall inside one.
            processor.setPlainValue (params::delta, deltaAt (start) ? 1.0f : 0.0f);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, end - start);
            processor.processBlock (block, midi);
            start = end;
        }

        return buffer;
    }

    // A click is a jump between neighbouring samples, so the largest such jump measures it. The
    // step from the sample before the start is included, and the lower bound of 1 keeps the first
    // comparison inside the buffer.
    float largestStep (const juce::AudioBuffer<float>& buffer, int from)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = std::max (1, from); i < buffer.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (buffer.getSample (ch, i) - buffer.getSample (ch, i - 1)));
        return largest;
    }
}

TEST (Frame, DeltaPlusTheDelayedInputIsTheProcessedOutput)
{
    // Every setting at one drive and mix, and one setting at every pairing of drives and mixes:
    // the delta takes nothing else from the output than the input the engine was given.
    struct Case
    {
        const engine::CharacterSetting* setting;
        float drive, mix, output;
    };

    std::vector<Case> cases;
    // The loop variable has to be a reference: its address is stored and used after the loop ends.
    for (const auto& setting : engine::characterSettings)
        cases.push_back ({ &setting, 0.8f, 1.0f, 0.0f });
    // Nine pairings, with the output level moving along with the drive: -6 dB at 0, -2.4 dB at 0.3
    // and +6 dB at 1.
    for (auto drive : { 0.0f, 0.3f, 1.0f })
        for (auto mix : { 0.0f, 0.5f, 1.0f })
            cases.push_back ({ &engine::characterSettings[5], drive, mix, drive * 12.0f - 6.0f });

    const auto input = makeSignal (2, 4096);

    for (const auto& c : cases)
    {
        TarvenHolmProcessor plain, delta;
        for (auto* p : { &plain, &delta })
        {
            p->setCharacterSetting (*c.setting);
            p->setPlainValue (params::drive, c.drive);
            p->setPlainValue (params::mix, c.mix);
            p->setPlainValue (params::output, c.output);
        }
        delta.setPlainValue (params::delta, 1.0f);   // before preparing: on from the first sample
        plain.prepareToPlay (48000.0, 512);
        delta.prepareToPlay (48000.0, 512);

        auto processed = input, differences = input;
        runBlocks (plain, processed, 300);
        runBlocks (delta, differences, 300);

        float worst = 0.0f, largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // The delayed input is added back at its own level whatever the output setting, so
                // the sum must give the processed sample to within rounding.
                worst = std::max (worst, std::abs (differences.getSample (ch, i) + delayedInput (input, ch, i) - processed.getSample (ch, i)));
                largest = std::max (largest, std::abs (differences.getSample (ch, i)));
            }

        const auto description = juce::String (c.setting->name) + ", drive " + juce::String (c.drive) + ", mix " + juce::String (c.mix);
        EXPECT_LE (worst, 1.0e-6f) << description;
        // A dry plain output with a silent delta would satisfy the sum as well. At zero drive or
        // mix the delta may be tiny, so its size is checked in the other cases only.
        if (c.mix > 0.0f && c.drive > 0.0f)
        {
            EXPECT_GT (largest, 1.0e-3f) << description << ": the delta is more than rounding";
        }
    }
}

TEST (Frame, DeltaSwitchesWithoutAClick)
{
    // On, and off again after a gap shorter than, as long as or longer than the 20 ms fade:
    // no step is larger than the output's own with the delta off or on.
    constexpr int settle = 4800, total = 9600;
    float worstRatio = 0.0f;

    for (const auto& setting : engine::characterSettings)
    {
        const auto off = renderDelta (setting, {}, total);
        // The yardstick is the larger of the two steady states. Both are measured from sample
        // 4800, which is 100 ms in, so starting up does not count.
        const auto steady = std::max (largestStep (off, settle), largestStep (renderDelta (setting, { { 0, total } }, total), settle));

        // 959, 960 and 961 surround the fade's length. With a shorter gap the delta is switched
        // off while it is still fading in, so the fade has to turn round midway.
        for (auto gap : { 1, 63, 480, 959, 960, 961, 3000 })
        {
            const auto switched = renderDelta (setting, { { settle, settle + gap } }, total);
            // Compares jumps from the moment of switching onwards. Up to 5% above the steady
            // output's largest jump is allowed.
            const auto ratio = largestStep (switched, settle) / steady;

            // From 960 samples on the fade in is complete, so the sound must differ clearly from
            // that with the delta off. After one sample it would hardly differ.
            if (gap >= 960)
            {
                EXPECT_GT (maxDifference (switched, off, settle), 0.1f) << setting.name << ": the delta was on";
            }
            worstRatio = std::max (worstRatio, ratio);
            EXPECT_LE (ratio, 1.05f) << setting.name << ", off again after " << gap << " samples";
        }
    }

    std::cout << "largest step while the delta switches over the larger steady step, worst of all: " << worstRatio << std::endl;
}
