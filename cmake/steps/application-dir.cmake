# cmake -DDIR=... -DKEEP=name -P: empties the application's directory before
# it is laid out again, but for KEEP (the jar made there).
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${DIR}" "${DIR}/*" "${DIR}/.*")
foreach(entry IN LISTS entries)
    if(NOT entry STREQUAL KEEP)
        file(REMOVE_RECURSE "${DIR}/${entry}")
    endif()
endforeach()
