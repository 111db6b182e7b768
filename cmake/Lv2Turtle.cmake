# Run after JUCE has written the LV2 bundle's Turtle, to mend what JUCE 7 gets wrong there:
# - the plug-in is a distortion effect (JUCE calls every effect a plain lv2:Plugin), and a
#   doap:Project, which its doap:maintainer and doap:release need;
# - in ui.ttl, ui:noUserResize is a feature, not extension data, and opts:interface is extension
#   data, not a feature;
# - the preset of the single program stores its number under a property nobody declares;
# - the maintainer's foaf:mbox is written even without an address, as <>, which hosts read as the
#   address of dsp.ttl itself.
# (How each parameter is described, a switch as atom:Bool and a choice as atom:Int with its scale
# points at its indices, JUCE's writer itself is mended for: cmake/juce-patches/0030-*.)
# Each edit must find the text it expects, so that a change in JUCE's output is noticed.

function (tarven_edit_turtle file from to)
    file (READ "${BUNDLE}/${file}" text)
    string (FIND "${text}" "${from}" at)

    if (at EQUAL -1)
        message (FATAL_ERROR "${BUNDLE}/${file}: expected text not found:\n${from}")
    endif()

    string (REPLACE "${from}" "${to}" text "${text}")
    file (WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

tarven_edit_turtle (dsp.ttl "\ta lv2:Plugin ;" "\ta lv2:Plugin, lv2:DistortionPlugin, doap:Project ;")
tarven_edit_turtle (dsp.ttl "\t\tfoaf:mbox <> ;\n" "")
tarven_edit_turtle (manifest.ttl "\ta lv2:Plugin ;" "\ta lv2:Plugin, lv2:DistortionPlugin ;")
tarven_edit_turtle (ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\topts:interface ,\n\t\tui:resize ;")
tarven_edit_turtle (ui.ttl "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
                           "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;")

file (APPEND "${BUNDLE}/manifest.ttl" "
<${URI}:Program>
\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;
\trdfs:label \"Program\" ;
\trdfs:range xsd:int .
")
