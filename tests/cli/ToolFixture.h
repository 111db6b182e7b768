#pragma once

#include "audiofile/AudioFiles.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <string>

/** A scratch folder per test, a way to run the tarven-holm binary, and signal helpers. */
class ToolFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("tarven-tool-test");
        ASSERT_TRUE (folder.createDirectory());
        home = folder.getSiblingFile (folder.getFileName() + "-home");
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        home.deleteRecursively();
    }

    /** The tool's environment: its own HOME, settings and data folders (the user's presets), never
        the user's. */
    juce::String environment() const
    {
        return "HOME='" + home.getFullPathName() + "' XDG_CONFIG_HOME='" + home.getChildFile (".config").getFullPathName()
               + "' XDG_DATA_HOME='" + home.getChildFile (".local/share").getFullPathName() + "' ";
    }

    struct Run
    {
        int exitCode;
        juce::String errors;   // standard error
        juce::String output;   // standard output
    };

    /** Runs the tool with the arguments (shell words, already quoted where needed) inside folder,
        in its own environment with further assignments (NAME=value words) on top. */
    Run tool (const juce::String& arguments, const juce::String& moreEnvironment = {}) const
    {
        const auto errorFile = folder.getChildFile (".stderr"), outputFile = folder.getChildFile (".stdout");
        const auto command = "cd '" + folder.getFullPathName() + "' && " + environment() + moreEnvironment + " '" + juce::String (TARVEN_TOOL) + "' "
                             + arguments + " </dev/null >'" + outputFile.getFullPathName() + "' 2>'" + errorFile.getFullPathName() + "'";
        const auto status = std::system (command.toRawUTF8());
        const Run run { WIFEXITED (status) ? WEXITSTATUS (status) : -1, errorFile.loadFileAsString(), outputFile.loadFileAsString() };
        errorFile.deleteFile();
        outputFile.deleteFile();
        return run;
    }

    /** A few sines well inside the band the oversampler passes, a different mix per channel,
        faded in and out over 5 ms. */
    static juce::AudioBuffer<float> tones (int channels, double rate, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto t = i / rate;
                const auto fade = std::min ({ 1.0, t / 0.005, (length - 1 - i) / rate / 0.005 });
                const auto wave = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t + ch)
                                  + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1234.0 * t)
                                  + 0.1 * std::sin (juce::MathConstants<double>::twoPi * (3000.0 + 700.0 * ch) * t);
                buffer.setSample (ch, i, (float) fade * (float) wave);
            }

        return buffer;
    }

    /** Writes a WAV, AIFF or FLAC file; 32 bits are float unless asked for integers. */
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate = 48000.0, int bits = 24,
                      bool isFloat = true) const
    {
        const auto file = folder.getChildFile (name);
        const auto result = tarven::audiofile::AudioFiles::write (file, samples, rate, tarven::audiofile::writableContainerFor (file).value_or (tarven::audiofile::Container::wav), bits,
                                                                  isFloat && bits == 32);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return file;
    }

    /** Writes an Ogg Vorbis file with the system's encoder: the tool reads Ogg Vorbis but does
        not write it. */
    juce::File writeOggVorbis (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate) const
    {
        const auto file = folder.getChildFile (name);
        const auto bytes = encodeOggVorbis (samples, rate);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** An Ogg Vorbis stream of the samples, its comment packet padded with a tag of commentBytes. */
    static juce::MemoryBlock encodeOggVorbis (const juce::AudioBuffer<float>& samples, double rate, size_t commentBytes = 0)
    {
        const auto channels = samples.getNumChannels();
        vorbis_info info;
        vorbis_info_init (&info);
        EXPECT_EQ (vorbis_encode_init_vbr (&info, channels, (long) rate, 0.6f), 0);

        vorbis_comment comment;
        vorbis_dsp_state dsp;
        vorbis_block block;
        ogg_stream_state ogg;
        vorbis_comment_init (&comment);
        if (commentBytes > 0)
            vorbis_comment_add_tag (&comment, "DESCRIPTION", std::string (commentBytes, 'x').c_str());
        vorbis_analysis_init (&dsp, &info);
        vorbis_block_init (&dsp, &block);
        ogg_stream_init (&ogg, 1);

        juce::MemoryOutputStream out;
        const auto writePages = [&] (auto takePage) {
            ogg_page page;
            while (takePage (&ogg, &page) != 0)
            {
                out.write (page.header, (size_t) page.header_len);
                out.write (page.body, (size_t) page.body_len);
            }
        };

        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout (&dsp, &comment, &header, &comments, &codebooks);
        for (auto* packet : { &header, &comments, &codebooks })
            ogg_stream_packetin (&ogg, packet);
        writePages (ogg_stream_flush);

        const auto encode = [&] {
            while (vorbis_analysis_blockout (&dsp, &block) == 1)
            {
                vorbis_analysis (&block, nullptr);
                vorbis_bitrate_addblock (&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
                {
                    ogg_stream_packetin (&ogg, &packet);
                    writePages (ogg_stream_pageout);
                }
            }
        };

        for (int start = 0; start < samples.getNumSamples(); start += 4096)
        {
            const auto frames = std::min (4096, samples.getNumSamples() - start);
            auto** buffer = vorbis_analysis_buffer (&dsp, frames);
            for (int ch = 0; ch < channels; ++ch)
                std::memcpy (buffer[ch], samples.getReadPointer (ch, start), sizeof (float) * (size_t) frames);
            vorbis_analysis_wrote (&dsp, frames);
            encode();
        }

        vorbis_analysis_wrote (&dsp, 0);
        encode();
        writePages (ogg_stream_flush);

        ogg_stream_clear (&ogg);
        vorbis_block_clear (&block);
        vorbis_dsp_clear (&dsp);
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        return out.getMemoryBlock();
    }

    /** An Ogg stream made of a stream's pages with another serial number: the next link of a
        chained file. */
    static juce::MemoryBlock withSerialNumber (const juce::MemoryBlock& stream, juce::uint32 serial)
    {
        juce::MemoryBlock copy (stream);
        auto* bytes = static_cast<unsigned char*> (copy.getData());

        for (size_t at = 0; at + 27 <= copy.getSize();)
        {
            ogg_page page { bytes + at, 27 + bytes[at + 26], nullptr, 0 };
            page.body = page.header + page.header_len;
            for (int i = 0; i < bytes[at + 26]; ++i)
                page.body_len += page.header[27 + i];

            for (int i = 0; i < 4; ++i)
                page.header[14 + i] = (unsigned char) (serial >> (8 * i));

            ogg_page_checksum_set (&page);
            at += (size_t) (page.header_len + page.body_len);
        }

        return copy;
    }

    /** An ID3v2 tag as taggers put in front of FLAC: a title frame and zeros, contentBytes in
        all (at least 16), with the 10-byte footer of version 4 if asked for. */
    static juce::MemoryBlock id3Tag (int version, size_t contentBytes, bool footer = false)
    {
        juce::MemoryBlock tag (10 + contentBytes + (footer ? 10 : 0), true);
        auto* bytes = static_cast<unsigned char*> (tag.getData());
        const auto syncsafe = [] (unsigned char* at, size_t value) {
            for (int i = 0; i < 4; ++i)
                at[i] = (unsigned char) ((value >> (7 * (3 - i))) & 0x7f);
        };

        std::memcpy (bytes, "ID3", 3);
        bytes[3] = (unsigned char) version;
        bytes[5] = footer ? 0x10 : 0;
        syncsafe (bytes + 6, contentBytes);

        // TIT2, its size, no flags, Latin-1, the title
        static const char title[] = "TIT2\0\0\0\x06\0\0\0Title";
        std::memcpy (bytes + 10, title, sizeof (title) - 1);

        if (footer)
        {
            std::memcpy (bytes + 10 + contentBytes, bytes, 10);
            std::memcpy (bytes + 10 + contentBytes, "3DI", 3);
        }

        return tag;
    }

    /** The CRC-8 that ends a FLAC frame header. */
    static juce::uint8 flacHeaderChecksum (const juce::uint8* bytes, size_t size)
    {
        juce::uint8 crc = 0;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
        return crc;
    }

    tarven::audiofile::AudioFile read (const juce::String& name) const
    {
        tarven::audiofile::AudioFile audio;
        const auto result = tarven::audiofile::AudioFiles::read (folder.getChildFile (name), audio);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return audio;
    }

    juce::File folder, home;
};
