// The shaper's fixed filters, measured: each one's gain at its own frequencies and the DC
// blockers' step response, at every setting they belong to and at the oversampled rates.

#include "engine/ShaperFixture.h"

using namespace shaper_testing;

namespace
{
    constexpr double twoPi = 6.283185307179586;

    float step (holm::OnePole& filter, float x) { return filter.lowpass (x); }
    float step (holm::Biquad& filter, float x) { return filter.process (x); }

    /** Steady-state gain in dB at a whole-Hz frequency: a quarter second to settle, then the
        amplitude of one second of output (whole periods) read by correlation with the sine. */
    template <typename Filter>
    double gainDb (Filter filter, double frequency, double rate = oversampledRate)
    {
        filter.reset();
        const int settle = (int) rate / 4, length = (int) rate;
        double inPhase = 0.0, quadrature = 0.0;

        for (int i = 0; i < settle + length; ++i)
        {
            const double phase = twoPi * frequency * i / rate;
            const double y = step (filter, (float) std::sin (phase));

            if (i >= settle)
            {
                inPhase += y * std::sin (phase);
                quadrature += y * std::cos (phase);
            }
        }

        return 20.0 * std::log10 (2.0 * std::hypot (inPhase, quadrature) / length);
    }

    /** The gain of an ideal matched one-pole low-pass with its corner at `corner`. */
    double onePoleGainDb (double corner, double frequency, double rate = oversampledRate)
    {
        const double a = std::exp (-twoPi * corner / rate), w = twoPi * frequency / rate;
        return 20.0 * std::log10 ((1.0 - a) / std::sqrt (1.0 - 2.0 * a * std::cos (w) + a * a));
    }
}

TEST (ShaperFilters, PeakingFollowsTheAudioEqCookbookAndKeepsItsMemory)
{
    struct PeakingCase
    {
        double rate, frequency, q, dB;
        double b0, b1, b2, a2;
    };

    const PeakingCase cases[] = {
        { 384000.0, 2800.0, 0.8, 2.5, 1.0080672335418182, -1.9495760218782519, 0.94355666367227453, 0.95162389721409257 },
        { 48000.0, 1000.0, 0.7, -6.0, 0.94195327047558586, -1.7521412913270318, 0.8253071789851647, 0.76726044946075067 },
    };

    for (const auto& c : cases)
    {
        holm::Biquad filter;
        filter.s1 = 0.25;
        filter.s2 = -0.125;
        filter.setPeaking (c.rate, c.frequency, c.q, c.dB);

        EXPECT_NEAR (filter.b0, c.b0, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.b1, c.b1, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.b2, c.b2, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.a1, c.b1, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.a2, c.a2, 1.0e-12) << c.frequency << " Hz";
        EXPECT_EQ (filter.s1, 0.25) << c.frequency << " Hz";
        EXPECT_EQ (filter.s2, -0.125) << c.frequency << " Hz";

        // The peak: exactly its gain at its centre.
        EXPECT_NEAR (gainDb (filter, c.frequency, c.rate), c.dB, 1.0e-3) << c.frequency << " Hz";
    }
}

TEST (ShaperFilters, EachSettingPeaksAtItsFrequencyByItsGain)
{
    // At drive 0.6: the peak's gain at its centre, and at an octave either side the gain of the
    // cookbook peak of that frequency, Q and gain (which pins the frequency and the Q).
    constexpr float d = 0.6f;

    struct PeakCase
    {
        Setting setting;
        holm::Biquad Shaper::*filter;
        const char* name;
        double frequency, q, dB;
    };

    const PeakCase peaks[] = {
        { allSettings[1], &Shaper::pentodePresence, "presence", 2800.0, 0.8, 1.5 },
        { allSettings[0], &Shaper::pentodePresence, "presence", 2800.0, 0.8, 0.0 },
        { allSettings[2], &Shaper::tapeBumpA, "head bump", 60.0, 0.8, 1.8 },
        { allSettings[2], &Shaper::tapeBumpB, "low dip", 28.0, 1.0, 0.0 },
        { allSettings[3], &Shaper::tapeBumpA, "head bump", 110.0, 1.0, 0.9 },
        { allSettings[3], &Shaper::tapeBumpB, "low dip", 40.0, 1.0, -1.2 },
        { allSettings[5], &Shaper::sizzleEmphasis, "emphasis", 1800.0, 0.7, 6.6 },
        { allSettings[5], &Shaper::sizzleDeemphasis, "de-emphasis", 1800.0, 0.7, -3.96 },
    };

    for (const auto& c : peaks)
    {
        const auto filter = preparedShaper (c.setting, d).*c.filter;
        holm::Biquad reference;
        reference.setPeaking (oversampledRate, c.frequency, c.q, c.dB);
        const auto where = std::string (c.setting.name) + " " + c.name;

        EXPECT_NEAR (gainDb (filter, c.frequency), c.dB, 2.0e-3) << where << " at its centre";

        for (auto octave : { 0.5, 2.0 })
            EXPECT_NEAR (gainDb (filter, c.frequency * octave), gainDb (reference, c.frequency * octave), 1.0e-3)
                << where << " at " << c.frequency * octave << " Hz";
    }
}

TEST (ShaperFilters, EachSettingsLowPassesHaveTheirCorners)
{
    // At drive 0.6, the gain at the corner and an octave below it: that of an ideal one-pole
    // with that corner (-3 dB at the corner, less the matched form's warping).
    constexpr float d = 0.6f;

    struct CornerCase
    {
        Setting setting;
        holm::OnePole Shaper::*filter;
        const char* name;
        double corner;
    };

    const CornerCase corners[] = {
        { allSettings[1], &Shaper::tubeLowpass, "output low-pass", 16400.0 },
        { allSettings[0], &Shaper::tubeLowpass, "output low-pass", 12900.0 },
        { allSettings[2], &Shaper::tapeLowpass, "output low-pass", 10700.0 },
        { allSettings[3], &Shaper::tapeLowpass, "output low-pass", 14600.0 },
        { allSettings[5], &Shaper::sizzleLowpassA, "low-pass A", 10300.0 },
        { allSettings[5], &Shaper::sizzleLowpassB, "low-pass B", 12600.0 },
        { allSettings[5], &Shaper::sizzleLowpassC, "low-pass C", 12600.0 },
    };

    for (const auto& c : corners)
    {
        const auto filter = preparedShaper (c.setting, d).*c.filter;

        for (auto frequency : { c.corner, c.corner / 2.0 })
            EXPECT_NEAR (gainDb (filter, frequency), onePoleGainDb (c.corner, frequency), 2.0e-3)
                << c.setting.name << " " << c.name << " at " << frequency << " Hz";
    }
}

TEST (ShaperFilters, PrepareTunesTheBandSplitsAndDcBlockersToTheRate)
{
    for (auto rate : { 352800.0f, 384000.0f, 768000.0f })
    {
        Shaper shaper;
        shaper.prepare (rate);
        EXPECT_EQ (shaper.sampleRate, rate);

        // The band splits: 220 Hz for Tube and Iron, 150 Hz for Sizzle.
        struct SplitCase
        {
            holm::OnePole Shaper::*filter;
            const char* name;
            double corner;
        };

        for (auto [filter, name, corner] : {
                 SplitCase { &Shaper::tubeSplitA, "tube split A", 220.0 },
                 { &Shaper::tubeSplitB, "tube split B", 220.0 },
                 { &Shaper::ironSplit, "iron split", 220.0 },
                 { &Shaper::sizzleSplitA, "sizzle split A", 150.0 },
                 { &Shaper::sizzleSplitB, "sizzle split B", 150.0 },
             })
            for (auto frequency : { corner, 2.0 * corner })
                EXPECT_NEAR (gainDb (shaper.*filter, frequency, rate), onePoleGainDb (corner, frequency, rate), 2.0e-3)
                    << name << " at " << frequency << " Hz, rate " << rate;

        // The DC blockers (8 Hz): a step falls to 1/e in 1 / (2 pi 8 Hz).
        for (auto blocker : { shaper.dcBlockA, shaper.dcBlockB })
        {
            const auto timeConstant = (int) std::lround (rate / (twoPi * 8.0));
            float y = 0.0f;

            for (int i = 0; i <= timeConstant; ++i)
                y = blocker.process (1.0f);

            EXPECT_NEAR (y, std::exp (-1.0f), 1.0e-3f) << "rate " << rate;
        }
    }
}
