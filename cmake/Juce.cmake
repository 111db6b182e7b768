# JUCE 7.0.5 from Debian's juce-modules-source.

find_package (JUCE 7.0.5 CONFIG REQUIRED)
include (${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)   # our mends to it, from cmake/juce-patches/

# Definitions every JUCE compile of this project shares.
set (TARVEN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    # JACK among the Standalone's audio devices: JUCE opens libjack with dlopen when it looks for
    # devices, so nothing links it and the app starts without it (only ALSA is offered then). The
    # plug-in formats never open an audio device: for them this changes nothing.
    JUCE_JACK=1)

# JUCE's module sources compile without their warnings: they are not ours to mend, and the 70 or
# so that GCC 12 finds in them (a dangling-pointer false alarm in ListenerList, a deprecated curl
# call) would bury any of ours, which stay errors. Source properties belong to a directory: each
# target that compiles JUCE calls this for the directory it is made in.
file (GLOB TARVEN_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp" "${TARVEN_JUCE_PATCHED_DIR}/*/*.cpp")

function (tarven_compile_juce_without_warnings target)
    set_source_files_properties (${TARVEN_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                 PROPERTIES COMPILE_OPTIONS -w)
endfunction()

# A static library of ours that goes into the plug-in modules: compiled as JUCE's shared code is
# (position-independent, symbols hidden) against JUCE as the plug-in compiles it (tarven::juce,
# source/plugin), warnings as errors.
function (tarven_plugin_library target)
    set_target_properties (${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories (${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    target_link_libraries (${target} PUBLIC tarven::juce)
endfunction()
