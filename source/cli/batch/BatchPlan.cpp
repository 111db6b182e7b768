/*
 * Works out which files a batch render reads and writes, and refuses the batch if its inputs,
 * outputs, folder or state file clash. The steps of make depend on their order: collecting fills
 * batch, naming fills inputs and outputs from it, and the shard then picks its positions from
 * inputs. Those three lists run in parallel, one entry per input, so a position in mine is good
 * for all of them. The first check that fails ends the work, and its message goes back to the
 * caller.
 */
#include "cli/batch/BatchPlan.h"

#include "audiofile/AtomicFile.h"
#include "audiofile/OutputFormat.h"
#include "cli/batch/LinePrinter.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tarven::cli
{
    namespace
    {
        juce::String shown (const juce::File& file) { return LinePrinter::shown (file); }
    }

    juce::Result BatchPlan::make (const CommandLine& line, const FileRender::Settings& settings, const BatchShard& shard)
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        outDir = here.getChildFile (line.get ("out-dir"));
        // An empty juce::File stands for no --save-state; checkStateOut tests for it.
        stateOut = line.has ("save-state") ? here.getChildFile (line.get ("save-state")) : juce::File();

        if (auto result = checkOutDir(); result.failed())
            return result;

        // Inputs are added to the lists, which are not cleared first, so make is to be called once
        // on a fresh plan.
        if (auto result = BatchInput::collect (line.positional, batch); result.failed())
            return result;

        if (auto result = checkFoldersIn (line.positional); result.failed())
            return result;

        if (auto result = nameOutputs (settings); result.failed())
            return result;

        // This needs the inputs that nameOutputs has just filled in, and has to precede
        // checkExisting, which asks which positions are this shard's.
        mine = shard.pick (inputs);

        if (auto result = checkExisting (line.has ("overwrite")); result.failed())
            return result;

        return checkStateOut();
    }

    juce::File BatchPlan::outputFor (const juce::File& in, const juce::File& outDir, std::optional<audiofile::Container> chosen)
    {
        // Empty when the tool does not write the input's format. With no format chosen either, the
        // output is then WAV.
        const auto own = audiofile::writableContainerFor (in);
        const auto format = chosen.value_or (own.value_or (audiofile::Container::wav));

        // An empty own equals no format, so such an input always goes on to get a new extension.
        // With WAV chosen, song.flac becomes song.wav, while song.wav keeps its name.
        if (format == own)
            return outDir.getChildFile (in.getFileName());

        return outDir.getChildFile (in.getFileNameWithoutExtension() + audiofile::extensionOf (format));
    }

    juce::Result BatchPlan::checkOutDir() const
    {
        // A DIR that does not exist passes all three checks, since the render creates it.
        if (outDir.exists() && ! outDir.isDirectory())
            return juce::Result::fail ("--out-dir is a file, not a folder: " + outDir.getFullPathName());

        // A link to nothing: the dry run would pass it and the real run fail to make it.
        if (outDir.isSymbolicLink() && ! outDir.exists())
            return juce::Result::fail ("--out-dir is a symbolic link to nothing (" + outDir.getLinkedTarget().getFullPathName()
                                       + "): " + outDir.getFullPathName());

        // Making files in a folder takes both write and search permission on it.
        if (outDir.isDirectory() && ::access (outDir.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
            return juce::Result::fail ("cannot write in --out-dir (" + juce::String::fromUTF8 (std::strerror (errno))
                                       + "): " + outDir.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result BatchPlan::checkFoldersIn (const juce::StringArray& words) const
    {
        // The outputs of a folder IN written into it would be inputs of the next run, or of
        // the next shard, as soon as the format changes their names.
        const auto here = juce::File::getCurrentWorkingDirectory();

        // Only words that are folders are compared. A single file IN that lies in DIR is left to
        // checkExisting, which refuses it if an output would land on it.
        for (const auto& word : words)
            if (const auto folderIn = here.getChildFile (word); folderIn.isDirectory() && audiofile::AtomicFile::isSameFile (folderIn, outDir))
                return juce::Result::fail ("--out-dir is the folder IN " + shown (folderIn)
                                           + ": its outputs would become inputs; choose another --out-dir");

        return juce::Result::ok();
    }

    juce::Result BatchPlan::nameOutputs (const FileRender::Settings& settings)
    {
        for (const auto& in : batch)
            inputs.add (in.file);

        // Both maps lead to the input that first took a name, so that a message can show both
        // sides of a clash. File names are enough as keys because every output goes into the one
        // folder.
        std::map<juce::String, juce::File> byName, byOutput;

        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto& in = inputs.getReference (i);

            // Never opened, nor is its output looked at: it fails when its turn comes.
            if (batch[(size_t) i].undecodable.isNotEmpty())
            {
                // This entry keeps outputs in step with batch and inputs. It skips the maps, so an
                // escaped name cannot clash with a real one.
                outputs.add (outDir.getChildFile (in.getFileName()));
                continue;
            }

            // This catches x/a.wav with y/a.wav, and also the same file given twice.
            if (const auto [entry, isNew] = byName.emplace (in.getFileName(), in); ! isNew)
                return juce::Result::fail ("two inputs are named " + in.getFileName() + " (" + shown (entry->second) + " and "
                                           + shown (in) + "), and each output is named after its input");

            const auto out = outputFor (in, outDir, settings.format);

            // Inputs with different names can still meet here: with --format wav, a.wav and a.flac
            // both become a.wav.
            if (const auto [entry, isNew] = byOutput.emplace (out.getFileName(), in); ! isNew)
                return juce::Result::fail ("two inputs would be written to " + shown (out) + " (" + shown (entry->second) + " and "
                                           + shown (in) + "): an output is named after its input, with the extension of its format");

            // The call needs somewhere to put its answer, but only its success matters here; the
            // container itself is not used.
            auto container = audiofile::Container::wav;

            if (auto result = audiofile::OutputFormat::containerFor (out, settings.asFloat, container); result.failed())
                return juce::Result::fail (shown (in) + ": " + result.getErrorMessage()
                                           + (settings.asFloat ? " (--format wav writes every file as WAV)" : ""));

            // A FIFO, a device or a folder in an output's place is never replaced, --overwrite or not.
            if (auto result = audiofile::AtomicFile::checkTargetKind (out); result.failed())
                return result;

            outputs.add (out);
        }

        return juce::Result::ok();
    }

    juce::Result BatchPlan::checkExisting (bool overwrite) const
    {
        // The shard's positions turned into one mark per input, so the loop over all outputs can
        // look each one up directly.
        std::vector<bool> isMine ((size_t) inputs.size());

        for (auto i : mine)
            isMine[(size_t) i] = true;

        // Every name of an input file leads to its device and inode; an output that exists
        // and leads to one of them is that input.
        std::set<std::pair<dev_t, ino_t>> inputNodes;
        struct stat info
        {};

        // stat follows symbolic links, so a link in DIR that leads to an input counts as that
        // input. An input that cannot be looked up is left out here and not reported.
        for (const auto& in : batch)
            if (in.undecodable.isEmpty() && ::stat (in.file.getFullPathName().toRawUTF8(), &info) == 0)
                inputNodes.emplace (info.st_dev, info.st_ino);

        juce::Array<juce::File> existing;

        for (int i = 0; i < outputs.size(); ++i)
        {
            const auto& out = outputs.getReference (i);

            if (batch[(size_t) i].undecodable.isNotEmpty() || ::stat (out.getFullPathName().toRawUTF8(), &info) != 0)
                continue;

            // This comes before the question of whose output it is, so every shard refuses the
            // batch alike, and --overwrite does not lift it.
            if (inputNodes.count ({ info.st_dev, info.st_ino }) > 0)
                return juce::Result::fail (shown (out) + " is an input and would be overwritten; choose another --out-dir");

            // Another shard's output is that shard's business, finished or at work right now.
            if (isMine[(size_t) i])
                existing.add (out);
        }

        // One file gives "a.wav exists already", three give "a.wav and 2 more exist already".
        if (! existing.isEmpty() && ! overwrite)
            return juce::Result::fail (shown (existing[0])
                                       + (existing.size() > 1 ? " and " + juce::String (existing.size() - 1) + " more exist" : juce::String (" exists"))
                                       + " already; --overwrite replaces them");

        return juce::Result::ok();
    }

    juce::Result BatchPlan::checkStateOut() const
    {
        if (stateOut == juce::File())
            return juce::Result::ok();

        // Both lists are as long as batch, so one index serves for either. The files of all shards
        // are compared, not just this one's.
        for (const auto* files : { &inputs, &outputs })
            for (int i = 0; i < files->size(); ++i)
                if (batch[(size_t) i].undecodable.isEmpty() && audiofile::AtomicFile::isSameFile (stateOut, files->getReference (i)))
                    return juce::Result::fail ("--save-state must not name an input or an output: " + stateOut.getFullPathName());

        // Its folder may be DIR, which the render creates.
        const auto inNewFolder = ! outDir.exists() && stateOut.getParentDirectory() == outDir;

        // With a new DIR called out, out/s.state gets only the check of its kind, as its folder is
        // not there yet. A file deeper down, such as out/sub/s.state, gets the full check.
        if (auto result = inNewFolder ? audiofile::AtomicFile::checkTargetKind (stateOut) : audiofile::AtomicFile::checkTarget (stateOut); result.failed())
            return juce::Result::fail ("--save-state: " + result.getErrorMessage());

        return juce::Result::ok();
    }
}
