# Mends to Debian's JUCE 7.0.5 where the fault is in JUCE itself. Each patch in cmake/juce-patches/
# is small, says at its top what it mends and why, and applies to the module tree as Debian ships
# it (paths from the modules folder, `-p1`). At configure time the plug-in client module (the
# format wrappers, whose sources include each other by relative path) and any other file a patch
# touches are copied into the build folder and patched there; configuring stops if a patch does not
# apply cleanly. Debian's files are never changed, and nothing else of JUCE is copied.
#
# The format wrappers are then compiled from the copy, and tarven_use_patched_juce (target) puts the
# patched tree first on a target's include path, so that `<juce_…/…>` includes of a patched header
# find the patched one.

file (GLOB TARVEN_JUCE_PATCHES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch")
list (SORT TARVEN_JUCE_PATCHES)
set (TARVEN_JUCE_PATCHED_DIR "${PROJECT_BINARY_DIR}/juce-patched")

find_program (TARVEN_PATCH_PROGRAM patch REQUIRED)

# Applies each of PATCHES, in order, to the files copied into STAGING (`-p1`), and stops
# configuring with the patch's complaint when one does not apply; ORIGIN names the tree the patches
# are for in that message, KIND the patches in the log.
# usage: tarven_apply_patches (STAGING dir PATCHES list ORIGIN text KIND text)
function (tarven_apply_patches)
    cmake_parse_arguments (PARSE_ARGV 0 arg "" "STAGING;ORIGIN;KIND" "PATCHES")
    foreach (patch IN LISTS arg_PATCHES)
        execute_process (COMMAND "${TARVEN_PATCH_PROGRAM}" --batch --forward --quiet -p1 -d "${arg_STAGING}" -i "${patch}"
                         RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if (NOT result EQUAL 0)
            message (FATAL_ERROR "${patch} does not apply to ${arg_ORIGIN}:\n${output}")
        endif()
        get_filename_component (name "${patch}" NAME)
        message (STATUS "${arg_KIND} patch applied: ${name}")
    endforeach()
endfunction()

function (_tarven_patch_juce)
    set (staging "${PROJECT_BINARY_DIR}/juce-patched-staging")
    file (REMOVE_RECURSE "${staging}")
    file (COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${staging}")

    # Files outside the plug-in client module that a patch names.
    foreach (patch IN LISTS TARVEN_JUCE_PATCHES)
        file (STRINGS "${patch}" targets REGEX "^\\+\\+\\+ ")
        foreach (line IN LISTS targets)
            string (REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t ]*).*$" "\\1" file "${line}")
            if (NOT EXISTS "${staging}/${file}")
                if (NOT EXISTS "${JUCE_MODULES_DIR}/${file}")
                    message (FATAL_ERROR "${patch} patches ${file}, which Debian's JUCE does not have")
                endif()
                get_filename_component (folder "${staging}/${file}" DIRECTORY)
                file (COPY "${JUCE_MODULES_DIR}/${file}" DESTINATION "${folder}")
            endif()
        endforeach()
    endforeach()

    tarven_apply_patches (STAGING "${staging}" PATCHES ${TARVEN_JUCE_PATCHES}
                          ORIGIN "JUCE ${JUCE_VERSION} in ${JUCE_MODULES_DIR}" KIND "JUCE")

    # Only files whose contents changed get a new time, so configuring again rebuilds nothing.
    file (GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")
    foreach (file IN LISTS staged)
        if (NOT file MATCHES "\\.orig$")
            get_filename_component (folder "${TARVEN_JUCE_PATCHED_DIR}/${file}" DIRECTORY)
            file (MAKE_DIRECTORY "${folder}")
            file (COPY_FILE "${staging}/${file}" "${TARVEN_JUCE_PATCHED_DIR}/${file}" ONLY_IF_DIFFERENT)
        endif()
    endforeach()
    file (REMOVE_RECURSE "${staging}")
endfunction()

_tarven_patch_juce()

# The format wrappers compile from the patched copy of the plug-in client module.
foreach (format IN ITEMS VST3 LV2 Standalone AU AUv3 VST Unity AAX)
    set (wrapper juce_audio_plugin_client_${format})
    if (TARGET ${wrapper})
        get_target_property (sources ${wrapper} INTERFACE_SOURCES)
        list (TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/" "${TARVEN_JUCE_PATCHED_DIR}/")
        set_target_properties (${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
    endif()
endforeach()

function (tarven_use_patched_juce target)
    target_include_directories (${target} BEFORE PRIVATE "${TARVEN_JUCE_PATCHED_DIR}")
endfunction()
