# CLAP through clap-juce-extensions (third_party/clap-juce-extensions, as upstream ships it, with the
# CLAP headers and clap-helpers it pins). Like JUCE's own format wrappers, its wrapper compiles from
# a patched copy: each patch in cmake/clap-patches/ says at its top what it mends and why; at
# configure time they are applied, in order, to a copy in <build>/clap-patched/, and configuring
# stops if one does not apply cleanly. The vendored tree is never changed.
#
# tarven_add_clap () makes a CLAP module from the plug-in's shared code much as upstream's
# clap_juce_extensions_plugin () does, but without making the shared code link the extensions'
# library (which would change the flags of every compile of ours, and which the processor does not
# use), and for any target name, so that a second, strictly checked build can sit beside it.

set (TARVEN_CLAP_DIR "${PROJECT_SOURCE_DIR}/third_party/clap-juce-extensions")
add_subdirectory ("${TARVEN_CLAP_DIR}" "${PROJECT_BINARY_DIR}/third_party/clap-juce-extensions" EXCLUDE_FROM_ALL)

file (GLOB TARVEN_CLAP_PATCHES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/clap-patches/*.patch")
list (SORT TARVEN_CLAP_PATCHES)
set (TARVEN_CLAP_WRAPPER_SOURCE "src/wrapper/clap-juce-wrapper.cpp")
set (TARVEN_CLAP_WRAPPER "${PROJECT_BINARY_DIR}/clap-patched/clap-juce-wrapper.cpp")
set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
              ${TARVEN_CLAP_PATCHES} "${TARVEN_CLAP_DIR}/${TARVEN_CLAP_WRAPPER_SOURCE}")

function (_tarven_patch_clap_wrapper)
    set (staging "${PROJECT_BINARY_DIR}/clap-patched-staging")
    file (REMOVE_RECURSE "${staging}")
    get_filename_component (folder "${staging}/${TARVEN_CLAP_WRAPPER_SOURCE}" DIRECTORY)
    file (COPY "${TARVEN_CLAP_DIR}/${TARVEN_CLAP_WRAPPER_SOURCE}" DESTINATION "${folder}")

    tarven_apply_patches (STAGING "${staging}" PATCHES ${TARVEN_CLAP_PATCHES}
                          ORIGIN "${TARVEN_CLAP_DIR}/${TARVEN_CLAP_WRAPPER_SOURCE}" KIND "CLAP wrapper")

    # A new time only when the contents change, so that configuring again rebuilds nothing.
    get_filename_component (folder "${TARVEN_CLAP_WRAPPER}" DIRECTORY)
    file (MAKE_DIRECTORY "${folder}")
    file (COPY_FILE "${staging}/${TARVEN_CLAP_WRAPPER_SOURCE}" "${TARVEN_CLAP_WRAPPER}" ONLY_IF_DIFFERENT)
    file (REMOVE_RECURSE "${staging}")
endfunction()

_tarven_patch_clap_wrapper()

# A CLAP module made from a plug-in's shared code, linking LIBRARIES (ours) for their symbols.
#   tarven_add_clap (TARGET SHARED_CODE shared-code-target ID id FEATURES feature...
#                    [LIBRARIES target...] [OUTPUT_DIR dir] [CHECKING None|Minimal|Maximal]
#                    [MISBEHAVIOUR Ignore|Terminate])
# The module is OUTPUT_DIR/<product name>.clap (by default the shared code's artefacts folder's
# CLAP/); CHECKING and MISBEHAVIOUR are clap-helpers' levels (default Minimal and Ignore, as
# upstream's). Parameters are given to hosts in JUCE's ranges (a choice's index, the output in dB).
function (tarven_add_clap target)
    cmake_parse_arguments (CLAP "" "SHARED_CODE;ID;OUTPUT_DIR;CHECKING;MISBEHAVIOUR" "FEATURES;LIBRARIES" ${ARGN})

    if (NOT CLAP_OUTPUT_DIR)
        set (CLAP_OUTPUT_DIR "$<GENEX_EVAL:$<TARGET_PROPERTY:${CLAP_SHARED_CODE},LIBRARY_OUTPUT_DIRECTORY>>/CLAP")
    endif()
    if (NOT CLAP_CHECKING)
        set (CLAP_CHECKING Minimal)
    endif()
    if (NOT CLAP_MISBEHAVIOUR)
        set (CLAP_MISBEHAVIOUR Ignore)
    endif()

    set (features)
    foreach (feature IN LISTS CLAP_FEATURES)
        list (APPEND features "\"${feature}\"")
    endforeach()
    list (JOIN features ", " features)

    add_library (${target} MODULE "${TARVEN_CLAP_WRAPPER}")
    get_target_property (product ${CLAP_SHARED_CODE} JUCE_PRODUCT_NAME)
    set_target_properties (${target} PROPERTIES
        PREFIX ""
        SUFFIX ".clap"
        OUTPUT_NAME "${product}"
        LIBRARY_OUTPUT_DIRECTORY "${CLAP_OUTPUT_DIR}"
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    # The shared code's JUCE, as a format wrapper of its own compiles against it; ours for the
    # symbols alone (see tarven_plugin_code in source/plugin).
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:${CLAP_SHARED_CODE},INCLUDE_DIRECTORIES>
                                                  "${PROJECT_SOURCE_DIR}/source")
    tarven_use_patched_juce (${target})
    target_link_libraries (${target} PRIVATE ${CLAP_SHARED_CODE} clap_juce_extensions clap-helpers clap)
    foreach (library IN LISTS CLAP_LIBRARIES)
        target_link_libraries (${target} PRIVATE "$<LINK_ONLY:${library}>")
    endforeach()

    target_compile_definitions (${target} PRIVATE
        CLAP_ID="${CLAP_ID}"
        CLAP_FEATURES=${features}
        CLAP_MANUAL_URL=""
        CLAP_SUPPORT_URL=""
        CLAP_MISBEHAVIOUR_HANDLER_LEVEL=${CLAP_MISBEHAVIOUR}
        CLAP_CHECKING_LEVEL=${CLAP_CHECKING}
        CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES=0
        CLAP_ALWAYS_SPLIT_BLOCK=0
        CLAP_USE_JUCE_PARAMETER_RANGES=CLAP_USE_JUCE_PARAMETER_RANGES_ALL
        CLAP_SUPPORTS_CUSTOM_FACTORY=0)

    # The wrapper is not ours to mend beyond its patches: compiled without its warnings, as JUCE's
    # module sources are; ours stay errors.
    set_source_files_properties ("${TARVEN_CLAP_WRAPPER}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
