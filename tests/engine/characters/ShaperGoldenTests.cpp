// A small table of output values that pins the sound of every setting: any change to a chain,
// a curve, a coefficient or the order of an operation moves some of them.
//
// How the numbers were made: with the shaper as it was before the characters became units of
// their own (commit c56ef1a), each setting prepared at 384 kHz and set to the drive, the 512
// samples of goldenInput() were processed in one call, and samples 1, 64, 200 and 511 of the
// output and the curve at -1, 0.25 and 2 printed with "%.9g" (which gives a float back exactly).
// The tolerance is 0: the engine must give these to the bit on this build (the golden renders and
// the tool's renders of the demo are compared byte for byte too). A deliberate change of the sound
// regenerates the table the same way.

#include "engine/characters/ShaperFixture.h"

using namespace shaper_testing;

namespace
{
    /** A 1 kHz and a 13 kHz tone with a DC offset: both band splits, every filter and both sides
        of each curve get to work. */
    std::vector<float> goldenInput()
    {
        std::vector<float> input (512);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const double t = (double) i / oversampledRate;
            const double twoPi = juce::MathConstants<double>::twoPi;
            input[i] = (float) (0.8 * std::sin (twoPi * 1000.0 * t) + 0.5 * std::sin (twoPi * 13000.0 * t) - 0.3);
        }

        return input;
    }

    struct GoldenRow
    {
        int setting;   // index into characterSettings
        float drive;
        float samples[4];   // output samples 1, 64, 200 and 511
        float curve[3];     // curve at -1, 0.25 and 2
    };

    // clang-format off
    constexpr GoldenRow goldenTable[] = {
        { 0, 0.04f, { -0.142043829f, 0.687347293f, -0.81341207f, 0.818367958f }, { -0.990661621f, 0.249255955f, 1.79589701f } },
        { 0, 0.35f, { -0.0933302194f, 0.475812972f, -0.721790791f, 0.657217562f }, { -1.02558053f, 0.243334815f, 1.26167965f } },
        { 0, 1.00f, { -0.112206757f, 0.0610892773f, -0.173709273f, -0.0880259275f }, { -0.428959429f, 0.0936075151f, 0.0938185453f } },
        { 1, 0.04f, { -0.146104321f, 0.690838814f, -0.772699654f, 0.784877956f }, { -0.928914964f, 0.250145257f, 1.5570184f } },
        { 1, 0.35f, { -0.105218075f, 0.500548661f, -0.564091086f, 0.57813406f }, { -0.771807969f, 0.249827161f, 0.854261398f } },
        { 1, 1.00f, { -0.100967288f, 0.247226715f, -0.053093493f, -0.0335170627f }, { -0.266436696f, 0.204386622f, 0.20528245f } },
        { 2, 0.04f, { -0.139468938f, 0.681916475f, -0.796274304f, 0.820514083f }, { -0.971740782f, 0.250205159f, 1.80176473f } },
        { 2, 0.35f, { -0.0830193087f, 0.471570194f, -0.610344708f, 0.696871519f }, { -0.901369035f, 0.250755161f, 1.39017642f } },
        { 2, 1.00f, { -0.0473189205f, 0.122203708f, -0.131735921f, 0.209662199f }, { -0.248544276f, 0.248118892f, 0.248544216f } },
        { 3, 0.04f, { -0.145537183f, 0.70716238f, -0.823296368f, 0.841678858f }, { -0.985284388f, 0.250103384f, 1.8869381f } },
        { 3, 0.35f, { -0.0987149999f, 0.543307006f, -0.697323859f, 0.769653082f }, { -0.947101831f, 0.250382334f, 1.62456739f } },
        { 3, 1.00f, { -0.076617375f, 0.17674154f, -0.199205756f, 0.244906664f }, { -0.261401713f, 0.257902652f, 0.261401653f } },
        { 4, 0.04f, { -0.181455091f, 0.821695566f, -0.891585946f, 0.866943479f }, { -0.964809418f, 0.250238687f, 1.69828892f } },
        { 4, 0.35f, { -0.181726992f, 0.810658932f, -0.868920207f, 0.84478718f }, { -0.868486404f, 0.250891358f, 1.03318441f } },
        { 4, 1.00f, { -0.251474202f, 0.395038694f, -0.0426952839f, 0.0426952243f }, { -0.234037995f, 0.23403801f, 0.234037995f } },
        { 5, 0.04f, { -0.0984824449f, 0.498688132f, -0.604009748f, 0.612767935f }, { -0.877308369f, 0.245508f, 1.34965563f } },
        { 5, 0.35f, { -0.0114285797f, 0.145853341f, -0.233635843f, 0.26344353f }, { -0.631413639f, 0.235882312f, 0.529318452f } },
        { 5, 1.00f, { -0.0284664333f, 0.228264987f, 0.105511308f, -0.0545386076f }, { -0.211624622f, 0.211618468f, 0.211618662f } }
    };
    // clang-format on
}

TEST (ShaperGolden, EverySettingGivesItsPinnedOutput)
{
    const auto input = goldenInput();

    for (const auto& row : goldenTable)
    {
        const auto& setting = allSettings[row.setting];
        auto shaper = preparedShaper (setting, row.drive);
        std::vector<float> output (input.size());
        shaper.process (input.data(), output.data(), (int) input.size());

        const int at[] = { 1, 64, 200, 511 };

        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (output[(size_t) at[k]], row.samples[k]) << describe (setting, row.drive) << ", sample " << at[k];

        const float x[] = { -1.0f, 0.25f, 2.0f };

        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (shaper.curve (x[k]), row.curve[k]) << describe (setting, row.drive) << ", curve at " << x[k];
    }
}
