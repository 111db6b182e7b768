# Checks that each embedded font file is the Readex Pro 1.205 file it claims to be.
# cmake -D FONT_DIR=<folder> -D "FONTS=<file>=<sha256>;..." -P FontChecksums.cmake

foreach (entry IN LISTS FONTS)
    string (REPLACE "=" ";" entry "${entry}")
    list (GET entry 0 file_name)
    list (GET entry 1 expected)
    set (path "${FONT_DIR}/${file_name}")

    if (NOT EXISTS "${path}")
        message (FATAL_ERROR "Missing font file ${path}")
    endif()

    file (SHA256 "${path}" actual)

    if (NOT actual STREQUAL expected)
        message (FATAL_ERROR "${path} is not the expected Readex Pro 1.205 file: SHA-256 ${actual}, expected ${expected}")
    endif()
endforeach()

list (LENGTH FONTS count)
message (STATUS "${count} font files as expected")
