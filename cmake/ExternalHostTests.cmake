# The built plug-ins in hosts that are not ours, from Debian's packages (scripts/packages/hosts.txt):
# Ardour 7 headless and its VST3 scanner (loading, and rendering against the tarven-holm tool),
# lilv's lv2info and lv2_validate, jalv on a dummy JACK server. Each script gives its host a
# temporary HOME and exits 77 (skipped) only when the host is not installed.

set (tarven_vst3 "$<TARGET_FILE_DIR:TarvenHolm_VST3>/../..")
set (tarven_lv2 "$<TARGET_FILE_DIR:TarvenHolm_LV2>")

foreach (test IN ITEMS
         "HostArdour|ardour-load.sh|${tarven_vst3};${tarven_lv2}"
         "HostArdourRender|ardour-render.sh|${tarven_vst3};${tarven_lv2};$<TARGET_FILE:tarven-holm>"
         "HostLv2Turtle|lv2-turtle.sh|${tarven_lv2};$<TARGET_FILE:juce_lv2_helper>"
         "HostJalv|jalv-run.sh|${tarven_lv2}")
    string (REPLACE "|" ";" parts "${test}")
    list (POP_FRONT parts name script)
    add_test (NAME ${name} COMMAND bash "${PROJECT_SOURCE_DIR}/tests/external-hosts/${script}" ${parts})
    set_tests_properties (${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK tarven_hosts)
endforeach()
