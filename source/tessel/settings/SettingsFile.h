#pragma once

#include "tessel/text/PlainXml.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace tarven::tessel
{
    /** One per-user settings file: a few named text values, kept in the framework's properties
        layout (a PROPERTIES element of VALUE elements, each with a name and a val), so a file
        that juce::PropertiesFile wrote is read and the reverse. The place for every per-user
        setting of the maker's plug-ins, in settingsFolder().

        The file comes from outside: it is read only when it is a regular file (not a FIFO, a
        device or a folder, nor a link to one) of at most maxBytes of strict UTF-8 and plain XML
        within limits, all checked before the framework's parser sees it. It is written whole: a
        temporary file in the same folder is renamed over it, so that a reader (another instance,
        another host) sees the old values or the new, never half of a file. */
    class SettingsFile
    {
    public:
        /** The XML limits of a settings file: values are children of the root, and one whose
            value is XML (as juce::PropertiesFile stores such a value) nests below its VALUE. */
        static constexpr XmlLimits limits { 16, 64, 256, 4096 };

        /** The file, and the most it may hold: a size to suit what its owner stores. */
        SettingsFile (const juce::File& file, juce::int64 maxBytes);

        const juce::File& getFile() const noexcept { return file; }

        /** The stored values by name (names compared case and all), none when there is no file;
            nothing when the file is refused, and then whyNot (when given) says why in a few
            words. A VALUE without a name is left out; of two with one name the last counts. */
        std::optional<juce::StringPairArray> read (juce::String* whyNot = nullptr) const;

        /** Replaces the file with these values, making the folder if needed. False when they are
            not stored; something other than a regular file or a link in the file's place (a
            folder, a FIFO) is left as it is. */
        bool write (const juce::StringPairArray& values) const;

        /** Reads the values (none when the file is refused), lets change alter them and writes
            them back: what else the file holds (another setting, one a later version added) is
            kept. */
        bool update (const std::function<void (juce::StringPairArray&)>& change) const;

    private:
        juce::File file;
        juce::int64 maxBytes;
    };

    /** The whole of a settings file when it is a regular file of at most maxBytes, else nothing,
        and whyNot (when given) says why in a few words: a FIFO or a device would block or never
        end, and a large file is none of ours. The file's kind and size are those of what was
        opened, and the size read counts, not the size asked for: the file may be swapped or grow
        meanwhile. */
    std::optional<juce::MemoryBlock> readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String* whyNot = nullptr);

    /** Replaces the file with these bytes, making its folder if needed: they go to a temporary
        file in the same folder, synced to disk, which is then renamed over the file, so that a
        reader sees the old file or the new, never half of one. False when the file was not
        replaced; something other than a regular file or a link in its place (a folder, a FIFO) is
        left as it is (isInTheWay), and no temporary file is left behind. */
    bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes);

    /** Whether something other than a regular file (or a link, whatever it leads to) stands
        where a settings file is to be written: a folder, a FIFO, a device. Writing there would
        fail after the framework's retries, or take a folder's place. */
    bool isInTheWay (const juce::File& file);
}
