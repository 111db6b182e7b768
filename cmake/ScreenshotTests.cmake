# The Standalone's window on a private Xvfb server, compared with the editor's headless render.
# Skipped (77) only where no X server can be started; the packages are scripts/packages/screenshot.txt.

add_executable (screenshot_compare tests/screenshot/CompareScreenshot.cpp)
target_link_libraries (screenshot_compare PRIVATE tarven_tool)   # the plug-in and the tool's PNG writer

add_test (NAME StandaloneScreenshot.MatchesHeadlessRender
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/screenshot/standalone-screenshot.sh"
                  "$<TARGET_FILE:TarvenHolm_Standalone>"
                  "$<TARGET_FILE:tarven-holm>"
                  "$<TARGET_FILE:screenshot_compare>"
                  "${PROJECT_BINARY_DIR}/renders/standalone")
set_tests_properties (StandaloneScreenshot.MatchesHeadlessRender PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180)
