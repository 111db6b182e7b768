#pragma once

namespace tarven::testing
{
    /** Pink noise from white: Paul Kellet's sum of one-pole low-passes, within 0.05 dB of a
        -3 dB per octave slope over the audio band. Plain C++, so that programs without JUCE
        (the LV2 host benchmark) can use it too. */
    struct PinkFilter
    {
        double next (double white) noexcept
        {
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            const auto pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
            b[6] = white * 0.115926;
            return pink;
        }

        double b[7] {};
    };
}
