#include "cli/batch/BatchInput.h"

#include "audiofile/Container.h"
#include "cli/Commands.h"
#include "cli/batch/LinePrinter.h"
#include "tessel/text/Utf8.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace tarven::cli
{
    namespace
    {
        /** The length of the UTF-8 sequence at bytes[i], 1 to 4, or 0 if none starts there. */
        size_t utf8SequenceLength (const std::string& bytes, size_t i)
        {
            const auto* start = reinterpret_cast<const uint8_t*> (bytes.data());
            return (size_t) tessel::utf8SequenceLength (start + i, start + bytes.size());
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

        /** The names in a folder that are not hidden nor folders, read by bytes: JUCE's listing
            would turn a name that is not UTF-8 into another name, of no file, and leave it out.
            In the order of their bytes as unsigned: the order of code points for UTF-8. */
        std::vector<std::string> namesIn (const std::string& path)
        {
            std::vector<std::string> names;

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

            std::sort (names.begin(), names.end());
            return names;
        }

        /** The audio files of a folder IN, added to inputs in order; fails if there are none. */
        juce::Result collectFolder (const juce::File& folder, std::vector<BatchInput>& inputs)
        {
            const auto path = folder.getFullPathName().toStdString();
            const auto before = inputs.size();

            for (const auto& name : namesIn (path))
            {
                if (isUtf8 (name))
                {
                    const auto file = folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()));

                    if (audiofile::isReadableExtension (file))
                        inputs.push_back ({ file, {} });
                }
                else if (audiofile::isReadableExtension (juce::File (path + "/" + escapedBytes (name).toStdString())))
                {
                    inputs.push_back ({ folder.getChildFile (escapedBytes (name)), Commands::oneLine (LinePrinter::shown (folder)) + "/" + escapedBytes (name) });
                }
            }

            if (inputs.size() == before)
                return juce::Result::fail ("no WAV, AIFF, FLAC or Ogg Vorbis files in " + folder.getFullPathName());

            return juce::Result::ok();
        }
    }

    juce::Result BatchInput::collect (const juce::StringArray& words, std::vector<BatchInput>& inputs)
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

            if (auto result = collectFolder (given, inputs); result.failed())
                return result;
        }

        return juce::Result::ok();
    }
}
