/*
 * Ties containers to the names shown in messages and to file extensions, in both directions. The
 * output side accepts WAV, AIFF and FLAC names, and the readable test builds on it, so a new
 * writable extension becomes readable too.
 */
#include "audiofile/Container.h"

namespace tarven::audiofile
{
    const char* nameOf (Container container) noexcept
    {
        switch (container)
        {
            case Container::wav: return "WAV";
            case Container::aiff: return "AIFF";
            case Container::flac: return "FLAC";
            case Container::oggVorbis: return "Ogg Vorbis";
        }

        // Reached only by a value outside the enumeration.
        return "";
    }

    const char* extensionOf (Container container) noexcept
    {
        switch (container)
        {
            case Container::aiff: return ".aiff";
            case Container::flac: return ".flac";
            case Container::oggVorbis: return ".ogg";
            // Leaves the switch to share the final return with any value outside the enumeration.
            case Container::wav: break;
        }

        return ".wav";
    }

    std::optional<Container> writableContainerFor (const juce::File& file)
    {
        // The extension keeps its dot, and lower case lets "TAKE.WAV" match.
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".wav" || extension == ".wave")
            return Container::wav;

        if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
            return Container::aiff;

        if (extension == ".flac")
            return Container::flac;

        return std::nullopt;
    }

    bool isReadableExtension (const juce::File& file)
    {
        return writableContainerFor (file).has_value() || file.hasFileExtension ("ogg;oga");
    }
}
