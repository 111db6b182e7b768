#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarven::audiofile
{
    /** The kinds of audio file the tool reads; all but Ogg Vorbis it also writes. */
    enum class Container
    {
        wav,
        aiff,   // AIFF and AIFC
        flac,
        oggVorbis
    };

    /** What messages call it: "WAV", "AIFF", "FLAC" or "Ogg Vorbis". */
    const char* nameOf (Container) noexcept;

    /** The extension the tool gives a file of a container it writes: ".wav", ".aiff" or ".flac". */
    const char* extensionOf (Container) noexcept;

    /** The container a file name asks for, among those the tool writes; none for any other name
        (Ogg Vorbis included). */
    std::optional<Container> writableContainerFor (const juce::File&);

    /** True for a name of a file the tool reads: those it writes, and Ogg Vorbis (.ogg, .oga). */
    bool isReadableExtension (const juce::File&);
}
