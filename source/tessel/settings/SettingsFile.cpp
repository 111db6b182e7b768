#include "tessel/settings/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarven::tessel
{
    namespace
    {
        // The framework's properties layout (juce::PropertiesFile's XML form).
        constexpr const char* rootTag = "PROPERTIES";
        constexpr const char* valueTag = "VALUE";
        constexpr const char* nameAttribute = "name";
        constexpr const char* valueAttribute = "val";

        std::optional<juce::StringPairArray> refuse (juce::String* whyNot, const juce::String& why)
        {
            if (whyNot != nullptr)
                *whyNot = why;

            return std::nullopt;
        }

        /** Writes all of the bytes to a new file and syncs it to disk; false on any failure. */
        bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
        {
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd < 0)
                return false;

            const auto* data = static_cast<const char*> (bytes.getData());
            auto left = bytes.getSize();
            auto ok = true;

            while (ok && left > 0)
            {
                const auto done = ::write (fd, data, left);

                if (done < 0 && errno == EINTR)
                    continue;

                ok = done > 0;
                data += ok ? done : 0;
                left -= ok ? (size_t) done : 0;
            }

            // Synced before the rename, so that the name never leads to a file whose data did not
            // reach the disk.
            ok = ok && ::fsync (fd) == 0;
            return ::close (fd) == 0 && ok;
        }
    }

    SettingsFile::SettingsFile (const juce::File& fileToUse, juce::int64 maxBytesToRead)
        : file (fileToUse), maxBytes (maxBytesToRead)
    {
    }

    std::optional<juce::StringPairArray> SettingsFile::read (juce::String* whyNot) const
    {
        juce::StringPairArray values (false);

        if (! file.exists() && ! file.isSymbolicLink())
            return values;

        const auto bytes = readSettingsFile (file, maxBytes, whyNot);

        if (! bytes.has_value())
            return std::nullopt;

        const auto* text = static_cast<const char*> (bytes->getData());
        const auto length = (int) bytes->getSize();

        if (const auto fault = xmlTextFault (text, length, limits); fault.isNotEmpty())
            return refuse (whyNot, fault);

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text, length));

        if (xml == nullptr || ! xml->hasTagName (rootTag))
            return refuse (whyNot, "not a settings file");

        // Within the limits: at most 256 values, each looked up once among those before it.
        for (auto* value : xml->getChildWithTagNameIterator (valueTag))
        {
            const auto name = value->getStringAttribute (nameAttribute);

            if (name.isEmpty())
                continue;

            // The framework stores a value that is itself XML as the VALUE's child element.
            const auto* element = value->getFirstChildElement();
            values.set (name, element != nullptr ? element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                 : value->getStringAttribute (valueAttribute));
        }

        return values;
    }

    bool SettingsFile::write (const juce::StringPairArray& values) const
    {
        juce::XmlElement properties (rootTag);

        for (int i = 0; i < values.size(); ++i)
        {
            auto* value = properties.createNewChildElement (valueTag);
            value->setAttribute (nameAttribute, values.getAllKeys()[i]);
            value->setAttribute (valueAttribute, values.getAllValues()[i]);
        }

        juce::MemoryBlock bytes;
        {
            juce::MemoryOutputStream out (bytes, false);
            properties.writeTo (out);
        }

        // Nothing is written that would be refused when it is read.
        if ((juce::int64) bytes.getSize() > maxBytes
            || xmlTextFault (static_cast<const char*> (bytes.getData()), (int) bytes.getSize(), limits).isNotEmpty())
            return false;

        return replaceFileWhole (file, bytes);
    }

    bool SettingsFile::update (const std::function<void (juce::StringPairArray&)>& change) const
    {
        auto values = read().value_or (juce::StringPairArray (false));
        change (values);
        return write (values);
    }

    std::optional<juce::MemoryBlock> readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String* whyNot)
    {
        const auto refuse = [whyNot] (const char* why) -> std::optional<juce::MemoryBlock> {
            if (whyNot != nullptr)
                *whyNot = why;
            return std::nullopt;
        };

        // Opened without waiting (a FIFO would block until a writer came), then judged by what
        // was opened: a check by name before the open could be answered by one file and the
        // open by another put in its place.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return refuse (errno == ENOENT ? "not there" : "cannot be read");

        struct stat info
        {};

        const auto closeAndRefuse = [&] (const char* why) {
            ::close (fd);
            return refuse (why);
        };

        if (::fstat (fd, &info) != 0)
            return closeAndRefuse ("cannot be read");

        if (! S_ISREG (info.st_mode))
            return closeAndRefuse ("not a regular file");

        if (info.st_size > maxBytes)
            return closeAndRefuse ("larger than a settings file can be");

        juce::MemoryBlock text;
        char piece[4096];

        for (;;)
        {
            const auto done = ::read (fd, piece, sizeof (piece));

            if (done < 0 && errno == EINTR)
                continue;

            if (done < 0)
                return closeAndRefuse ("cannot be read");

            if (done == 0)
                break;

            text.append (piece, (size_t) done);

            if ((juce::int64) text.getSize() > maxBytes)
                return closeAndRefuse ("larger than a settings file can be");
        }

        ::close (fd);
        return text;
    }

    bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // A folder in the file's place would make the rename fail at the end, after a file was
        // made beside it for nothing; a FIFO or a device is left to whoever made it.
        if (isInTheWay (file))
            return false;

        // The update check may be making the same folder on its own thread at this moment, and
        // then our mkdir fails although the folder is there: what counts is that it exists.
        const auto folder = file.getParentDirectory();
        folder.createDirectory();

        if (! folder.isDirectory())
            return false;

        // Beside the file, so that the rename stays on one file system; removed when this
        // returns unless it has become the file.
        const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        return writeNewFile (temporary.getFile(), bytes)
               && std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    }

    bool isInTheWay (const juce::File& file)
    {
        struct stat info
        {};

        // Not there: nothing in the way. A link is replaced as a whole by the write, whatever
        // it leads to.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return ! S_ISREG (info.st_mode) && ! S_ISLNK (info.st_mode);
    }
}
