# Text the modules read and write the same way: a jar manifest's main section
# and C string literals.
include_guard(GLOBAL)

# The main section of the manifest that file(ARCHIVE_EXTRACT) put in `dir`,
# which is removed: "\n" line ends, continuation lines joined, as the JDK's
# jar reader has it.
function(vak_manifest_main_section dir out)
    file(READ "${dir}/META-INF/MANIFEST.MF" text)
    file(REMOVE_RECURSE "${dir}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\r" "\n" text "${text}")
    string(REPLACE "\n " "" text "${text}")
    string(FIND "${text}" "\n\n" end)
    if(end GREATER -1)
        string(SUBSTRING "${text}" 0 ${end} text)
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` as a C string literal, quotes included.
function(vak_c_string_literal text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
