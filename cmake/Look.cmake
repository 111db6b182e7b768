# The four Readex Pro fonts (release 1.205; resources/fonts/README says where they come from),
# embedded in the plug-in for the look library.

set (TARVEN_FONT_DIR "${PROJECT_SOURCE_DIR}/resources/fonts")
set (TARVEN_FONTS
    "ReadexPro-ExtraLight.ttf=10314fabcb360bd7f4fe98a3043a9c737d75f13ea1c09758081fb68b5542b655"
    "ReadexPro-Light.ttf=6f9951bcfda50b1f305f4282480efc77a24179cb1734f617ebd6c82e9bc1fcdc"
    "ReadexPro-Regular.ttf=cf8d20680d810289ebbd85f219ecaf77d79a5a78094a1806ca1a42fcaf6fa81f"
    "ReadexPro-Medium.ttf=f5c313c71ad772613d16f5c979a4be59380b82dcd6da32d8de17702ebfda9fc8")

# The files' checksums are checked by the test Fonts.AreTheExpectedFiles (cmake/FontChecksums.cmake).
set (TARVEN_FONT_FILES)
foreach (entry IN LISTS TARVEN_FONTS)
    string (REPLACE "=" ";" entry "${entry}")
    list (GET entry 0 file_name)
    list (APPEND TARVEN_FONT_FILES "${TARVEN_FONT_DIR}/${file_name}")
endforeach()

# BinaryData::ReadexProExtraLight_ttf, ReadexProLight_ttf, ReadexProRegular_ttf, ReadexProMedium_ttf
juce_add_binary_data (tarven_fonts NAMESPACE BinaryData SOURCES ${TARVEN_FONT_FILES})
set_target_properties (tarven_fonts PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# A static library linked privately still reaches everything that links TarvenHolm.
target_link_libraries (TarvenHolm PRIVATE tarven_fonts)
