#include "engine/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using tarven::engine::Oversampler;

namespace
{
    using JuceOversampling = juce::dsp::Oversampling<float>;

    constexpr int orders[] = { 3, 4, 5 };   // 8x, what the plug-in runs; 16x and 32x for offline renders

    /** The framework's oversampler of the given order (2x stages), built as the engine built it
        before it had its own. Its constructor stops at order 4; order 5 gets the stages the
        constructor's loop would add. */
    std::unique_ptr<JuceOversampling> makeReference (int maxBlockSize, int order = 3)
    {
        std::unique_ptr<JuceOversampling> reference;

        if (order <= 4)
        {
            reference = std::make_unique<JuceOversampling> (2, (size_t) order, JuceOversampling::filterHalfBandFIREquiripple, true, true);
        }
        else
        {
            reference = std::make_unique<JuceOversampling> (2);
            reference->clearOversamplingStages();
            reference->setUsingIntegerLatency (true);

            for (int n = 0; n < order; ++n)
            {
                const auto first = n == 0 ? 0.5f : 1.0f;
                reference->addOversamplingStage (JuceOversampling::filterHalfBandFIREquiripple,
                                                 0.10f * first, -90.0f + 10.0f * (float) n,
                                                 0.12f * first, -75.0f + 10.0f * (float) n);
            }
        }

        reference->initProcessing ((size_t) maxBlockSize);
        return reference;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    /** Index of the first sample of a whose bits differ from b's, or -1. */
    int firstDifference (const float* a, const float* b, int n)
    {
        for (int i = 0; i < n; ++i)
            if (! sameBits (a[i], b[i]))
                return i;

        return -1;
    }

    /** Something that bends the oversampled signal as a shaper would, the same on both sides. */
    void bend (float* x, int n)
    {
        for (int i = 0; i < n; ++i)
            x[i] = std::tanh (3.0f * x[i] + 0.2f) - 0.1f * x[i];
    }

    struct BlockRun
    {
        std::vector<int> blocks;   // repeated until the material is used up
        int channels = 2;
        bool bent = false;
    };

    /** Feeds the same random full-scale material through both oversamplers block by block and
        expects the oversampled blocks and the outputs to agree to the bit. */
    void expectSameAudio (Oversampler& ours, JuceOversampling& reference, const BlockRun& run, juce::Random& random,
                          const std::string& label)
    {
        constexpr int length = 4096;
        juce::AudioBuffer<float> referenceBuffer (2, length), ourBuffer (2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                referenceBuffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

        ourBuffer.makeCopyOf (referenceBuffer);
        size_t next = 0;

        for (int start = 0; start < length;)
        {
            const auto n = std::min (run.blocks[next++ % run.blocks.size()], length - start);
            float* referenceChannels[2] = { referenceBuffer.getWritePointer (0, start), referenceBuffer.getWritePointer (1, start) };
            float* ourChannels[2] = { ourBuffer.getWritePointer (0, start), ourBuffer.getWritePointer (1, start) };

            juce::dsp::AudioBlock<float> block (referenceChannels, (size_t) run.channels, (size_t) n);
            auto upBlock = reference.processSamplesUp (block);
            ours.up (ourChannels, run.channels, n);
            const auto upSamples = ours.getFactor() * n;

            for (int ch = 0; ch < run.channels; ++ch)
            {
                auto* theirs = upBlock.getChannelPointer ((size_t) ch);
                auto* mine = ours.getOversampled (ch);
                ASSERT_EQ (firstDifference (mine, theirs, upSamples), -1)
                    << label << ": upsampled, channel " << ch << ", block at " << start;

                if (run.bent)
                {
                    bend (theirs, upSamples);
                    bend (mine, upSamples);
                }
            }

            reference.processSamplesDown (block);
            ours.down (ourChannels, run.channels, n);
            start += n;
        }

        for (int ch = 0; ch < run.channels; ++ch)
            EXPECT_EQ (firstDifference (ourBuffer.getReadPointer (ch), referenceBuffer.getReadPointer (ch), length), -1)
                << label << ": output, channel " << ch;
    }
}

TEST (Oversampler, HasTheFrameworksLatency)
{
    for (auto order : orders)
    {
        Oversampler ours;
        ours.prepare (512, order);
        const auto reference = makeReference (512, order);

        EXPECT_EQ (ours.getFactor(), 1 << order);
        EXPECT_EQ (ours.getLatencyInSamples(), reference->getLatencyInSamples()) << "order " << order;
        EXPECT_EQ (ours.getLatencyInSamples(), std::round (ours.getLatencyInSamples())) << "order " << order;
    }

    Oversampler ours;
    ours.prepare (512);
    EXPECT_EQ (ours.getLatencyInSamples(), 65.0f);
}

TEST (Oversampler, GivesTheFrameworksAudioToTheBit)
{
    constexpr int maxBlockSize = 600;

    const BlockRun runs[] = {
        { { 1 } },
        { { 7 } },
        { { 64 } },
        { { 512 } },
        { { maxBlockSize } },
        { { 3, 600, 1, 64, 17, 511, 2, 128, 5, 333 } },
        // one channel, as the engine runs a mono output
        { { 64, 7, 1 }, 1 },
    };

    juce::Random random (1234);

    for (auto order : orders)
    {
        for (const auto& run : runs)
        {
            for (auto bent : { false, true })
            {
                auto withBend = run;
                withBend.bent = bent;
                const auto label = "order " + std::to_string (order) + ", first block " + std::to_string (run.blocks.front())
                                   + ", " + std::to_string (run.channels) + " channels" + (bent ? ", bent" : ", straight");

                Oversampler ours;
                ours.prepare (maxBlockSize, order);
                auto reference = makeReference (maxBlockSize, order);
                expectSameAudio (ours, *reference, withBend, random, label);

                // Reset: both forget everything and agree again from silence.
                ours.reset();
                reference->reset();
                expectSameAudio (ours, *reference, withBend, random, label + ", after reset");

                // A second prepare starts from scratch, as the engine's does with a new framework object.
                ours.prepare (maxBlockSize, order);
                reference = makeReference (maxBlockSize, order);
                expectSameAudio (ours, *reference, withBend, random, label + ", after second prepare");
            }
        }
    }

    // Stages dropped by a prepare with fewer are gone: 32x then 8x is 8x from scratch.
    Oversampler ours;
    ours.prepare (maxBlockSize, 5);
    ours.prepare (maxBlockSize, 3);
    auto reference = makeReference (maxBlockSize, 3);
    expectSameAudio (ours, *reference, runs[5], random, "order 5, then prepared at order 3");
}
