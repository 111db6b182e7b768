#include "audiofile/AtomicFile.h"
#include "audiofile/AudioFiles.h"
#include "audiofile/OutputFormat.h"
#include "cli/BatchShard.h"
#include "cli/Commands.h"
#include "cli/OfflineRenderer.h"
#include "cli/ParameterFlags.h"
#include "cli/process/StandardStreams.h"
#include "cli/process/StopSignals.h"

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tool
{
    namespace
    {
        /** A bar on standard error, redrawn in place, only when someone is watching. */
        struct ProgressBar
        {
            void operator() (double done) const
            {
                constexpr int width = 40;
                const auto filled = juce::jlimit (0, width, (int) (done * width));
                std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                          << "] " << juce::jlimit (0, 100, (int) (done * 100.0)) << "%" << (done >= 1.0 ? "\n" : "") << std::flush;
            }
        };

        /** What every file of one render command gets. */
        struct RenderSettings
        {
            ParameterFlags::Configuration parameters;
            int blockSize = 512;
            bool keepLatency = false;
            OfflineRenderer::Quality quality = OfflineRenderer::Quality::standard;
            bool asFloat = false;              // --float
            std::optional<Container> format;   // --format of a batch, or none for each input's own
        };

        /** Renders one file into another: opens IN, chooses OUT's format, renders through a
            processor of its own and writes OUT atomically. The one path of both forms of the
            command; seconds is set to the length of the audio rendered.

            The processor is built and configured here, on the calling thread, also on a batch
            worker: its construction touches no state shared with other instances except JUCE's
            timer list and string pool, which are locked, and the message manager, which the tool's
            main thread created and never runs, so no timer callback ever reaches a processor. */
        juce::Result renderFile (const juce::File& in, const juce::File& out, const RenderSettings& settings, bool showProgress,
                                 const std::function<void (const juce::String&)>& warn, double& seconds)
        {
            AudioFileReader reader;

            if (auto result = AudioFiles::open (in, reader, StopSignals::stopRequested); result.failed())
                return result;

            const auto& input = reader.format();

            AudioFileFormat output;
            juce::String notice;

            if (auto result = OutputFormat::choose (out, input, settings.asFloat, output, notice); result.failed())
                return result;

            if (notice.isNotEmpty())
                warn (notice);

            TarvenHolmProcessor processor;

            if (auto result = settings.parameters.configure (processor); result.failed())
                return result;

            OfflineRenderer renderer;
            renderer.sampleRate = input.sampleRate;
            renderer.blockSize = settings.blockSize;
            renderer.keepLatency = settings.keepLatency;
            renderer.quality = settings.quality;

            if (showProgress && ::isatty (STDERR_FILENO) && (double) input.frames > 5.0 * input.sampleRate)
                renderer.progress = ProgressBar();

            // A stop signal ends the render at its next block and removes the temporary file;
            // the target stays as it was. Integer samples over full scale are clipped: counted,
            // so that the user hears of it.
            juce::int64 clipped = 0;

            const auto renderInto = [&] (juce::OutputStream& stream) {
                std::unique_ptr<AudioFileWriter> writer;
                OfflineRenderer::Streams streams;

                streams.read = [&reader] (juce::AudioBuffer<float>& into, int frames) { return reader.read (into, frames); };

                streams.begin = [&] (juce::int64 frames) {
                    output.frames = frames;
                    writer = std::make_unique<AudioFileWriter> (stream, output);
                    return writer->start();
                };

                streams.write = [&writer, &clipped, &output] (const juce::AudioBuffer<float>& from, int start, int frames) {
                    if (StopSignals::received() != 0)
                        return juce::Result::fail ("interrupted");

                    if (! output.isFloat)
                        for (int ch = 0; ch < from.getNumChannels(); ++ch)
                            for (const auto *x = from.getReadPointer (ch, start), *end = x + frames; x != end; ++x)
                                clipped += std::abs (*x) > 1.0f ? 1 : 0;

                    return writer->write (from, start, frames);
                };

                if (auto result = renderer.render (processor, input.channels, input.frames, streams); result.failed())
                    return result;

                return writer->finish();
            };

            const auto written = AtomicFile::write (out, renderInto, StopSignals::stopRequested);

            seconds = (double) input.frames / input.sampleRate;

            if (written.wasOk() && clipped > 0)
                warn (juce::String (clipped) + (clipped == 1 ? " sample was" : " samples were") + " over full scale and clipped in "
                      + out.getFileName() + " (--float keeps them as they are; or lower --output)");

            return written;
        }

        /** A file as the user would write it: relative to the working folder when inside it. */
        juce::String shown (const juce::File& file)
        {
            const auto here = juce::File::getCurrentWorkingDirectory();
            return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
        }

        /** Whole lines on standard output and error from several threads, never mixed mid-line,
            one per file also when a name holds a newline: such names are printed escaped. A
            reader that does not read holds a line only until a stop signal comes. */
        class LinePrinter
        {
        public:
            bool out (const juce::String& line) { return print (STDOUT_FILENO, Commands::oneLine (line)); }
            bool error (const juce::String& line, bool afterStop = false)
            {
                return print (STDERR_FILENO, "tarven-holm: render: " + Commands::oneLine (line), afterStop);
            }

            /** An error about a file whose name, shown, is escaped already. */
            bool errorAbout (const juce::String& shownName, const juce::String& line)
            {
                return print (STDERR_FILENO, "tarven-holm: render: " + shownName + ": " + Commands::oneLine (line));
            }

        private:
            bool print (int fd, const juce::String& printable, bool afterStop = false)
            {
                const auto text = (printable + "\n").toStdString();
                const std::lock_guard<std::mutex> hold (lock);
                return StandardStreams::write (fd, text, afterStop);
            }

            std::mutex lock;
        };

        /** A file of the batch. A name in a folder IN that is not UTF-8 (Linux names are bytes)
            cannot be a juce::File: it stays in the list, in its place, as a file that fails,
            shown with its bytes escaped. */
        struct Input
        {
            juce::File file;
            juce::String undecodable;   // the shown name, escaped, of a file whose name is not UTF-8
        };

        /** The length of the UTF-8 sequence at bytes[i], 1 to 4, or 0 if none starts there (a
            stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short). */
        size_t utf8SequenceLength (const std::string& bytes, size_t i)
        {
            const auto at = [&] (size_t k) { return i + k < bytes.size() ? (unsigned char) bytes[i + k] : 0u; };
            const auto lead = at (0);
            const auto follows = [&] (size_t k) { return (at (k) & 0xc0u) == 0x80u; };

            if (lead < 0x80u)
                return 1;
            if (lead >= 0xc2u && lead <= 0xdfu)
                return follows (1) ? 2 : 0;
            if (lead >= 0xe0u && lead <= 0xefu)
            {
                const auto low = lead == 0xe0u ? 0xa0u : 0x80u, high = lead == 0xedu ? 0x9fu : 0xbfu;
                return at (1) >= low && at (1) <= high && follows (2) ? 3 : 0;
            }
            if (lead >= 0xf0u && lead <= 0xf4u)
            {
                const auto low = lead == 0xf0u ? 0x90u : 0x80u, high = lead == 0xf4u ? 0x8fu : 0xbfu;
                return at (1) >= low && at (1) <= high && follows (2) && follows (3) ? 4 : 0;
            }
            return 0;
        }

        bool isUtf8 (const std::string& bytes)
        {
            for (size_t i = 0; i < bytes.size();)
            {
                const auto length = utf8SequenceLength (bytes, i);

                if (length == 0)
                    return false;

                i += length;
            }

            return true;
        }

        /** A name's bytes as the tool prints them: UTF-8 runs escaped as oneLine does, every other
            byte as \xNN. */
        juce::String escapedBytes (const std::string& bytes)
        {
            juce::String shown;
            size_t start = 0;

            const auto flush = [&] (size_t end) {
                if (end > start)
                    shown << Commands::oneLine (juce::String::fromUTF8 (bytes.data() + start, (int) (end - start)));
            };

            for (size_t i = 0; i < bytes.size();)
            {
                const auto length = utf8SequenceLength (bytes, i);

                if (length > 0)
                {
                    i += length;
                    continue;
                }

                flush (i);
                shown << "\\x" << juce::String::toHexString ((int) (unsigned char) bytes[i]).paddedLeft ('0', 2);
                start = ++i;
            }

            flush (bytes.size());
            return shown;
        }

        /** The files of the batch form, in order: each file IN, and the audio files of each
            folder IN in the order of their names' bytes (hidden ones, such as a render's temporary
            files, left out). */
        juce::Result collectInputs (const juce::StringArray& words, std::vector<Input>& inputs)
        {
            const auto here = juce::File::getCurrentWorkingDirectory();

            for (const auto& word : words)
            {
                const auto given = here.getChildFile (word);

                if (! given.isDirectory())
                {
                    inputs.push_back ({ given, {} });   // read, and refused if need be, with the others going on
                    continue;
                }

                // Read by bytes: JUCE's listing would turn a name that is not UTF-8 into another
                // name, of no file, and leave it out.
                std::vector<std::string> names;
                const auto path = given.getFullPathName().toStdString();

                if (auto* dir = ::opendir (path.c_str()))
                {
                    while (const auto* entry = ::readdir (dir))
                    {
                        const std::string name (entry->d_name);
                        struct stat info
                        {};

                        if (name.empty() || name[0] == '.' || ::stat ((path + "/" + name).c_str(), &info) != 0 || S_ISDIR (info.st_mode))
                            continue;

                        names.push_back (name);
                    }

                    ::closedir (dir);
                }

                std::sort (names.begin(), names.end());   // bytes as unsigned: the order of code points for UTF-8
                const auto before = inputs.size();

                for (const auto& name : names)
                {
                    if (isUtf8 (name))
                    {
                        const auto file = given.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()));

                        if (isReadableExtension (file))
                            inputs.push_back ({ file, {} });
                    }
                    else if (isReadableExtension (juce::File (path + "/" + escapedBytes (name).toStdString())))
                    {
                        inputs.push_back ({ given.getChildFile (escapedBytes (name)), Commands::oneLine (shown (given)) + "/" + escapedBytes (name) });
                    }
                }

                if (inputs.size() == before)
                    return juce::Result::fail ("no WAV, AIFF, FLAC or Ogg Vorbis files in " + given.getFullPathName());
            }

            return juce::Result::ok();
        }

        /** Where a batch writes an input: in DIR, in the chosen format or else the input's own
            where the tool writes it, WAV otherwise. The input's name is kept when its extension
            already names that format; otherwise the format's extension replaces it. */
        juce::File outputFor (const juce::File& in, const juce::File& outDir, std::optional<Container> chosen)
        {
            const auto own = writableContainerFor (in);
            const auto format = chosen.value_or (own.value_or (Container::wav));

            if (format == own)
                return outDir.getChildFile (in.getFileName());

            return outDir.getChildFile (in.getFileNameWithoutExtension() + extensionOf (format));
        }

        /** render IN... --out-dir DIR: every input into DIR under its own name, on worker threads.
            Every check that concerns more than one file, and every check of an output, comes
            before anything is rendered or any input is read. A shard checks the whole list as
            every other shard does, and the outputs that exist only among its own files. */
        int renderBatch (const CommandLine& line, const RenderSettings& settings, int jobs, const BatchShard& shard, TarvenHolmProcessor& configured)
        {
            const auto here = juce::File::getCurrentWorkingDirectory();
            const auto outDir = here.getChildFile (line.get ("out-dir"));
            const auto stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

            if (outDir.exists() && ! outDir.isDirectory())
                return Commands::fail ("render: --out-dir is a file, not a folder: " + outDir.getFullPathName());

            // A link to nothing: the dry run would pass it and the real run fail to make it.
            if (outDir.isSymbolicLink() && ! outDir.exists())
                return Commands::fail ("render: --out-dir is a symbolic link to nothing (" + outDir.getLinkedTarget().getFullPathName()
                                       + "): " + outDir.getFullPathName());

            if (outDir.isDirectory() && ::access (outDir.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
                return Commands::fail ("render: cannot write in --out-dir (" + juce::String::fromUTF8 (std::strerror (errno))
                                       + "): " + outDir.getFullPathName());

            std::vector<Input> batch;

            if (auto result = collectInputs (line.positional, batch); result.failed())
                return Commands::fail ("render: " + result.getErrorMessage());

            // The outputs of a folder IN written into it would be inputs of the next run, or of
            // the next shard, as soon as the format changes their names.
            for (const auto& word : line.positional)
                if (const auto folderIn = here.getChildFile (word); folderIn.isDirectory() && AtomicFile::isSameFile (folderIn, outDir))
                    return Commands::fail ("render: --out-dir is the folder IN " + shown (folderIn)
                                           + ": its outputs would become inputs; choose another --out-dir");

            juce::Array<juce::File> inputs, outputs;

            for (const auto& in : batch)
                inputs.add (in.file);

            std::map<juce::String, juce::File> byName, byOutput;

            for (int i = 0; i < inputs.size(); ++i)
            {
                const auto& in = inputs.getReference (i);

                // Never opened, nor is its output looked at: it fails when its turn comes.
                if (batch[(size_t) i].undecodable.isNotEmpty())
                {
                    outputs.add (outDir.getChildFile (in.getFileName()));
                    continue;
                }

                if (const auto [entry, isNew] = byName.emplace (in.getFileName(), in); ! isNew)
                    return Commands::fail ("render: two inputs are named " + in.getFileName() + " (" + shown (entry->second) + " and "
                                           + shown (in) + "), and each output is named after its input");

                const auto out = outputFor (in, outDir, settings.format);

                if (const auto [entry, isNew] = byOutput.emplace (out.getFileName(), in); ! isNew)
                    return Commands::fail ("render: two inputs would be written to " + shown (out) + " (" + shown (entry->second) + " and "
                                           + shown (in) + "): an output is named after its input, with the extension of its format");

                auto container = Container::wav;

                if (auto result = OutputFormat::containerFor (out, settings.asFloat, container); result.failed())
                    return Commands::fail ("render: " + shown (in) + ": " + result.getErrorMessage()
                                           + (settings.asFloat ? " (--format wav writes every file as WAV)" : ""));

                // A FIFO, a device or a folder in an output's place is never replaced, --overwrite or not.
                if (auto result = AtomicFile::checkTargetKind (out); result.failed())
                    return Commands::fail ("render: " + result.getErrorMessage());

                outputs.add (out);
            }

            const auto mine = shard.pick (inputs);
            std::vector<bool> isMine ((size_t) inputs.size());

            for (auto i : mine)
                isMine[(size_t) i] = true;

            // Every name of an input file leads to its device and inode; an output that exists
            // and leads to one of them is that input.
            std::set<std::pair<dev_t, ino_t>> inputNodes;
            struct stat info
            {};

            for (const auto& in : batch)
                if (in.undecodable.isEmpty() && ::stat (in.file.getFullPathName().toRawUTF8(), &info) == 0)
                    inputNodes.emplace (info.st_dev, info.st_ino);

            juce::Array<juce::File> existing;

            for (int i = 0; i < outputs.size(); ++i)
            {
                const auto& out = outputs.getReference (i);

                if (batch[(size_t) i].undecodable.isNotEmpty() || ::stat (out.getFullPathName().toRawUTF8(), &info) != 0)
                    continue;

                if (inputNodes.count ({ info.st_dev, info.st_ino }) > 0)
                    return Commands::fail ("render: " + shown (out) + " is an input and would be overwritten; choose another --out-dir");

                // Another shard's output is that shard's business, finished or at work right now.
                if (isMine[(size_t) i])
                    existing.add (out);
            }

            if (! existing.isEmpty() && ! line.has ("overwrite"))
                return Commands::fail ("render: " + shown (existing[0])
                                       + (existing.size() > 1 ? " and " + juce::String (existing.size() - 1) + " more exist" : juce::String (" exists"))
                                       + " already; --overwrite replaces them");

            if (stateOut != juce::File())
            {
                for (const auto* files : { &inputs, &outputs })
                    for (int i = 0; i < files->size(); ++i)
                        if (batch[(size_t) i].undecodable.isEmpty() && AtomicFile::isSameFile (stateOut, files->getReference (i)))
                            return Commands::fail ("render: --save-state must not name an input or an output: " + stateOut.getFullPathName());

                // Its folder may be DIR, created below.
                const auto inNewFolder = ! outDir.exists() && stateOut.getParentDirectory() == outDir;

                if (auto result = inNewFolder ? AtomicFile::checkTargetKind (stateOut) : AtomicFile::checkTarget (stateOut); result.failed())
                    return Commands::fail ("render: --save-state: " + result.getErrorMessage());
            }

            LinePrinter print;
            const auto notUtf8 = "its name is not UTF-8, so this tool cannot open it (rename it to render it)";

            // Everything checked, nothing written: not DIR, nor the state. A name that cannot be
            // opened fails the dry run as it would fail the real one. (A failed write to standard
            // output is reported as the tool ends.)
            if (line.has ("dry-run"))
            {
                auto failed = false;

                for (auto i : mine)
                {
                    if (const auto& undecodable = batch[(size_t) i].undecodable; undecodable.isNotEmpty())
                    {
                        failed = true;
                        print.errorAbout (undecodable, notUtf8);
                    }
                    else
                    {
                        print.out ("would render " + shown (inputs[i]) + " -> " + shown (outputs[i]));
                    }
                }

                return failed ? 1 : 0;
            }

            if (! outDir.isDirectory())
                if (auto result = BatchShard::createFolder (outDir); result.failed())
                    return Commands::fail ("render: cannot create --out-dir " + outDir.getFullPathName() + ": " + result.getErrorMessage());

            // From here on Ctrl-C, kill and a closed terminal stop every worker at its next block:
            // their temporary files go, the files finished before stay.
            StopSignals::catchThem();

            // A reader that goes away ("| head -1") must not kill the workers in the middle of
            // their files: a line that cannot be printed is lost, the files are not.
            std::signal (SIGPIPE, SIG_IGN);

            std::atomic<int> next { 0 }, rendered { 0 }, failed { 0 };

            const auto work = [&] {
                for (auto n = next++; n < (int) mine.size() && StopSignals::received() == 0; n = next++)
                {
                    const auto i = mine[(size_t) n];
                    const auto& in = inputs.getReference (i);
                    const auto& out = outputs.getReference (i);
                    const auto warn = [&] (const juce::String& text) { print.error (shown (in) + ": " + text); };
                    double seconds = 0.0;

                    if (const auto& undecodable = batch[(size_t) i].undecodable; undecodable.isNotEmpty())
                    {
                        ++failed;
                        print.errorAbout (undecodable, notUtf8);
                    }
                    else if (auto result = renderFile (in, out, settings, false, warn, seconds); result.wasOk())
                    {
                        ++rendered;
                        print.out ("rendered " + shown (in) + " -> " + shown (out) + " (" + juce::String (seconds, 1) + " s of audio)");
                    }
                    else if (StopSignals::received() == 0)
                    {
                        ++failed;
                        print.error (shown (in) + ": " + result.getErrorMessage());
                    }
                }
            };

            std::vector<std::thread> workers;

            try
            {
                for (int i = 0; i < std::min (jobs, (int) mine.size()); ++i)
                    workers.emplace_back (work);
            }
            catch (const std::system_error&)
            {
                // Fewer threads than asked for (a process limit): those there are share the files.
            }

            if (workers.empty())
                work();

            for (auto& worker : workers)
                worker.join();

            const auto files = [] (int count) { return juce::String (count) + (count == 1 ? " file" : " files"); };

            if (StopSignals::received() != 0)
            {
                print.error (juce::String ("stopped by ") + StopSignals::name() + ": " + juce::String (rendered.load()) + " of " + files ((int) mine.size())
                                 + " rendered, the unfinished ones not written",
                             true);
                return StopSignals::exitCode();
            }

            // The same shape every time, for a scheduler to read: skipped are the other shards' files.
            print.out (files (rendered.load()) + " rendered, " + juce::String (failed.load()) + " failed, "
                       + juce::String (inputs.size() - (int) mine.size()) + " skipped");

            if (stateOut != juce::File())
                if (auto result = ParameterFlags::saveState (stateOut, configured); result.failed())
                {
                    print.error (result.getErrorMessage());
                    return StopSignals::received() != 0 ? StopSignals::exitCode() : 1;
                }

            return failed > 0 ? 1 : 0;
        }
    }

    int Commands::render (const juce::StringArray& args)
    {
        CommandLine line;
        auto valueFlags = ParameterFlags::names();
        valueFlags.insert ({ "state", "preset", "save-state", "block", "out-dir", "jobs", "quality", "format", "shard" });

        if (auto result = line.parse (args, valueFlags, { "keep-latency", "float", "overwrite", "dry-run" }); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto batch = line.has ("out-dir");
        const auto stateOnly = ! batch && line.positional.isEmpty() && line.has ("save-state");

        if (batch ? line.positional.isEmpty() : (! stateOnly && line.positional.size() != 2))
            return fail ("render: needs IN and OUT, or IN... --out-dir DIR (tarven-holm render --help)");

        if (! batch)
        {
            for (auto* flag : { "jobs", "overwrite", "shard", "dry-run" })
                if (line.has (flag))
                    return fail ("render: --" + juce::String (flag) + " goes with --out-dir");

            if (line.has ("format"))
                return fail ("render: --format goes with --out-dir; OUT's extension chooses the format of a single render");
        }

        const auto wholeNumber = [&line] (const juce::String& flag, double low, double high, double& value) {
            if (auto result = line.getNumber (flag, low, high, value); result.failed())
                return result;

            return value == std::floor (value) ? juce::Result::ok() : juce::Result::fail ("--" + flag + " needs a whole number, not " + line.get (flag));
        };

        double block = 512.0, jobs = juce::jmax (1.0, (double) std::thread::hardware_concurrency());

        for (auto [flag, high, value] : { std::tuple { "block", 65536.0, &block }, { "jobs", 256.0, &jobs } })
            if (auto result = wholeNumber (flag, 1.0, high, *value); result.failed())
                return fail ("render: " + result.getErrorMessage());

        // Before anything is read, the state file and the inputs' folders included.
        BatchShard shard;

        if (line.has ("shard"))
            if (auto result = BatchShard::parse (line.get ("shard"), shard); result.failed())
                return fail ("render: " + result.getErrorMessage());

        RenderSettings settings;
        settings.blockSize = (int) block;
        settings.keepLatency = line.has ("keep-latency");
        settings.asFloat = line.has ("float");

        if (line.has ("quality"))
            if (auto result = OfflineRenderer::parseQuality (line.get ("quality"), settings.quality); result.failed())
                return fail ("render: " + result.getErrorMessage());

        if (line.has ("format"))
        {
            const auto word = line.get ("format");
            settings.format = word == "wav"    ? std::optional (Container::wav)
                              : word == "aiff" ? std::optional (Container::aiff)
                              : word == "flac" ? std::optional (Container::flac)
                                               : std::nullopt;

            if (! settings.format.has_value())
                return fail ("render: --format must be wav, aiff or flac, not \"" + word + "\"");
        }

        // The state and the flags are checked once, here, on a processor that is also the one
        // whose state --save-state writes.
        TarvenHolmProcessor configured;

        if (auto result = settings.parameters.read (line); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (auto result = settings.parameters.configure (configured); result.failed())
            return fail ("render: " + result.getErrorMessage());

        const auto here = juce::File::getCurrentWorkingDirectory();
        const auto stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

        if (stateOnly)
        {
            if (auto result = ParameterFlags::saveState (stateOut, configured); result.failed())
                return fail ("render: " + result.getErrorMessage());

            return 0;
        }

        if (batch)
            return renderBatch (line, settings, (int) jobs, shard, configured);

        const auto in = here.getChildFile (line.positional[0]);
        const auto out = here.getChildFile (line.positional[1]);

        // Everything about the outputs is checked before IN is opened: decoding a compressed
        // file whole, to check it, takes seconds.
        auto outContainer = Container::wav;

        if (auto result = OutputFormat::containerFor (out, settings.asFloat, outContainer); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (auto result = AtomicFile::checkTarget (out); result.failed())
            return fail ("render: " + result.getErrorMessage());

        if (stateOut != juce::File())
            if (auto result = AtomicFile::checkTarget (stateOut); result.failed())
                return fail ("render: --save-state: " + result.getErrorMessage());

        if (AtomicFile::isSameFile (in, out))
            return fail ("render: OUT is the same file as IN: " + out.getFullPathName());

        if (stateOut != juce::File() && (AtomicFile::isSameFile (stateOut, in) || AtomicFile::isSameFile (stateOut, out)))
            return fail ("render: --save-state must not name IN or OUT: " + stateOut.getFullPathName());

        // From here on Ctrl-C, kill and a closed terminal stop the render at its next block and
        // remove the temporary file; the target stays as it was.
        StopSignals::catchThem();

        double seconds = 0.0;
        const auto warn = [] (const juce::String& text) { fail ("render: " + text); };
        const auto written = renderFile (in, out, settings, true, warn, seconds);

        // A failure after a stop signal is the stop; the shell's convention is 128 + the signal.
        const auto failWith = [] (const juce::Result& result, const juce::File& file) {
            if (StopSignals::received() == 0)
                return fail ("render: " + result.getErrorMessage());

            fail (juce::String ("render: stopped by ") + StopSignals::name() + ", nothing written: " + file.getFullPathName());
            return StopSignals::exitCode();
        };

        if (written.failed())
            return failWith (written, out);

        if (stateOut != juce::File())
            if (auto result = ParameterFlags::saveState (stateOut, configured); result.failed())
                return failWith (result, stateOut);

        return 0;
    }
}
