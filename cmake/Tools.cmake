# The tarven-holm command-line tool: renders files through the plug-in's processor, plots the
# characters and writes the demo material. It links the plug-in's compiled library, like the tests.

# FLAC and Ogg Vorbis through the system's libFLAC, libogg and libvorbis, for the tool alone: the
# plug-ins' JUCE is built without codecs, so the plug-ins never load them.
find_package (PkgConfig REQUIRED)
pkg_check_modules (TARVEN_CODECS REQUIRED IMPORTED_TARGET flac vorbis ogg)

add_library (tarven_tool STATIC
    tools/AudioFileFormat.cpp
    tools/AudioFiles.cpp
    tools/CompressedAudio.cpp
    tools/CharacterPlot.cpp
    tools/CommandLine.cpp
    tools/Commands.cpp
    tools/DemoSignal.cpp
    tools/GenerateCommand.cpp
    tools/OfflineRenderer.cpp
    tools/ParameterFlags.cpp
    tools/PlotCommand.cpp
    tools/RenderCommand.cpp
    tools/SnapshotCommand.cpp
    tools/StopSignals.cpp)
target_include_directories (tarven_tool PUBLIC "${PROJECT_SOURCE_DIR}/tools")
target_link_libraries (tarven_tool PUBLIC tarven::plugin PRIVATE PkgConfig::TARVEN_CODECS)

add_executable (tarven-holm tools/Main.cpp)
target_link_libraries (tarven-holm PRIVATE tarven_tool)
