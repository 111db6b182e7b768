/*
 * Holds the table of the tool's subcommands, runs the one that lists the character settings, and
 * reports errors for a command that fails. Each entry ties its help texts to a function pointer,
 * so a caller can find a command by name and pass it the arguments that follow. The returned int
 * is the exit code, 0 for success, and a failing command gets its 1 from fail. Nothing changes the
 * table after it has been built.
 */
#include "Commands.h"

#include "ParameterFlags.h"

#include <iostream>

namespace tool
{
    // The table is built on the first call and lives until the process ends, so references and
    // pointers into it stay valid. Entries are filled by position: name, summary, usage, run.
    // Neighbouring string literals join into one usage text, so a comma between two of them would
    // shift the fields. The @PARAMETERS@ marker is stored as plain text; this function does not
    // replace it. A new subcommand needs an entry here besides its declaration.
    const std::vector<Command>& Commands::all()
    {
        static const std::vector<Command> commands {
            { "render", "process a WAV or AIFF file through the plug-in",
              "usage: tarven-holm render IN OUT [options]\n"
              "       tarven-holm render --save-state FILE [parameter options]\n"
              "\n"
              "Reads IN (WAV or AIFF, mono or stereo, any sample rate), runs it through the plug-in's\n"
              "processor and writes OUT in the same format at the same bit depth. The plug-in's latency\n"
              "is compensated: OUT lines up with IN sample for sample and has its length. FLAC is not\n"
              "supported by this build.\n"
              "\n"
              "Parameters (a --state file first, then these on top of it):\n"
              "@PARAMETERS@"
              "\n"
              "Options:\n"
              "  --state FILE        load a plug-in state saved by a host (or by --save-state)\n"
              "  --save-state FILE   write the resulting plug-in state\n"
              "  --block N           host block size, 1..65536 (default 512)\n"
              "  --keep-latency      keep the latency: OUT starts late and is longer by it\n"
              "  --quality Q         standard (default: the plug-in's own 8x oversampling, the same\n"
              "                      bits) or high (32x: far less aliasing of high notes, about\n"
              "                      four times slower); OUT stays aligned with IN either way\n"
              "  --float             write 32-bit float (WAV only)\n"
              "  --help              this text\n",
              &Commands::render },
            { "plot", "draw the six characters' transfer curves and spectra into a PNG",
              "usage: tarven-holm plot OUT.png [--drive 0..1] [--tone -1..1] [--mix 0..1] [--output dB]\n"
              "\n"
              "Measures every character setting (Tube Triode and Pentode, Tape 15 and 30 ips, Iron,\n"
              "Sizzle) through the plug-in's processor: the transfer curve for a 200 Hz sine at\n"
              "0 dBFS and the harmonic spectrum of a 1 kHz sine at -6 dBFS, and draws them (PNG,\n"
              "1800 x 900). Drive defaults to 0.5.\n",
              &Commands::plot },
            { "generate", "write the demo signal (drums, sine bass and lead) to a WAV file",
              "usage: tarven-holm generate OUT.wav [--seconds S] [--rate HZ] [--bits 16|24|32]\n"
              "\n"
              "Writes the tool's own demo material: a drum loop at 112 bpm with a sine bass line\n"
              "and a sine lead, stereo, peaking at -3 dBFS. Defaults: 6 seconds, 48000 Hz, 24 bits.\n"
              "The same options always give the same file.\n",
              &Commands::generate },
            { "snapshot", "draw the plug-in's window into a PNG",
              "usage: tarven-holm snapshot OUT.png [--level 0..1] [--state FILE] [parameter options]\n"
              "\n"
              "Draws the plug-in's editor window (820 x 510) as it looks with these settings and an\n"
              "input level of --level (default 0, silence).\n"
              "\n"
              "Parameters (a --state file first, then these on top of it):\n"
              "@PARAMETERS@",
              &Commands::snapshot },
            { "settings", "list the six character settings with the flags that choose them",
              "usage: tarven-holm settings\n"
              "\n"
              "Prints one line per character setting: a name for files, then the parameter flags\n"
              "that choose it, e.g. \"tape-30ips --character tape --tapespeed 30\".\n",
              &Commands::settings },
        };

        return commands;
    }

    int Commands::settings (const juce::StringArray& args)
    {
        // Refusing extra arguments before printing means that a mistyped option yields an error
        // and no partial list.
        if (! args.isEmpty())
            return fail ("settings: takes no arguments (tarven-holm settings --help)");

        for (const auto& setting : holm::characterSettings)
            std::cout << setting.slug << " " << ParameterFlags::flagsFor (setting) << "\n";

        // Output is buffered, so a full disk or a closed pipe may show only when it is flushed.
        // Testing the stream after the flush turns such a loss into exit code 1 instead of a
        // silently short list.
        return std::cout.flush() ? 0 : fail ("settings: cannot write to standard output");
    }

    int Commands::fail (const juce::String& message)
    {
        std::cerr << "tarven-holm: " << message << std::endl;
        return 1;
    }
}
