# The plug-in. Its shared-code static library holds all of JUCE and all of our own code, compiled
# once; the format wrappers, the tests, the benchmark and the tools link it (target tarven::plugin).

set (TARVEN_LV2_URI "https://quellbrook.audio/plugins/tarven-holm" CACHE STRING "LV2 URI of the plug-in")
set (TARVEN_PLUGIN_NAME "Tarven Holm")   # what hosts show; also the update document's key for it

set (TARVEN_FORMATS VST3 LV2 Standalone)
if (APPLE)
    set (TARVEN_FORMATS AU VST3 Standalone)
endif()

juce_add_plugin (TarvenHolm
    PLUGIN_NAME "${TARVEN_PLUGIN_NAME}"
    PRODUCT_NAME "TarvenHolm"
    COMPANY_NAME "Quellbrook Audio"
    COMPANY_WEBSITE "https://quellbrook.audio"
    BUNDLE_ID "audio.quellbrook.tarvenholm"
    DESCRIPTION "Warm saturation"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Qlbk
    PLUGIN_CODE Tvhm
    FORMATS ${TARVEN_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Distortion
    AU_MAIN_TYPE kAudioUnitType_Effect
    AU_EXPORT_PREFIX Tarven_HolmAU
    LV2URI "${TARVEN_LV2_URI}"
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# ThreadSanitizer's runtime is linked into executables only: the plug-in modules take it from
# the host that loads them, so they may not insist on resolving every symbol themselves.
if (TARVEN_SANITIZERS MATCHES "thread")
    foreach (format IN LISTS TARVEN_FORMATS)
        if (TARGET TarvenHolm_${format} AND NOT format STREQUAL "Standalone")
            target_link_options (TarvenHolm_${format} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()
endif()

# Every source file of our own in the plug-in.
set (TARVEN_SOURCES
    source/plugin/TarvenHolmProcessor.cpp
    source/plugin/ParameterText.cpp
    source/plugin/StateXml.cpp
    source/engine/Oversampler.cpp
    source/engine/Decibels.cpp
    source/engine/characters/LevelCompensation.cpp
    source/engine/characters/Tube.cpp
    source/engine/characters/Tape.cpp
    source/engine/characters/Iron.cpp
    source/engine/characters/Sizzle.cpp
    source/engine/characters/Shaper.cpp
    source/engine/SaturationEngine.cpp
    source/editor/TarvenHolmEditor.cpp
    source/editor/EditorPainting.cpp
    source/controls/TarvenLookAndFeel.cpp
    source/controls/Knob.cpp
    source/controls/MiniSwitch.cpp
    source/controls/SelectorSwitch.cpp
    source/tessel/look/Look.cpp
    source/tessel/update/JsonCheck.cpp
    source/tessel/update/UpdateCheck.cpp
    source/tessel/update/VersionTag.cpp
    source/tessel/update/WebPage.cpp)
target_sources (TarvenHolm PRIVATE ${TARVEN_SOURCES})

target_include_directories (TarvenHolm PUBLIC "${PROJECT_SOURCE_DIR}/source")

# The characters' curves vectorise only when the compiler may evaluate both sides of a select and
# need not set errno; neither changes a result.
set_source_files_properties (
    source/engine/Decibels.cpp
    source/engine/characters/LevelCompensation.cpp
    source/engine/characters/Tube.cpp
    source/engine/characters/Tape.cpp
    source/engine/characters/Iron.cpp
    source/engine/characters/Sizzle.cpp
    source/engine/characters/Shaper.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-fno-math-errno")

# The oversampler gives the framework's oversampler's output to the bit: each sum in the same
# order, so no product may be fused into its sum.
set_source_files_properties (source/engine/Oversampler.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

# Warnings are errors in our own code; JUCE's module sources, compiled into the same library,
# keep theirs as warnings. Everything that links tarven::plugin (below) gets the same.
set_property (SOURCE ${TARVEN_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -Werror)

target_compile_definitions (TarvenHolm PUBLIC
    ${TARVEN_JUCE_DEFINITIONS}
    # Debian's JUCE falls back to the plug-in's name, which is not a URI and which hosts refuse.
    JucePlugin_LV2URI="${TARVEN_LV2_URI}")

target_link_libraries (TarvenHolm
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Everything else links this: the shared code plus the include paths and definitions of its
# JUCE modules, without the module sources (so nothing of JUCE is compiled twice).
add_library (tarven_plugin INTERFACE)
add_library (tarven::plugin ALIAS tarven_plugin)
target_link_libraries (tarven_plugin INTERFACE TarvenHolm juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_include_directories (tarven_plugin INTERFACE $<TARGET_PROPERTY:TarvenHolm,INCLUDE_DIRECTORIES>)
target_compile_definitions (tarven_plugin INTERFACE $<TARGET_PROPERTY:TarvenHolm,COMPILE_DEFINITIONS>)
target_compile_options (tarven_plugin INTERFACE -Werror)

# Mend JUCE 7's LV2 Turtle: the plug-in class hosts sort by, and a few schema errors.
if (TARGET TarvenHolm_LV2)
    add_custom_command (TARGET TarvenHolm_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -D "BUNDLE=$<TARGET_FILE_DIR:TarvenHolm_LV2>" -D "URI=${TARVEN_LV2_URI}"
                -P "${PROJECT_SOURCE_DIR}/cmake/Lv2Turtle.cmake"
        VERBATIM)
endif()
