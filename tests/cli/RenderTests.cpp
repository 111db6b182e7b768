// The offline renderer, in process and through the tool: alignment, length, formats and state.

#include "cli/ToolFixture.h"

#include "cli/pictures/CharacterPlot.h"
#include "cli/demo/DemoSignal.h"
#include "cli/OfflineRenderer.h"
#include "plugin/Parameters.h"
#include "support/Aliasing.h"
#include "support/ChildProcess.h"

#include <map>

namespace audiofile = tarven::audiofile;
namespace cli = tarven::cli;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;
namespace params = tarven::plugin::params;

namespace
{
    using Quality = cli::OfflineRenderer::Quality;

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double rate, int block,
                                     std::initializer_list<std::pair<const char*, float>> settings, bool keepLatency = false,
                                     Quality quality = Quality::standard)
    {
        TarvenHolmProcessor processor;
        for (auto [id, value] : settings)
            processor.setPlainValue (id, value);

        cli::OfflineRenderer renderer;
        renderer.sampleRate = rate;
        renderer.blockSize = block;
        renderer.keepLatency = keepLatency;
        renderer.quality = quality;
        return renderer.render (processor, input);
    }

    // One row of the alignment test. Rows that leave out the last two fields get the standard
    // quality and its bound; a row that asks for the high quality has to bring its own, wider
    // ripple.
    struct AlignCase
    {
        int channels;
        double rate;
        int block;
        Quality quality = Quality::standard;
        // Largest difference allowed per sample, as a linear value. A ripple of 0.05 dB is a
        // factor of 1.0058, so a full-scale sample may be off by 0.0058, which is why the high
        // rows use 6.0e-3; 0.01 dB is 0.0012 and fits under 2.5e-3.
        float ripple = 2.5e-3f;
    };
}

using OfflineRender = ToolFixture;

TEST_F (OfflineRender, DryMixIsTheInputAlignedSampleForSample)
{
    // Mix 0 passes only the oversampler's round trip: below its band edge that is the input itself,
    // and a misalignment by even one sample shows as a large error on the kilohertz components.
    // The high quality's extra stages add a ripple of their own (about 0.05 dB).
    for (auto [channels, rate, block, quality, ripple] : {
             // Naming the type on the first row is enough: the list's element type is deduced from
             // it, and the rows below can be bare braces.
             AlignCase { 1, 48000.0, 512 },
             { 2, 44100.0, 64 },
             { 2, 96000.0, 1000 },
             { 1, 22050.0, 1 },
             { 2, 44100.0, 64, Quality::high, 6.0e-3f },
             { 1, 48000.0, 1, Quality::high, 6.0e-3f },
         })
    {
        // Half a second of audio, which not every block size divides: 22050 samples in blocks of
        // 64 are 344 whole blocks and 34 samples over, so a short last block is covered too. At
        // block size 1 the same path runs one sample at a time.
        const auto input = tones (channels, rate, (int) rate / 2);
        // Drive and character are set although the mix is 0, so that any processed signal leaking
        // into the dry path shows as a difference.
        const auto output = render (input, rate, block, { { params::mix, 0.0f }, { params::drive, 1.0f }, { params::character, 3.0f } }, false, quality);

        // These two stop the test, because comparing buffers of different shapes would say nothing
        // about alignment.
        ASSERT_EQ (output.getNumChannels(), channels);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples()) << "rate " << rate;

        // The whole file, flushed tail included: the tones fade in and out, so the resampling
        // filters have no edge to ring on. What remains is their passband ripple (about 0.01 dB).
        const auto aligned = maxDifference (input, output);
        EXPECT_LT (aligned, ripple) << channels << " ch, rate " << rate << ", block " << block;
        // The small difference above would prove little if the signal hardly changed from one
        // sample to the next. So the same comparison one sample off, in either direction, has to
        // be more than ten times worse: a measured 0.002 asks for more than 0.02.
        EXPECT_GT (maxShiftedDifference (input, output, 1), 10.0f * aligned) << "one sample late looks as good: not aligned";
        EXPECT_GT (maxShiftedDifference (input, output, -1), 10.0f * aligned) << "one sample early looks as good: not aligned";
    }
}

TEST_F (OfflineRender, HighQualityLinesUpWithTheStandardRender)
{
    // The high quality has a latency of its own, which the renderer takes off: saturated, its
    // output must line up with the standard one to a fraction of a sample. Their cross-correlation
    // peaks at lag 0, and a parabola through the peak and its neighbours puts it within 0.05.
    for (auto rate : { 44100.0, 48000.0 })
    {
        const auto input = tones (1, rate, (int) rate / 4);
        // Held in a named variable, the list keeps its values alive for both renders, which
        // therefore differ in quality alone.
        const std::initializer_list<std::pair<const char*, float>> settings { { params::drive, 0.5f }, { params::character, 1.0f } };
        const auto standard = render (input, rate, 512, settings);
        const auto high = render (input, rate, 512, settings, false, Quality::high);
        ASSERT_EQ (high.getNumSamples(), input.getNumSamples());

        // A positive lag pairs each standard sample with a later one of the high render, so a peak
        // there means that the high render is late. The margin of 100 samples at both ends keeps i
        // + lag inside the buffer and gives every lag the same number of products, without which
        // the sums could not be compared.
        const auto correlation = [&] (int lag) {
            double sum = 0.0;
            for (int i = 100; i < input.getNumSamples() - 100; ++i)
                sum += (double) standard.getSample (0, i) * (double) high.getSample (0, i + lag);
            return sum;
        };

        // Lags -3 to 3 are stored at indices 0 to 6, so index 3 is lag 0.
        double c[7];
        for (int lag = -3; lag <= 3; ++lag)
            c[lag + 3] = correlation (lag);

        // This finds the peak to a whole sample, and the parabola below relies on it: its formula
        // is centred on c[3] and means little if the peak lies elsewhere.
        EXPECT_EQ (std::max_element (std::begin (c), std::end (c)) - std::begin (c), 3) << rate;
        // The vertex of the parabola through lags -1, 0 and 1, in samples. With values 0.90, 1.00
        // and 0.92 it is 0.5 * -0.02 / -0.18 = 0.056: the high render would be that much late,
        // just over the bound. At a true peak the denominator is negative, so the sign of the
        // result gives the direction.
        const auto offset = 0.5 * (c[2] - c[4]) / (c[2] - 2.0 * c[3] + c[4]);
        EXPECT_LT (std::abs (offset), 0.05) << rate;
    }
}

TEST_F (OfflineRender, KeptLatencyIsTheSameStreamStartingLate)
{
    // The aligned and the raw render share input, rate, block size and drive, so keepLatency is
    // the one thing that can make them differ.
    const auto input = tones (2, 48000.0, 9000);
    const auto aligned = render (input, 48000.0, 512, { { params::drive, 0.8f } });
    const auto raw = render (input, 48000.0, 512, { { params::drive, 0.8f } }, true);

    // The 65 is the latency of the standard quality at 48 kHz: 9000 samples in, 9065 out. A change
    // to the oversampler that moves its latency has to change the number here and in the two
    // checks below.
    ASSERT_EQ (raw.getNumSamples(), input.getNumSamples() + 65);
    // Exact equality is right here, with no tolerance: keeping the latency must not touch the
    // processing, only where the output starts. Sample i of the aligned render is sample i + 65 of
    // the raw one.
    EXPECT_EQ (maxShiftedDifference (aligned, raw, 65), 0.0f);

    // The flushed tail is processed signal, not silence, up to the last sample.
    EXPECT_GT (aligned.getMagnitude (0, input.getNumSamples() - 65, 65), 0.01f);
}

TEST_F (OfflineRender, BlockSizeDoesNotChangeTheResult)
{
    // None of the block sizes above 1 divides 6000, so the last block is a short one in each of
    // those renders: 512 goes in 11 times with 368 left, 65 goes in 92 times with 20 left, and
    // 4096 once with 1904 left.
    const auto input = tones (2, 48000.0, 6000);
    const auto reference = render (input, 48000.0, 512, { { params::drive, 0.7f }, { params::character, 1.0f } });

    // The sizes are the smallest possible, the latency itself, and one far above the reference.
    // The bound of 1.0e-6 is about eight steps of a float just above 1.0, so it allows for
    // rounding but not for a parameter or filter that moves with the block boundaries.
    for (auto block : { 1, 65, 4096 })
        EXPECT_LT (maxDifference (reference, render (input, 48000.0, block, { { params::drive, 0.7f }, { params::character, 1.0f } })), 1.0e-6f)
            << "block " << block;
}

using ToolRender = ToolFixture;

TEST_F (ToolRender, WritesTheInputsFormatAndDepthOrFloat)
{
    struct FormatCase
    {
        const char* in;
        int bits;
        bool isFloat;
        const char* out;
        const char* flags;
        int outBits;
        bool outFloat;
    };

    for (auto c : {
             FormatCase { "in.wav", 16, false, "out.wav", "", 16, false },
             { "in.wav", 8, false, "out.wav", "", 8, false },
             { "in.wav", 24, false, "out.wav", "--float", 32, true },
             { "in.aiff", 24, false, "out.aif", "", 24, false },
             { "in.aiff", 32, false, "out.aif", "", 32, false },
             { "in.wav", 32, true, "out.wav", "", 32, true },
             { "in.wav", 32, false, "out.wav", "", 32, false },
             { "in.wav", 32, false, "out.wav", "--float", 32, true },
             // Across formats: the depth kept where the output holds it, else the nearest.
             { "in.flac", 16, false, "out.wav", "", 16, false },
             { "in.flac", 24, false, "out.aif", "", 24, false },
             { "in.flac", 24, false, "out.wav", "--float", 32, true },
             { "in.aiff", 16, false, "out.flac", "", 16, false },
             { "in.wav", 8, false, "out.flac", "", 16, false },
             { "in.wav", 32, false, "out.flac", "", 24, false },
             { "in.wav", 32, true, "out.flac", "", 24, false },
             { "in.wav", 32, true, "out.aif", "", 24, false },
         })
    {
        const auto input = tones (1, 44100.0, 3000);
        write (c.in, input, 44100.0, c.bits, c.isFloat);
        const auto run = tool (juce::String ("render ") + c.in + " " + c.out + " --mix 0 " + c.flags);
        const auto context = juce::String (c.in) + " " + juce::String (c.bits) + (c.isFloat ? " float " : " int ") + c.out + " " + c.flags;
        ASSERT_EQ (run.exitCode, 0) << context << ": " << run.errors;

        const auto out = read (c.out);
        EXPECT_EQ (out.bitsPerSample, c.outBits) << context;
        EXPECT_EQ (out.isFloat, c.outFloat) << context;
        EXPECT_EQ (out.sampleRate, 44100.0);
        EXPECT_EQ (out.samples.getNumSamples(), 3000);
        EXPECT_EQ (out.container, audiofile::writableContainerFor (folder.getChildFile (c.out))) << context;

        // The samples themselves: mix 0 is the input, to the oversampler's ripple and the depth.
        EXPECT_LT (maxDifference (input, out.samples), std::min (c.bits, c.outBits) == 8 ? 2.0e-2f : 5.0e-3f) << context;
    }
}

TEST_F (ToolRender, SamplesSurviveEveryDepthUnchanged)
{
    // Writing and reading back: the integer depths round trip exactly, float bit for bit.
    const auto input = tones (2, 48000.0, 1000);

    // std::tuple on the first row deduces a const char*, an int and a bool, and the rows below
    // take that type.
    for (auto [name, bits, isFloat] : {
             std::tuple { "a.wav", 8, false },
             { "b.wav", 16, false },
             { "c.wav", 24, false },
             { "d.wav", 32, false },
             { "e.wav", 32, true },
             { "f.aiff", 8, false },
             { "g.aiff", 16, false },
             { "h.aiff", 24, false },
             { "i.aiff", 32, false },
         })
    {
        write (name, input, 48000.0, bits, isFloat);
        const auto once = read (name);
        // The second file is made from the samples read back from the first. If the bytes agree,
        // reading and writing scale by the same factor and a value already on a step stays on it;
        // a mismatch of even one step would creep further with every pass.
        write (juce::String ("again-") + name, once.samples, 48000.0, bits, isFloat);
        EXPECT_TRUE (folder.getChildFile (name).hasIdenticalContentTo (folder.getChildFile (juce::String ("again-") + name))) << name;
        // One step of the depth is 2 to the power 1 - bits, for example 1/32768 at 16 bits.
        // Rounding costs at most half a step, but a sample at full scale can lose a whole one,
        // since 1.0 is stored as 32767.
        EXPECT_LE (maxDifference (input, once.samples), std::ldexp (1.0f, 1 - bits)) << name;
        EXPECT_EQ (once.isFloat, isFloat) << name;
    }
}

TEST_F (ToolRender, FlacRoundTripKeepsTheDepthAndTheAudio)
{
    // WAV to FLAC is the WAV render to within one step of the depth; FLAC to WAV renders what
    // the same samples in a WAV file render.
    const juce::String flags = " --drive 0.6 --character tape --block 300";

    for (auto bits : { 16, 24 })
    {
        const auto step = std::ldexp (1.0f, 1 - bits);
        write ("in.wav", tones (2, 48000.0, 20000), 48000.0, bits);

        ASSERT_EQ (tool ("render in.wav direct.wav" + flags).exitCode, 0);
        const auto toFlac = tool ("render in.wav mid.flac" + flags);
        ASSERT_EQ (toFlac.exitCode, 0) << toFlac.errors;

        const auto mid = read ("mid.flac");
        EXPECT_EQ (mid.container, audiofile::Container::flac);
        EXPECT_EQ (mid.bitsPerSample, bits);
        EXPECT_EQ (mid.sampleRate, 48000.0);
        ASSERT_EQ (mid.samples.getNumSamples(), 20000);
        EXPECT_LE (maxDifference (read ("direct.wav").samples, mid.samples), step) << bits << " bits";
        EXPECT_LT (folder.getChildFile ("mid.flac").getSize(), folder.getChildFile ("direct.wav").getSize() * 3 / 4) << "not compressed";

        write ("mid.wav", mid.samples, 48000.0, bits);
        const auto back = tool ("render mid.flac back.wav" + flags);
        ASSERT_EQ (back.exitCode, 0) << back.errors;
        ASSERT_EQ (tool ("render mid.wav reference.wav" + flags).exitCode, 0);

        const auto wav = read ("back.wav");
        EXPECT_EQ (wav.container, audiofile::Container::wav);
        EXPECT_EQ (wav.bitsPerSample, bits);
        EXPECT_LE (maxDifference (read ("reference.wav").samples, wav.samples), step) << bits << " bits";
    }
}

TEST_F (ToolRender, FlacBehindId3TagsRendersAsTheBareFile)
{
    // Taggers put ID3v2 tags in front of FLAC: what is behind them renders as the bare file does.
    juce::MemoryBlock flac;
    // The bytes of the bare file are kept in memory, so that each tagged file below ends in
    // exactly the same FLAC data.
    ASSERT_TRUE (write ("bare.flac", tones (2, 48000.0, 20000), 48000.0, 24).loadFileAsData (flac));
    ASSERT_EQ (tool ("render bare.flac bare.wav --drive 0.6").exitCode, 0);

    // The last row has two tags in a row, so skipping a single tag is not enough: the reader has
    // to go on until it meets the FLAC data.
    const std::pair<const char*, std::vector<juce::MemoryBlock>> tagged[] = {
        { "v3.flac", { id3Tag (3, 4000) } },
        { "v4-footer.flac", { id3Tag (4, 100, true) } },
        { "two-tags.flac", { id3Tag (3, 16), id3Tag (4, 300) } },
    };

    for (const auto& [name, tags] : tagged)
    {
        // The tags go first, in the order listed, and the untouched FLAC file follows directly
        // after the last one.
        juce::MemoryBlock bytes;
        for (const auto& tag : tags)
            bytes.append (tag.getData(), tag.getSize());
        bytes.append (flac.getData(), flac.getSize());
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));

        const auto run = tool (juce::String ("render ") + name + " out.wav --drive 0.6");
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.errors;
        // Whole files can be compared because the output depends on the audio and the flags alone
        // and carries no trace of the input's name.
        EXPECT_TRUE (folder.getChildFile ("out.wav").hasIdenticalContentTo (folder.getChildFile ("bare.wav"))) << name;
    }
}

TEST_F (ToolRender, ChainedOggVorbisIsItsSectionsOneAfterTheOther)
{
    // Two sections of different audio in one file, as a stream recorder chains them.
    const auto first = tones (2, 44100.0, 15000);
    auto second = tones (2, 44100.0, 9000);
    // Turned upside down, the second section cannot pass for the first: correlated with audio of
    // the opposite sign, the check below would come out negative. The halved level does not matter
    // to it, as the correlation is normalised.
    second.applyGain (-0.5f);

    auto bytes = encodeOggVorbis (first, 44100.0);
    // Ogg requires every logical stream in a chained file to have a serial number of its own, so
    // the second encoding gets a different one before it is appended.
    const auto next = withSerialNumber (encodeOggVorbis (second, 44100.0), 2);
    bytes.append (next.getData(), next.getSize());
    ASSERT_TRUE (folder.getChildFile ("chained.ogg").replaceWithData (bytes.getData(), bytes.getSize()));

    const auto chained = read ("chained.ogg");
    // 15000 and 9000 frames. A reader that stops at the end of the first section would return
    // 15000, and one that does not trim the padding of a section's last block would return more
    // than 24000.
    ASSERT_EQ (chained.samples.getNumSamples(), 24000);

    // The buffers are passed by pointer to avoid copying them. The start is where the section
    // begins in the chained file, so the second is compared from frame 15000 on.
    for (auto [section, start] : { std::pair { &first, 0 }, { &second, 15000 } })
        for (int ch = 0; ch < 2; ++ch)
        {
            double both = 0.0, sourceEnergy = 0.0, readEnergy = 0.0;
            for (int i = 0; i < section->getNumSamples(); ++i)
            {
                const auto a = (double) section->getSample (ch, i), b = (double) chained.samples.getSample (ch, start + i);
                both += a * b, sourceEnergy += a * a, readEnergy += b * b;
            }
            // Normalised correlation: 1 for the same waveform at any positive gain, near 0 for
            // unrelated audio. The margin below 1 leaves room for the lossy coding. A silent
            // section gives 0 divided by 0, which is not greater than 0.99 and so fails as well.
            EXPECT_GT (both / std::sqrt (sourceEnergy * readEnergy), 0.99) << "section at " << start << ", channel " << ch;
        }
}

TEST_F (ToolRender, OggVorbisInputIsRenderedAt24Bits)
{
    const auto source = tones (2, 44100.0, 30000);
    writeOggVorbis ("in.ogg", source, 44100.0);

    // Vorbis has no bit depth to carry over, so the output's is the tool's choice: 24 bits for WAV
    // and FLAC alike, unless --float asks for 32-bit float.
    for (auto [out, flags, bits, isFloat] : {
             std::tuple { "out.wav", "", 24, false },
             { "float.wav", "--float", 32, true },
             { "out.flac", "", 24, false },
         })
    {
        const auto run = tool (juce::String ("render in.ogg ") + out + " --mix 0 " + flags);
        ASSERT_EQ (run.exitCode, 0) << out << ": " << run.errors;

        const auto rendered = read (out);
        EXPECT_EQ (rendered.bitsPerSample, bits) << out;
        EXPECT_EQ (rendered.isFloat, isFloat) << out;
        EXPECT_EQ (rendered.sampleRate, 44100.0) << out;
        ASSERT_EQ (rendered.samples.getNumChannels(), 2) << out;
        // The length has to match exactly before the samples are compared, since the loop below
        // indexes both buffers by the source's length.
        ASSERT_EQ (rendered.samples.getNumSamples(), source.getNumSamples()) << out;

        // Lossy, but in place: each channel follows the source closely, sample for sample.
        for (int ch = 0; ch < 2; ++ch)
        {
            double both = 0.0, sourceEnergy = 0.0, renderedEnergy = 0.0;
            for (int i = 0; i < source.getNumSamples(); ++i)
            {
                both += (double) source.getSample (ch, i) * rendered.samples.getSample (ch, i);
                sourceEnergy += (double) source.getSample (ch, i) * source.getSample (ch, i);
                renderedEnergy += (double) rendered.samples.getSample (ch, i) * rendered.samples.getSample (ch, i);
            }
            // Sums that are not shifted against each other make this a check of position too:
            // audio that starts late loses correlation, as does a channel swapped for a different
            // one. The level is left out, being divided away.
            EXPECT_GT (both / std::sqrt (sourceEnergy * renderedEnergy), 0.99) << out << " channel " << ch;
        }
    }
}

TEST_F (ToolRender, MatchesTheProcessorInProcess)
{
    const auto input = tones (2, 48000.0, 12000);
    // The in-process render below starts from this file read back, not from the buffer, so that
    // both sides process the very samples the tool sees.
    write ("in.wav", input, 48000.0, 32);

    const auto run = tool ("render in.wav out.wav --drive 0.65 --character iron --tone -0.4 --mix 0.8 --output -3 --block 256");
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    // The same settings as the command line, with iron written as 2, and the same block size. No
    // quality is passed on either side, so the test also holds the tool's default to the
    // renderer's standard quality.
    const auto expected = render (read ("in.wav").samples, 48000.0, 256,
                                  { { params::drive, 0.65f }, { params::character, 2.0f }, { params::tone, -0.4f }, { params::mix, 0.8f }, { params::output, -3.0f } });
    // The bound is below one 24-bit step (1.2e-7), so a file written at a lower depth than the
    // input's would not pass.
    EXPECT_LT (maxDifference (expected, read ("out.wav").samples), 1.0e-7f);
}

TEST_F (ToolRender, DeltaIsTheRenderLessTheInput)
{
    // The render lines up with the input, so the delta of each sample is the render's less it.
    write ("in.wav", tones (2, 48000.0, 6000), 48000.0, 32);
    const juce::String flags = " --drive 0.7 --character sizzle --mix 0.8";

    // Three renders of one input with the same flags, differing in --delta alone: left out, on and
    // off.
    for (auto run : { "render in.wav plain.wav", "render in.wav delta.wav --delta on", "render in.wav off.wav --delta off" })
        ASSERT_EQ (tool (run + flags).exitCode, 0) << run;

    // The input is read back from the file, because the delta is taken against what the tool read.
    const auto input = read ("in.wav").samples, plain = read ("plain.wav").samples, delta = read ("delta.wav").samples;
    // The largest error of delta + input - render over all samples, which is 0 when the delta is
    // exactly the render less the input.
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (delta.getSample (ch, i) + input.getSample (ch, i) - plain.getSample (ch, i)));

    EXPECT_LT (worst, 1.0e-6f);
    // By the check above, the render less the delta is the input, so this one asks that the input
    // reach 0.1 somewhere. With a near-silent input, a --delta that did nothing would have passed.
    EXPECT_GT (maxDifference (delta, plain), 0.1f);
    // Switching the delta off explicitly has to be the same as not naming it, to the byte.
    EXPECT_TRUE (folder.getChildFile ("off.wav").hasIdenticalContentTo (folder.getChildFile ("plain.wav")));
}

TEST_F (ToolRender, HighQualityKeepsAFullScaleSinesAliasingUnderItsBound)
{
    // Tube Pentode at drive 1, the setting that folds back most at 8x: an 11 kHz sine at 0 dBFS,
    // 48 kHz, half a second to settle and then the analysed stretch. The bound is what the
    // aliasing benchmark measures for this case, with a margin of a few dB; the standard quality
    // is far above it, and --quality standard is the default to the byte.
    namespace aliasing = tarven::testing::aliasing;
    constexpr double rate = 48000.0;
    const auto bin = aliasing::binOf (11000.0, rate);
    const auto settle = (int) rate / 2;
    juce::AudioBuffer<float> sine (1, settle + aliasing::fftSize);

    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * aliasing::frequencyOfBin (bin, rate) * i / rate));

    write ("sine.wav", sine, rate, 32);
    const juce::String flags = " --character tube --tubetype pentode --drive 1";

    for (auto run : { "render sine.wav default.wav", "render sine.wav standard.wav --quality standard", "render sine.wav high.wav --quality high" })
    {
        const auto result = tool (run + flags);
        ASSERT_EQ (result.exitCode, 0) << run << ": " << result.errors;
    }

    EXPECT_TRUE (folder.getChildFile ("default.wav").hasIdenticalContentTo (folder.getChildFile ("standard.wav")));

    const auto worst = [&] (const char* name) {
        return aliasing::largestNonHarmonic (read (name).samples.getReadPointer (0, settle), bin, rate).dBc;
    };

    EXPECT_GT (worst ("standard.wav"), -45.0);
    EXPECT_LT (worst ("high.wav"), -85.0);   // -89.7 measured
}

TEST_F (ToolRender, StateFileReproducesTheFlags)
{
    write ("in.wav", tones (2, 48000.0, 8000), 48000.0, 32);

    // Every parameter away from its default, so a state that loses any of them shows.
    const juce::String flags = "--drive 0.9 --character tape --tapespeed 30 --tubetype pentode --tone 0.35 --mix 0.7 --output 4.5 --auto-gain on --delta on";
    // The state is saved in the same run that renders, so flags.wav is the audio that belongs to
    // saved.state.
    ASSERT_EQ (tool ("render in.wav flags.wav " + flags + " --save-state saved.state").exitCode, 0);
    // Without an input or output file the command just writes the state. It has to be the same
    // file as the one saved beside a render, which is checked below.
    ASSERT_EQ (tool ("render --save-state only.state " + flags).exitCode, 0);

    const auto fromState = tool ("render in.wav state.wav --state saved.state");
    ASSERT_EQ (fromState.exitCode, 0) << fromState.errors;

    // No tolerance: a value that lost precision on its way through the state file would show.
    EXPECT_EQ (maxDifference (read ("flags.wav").samples, read ("state.wav").samples), 0.0f);
    // Keeps the equality above from being empty, as it would also hold if both renders left the
    // input unchanged.
    EXPECT_NE (maxDifference (read ("flags.wav").samples, read ("in.wav").samples), 0.0f);
    EXPECT_TRUE (folder.getChildFile ("saved.state").hasIdenticalContentTo (folder.getChildFile ("only.state")));

    // Flags given with --state win over the state's values.
    ASSERT_EQ (tool ("render in.wav override.wav --state saved.state --mix 0").exitCode, 0);
    // The reference is made without a state file, from the full list of flags with the mix alone
    // replaced. Equal output means that --mix 0 took effect and the state's other values stayed.
    ASSERT_EQ (tool ("render in.wav plain.wav " + flags.replace ("--mix 0.7", "--mix 0")).exitCode, 0);
    EXPECT_EQ (maxDifference (read ("override.wav").samples, read ("plain.wav").samples), 0.0f);
}

TEST_F (ToolRender, StateFromAnotherInstanceLoads)
{
    // A blob as a host stores it: the processor's own getStateInformation.
    TarvenHolmProcessor processor;
    // Two parameters are moved and the others stay at their defaults, matching the two flags of
    // the second render below. Character 3 is what the command line calls sizzle.
    processor.setPlainValue (params::character, 3.0f);
    processor.setPlainValue (params::drive, 0.25f);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    folder.getChildFile ("host.state").replaceWithData (blob.getData(), blob.getSize());

    write ("in.wav", tones (1, 48000.0, 4000), 48000.0, 32);
    ASSERT_EQ (tool ("render in.wav a.wav --state host.state").exitCode, 0);
    ASSERT_EQ (tool ("render in.wav b.wav --character sizzle --drive 0.25").exitCode, 0);
    EXPECT_EQ (maxDifference (read ("a.wav").samples, read ("b.wav").samples), 0.0f);
}

TEST_F (ToolRender, SamplesClippedAtFullScaleAreReported)
{
    // A full-scale square 6 dB up: integer samples clip, and the user is told how many, once per
    // file; float keeps them and says nothing. Either way the render succeeds.
    juce::AudioBuffer<float> square (2, 9600);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < square.getNumSamples(); ++i)
            square.setSample (ch, i, (i / 240) % 2 == 0 ? 1.0f : -1.0f);

    write ("square.wav", square, 48000.0, 24, false);
    write ("quiet.wav", tones (2, 48000.0, 9600), 48000.0, 24, false);

    struct Case
    {
        const char* arguments;
        bool warns;
    };

    for (const auto& [arguments, warns] : { Case { "render square.wav out.wav --output 6", true },
                                            { "render square.wav out.flac --output 6", true },
                                            { "render square.wav --out-dir batch --output 6", true },
                                            { "render square.wav out-float.wav --output 6 --float", false },
                                            { "render quiet.wav out-quiet.wav", false } })
    {
        const auto run = tool (arguments);
        EXPECT_EQ (run.exitCode, 0) << arguments << ": " << run.errors;
        EXPECT_EQ (run.errors.contains (" samples were over full scale and clipped in "), warns) << arguments << ": " << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << arguments << ": " << run.errors;
    }
}

TEST_F (ToolRender, PlotAndDemoAreWritten)
{
    // The plot needs no input file; the curve comes from the settings alone.
    ASSERT_EQ (tool ("plot plot.png --drive 0.7").exitCode, 0);
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plot.png"));
    // Loading gives an invalid image when the file is absent or cannot be decoded, so the size
    // checks are worth making after this one.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1800);
    EXPECT_EQ (image.getHeight(), 900);

    // Generated twice under different names and compared by bytes, so the demo must not depend on
    // the time, an unseeded random source or the file name.
    ASSERT_EQ (tool ("generate a.wav --seconds 2").exitCode, 0);
    ASSERT_EQ (tool ("generate b.wav --seconds 2").exitCode, 0);
    EXPECT_TRUE (folder.getChildFile ("a.wav").hasIdenticalContentTo (folder.getChildFile ("b.wav")));

    const auto demo = read ("a.wav");
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    // 2 seconds at 48000 Hz, the rate used when none is asked for.
    EXPECT_EQ (demo.samples.getNumSamples(), 96000);
    // The peak over both channels. 0.708 is -3 dB below full scale: 10 to the power -3/20 is
    // 0.7079.
    EXPECT_NEAR (demo.samples.getMagnitude (0, demo.samples.getNumSamples()), 0.708f, 0.001f);
}

namespace
{
    /** A card of a plot: its box and the colour of the dot before its title, which is its setting's. */
    struct PlotCard
    {
        juce::Rectangle<int> box;
        juce::uint32 dot;
    };

    /** The cards of a plot, row by row, found by their colour: down a column through the first
        cards' left padding, then along each row's top padding, both clear of the rounded corners.
        A run of that colour starts a pixel inside the card's edge, past its border. */
    std::vector<PlotCard> cardsOf (const juce::Image& image)
    {
        const auto runs = [] (int length, auto colourAt) {
            std::vector<juce::Range<int>> found;
            for (int i = 0, start = -1; i <= length; ++i)
            {
                const auto inCard = i < length && colourAt (i) == 0xff212226;
                if (inCard && start < 0)
                    start = i;
                if (! inCard && start >= 0)
                {
                    if (i - start >= 100)
                        found.emplace_back (start - 1, i + 1);
                    start = -1;
                }
            }
            return found;
        };

        std::vector<PlotCard> cards;
        for (auto rows : runs (image.getHeight(), [&] (int y) { return image.getPixelAt (36 + 14, y).getARGB(); }))
            for (auto columns : runs (image.getWidth(), [&] (int x) { return image.getPixelAt (x, rows.getStart() + 14).getARGB(); }))
                cards.push_back ({ { columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength() },
                                   image.getPixelAt (columns.getStart() + 22, rows.getStart() + 31).getARGB() });
        return cards;
    }

    juce::uint32 colourOf (const char* slug)
    {
        for (const auto& setting : cli::CharacterPlot::settings())
            if (juce::String (setting.character.slug) == slug)
                return setting.colour;

        ADD_FAILURE() << "no setting " << slug;
        return 0;
    }
}

TEST_F (ToolRender, PlotDrawsTheChosenSettingsInAnImageSizedToThem)
{
    struct Case
    {
        const char* arguments;
        std::vector<const char*> settings;
        int width, height;
    };

    const Case cases[] = {
        { "", { "tube-triode", "tube-pentode", "tape-15ips", "tape-30ips", "iron", "sizzle" }, 1800, 900 },
        { "--character tube", { "tube-triode", "tube-pentode" }, 1216, 532 },
        { "--character tube --tubetype pentode", { "tube-pentode" }, 760, 568 },
        { "--character=tape", { "tape-15ips", "tape-30ips" }, 1216, 532 },
        { "--tapespeed 30ips --character tape", { "tape-30ips" }, 760, 568 },
        { "--character IRON --drive 0.9", { "iron" }, 760, 568 },
        // A caption too long for one card's header takes a line of its own.
        { "--character sizzle --tone -0.75 --mix 0.35 --output -12.5", { "sizzle" }, 760, 592 },
    };

    for (const auto& c : cases)
    {
        const auto run = tool ("plot p.png " + juce::String (c.arguments));
        ASSERT_EQ (run.exitCode, 0) << c.arguments << ": " << run.errors;
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("p.png"));
        ASSERT_TRUE (image.isValid()) << c.arguments;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.width, c.height)) << c.arguments;

        const auto cards = cardsOf (image);
        ASSERT_EQ (cards.size(), c.settings.size()) << c.arguments;

        for (size_t i = 0; i < cards.size(); ++i)
            EXPECT_EQ (juce::Colour (cards[i].dot), juce::Colour (colourOf (c.settings[i]))) << c.arguments << ": card " << i;

        // No room is left for cards that are not there: the last one ends a margin from the edge.
        EXPECT_EQ (cards.back().box.getRight(), image.getWidth() - 36) << c.arguments;
    }
}

TEST_F (ToolRender, PlotOfOneCharacterDrawsItsCardsAsTheWholePictureDoes)
{
    // 6 dB more output takes some curves past full scale, so the axes depend on all six settings.
    ASSERT_EQ (tool ("plot all.png --drive 0.6 --output 6").exitCode, 0);
    ASSERT_EQ (tool ("plot tube.png --drive 0.6 --output 6 --character tube").exitCode, 0);
    const auto all = juce::ImageFileFormat::loadFrom (folder.getChildFile ("all.png"));
    const auto tube = juce::ImageFileFormat::loadFrom (folder.getChildFile ("tube.png"));

    // The whole picture keeps its layout: three cards to a row, two rows.
    std::vector<juce::Rectangle<int>> boxes;
    for (const auto& card : cardsOf (all))
        boxes.push_back (card.box);
    const std::vector<juce::Rectangle<int>> wholeLayout { { 36, 126, 560, 344 }, { 620, 126, 560, 344 }, { 1204, 126, 560, 344 }, { 36, 494, 560, 344 }, { 620, 494, 560, 344 }, { 1204, 494, 560, 344 } };
    EXPECT_EQ (boxes, wholeLayout);

    // The two tube cards are the whole picture's first two, pixel for pixel inside their rounded
    // corners: the same size, place and axes.
    const auto tubeCards = cardsOf (tube);
    ASSERT_EQ (tubeCards.size(), 2u);

    for (size_t i = 0; i < tubeCards.size(); ++i)
    {
        ASSERT_EQ (tubeCards[i].box, wholeLayout[i]);
        const auto inside = tubeCards[i].box.reduced (12);
        int differ = 0;

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                differ += tube.getPixelAt (x, y) != all.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differ, 0) << "card " << i;
    }
}

using BatchRender = ToolFixture;

TEST_F (BatchRender, EachFileAsASingleRenderWouldWriteItAndABadOneDoesNotStopTheRest)
{
    // A folder of two good files of different formats, a bad one, and what is not taken: a
    // text file, a hidden file and a file in a folder inside; and a file named on its own.
    ASSERT_TRUE (folder.getChildFile ("in/sub").createDirectory());
    write ("in/a.wav", tones (2, 48000.0, 7000), 48000.0, 24);
    write ("in/b.aiff", tones (1, 44100.0, 5000), 44100.0, 16);
    folder.getChildFile ("in/bad.wav").replaceWithText ("not audio");
    folder.getChildFile ("in/notes.txt").replaceWithText ("not audio either");
    // This file and the next are valid audio, so nothing but where they are and what they are
    // called keeps them out. If either were taken, the counts below would be one higher.
    write ("in/.hidden.wav", tones (1, 48000.0, 100));
    write ("in/sub/deeper.wav", tones (1, 48000.0, 100));
    write ("solo.wav", tones (1, 96000.0, 9000), 96000.0, 32);

    const juce::String settings = "--drive 0.8 --character tape --tapespeed 30 --block 300";

    // The references, rendered one at a time with the same settings. The extension is kept, so
    // each has the same format as the batch's output for that input.
    for (const auto& name : { "a.wav", "b.aiff" })
        ASSERT_EQ (tool ("render in/" + juce::String (name) + " single-" + name + " " + settings).exitCode, 0);

    ASSERT_EQ (tool ("render solo.wav single-solo.wav " + settings).exitCode, 0);

    // One worker renders all files in turn, three render them at once: the same files.
    for (auto jobs : { 1, 3 })
    {
        // A folder for each worker count, as the second run would otherwise be refused for outputs
        // that exist already.
        const auto outDir = "out" + juce::String (jobs);
        const auto run = tool ("render in solo.wav --out-dir " + outDir + " --jobs " + juce::String (jobs) + " " + settings);
        const auto context = "--jobs " + juce::String (jobs) + ": " + run.errors;

        // One bad input makes the exit code 1 even though the other three are rendered, so a
        // script notices.
        EXPECT_EQ (run.exitCode, 1) << context;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << context << ": not one line";
        EXPECT_TRUE (run.errors.contains ("in/bad.wav: not an audio file this tool reads")) << context;

        auto lines = juce::StringArray::fromLines (run.output.trimEnd());
        // Three rendered files and the summary. The bad file is reported on standard error and has
        // no line here.
        EXPECT_EQ (lines.size(), 4) << run.output;
        // Checked before sorting, because the summary has to be printed last.
        EXPECT_EQ (lines[lines.size() - 1], "3 files rendered, 1 failed, 0 skipped") << run.output;
        // With three workers the files finish in no fixed order, so the lines are sorted before
        // they are compared. The summary then comes first, as the digit 3 sorts before the r of
        // "rendered". If lines are missing, indexing past the end of a StringArray gives an empty
        // string, and the checks fail rather than crash.
        lines.sort (false);
        EXPECT_TRUE (lines[0].startsWith ("3 files")) << run.output;
        // The seconds are rounded to one decimal: 7000 frames at 48 kHz are 0.146 s, 5000 at 44.1
        // kHz are 0.113 s and 9000 at 96 kHz are 0.094 s, all shown as 0.1.
        EXPECT_EQ (lines[1], "rendered in/a.wav -> " + outDir + "/a.wav (0.1 s of audio)") << run.output;
        EXPECT_EQ (lines[2], "rendered in/b.aiff -> " + outDir + "/b.aiff (0.1 s of audio)") << run.output;
        EXPECT_EQ (lines[3], "rendered solo.wav -> " + outDir + "/solo.wav (0.1 s of audio)") << run.output;

        // Hidden files are counted too, since the flags do not exclude them; a leftover temporary
        // file would show even with a dot in front of its name.
        const auto written = folder.getChildFile (outDir).findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                          juce::File::FollowSymlinks::no);
        EXPECT_EQ (written.size(), 3) << context << ": only the three outputs, no temporary files";

        for (const auto& name : { "a.wav", "b.aiff", "solo.wav" })
            EXPECT_TRUE (folder.getChildFile (outDir).getChildFile (name).hasIdenticalContentTo (folder.getChildFile (juce::String ("single-") + name)))
                << context << ": " << name;
    }
}

TEST_F (BatchRender, AnExistingOutputIsReplacedOnlyWithOverwriteAndTheStateIsSavedOnce)
{
    ASSERT_TRUE (folder.getChildFile ("in").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("out").createDirectory());
    write ("in/a.wav", tones (2, 48000.0, 3000));
    write ("in/b.wav", tones (1, 48000.0, 3000));
    // A text that no render would write, so that a replaced file can be told from an untouched
    // one.
    ASSERT_TRUE (folder.getChildFile ("out/b.wav").replaceWithText ("old"));

    // One of the two outputs exists, and that refuses the whole batch. a.wav could have been
    // written, so its absence below shows that every output is checked before the first is
    // rendered.
    const auto refused = tool ("render in --out-dir out --mix 0.5");
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.errors.contains ("out/b.wav exists already; --overwrite replaces them")) << refused.errors;
    EXPECT_EQ (folder.getChildFile ("out/b.wav").loadFileAsString(), "old");
    EXPECT_FALSE (folder.getChildFile ("out/a.wav").exists()) << "rendered before refusing";

    const auto run = tool ("render in --out-dir out --mix 0.5 --overwrite --save-state mix.state");
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    // Rendering one input alone from the saved state and getting the batch's bytes proves that the
    // state holds the batch's settings, the mix of 0.5 included.
    ASSERT_EQ (tool ("render in/b.wav single.wav --state mix.state").exitCode, 0);
    EXPECT_TRUE (folder.getChildFile ("out/b.wav").hasIdenticalContentTo (folder.getChildFile ("single.wav")));
    // Counted twice, without and with hidden files. Both counts have to be 2, so the second can
    // exceed the first only by something hidden that was left behind.
    EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "a temporary file was left";
}

TEST_F (BatchRender, OutputFormatsAndNamesFollowFormatOrTheInput)
{
    // Each output as a single render of its input to that name writes it, in the format --format
    // names or else the input's own (WAV for Ogg Vorbis); inputs that would meet in one output
    // name, and --float for a format without it, are refused before anything is written.
    for (auto name : { "ogg", "wav", "clash", "mixed" })
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());

    writeOggVorbis ("ogg/a.ogg", tones (2, 44100.0, 6000), 44100.0);
    write ("wav/a16.wav", tones (1, 48000.0, 3000), 48000.0, 16);
    write ("wav/b24.wav", tones (2, 48000.0, 3000), 48000.0, 24);
    write ("clash/a.wav", tones (1, 48000.0, 3000), 48000.0, 16);
    write ("clash/a.flac", tones (1, 48000.0, 3000), 48000.0, 24);
    write ("mixed/c.aif", tones (1, 48000.0, 3000), 48000.0, 16);
    write ("mixed/d.flac", tones (1, 48000.0, 3000), 48000.0, 24);

    struct Output
    {
        const char* input;
        const char* name;
        const char* format;
        int bits;
        bool isFloat = false;
    };

    struct BatchCase
    {
        const char* arguments;   // the outputs go to o
        std::vector<Output> outputs;
        const char* refusal = nullptr;   // a part of the one error line, when refused
    };

    const BatchCase cases[] = {
        { "ogg", { { "ogg/a.ogg", "a.wav", "WAV", 24 } } },
        { "ogg --format flac", { { "ogg/a.ogg", "a.flac", "FLAC", 24 } } },
        { "ogg --float", { { "ogg/a.ogg", "a.wav", "WAV", 32, true } } },
        { "wav --format flac", { { "wav/a16.wav", "a16.flac", "FLAC", 16 }, { "wav/b24.wav", "b24.flac", "FLAC", 24 } } },
        { "wav --format aiff", { { "wav/a16.wav", "a16.aiff", "AIFF", 16 }, { "wav/b24.wav", "b24.aiff", "AIFF", 24 } } },
        { "mixed", { { "mixed/c.aif", "c.aif", "AIFF", 16 }, { "mixed/d.flac", "d.flac", "FLAC", 24 } } },
        { "mixed --format aiff", { { "mixed/c.aif", "c.aif", "AIFF", 16 }, { "mixed/d.flac", "d.aiff", "AIFF", 24 } } },
        { "mixed --format wav --float", { { "mixed/c.aif", "c.wav", "WAV", 32, true }, { "mixed/d.flac", "d.wav", "WAV", 32, true } } },
        { "clash", { { "clash/a.flac", "a.flac", "FLAC", 24 }, { "clash/a.wav", "a.wav", "WAV", 16 } } },
        { "clash --format wav", {}, "two inputs would be written to o/a.wav (clash/a.flac and clash/a.wav)" },
        { "ogg clash/a.flac --format flac", {}, "two inputs would be written to o/a.flac (ogg/a.ogg and clash/a.flac)" },
        { "mixed --float", {}, "mixed/c.aif: --float needs WAV; AIFF is written as" },
    };

    const auto out = folder.getChildFile ("o");

    for (const auto& c : cases)
    {
        out.deleteRecursively();
        const auto run = tool (juce::String ("render ") + c.arguments + " --out-dir o --drive 0.7 --jobs 2");
        const auto context = juce::String (c.arguments) + ": " + run.errors;

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (run.exitCode, 1) << context;
            EXPECT_TRUE (run.errors.contains (c.refusal)) << context;
            EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << context;
            EXPECT_FALSE (out.exists()) << context << ": something was written";
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << context;
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) c.outputs.size()) << context;

        for (const auto& [input, name, format, bits, isFloat] : c.outputs)
        {
            const auto rendered = "o/" + juce::String (name);
            EXPECT_TRUE (run.output.contains ("rendered " + juce::String (input) + " -> " + rendered + " (")) << context << run.output;

            const auto written = read (rendered);
            EXPECT_STREQ (audiofile::nameOf (written.container), format) << context << name;
            EXPECT_EQ (written.bitsPerSample, bits) << context << name;
            EXPECT_EQ (written.isFloat, isFloat) << context << name;

            const auto single = folder.getChildFile ("single").getChildFile (name);
            single.getParentDirectory().createDirectory();
            const auto alone = tool ("render " + juce::String (input) + " single/" + name + " --drive 0.7" + (isFloat ? " --float" : ""));
            ASSERT_EQ (alone.exitCode, 0) << context << alone.errors;
            EXPECT_TRUE (out.getChildFile (name).hasIdenticalContentTo (single)) << context << name << ": not what a single render writes";
        }
    }
}

TEST_F (BatchRender, ANameThatWouldBreakTheLineIsPrintedEscaped)
{
    // One line per file on standard output and on standard error, whatever the names hold.
    ASSERT_TRUE (folder.getChildFile ("in").createDirectory());
    // A valid file with a line feed in its name. Printed as it is, it would split its line in two,
    // and a script reading line by line would see a file that does not exist.
    write ("in/two\nlines.wav", tones (1, 48000.0, 4800), 48000.0, 16);
    // The name holds a tab, a backslash and an escape character. The hex escape ends at the dot,
    // which is not a hex digit.
    folder.getChildFile ("in/bad\tname\\\x1b.wav").replaceWithText ("not audio");

    const auto run = tool ("render in --out-dir o");
    EXPECT_EQ (run.exitCode, 1) << run.errors;
    // Escaping is for display: the file on disk keeps the real line feed in its name.
    EXPECT_TRUE (folder.getChildFile ("o/two\nlines.wav").existsAsFile());
    EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()),
               juce::StringArray ("rendered in/two\\nlines.wav -> o/two\\nlines.wav (0.1 s of audio)", "1 file rendered, 1 failed, 0 skipped"))
        << run.output;
    // The tab is printed as a backslash and a t, the escape character as \x1b, and the backslash
    // itself is doubled. Without the doubling, a name holding a real backslash followed by a t
    // would look the same as one holding a tab.
    EXPECT_TRUE (run.errors.startsWith ("tarven-holm: render: in/bad\\tname\\\\\\x1b.wav: not an audio file this tool reads")) << run.errors;
    EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
}

TEST_F (BatchRender, ANameThatIsNotUtf8IsCountedAsFailedAndShownByItsBytes)
{
    // Linux names are bytes; JUCE's are UTF-8. A name in Latin-1 cannot be opened through JUCE:
    // it fails in its place in the list, its byte escaped, in the batch, the dry run and the
    // shards alike; it is never left out of the count.
    ASSERT_TRUE (folder.getChildFile ("in").createDirectory());
    const auto good = write ("in/a.wav", tones (1, 48000.0, 4800), 48000.0, 16);
    write ("in/z.wav", tones (1, 48000.0, 4800), 48000.0, 16);
    const auto latin1 = folder.getChildFile ("in").getFullPathName().toStdString() + "/caf\xe9.wav";
    ASSERT_EQ (::link (good.getFullPathName().toRawUTF8(), latin1.c_str()), 0);
    const juce::String refused = "tarven-holm: render: in/caf\\xe9.wav: its name is not UTF-8, so this tool cannot open it";

    const auto run = tool ("render in --out-dir o --jobs 1");
    EXPECT_EQ (run.exitCode, 1) << run.errors;
    EXPECT_TRUE (run.errors.startsWith (refused)) << run.errors;
    EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
    EXPECT_TRUE (run.output.endsWith ("2 files rendered, 1 failed, 0 skipped\n")) << run.output;
    EXPECT_EQ (folder.getChildFile ("o").getNumberOfChildFiles (juce::File::findFiles), 2);

    const auto dry = tool ("render in --out-dir dry --dry-run");
    EXPECT_EQ (dry.exitCode, 1) << dry.errors;
    EXPECT_TRUE (dry.errors.startsWith (refused)) << dry.errors;
    EXPECT_EQ (juce::StringArray::fromLines (dry.output.trimEnd()).size(), 2) << dry.output;

    // Three files in name order (the escaped name sorts as it is shown, the same in every
    // shard): the shards render two and fail one between them.
    int rendered = 0, failed = 0;

    for (const auto* shard : { "1/3", "2/3", "3/3" })
    {
        const auto part = tool ("render in --out-dir shards --shard " + juce::String (shard));
        const auto total = juce::StringArray::fromLines (part.output.trimEnd()).strings.getLast();
        rendered += total.getIntValue();
        failed += total.fromFirstOccurrenceOf (", ", false, false).getIntValue();
        EXPECT_TRUE (total.endsWith ("2 skipped")) << shard << ": " << part.output;
    }

    EXPECT_EQ (rendered, 2);
    EXPECT_EQ (failed, 1);
}

/** A library of 23 short WAV files of different lengths, and the checks that shards of its batch
    are that batch. */
class ShardedBatch : public ToolFixture
{
protected:
    // A prime number, so that shares are uneven for any split but 1 and 23: two shards take 12 and
    // 11 files, five take 5, 5, 5, 4 and 4. A test that relies on equal shares would miss files
    // left over.
    static constexpr int files = 23;

    /** Writes in/take-00.wav to in/take-22.wav, each of a length of its own so that outputs
        that trade places show, and returns their names in name order. */
    juce::StringArray library() const
    {
        juce::StringArray names;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works in void
        // functions alone.
        EXPECT_TRUE (folder.getChildFile ("in").createDirectory());

        for (int i = 0; i < files; ++i)
        {
            // Two digits with a leading zero make name order the same as number order; without it
            // take-10 would sort before take-2.
            const auto name = "take-" + juce::String (i).paddedLeft ('0', 2) + ".wav";
            // 7 and 23 have no common factor, so the 23 remainders are all different and so are
            // the lengths: 300 samples for file 0, 440 for file 1, 400 for file 4, and 740 at the
            // longest. Changing the number of files to a multiple of 7 would make lengths repeat.
            write ("in/" + name, tones (1, 48000.0, 300 + ((i * 7) % files) * 20), 48000.0, 16);
            names.add (name);
        }

        return names;
    }

    /** The names a shard takes from the list: positions K - 1, K - 1 + N, ... */
    static juce::StringArray shareOf (const juce::StringArray& names, int k, int n)
    {
        juce::StringArray share;
        // Shards count from 1 and positions from 0. Shard 2 of 5 takes positions 1, 6, 11, 16 and
        // 21; the next shard starts one further, so no position is taken twice or left out.
        for (int i = k - 1; i < names.size(); i += n)
            share.add (names[i]);
        return share;
    }

    /** The inputs named in the "rendered IN -> OUT (...)" or "would render IN -> OUT" lines, in
        the order printed, as file names; the other lines left out. */
    static juce::StringArray inputsIn (const juce::String& output, const juce::String& outDir)
    {
        juce::StringArray inputs;

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            // Cuts after "render" and then after the next space, which works for both wordings:
            // "rendered in/a.wav" leaves "ed in/a.wav" and then "in/a.wav", and "would render
            // in/a.wav" leaves the same.
            const auto in = line.fromFirstOccurrenceOf ("render", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" -> ", false, false);
            // A dry run prints no bracket after the output, and then the whole rest of the line is
            // kept, which is the output name.
            const auto out = line.fromFirstOccurrenceOf (" -> ", false, false).upToFirstOccurrenceOf (" (", false, false);

            // The arrow tells a file's line from the summary, which has none.
            if (line.contains (" -> "))
            {
                EXPECT_EQ (out, outDir + "/" + in.fromLastOccurrenceOf ("/", false, false)) << line;
                inputs.add (in.fromLastOccurrenceOf ("/", false, false));
            }
        }

        return inputs;
    }

    /** The folder holds exactly the reference folder's files, each byte for byte. */
    void expectSameFiles (const juce::String& outDir, const juce::String& reference) const
    {
        // As many entries as there are files, and below, each reference file found here with the
        // same bytes. Together they make the two folders equal, provided that the reference holds
        // the full 23.
        const auto written = folder.getChildFile (outDir).findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        EXPECT_EQ (written.size(), files) << outDir << ": not the outputs alone";

        for (const auto& file : folder.getChildFile (reference).findChildFiles (juce::File::findFiles, false))
            EXPECT_TRUE (folder.getChildFile (outDir).getChildFile (file.getFileName()).hasIdenticalContentTo (file)) << outDir << ": " << file.getFileName();
    }
};

TEST_F (ShardedBatch, ShardsRenderEveryFileOnceAsTheSingleBatchWritesIt)
{
    const auto names = library();
    const juce::String settings = " --drive 0.6 --character tube --jobs 2";

    // The unsharded batch is the reference that every split is compared with at the end.
    const auto single = tool ("render in --out-dir all" + settings);
    ASSERT_EQ (single.exitCode, 0) << single.errors;
    EXPECT_EQ (juce::StringArray::fromLines (single.output.trimEnd()).strings.getLast(), "23 files rendered, 0 failed, 0 skipped");

    // Five shards are each given the files one by one, in an order of their own, as a glob
    // sorted by another host's locale would give them: the share depends on the names alone.
    struct Split
    {
        int shards;
        bool ownArgumentOrder;
    };

    for (auto [shards, ownArgumentOrder] : { Split { 1, false }, { 2, false }, { 5, true }, { 23, false } })
    {
        // Each split has a folder of its own, which its shards share, as they would in use. Since
        // --overwrite is not given, a shard that reached for a file of another would be refused.
        const auto outDir = "shards" + juce::String (shards);
        // Counts over all shards of one split how often each input is reported as rendered.
        std::map<juce::String, int> timesRendered;

        for (int k = 1; k <= shards; ++k)
        {
            auto inputs = juce::String ("in");

            if (ownArgumentOrder)
            {
                inputs.clear();
                // Lists the files backwards from a starting point that moves with the shard: shard
                // 1 begins at take-06, shard 2 at take-13, shard 3 at take-20. If the shares
                // followed the order of the arguments, files would be rendered twice or not at
                // all.
                for (int i = 0; i < files; ++i)
                    inputs << " in/" << names[(files - 1 - i + 7 * k) % files];
            }

            const auto shard = " --shard " + juce::String (k) + "/" + juce::String (shards);
            const auto context = outDir + shard;
            const auto expected = shareOf (names, k, shards);

            // The dry run comes first and uses the same folder. If it left any output behind, the
            // real run after it would be refused.
            const auto dry = tool ("render " + inputs + " --out-dir " + outDir + shard + " --dry-run" + settings);
            ASSERT_EQ (dry.exitCode, 0) << context << dry.errors;
            // Compared without sorting, as a dry run lists its files in name order. Joined into
            // one string, the lists are readable when they differ.
            EXPECT_EQ (inputsIn (dry.output, outDir).joinIntoString (" "), expected.joinIntoString (" ")) << context << ": the dry run lists another share\n"
                                                                                                          << dry.output;
            // One line for each file and no summary, unlike a real run.
            EXPECT_EQ (juce::StringArray::fromLines (dry.output.trimEnd()).size(), expected.size()) << context << dry.output;

            const auto run = tool ("render " + inputs + " --out-dir " + outDir + shard + settings);
            ASSERT_EQ (run.exitCode, 0) << context << run.errors;

            // Two workers finish in no fixed order, so the list is sorted before it is compared
            // with the share.
            auto rendered = inputsIn (run.output, outDir);
            rendered.sort (false);
            EXPECT_EQ (rendered.joinIntoString (" "), expected.joinIntoString (" ")) << context << run.output;
            // Files that belong to other shards count as skipped. Shard 1 of 2 ends with "12 files
            // rendered, 0 failed, 11 skipped", and with 23 shards each says "1 file rendered, 0
            // failed, 22 skipped", in the singular.
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).strings.getLast(),
                       juce::String (expected.size()) + (expected.size() == 1 ? " file" : " files") + " rendered, 0 failed, "
                           + juce::String (files - expected.size()) + " skipped")
                << context << run.output;

            for (const auto& name : rendered)
                ++timesRendered[name];
        }

        // A file that no shard rendered has no entry in the map, so the size shows missing files
        // and the loop below shows repeated ones.
        EXPECT_EQ ((int) timesRendered.size(), files) << outDir;
        for (const auto& [name, times] : timesRendered)
            EXPECT_EQ (times, 1) << outDir << ": " << name;

        expectSameFiles (outDir, "all");
    }
}

TEST_F (ShardedBatch, DryRunWritesNothingAndAShardMindsOnlyItsOwnOutputs)
{
    const auto names = library();
    // Listed with subfolders and before the dry run, so that anything it creates, at any depth,
    // changes the count.
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true);

    // Neither DIR, nor the folder above it, nor the state file.
    const auto dry = tool ("render in --out-dir new/out --shard 2/5 --dry-run --save-state new.state");
    ASSERT_EQ (dry.exitCode, 0) << dry.errors;
    EXPECT_TRUE (dry.errors.isEmpty()) << dry.errors;
    // The exact output, order included: positions 1, 6, 11, 16 and 21, with no summary. The output
    // folder is printed as it was given, relative and not yet existing.
    EXPECT_EQ (dry.output, "would render in/take-01.wav -> new/out/take-01.wav\n"
                           "would render in/take-06.wav -> new/out/take-06.wav\n"
                           "would render in/take-11.wav -> new/out/take-11.wav\n"
                           "would render in/take-16.wav -> new/out/take-16.wav\n"
                           "would render in/take-21.wav -> new/out/take-21.wav\n");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before.size()) << "something was written";
    // Without --shard the dry run lists all 23 files, in name order.
    EXPECT_EQ (inputsIn (tool ("render in --out-dir new/out --dry-run").output, "new/out").joinIntoString (" "), names.joinIntoString (" "));

    // An output of shard 1 that exists, finished earlier or being written by it right now, is
    // no concern of shard 2; shard 1 itself needs --overwrite for it.
    ASSERT_TRUE (folder.getChildFile ("out/take-00.wav").create().wasOk());

    // Shard 2 of 2 takes the odd positions, take-01 to take-21. take-00 is at position 0 and
    // belongs to shard 1, so its output in the same folder must not stop this run.
    const auto other = tool ("render in --out-dir out --shard 2/2");
    EXPECT_EQ (other.exitCode, 0) << other.errors;

    const auto own = tool ("render in --out-dir out --shard 1/2");
    EXPECT_EQ (own.exitCode, 1);
    EXPECT_TRUE (own.errors.contains ("out/take-00.wav exists already; --overwrite replaces them")) << own.errors;

    const auto replaced = tool ("render in --out-dir out --shard 1/2 --overwrite");
    EXPECT_EQ (replaced.exitCode, 0) << replaced.errors;
    // 11 files from shard 2 and 12 from shard 1, the replaced take-00 among them. The refused run
    // added nothing that would raise the count.
    EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), files);
}

TEST_F (ShardedBatch, GnuParallelRunsTheShardsAsOneBatch)
{
    // As a user would run it: "parallel ... render in --out-dir out --shard {}/3 ::: 1 2 3",
    // two shards at once, DIR not there yet (each shard creates it, maybe at the same moment).
    juce::File parallel;
    const auto* searched = std::getenv ("PATH");
    // Looks through PATH and then the two usual folders, and keeps the first match. PATH may be
    // unset, which getenv reports as null, and may hold empty or relative entries, which are
    // passed over because a juce::File needs an absolute path.
    for (const auto& path : juce::StringArray::fromTokens (juce::String (searched != nullptr ? searched : "") + ":/usr/bin:/bin", ":", ""))
        if (parallel == juce::File() && juce::File::isAbsolutePath (path) && juce::File (path).getChildFile ("parallel").existsAsFile())
            parallel = juce::File (path).getChildFile ("parallel");

    if (parallel == juce::File())
        GTEST_SKIP() << "GNU parallel is not installed (Debian package \"parallel\", scripts/setup.sh installs it)";

    library();
    ASSERT_EQ (tool ("render in --out-dir all --drive 0.6").exitCode, 0);

    // Kept outside the folder that holds the inputs and outputs, so it cannot be counted as one of
    // them.
    const auto errors = home.getChildFile ("parallel-stderr");
    // GNU parallel puts each value after ":::" in place of {}, giving shards 1/3, 2/3 and 3/3 with
    // 8, 8 and 7 files. Inputs and outputs are passed as full paths, so the result does not depend
    // on the working directory of the jobs. The last argument names the file whose contents are
    // checked as the standard error.
    const auto pid = ChildProcess::start (
        {
            parallel.getFullPathName().toStdString(),
            "--will-cite",   // no citation notice; its other files go to the test's own HOME
            "-j2",
            TARVEN_TOOL,
            "render",
            folder.getChildFile ("in").getFullPathName().toStdString(),
            "--out-dir",
            folder.getChildFile ("out").getFullPathName().toStdString(),
            "--shard",
            "{}/3",
            "--drive",
            "0.6",
            ":::",
            "1",
            "2",
            "3",
        },
        {
            "HOME=" + home.getFullPathName().toStdString(),
            "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
            "PATH=/usr/bin:/bin",
        },
        errors.getFullPathName().toStdString());
    // Without a started process there is nothing to wait for, so the test stops here.
    ASSERT_GT (pid, 0);

    const auto ended = ChildProcess::finish (pid);
    // GNU parallel returns the number of failed jobs, so 0 means that all three shards succeeded,
    // including any two that created the output folder together.
    EXPECT_EQ (ended.exitCode, 0) << errors.loadFileAsString();
    EXPECT_TRUE (errors.loadFileAsString().isEmpty()) << errors.loadFileAsString();
    expectSameFiles ("out", "all");
}

TEST (AudioFileSeeds, GoodFilesReadWholeAndDamagedOnesAreRefused)
{
    // The fuzzer's seeds, its findings among them: "bad-" files must be refused, the rest read
    // to their last frame.
    const auto seeds = juce::File (TARVEN_SOURCE_DIR "/tests/fuzz/audio-seeds").findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (seeds.size(), 20);

    for (const auto& seed : seeds)
    {
        audiofile::AudioFileReader reader;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (seed.loadFileAsData (bytes));
        const auto opened = reader.open (std::make_unique<juce::MemoryInputStream> (bytes, false));

        if (seed.getFileName().startsWith ("bad-"))
        {
            EXPECT_TRUE (opened.failed()) << seed.getFileName();
            continue;
        }

        ASSERT_TRUE (opened.wasOk()) << seed.getFileName() << ": " << opened.getErrorMessage();
        const auto& format = reader.format();
        EXPECT_GT (format.frames, 5) << seed.getFileName();

        juce::AudioBuffer<float> samples (format.channels, (int) format.frames);
        ASSERT_TRUE (reader.read (samples, (int) format.frames).wasOk()) << seed.getFileName();
        EXPECT_NEAR (samples.getMagnitude (0, (int) format.frames), 0.5f, 0.02f) << seed.getFileName();
    }
}

TEST (IntegerSamples, RoundToTheNearestStepClipAtFullScaleAndTakeNaNAsSilence)
{
    struct Case
    {
        float value;
        int bits, expected;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (auto [value, bits, expected] : {
             Case { 0.5f, 16, 16384 },
             { 1.4f / 32768.0f, 16, 1 },
             { 1.6f / 32768.0f, 16, 2 },
             { -1.0f, 16, -32768 },
             { 1.0f, 16, 32767 },
             { 3.0f, 24, 8388607 },
             { -3.0f, 24, -8388608 },
             { 1.0f, 32, 2147483647 },
             { -1.0f, 32, -2147483647 - 1 },
             { nan, 24, 0 },
             { nan, 32, 0 },
         })
        EXPECT_EQ (audiofile::toIntegerSample (value, bits), expected) << value << " at " << bits << " bits";
}
