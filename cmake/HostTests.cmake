# Loads the built VST3 and LV2 through JUCE's own plug-in hosting, as a host would. Hosting needs
# a JUCE compiled with the hosting formats enabled: that build serves this test only, and
# the test links nothing of the plug-in's own code.

add_library (tarven_host_juce STATIC)
target_link_libraries (tarven_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions (tarven_host_juce PUBLIC
    ${TARVEN_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_STANDALONE_APPLICATION=1)
set_target_properties (tarven_host_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_executable (host_tests tests/TestMain.cpp tests/juce-hosting/PluginHostTests.cpp)
target_include_directories (host_tests PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:tarven_host_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions (host_tests PRIVATE
    $<TARGET_PROPERTY:tarven_host_juce,COMPILE_DEFINITIONS>
    TARVEN_VST3_BINARY="$<TARGET_FILE:TarvenHolm_VST3>"
    TARVEN_LV2_BUNDLE="$<TARGET_FILE_DIR:TarvenHolm_LV2>")
target_link_libraries (host_tests PRIVATE tarven_host_juce GTest::gtest)
target_compile_options (host_tests PRIVATE -Wall -Wextra -Werror)
add_dependencies (host_tests TarvenHolm_VST3 TarvenHolm_LV2)
gtest_discover_tests (host_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
