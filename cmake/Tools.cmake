# The tarven-holm command-line tool: renders files through the plug-in's processor, plots the
# characters and writes the demo material. It links the plug-in's compiled library, like the tests.

# FLAC and Ogg Vorbis through the system's libFLAC, libogg and libvorbis, for the tool alone: the
# plug-ins' JUCE is built without codecs, so the plug-ins never load them.
find_package (PkgConfig REQUIRED)
pkg_check_modules (TARVEN_CODECS REQUIRED IMPORTED_TARGET flac vorbis ogg)

add_library (tarven_tool STATIC
    source/audiofile/AudioFileFormat.cpp
    source/audiofile/AudioFiles.cpp
    source/audiofile/CompressedAudio.cpp
    source/cli/BatchShard.cpp
    source/cli/CharacterPlot.cpp
    source/cli/CommandLine.cpp
    source/cli/Commands.cpp
    source/cli/DemoSignal.cpp
    source/cli/OfflineRenderer.cpp
    source/cli/ParameterFlags.cpp
    source/cli/StopSignals.cpp
    source/cli/commands/GenerateCommand.cpp
    source/cli/commands/PlotCommand.cpp
    source/cli/commands/RenderCommand.cpp
    source/cli/commands/SnapshotCommand.cpp)
target_link_libraries (tarven_tool PUBLIC tarven::plugin PRIVATE PkgConfig::TARVEN_CODECS)

add_executable (tarven-holm source/cli/Main.cpp)
target_link_libraries (tarven-holm PRIVATE tarven_tool)
