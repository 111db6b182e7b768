/*
 * Ties each subcommand's name to its help texts and its function, and holds the settings command
 * and the shared error report. The tool's run() walks all() for the entry whose name equals the
 * first argument, then prints that entry's usage or calls its function with the remaining
 * arguments. An argument that settings() refuses goes to fail(), which passes the message through
 * oneLine() and gives back the exit code for the command to return. The only state kept is the
 * table, which does not change once built.
 */
#include "cli/Commands.h"

#include "cli/ParameterFlags.h"

#include <iostream>

namespace tarven::cli
{
    // Entries are searched and listed in this order, and names are compared whole and with case,
    // so a name must be unique: a second entry with the same name would be listed but never run.
    // The overview pads names to ten characters and adds no further gap: "snapshot" gets two
    // spaces, while a name of ten or more would touch its summary.
    const std::vector<Command>& Commands::all()
    {
        // Built at the first call and shared by later ones; C++ makes the initialisation of a
        // local static thread-safe. Entries are filled by position, so name, summary, usage and
        // function must stay in that order. Adjacent string literals are joined with nothing
        // between them, so each line of a usage text brings its own newline. The marker
        // @PARAMETERS@ is replaced when the usage is printed and must be spelled exactly so, or it
        // would appear as it stands. Keep names and usage texts plain ASCII: both become
        // juce::String through its const char* constructor.
        static const std::vector<Command> commands {
            {
                "render",
                "process WAV, AIFF, FLAC or Ogg Vorbis files through the plug-in",
                "usage: tarven-holm render IN OUT [options]\n"
                "       tarven-holm render IN... --out-dir DIR [--format F] [--jobs N] [--overwrite]\n"
                "                          [--shard K/N] [--dry-run] [options]\n"
                "       tarven-holm render --save-state FILE [parameter options]\n"
                "\n"
                "Reads IN (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo, any sample rate), runs it\n"
                "through the plug-in's processor and writes OUT as WAV, AIFF or FLAC, by its extension\n"
                "(.wav, .aiff, .flac), at IN's bit depth: FLAC holds 16 or 24 bits (24 from deeper or\n"
                "float input), and Ogg Vorbis input gives 24 bits. The plug-in's latency is compensated:\n"
                "OUT lines up with IN sample for sample and has its length.\n"
                "\n"
                "With --out-dir, every IN is rendered with the same settings into DIR, several files at\n"
                "once. An IN may be a folder: its WAV, AIFF, FLAC and Ogg Vorbis files, in name order\n"
                "(not those in folders inside it; one whose name is not UTF-8 is counted as failed).\n"
                "DIR must not be a folder IN. Each output is written as --format says, or else in\n"
                "its input's format (WAV for Ogg Vorbis), and named after its input: the same name, or\n"
                "the base name with .wav, .aiff or .flac when the format changes. DIR is created if it\n"
                "does not exist. One line is printed per finished file and a total at the end (control\n"
                "characters in names escaped: \\n, \\t, \\\\, \\xNN); a file that fails is reported and\n"
                "the others go on, and the exit code is 1 if any failed. Nothing is rendered if two\n"
                "inputs would have the same output, if an output would be an input (even with\n"
                "--overwrite), or if an output exists and --overwrite is not given.\n"
                "\n"
                "With --shard K/N the batch is one of N processes, on this machine or others, that\n"
                "share it: the files of all INs are taken in name order, and this one renders the K-th,\n"
                "the (K+N)-th, the (K+2N)-th and so on. Given the same INs, the N processes render\n"
                "every file once, each as one batch would; one that failed can be run again alone.\n"
                "Only this shard's outputs must not exist (unless --overwrite). The total at the end\n"
                "reads \"R files rendered, F failed, S skipped\", the skipped ones being those left to\n"
                "the other shards. --dry-run checks everything, prints \"would render IN -> OUT\" for\n"
                "each file this process would render, and writes nothing: no output, no DIR, no\n"
                "--save-state file.\n"
                "\n"
                "An OUT, output or --save-state FILE that exists must be a regular file: a folder, FIFO,\n"
                "device or socket is never replaced. Ctrl-C, kill and a closed terminal (SIGHUP) stop\n"
                "the work and leave no partial file; a batch keeps the files finished so far.\n"
                "\n"
                "Parameters (a --state file or a --preset first, then these on top of it):\n"
                "@PARAMETERS@"
                "\n"
                "Options:\n"
                "  --state FILE        load a plug-in state saved by a host (or by --save-state)\n"
                "  --preset NAME       start from a preset, a factory one or else one of yours\n"
                "                      (tarven-holm presets lists them; not with --state)\n"
                "  --save-state FILE   write the resulting plug-in state (once, also with --out-dir)\n"
                "  --block N           host block size, 1..65536 (default 512)\n"
                "  --keep-latency      keep the latency: OUT starts late and is longer by it\n"
                "  --quality Q         standard (default: the plug-in's own 8x oversampling, the same\n"
                "                      bits) or high (32x: far less aliasing of high notes, about\n"
                "                      four times slower); OUT stays aligned with IN either way\n"
                "  --float             write 32-bit float (WAV only)\n"
                "  --out-dir DIR       render every IN into DIR, see above\n"
                "  --format F          with --out-dir, write every output as F: wav, aiff or flac\n"
                "  --jobs N            files rendered at once with --out-dir, 1..256 (default: the cores)\n"
                "  --overwrite         with --out-dir, replace outputs that exist (each whole or not at all)\n"
                "  --shard K/N         with --out-dir, render the K-th of N shares, 1 <= K <= N <= 65536\n"
                "  --dry-run           with --out-dir, list what would be rendered and write nothing\n"
                "  --help              this text\n",
                &Commands::render,
            },
            {
                "plot",
                "draw the characters' transfer curves and spectra into a PNG",
                "usage: tarven-holm plot OUT.png [--drive 0..1] [--tone -1..1] [--mix 0..1] [--output dB]\n"
                "                        [--character C [--tubetype T | --tapespeed S]]\n"
                "\n"
                "Measures every character setting (Tube Triode and Pentode, Tape 15 and 30 ips, Iron,\n"
                "Sizzle) through the plug-in's processor: the transfer curve for a 200 Hz sine at\n"
                "0 dBFS and the harmonic spectrum of a 1 kHz sine at -6 dBFS, and draws them (PNG,\n"
                "1800 x 900). With --character, only that character's settings are drawn, in an image\n"
                "sized to them (one setting: 760 pixels wide) and on the axes of the whole picture.\n"
                "\n"
                "Options:\n"
                "  --drive 0..1                        drive of every curve (default 0.5)\n"
                "  --tone -1..1                        tone tilt (default 0)\n"
                "  --mix 0..1                          share of the processed signal (default 1)\n"
                "  --output dB                         output gain, -18 to 12 dB (default 0)\n"
                "  --character tube|tape|iron|sizzle   draw only that character (both variants of\n"
                "                                      tube or tape, unless one is named)\n"
                "  --tubetype triode|pentode           with --character tube, only that tube\n"
                "  --tapespeed 15|30                   with --character tape, only that speed\n",
                &Commands::plot,
            },
            {
                "generate",
                "write the demo signal (drums, sine bass and lead) to a WAV file",
                "usage: tarven-holm generate OUT.wav [--seconds S] [--rate HZ] [--bits 16|24|32]\n"
                "\n"
                "Writes the tool's own demo material: a drum loop at 112 bpm with a sine bass line\n"
                "and a sine lead, stereo, peaking at -3 dBFS. Defaults: 6 seconds, 48000 Hz, 24 bits.\n"
                "The same options always give the same file.\n",
                &Commands::generate,
            },
            {
                "snapshot",
                "draw the plug-in's window into a PNG",
                "usage: tarven-holm snapshot OUT.png [--level 0..1] [--zoom 0.75..2] [--state FILE]\n"
                "                            [parameter options]\n"
                "\n"
                "Draws the plug-in's editor window as it looks with these settings and an input level\n"
                "of --level (default 0, silence), at a zoom of --zoom: 1 (the default) is 820 x 510,\n"
                "2 is 1640 x 1020; any value from 0.75 to 2, not only the window's menu steps.\n"
                "\n"
                "Parameters (a --state file first, then these on top of it):\n"
                "@PARAMETERS@",
                &Commands::snapshot,
            },
            {
                "settings",
                "list the six character settings with the flags that choose them",
                "usage: tarven-holm settings\n"
                "\n"
                "Prints one line per character setting: a name for files, then the parameter flags\n"
                "that choose it, e.g. \"tape-30ips --character tape --tapespeed 30\".\n",
                &Commands::settings,
            },
            {
                "presets",
                "list the factory presets and your own, for render --preset",
                "usage: tarven-holm presets\n"
                "\n"
                "Prints one line per factory preset: its name, as hosts list it, then its character\n"
                "setting. Then one line per preset of yours, saved from the plug-in's window (the\n"
                "files NAME.tarvenpreset in $XDG_DATA_HOME/Quellbrook Audio/Tarven Holm/Presets,\n"
                "by default ~/.local/share/...): its name, \"user\", then its character setting, or\n"
                "\"cannot be loaded:\" and why. render --preset takes the name (quoted) or the name\n"
                "in lower case with hyphens for spaces, e.g. --preset tape-glue-drums; a factory\n"
                "preset first, then yours.\n",
                &Commands::presets,
            },
        };

        return commands;
    }

    // Prints engine::characterSettings in its own order, one entry to a line, with a single space
    // after the slug: "tape-30ips --character tape --tapespeed 30" splits at its first space into
    // the name and the flags to pass on.
    int Commands::settings (const juce::StringArray& args)
    {
        if (! args.isEmpty())
            return fail ("settings: takes no arguments (tarven-holm settings --help)");

        // The flags are derived from the setting itself, so an entry added to the engine's table
        // is listed without a change here. A plain newline, not std::endl, leaves flushing to the
        // end of the tool.
        for (const auto& setting : engine::characterSettings)
            std::cout << setting.slug << " " << ParameterFlags::flagsFor (setting) << "\n";

        return 0;   // a failed write is reported as the tool ends
    }

    // Prints and returns the exit code in one call, so that a command can stop with "return fail
    // (...)". The tool also gives 1 for a missing or unknown command, so callers of the tool can
    // tell failure from the 0 of success, but not one failure from another.
    int Commands::fail (const juce::String& message)
    {
        // Escaping happens here, so callers pass file names as they are. std::endl flushes, so the
        // message is out before the command returns.
        std::cerr << "tarven-holm: " << oneLine (message) << std::endl;
        return 1;
    }

    // Builds a new string and leaves the given one alone; empty text gives empty text. Apply it
    // once only: a second pass would double the backslashes written by the first, turning \n into
    // \\n.
    juce::String Commands::oneLine (const juce::String& text)
    {
        juce::String escaped;
        escaped.preallocateBytes (text.getNumBytesAsUTF8());

        // The loop steps through code points, not UTF-8 bytes. That matters for the range 0x80 to
        // 0x9f below: U+00C0, a capital A with grave accent, passes unchanged, although the second
        // byte of its UTF-8 form is 0x80.
        for (auto c : text)
        {
            const auto hex = [c] (int digits) { return juce::String::toHexString ((int) c).paddedLeft ('0', digits); };

            // The order of the tests counts: newline, carriage return and tab are also below 0x20
            // and would come out as \x0a, \x0d and \x09 if that test stood first. Doubling the
            // backslash keeps the result unambiguous: a newline reads \n, while a backslash
            // followed by an n reads \\n. The C1 range ends before 0xa0, so a no-break space is
            // kept.
            if (c == '\\')
                escaped << "\\\\";
            else if (c == '\n')
                escaped << "\\n";
            else if (c == '\r')
                escaped << "\\r";
            else if (c == '\t')
                escaped << "\\t";
            else if (c < 0x20 || c == 0x7f)
                escaped << "\\x" << hex (2);
            else if (c >= 0x80 && c < 0xa0)
                escaped << "\\u" << hex (4);
            else
                escaped << juce::String::charToString (c);
        }

        return escaped;
    }
}
