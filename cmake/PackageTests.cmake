# The Debian package (scripts/package.sh) and what ships beside the tool: each script makes its own
# package from this build in a temporary folder, unpacks it there (nothing is installed) and exits
# 77 (skipped) only when a tool it needs is not installed (scripts/packages/package.txt).

add_test (NAME Package.ManualAndCompletion
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package/manual-and-completion.sh"
                  "$<TARGET_FILE:tarven-holm>" "${PROJECT_SOURCE_DIR}")
set_tests_properties (Package.ManualAndCompletion PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The package is made from a release build's artefacts.
if (CMAKE_BUILD_TYPE STREQUAL "Release")
    add_test (NAME Package.Contents
              COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package/package-contents.sh"
                      "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}" "$<TARGET_FILE:juce_lv2_helper>")
    add_test (NAME Package.Lintian
              COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package/lintian.sh" "${PROJECT_BINARY_DIR}")
    set_tests_properties (Package.Contents Package.Lintian PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
