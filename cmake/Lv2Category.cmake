# Run after JUCE has written the LV2 bundle's Turtle: declare the plug-in a distortion effect.
foreach (ttl dsp.ttl manifest.ttl)
    file (READ "${BUNDLE}/${ttl}" text)
    string (REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin, lv2:DistortionPlugin ;" text "${text}")
    file (WRITE "${BUNDLE}/${ttl}" "${text}")
endforeach()
