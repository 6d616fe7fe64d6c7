# Run by cpack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS).
# - /opt itself leaves the files' member: base-files makes it on every
#   system, and a package that lists it is its last owner on removal, so
#   dpkg -P tried to remove it and warned that it was not empty.
# - A vendor's description goes back as it was formatted (cpack strips its
#   last line, and then indents the whole again).
# - cpack counts every symbolic link as the file it points to, so the JRE
#   home's links into runtime/ counted libjvm.so twice. Installed-Size is
#   counted again from the files' member as dpkg-gencontrol counts it: each
#   file and link in KiB rounded up, 1 KiB for each directory.
find_program(_vak_dpkg_deb dpkg-deb REQUIRED)
find_program(_vak_ar ar REQUIRED)
find_program(_vak_tar tar REQUIRED)
find_program(_vak_gzip gzip REQUIRED)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/steps/run-checked.cmake")

function(_vak_run)
    vak_run_checked("Finishing the Debian package: ${ARGN}" SEPARATE ${ARGN})
    set(_vak_out "${_vak_out}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(work "${CPACK_TOPLEVEL_DIRECTORY}/deb-finish")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/control")
    _vak_run(${_vak_ar} t "${deb}")
    string(REGEX MATCHALL "[^\n]+" members "${_vak_out}")
    _vak_run(${CMAKE_COMMAND} -E chdir "${work}" ${_vak_ar} x "${deb}")

    # The files' member, without ./opt/ (gzip, as cpack compresses it by default).
    set(data ${members})
    list(FILTER data INCLUDE REGEX "^data\\.tar\\.gz$")
    if(NOT data)
        message(FATAL_ERROR "${deb}: no data.tar.gz member (${members})")
    endif()
    execute_process(COMMAND ${_vak_gzip} -dc "${work}/${data}" OUTPUT_FILE "${work}/data.tar" COMMAND_ERROR_IS_FATAL ANY)
    # Made again from its own entries in their order (tar --delete loses
    # some of cpack's): modes, times and links as they were, owned by root.
    _vak_run(${_vak_tar} -tf "${work}/data.tar")
    string(REGEX REPLACE "(^|\n)\\./opt/\n" "\\1" names "${_vak_out}")
    file(WRITE "${work}/data-names" "${names}")
    file(MAKE_DIRECTORY "${work}/data")
    _vak_run(${_vak_tar} -xpf "${work}/data.tar" -C "${work}/data")
    _vak_run(${_vak_tar} --format=gnu --owner=0 --group=0 --no-recursion --verbatim-files-from
             -C "${work}/data" -cf "${work}/data.tar" -T "${work}/data-names")
    file(REMOVE_RECURSE "${work}/data")
    execute_process(COMMAND ${_vak_gzip} -9nc "${work}/data.tar" OUTPUT_FILE "${work}/${data}" COMMAND_ERROR_IS_FATAL ANY)

    # "-rw-r--r-- root/root 1234 2026-01-01 00:00 ./opt/..." per entry.
    _vak_run(${_vak_tar} -tvf "${work}/data.tar")
    file(REMOVE "${work}/data.tar")
    string(REGEX MATCHALL "(^|\n)[-dlhcbps][^ ]* +[^ ]+ +[0-9]+" entries "${_vak_out}")
    set(kib 0)
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "([-dlhcbps])[^ ]* +[^ ]+ +([0-9]+)$" _ "${entry}")
        if(CMAKE_MATCH_1 STREQUAL "-")
            math(EXPR kib "${kib} + (${CMAKE_MATCH_2} + 1023) / 1024")
        elseif(NOT CMAKE_MATCH_1 STREQUAL "h")  # a hard link's file is counted once
            # A directory; a symbolic link: its own size, its target's name, rounded up.
            math(EXPR kib "${kib} + 1")
        endif()
    endforeach()

    set(control ${members})
    list(FILTER control INCLUDE REGEX "^control\\.tar")
    _vak_run(${_vak_tar} -xpf "${work}/${control}" -C "${work}/control")
    _vak_run(${_vak_tar} -tf "${work}/${control}")
    string(REGEX MATCHALL "[^\n]+" names "${_vak_out}")
    file(READ "${work}/control/control" fields)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" new "${fields}")
    if(new STREQUAL fields AND NOT fields MATCHES "\nInstalled-Size: ${kib}\n")
        message(FATAL_ERROR "Installed-Size: no such field in the control file of ${deb}")
    endif()
    # The vendor's description as cmake/VakInstall.cmake formatted it.
    if(CPACK_VAK_DESCRIPTION_FILE)
        file(READ "${CPACK_VAK_DESCRIPTION_FILE}" description)
        string(REPLACE "\\" "\\\\" description "${description}")
        string(REGEX REPLACE "(^|\n)Description: [^\n]*(\n [^\n]*)*\n" "\\1${description}" new "${new}")
    endif()
    file(WRITE "${work}/control/control" "${new}")
    file(REMOVE "${work}/${control}")
    _vak_run(${_vak_tar} --format=gnu --owner=0 --group=0 --numeric-owner --auto-compress -cf "${work}/${control}"
        -C "${work}/control" ${names})
    file(REMOVE "${deb}")
    # The members in their order (debian-binary first); D: no owner, time or mode of ours.
    list(TRANSFORM members PREPEND "${work}/")
    _vak_run(${_vak_ar} rcD "${deb}" ${members})
    file(REMOVE_RECURSE "${work}")
    message(STATUS "Installed-Size: ${kib} KiB in ${deb}, /opt not its own")
endforeach()
