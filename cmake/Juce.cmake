# JUCE 7.0.5 from Debian's juce-modules-source.

find_package (JUCE 7.0.5 CONFIG REQUIRED)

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
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# JUCE's module sources compile without their warnings: they are not ours to mend, and the 70 or
# so that GCC 12 finds in them (a dangling-pointer false alarm in ListenerList, a deprecated curl
# call) would bury any of ours, which stay errors. Every target that compiles JUCE is made in
# this directory, where these properties hold.
file (GLOB TARVEN_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp")
set_source_files_properties (${TARVEN_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS -w)
