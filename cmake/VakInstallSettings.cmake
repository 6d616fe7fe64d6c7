# The installation's and the packages' settings, each declared and checked
# here, before any module reads them; a bad one stops the configure with a
# message that names it.
#
#   VAK_PACKAGE_NAME          the package, its directory /opt/<name>, the start command, each user's directory
#   VAK_INSTALL_JDK_VERSION   the JDK version the start command asks boot for (-jversion)
#   VAK_INSTALL_DEMO          the start command starts the demo edition (-demo)
#   VAK_INSTALL_JRE_HOME      the JRE home the start command hands to boot (-jrehome)
#   VAK_DEBIAN_JRE_DEPENDS    the Debian package's dependency on a Java runtime (without the bundled one)
#   VAK_PACKAGE_MAINTAINER    the Debian package's maintainer: Name <address>
#   VAK_DEBIAN_COPYRIGHT_FILE the Debian package's copyright file (empty: one made here)
# The package's identity (each empty: the launcher's own, as the sample ships):
#   VAK_PACKAGE_VERSION       [epoch:]upstream[-revision]: the .deb, the .tar.gz's name, the changelog
#   VAK_PACKAGE_SUMMARY       the synopsis, one line; VAK_PACKAGE_DESCRIPTION the extended description
#   VAK_PACKAGE_HOMEPAGE      an http(s) URL; VAK_PACKAGE_SECTION one of Debian's sections
#   VAK_PACKAGE_DEPENDS, VAK_PACKAGE_RECOMMENDS   relations beyond what dpkg-shlibdeps finds
#   VAK_PACKAGE_CHANGES       the changelog entry's items, ';'-separated
#   VAK_APPLICATION_MANUAL_PAGE  the command's roff page; the start command's becomes <name>-launcher(1)
#
# Read after cmake/VakRuntimeSettings.cmake: the JRE home's place depends on
# VAK_BUNDLE_RUNTIME.

# ---- The package and the start command ----
set(VAK_PACKAGE_NAME "vakboot" CACHE STRING
    "Name of the package, of its directory /opt/<name>, of the start command and of each user's directory")
if(NOT VAK_PACKAGE_NAME MATCHES "^[a-z0-9][a-z0-9.+-]+$")
    message(FATAL_ERROR "VAK_PACKAGE_NAME must be a Debian package name: lower-case letters, digits, '.', '+', '-'")
endif()
set(VAK_INSTALL_JDK_VERSION "5" CACHE STRING "JDK version the start command asks boot for (-jversion: 1.4, 1.5 or 5)")
set_property(CACHE VAK_INSTALL_JDK_VERSION PROPERTY STRINGS 1.4 1.5 5)
if(NOT VAK_INSTALL_JDK_VERSION MATCHES "^(1\\.4|1\\.5|5)$")
    message(FATAL_ERROR "VAK_INSTALL_JDK_VERSION must be 1.4, 1.5 or 5 (it is '${VAK_INSTALL_JDK_VERSION}')")
endif()
option(VAK_INSTALL_DEMO "The start command starts the demo edition (-demo)" OFF)

# ---- The JRE home ----
set(VAK_INSTALL_JRE_HOME "jre-home" CACHE STRING
    "JRE home the start command hands to boot (-jrehome), relative to the installation directory or absolute; empty: boot looks for java on PATH")
# With the bundled runtime the JRE home is made inside the installation
# directory, beside runtime/.
if(VAK_BUNDLE_RUNTIME)
    if(VAK_INSTALL_JRE_HOME STREQUAL "" OR IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}")
        message(FATAL_ERROR "VAK_BUNDLE_RUNTIME puts the JRE home inside the installation directory: "
                            "VAK_INSTALL_JRE_HOME must be a relative path (it is '${VAK_INSTALL_JRE_HOME}'), "
                            "or set VAK_BUNDLE_RUNTIME=OFF")
    endif()
    if(VAK_INSTALL_JRE_HOME MATCHES "^runtime(/|$)")
        message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not lie in runtime/, the bundled runtime's own directory "
                            "(it is '${VAK_INSTALL_JRE_HOME}')")
    endif()
endif()
if(VAK_INSTALL_JRE_HOME MATCHES "[\"'`$\\\\]")
    message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not hold quotes, '$' or backslashes")
endif()
# The package makes and removes a relative JRE home inside the installation
# directory: it must stay inside it.
if(NOT IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}" AND VAK_INSTALL_JRE_HOME MATCHES "(^|/)\\.\\.?(/|$)")
    message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not have '.' or '..' components when it is relative")
endif()

# ---- The Debian package ----
set(VAK_DEBIAN_JRE_DEPENDS "openjdk-17-jre-headless | java-runtime-headless" CACHE STRING
    "The Debian package's dependency on a Java runtime")
# The maintainer as Debian's tools take it (DEBFULLNAME and DEBEMAIL), else
# the author of the source tree's commits.
if(NOT DEFINED CACHE{VAK_PACKAGE_MAINTAINER})
    set(_vak_maintainer "")
    if(DEFINED ENV{DEBEMAIL} AND "$ENV{DEBEMAIL}" MATCHES "<.+@.+>")
        set(_vak_maintainer "$ENV{DEBEMAIL}")
    elseif(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
        set(_vak_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    else()
        find_program(_vak_git git)
        if(_vak_git)
            execute_process(COMMAND "${_vak_git}" -C "${PROJECT_SOURCE_DIR}" config user.name
                            OUTPUT_VARIABLE _vak_git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            execute_process(COMMAND "${_vak_git}" -C "${PROJECT_SOURCE_DIR}" config user.email
                            OUTPUT_VARIABLE _vak_git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(_vak_git_name AND _vak_git_email MATCHES "^[^@ ]+@[^@ ]+\\.[^@ ]+$")
                set(_vak_maintainer "${_vak_git_name} <${_vak_git_email}>")
            endif()
        endif()
    endif()
    if(_vak_maintainer STREQUAL "")
        set(_vak_maintainer "vakboot maintainers <maintainers@vakboot.example>")
        message(WARNING "No maintainer found (DEBFULLNAME and DEBEMAIL, or git's user): the Debian package says "
                        "'${_vak_maintainer}'. Set VAK_PACKAGE_MAINTAINER to 'Name <address>'.")
    endif()
    set(VAK_PACKAGE_MAINTAINER "${_vak_maintainer}" CACHE STRING "Maintainer field of the Debian package: Name <address>")
endif()
if(NOT VAK_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR "VAK_PACKAGE_MAINTAINER must read 'Name <user@host.domain>' (it is '${VAK_PACKAGE_MAINTAINER}')")
endif()
# The copyright file: the vendor's own, or one that names the maintainer as
# the holder of the whole package.
set(VAK_DEBIAN_COPYRIGHT_FILE "" CACHE FILEPATH
    "The Debian package's copyright file (machine-readable format); empty: one that names VAK_PACKAGE_MAINTAINER as the holder, all rights reserved")
if(VAK_DEBIAN_COPYRIGHT_FILE AND NOT EXISTS "${VAK_DEBIAN_COPYRIGHT_FILE}")
    message(FATAL_ERROR "VAK_DEBIAN_COPYRIGHT_FILE names no file: ${VAK_DEBIAN_COPYRIGHT_FILE}")
endif()

# ---- The package's identity ----
# What the Debian package says of itself. cpack's own variables for them
# would bypass these checks: they are refused, naming the setting to use.
foreach(_vak_pair "CPACK_PACKAGE_VERSION=VAK_PACKAGE_VERSION" "CPACK_DEBIAN_PACKAGE_VERSION=VAK_PACKAGE_VERSION"
                  "CPACK_DEBIAN_PACKAGE_RELEASE=VAK_PACKAGE_VERSION" "CPACK_DEBIAN_PACKAGE_EPOCH=VAK_PACKAGE_VERSION"
                  "CPACK_PACKAGE_DESCRIPTION_SUMMARY=VAK_PACKAGE_SUMMARY"
                  "CPACK_DEBIAN_PACKAGE_DESCRIPTION=VAK_PACKAGE_DESCRIPTION"
                  "CPACK_DEBIAN_PACKAGE_HOMEPAGE=VAK_PACKAGE_HOMEPAGE" "CPACK_PACKAGE_HOMEPAGE_URL=VAK_PACKAGE_HOMEPAGE"
                  "CPACK_DEBIAN_PACKAGE_SECTION=VAK_PACKAGE_SECTION" "CPACK_DEBIAN_PACKAGE_DEPENDS=VAK_PACKAGE_DEPENDS"
                  "CPACK_DEBIAN_PACKAGE_RECOMMENDS=VAK_PACKAGE_RECOMMENDS")
    string(REPLACE "=" ";" _vak_pair "${_vak_pair}")
    list(GET _vak_pair 0 _vak_cpack)
    list(GET _vak_pair 1 _vak_ours)
    if(DEFINED CACHE{${_vak_cpack}})
        message(FATAL_ERROR "${_vak_cpack} is set ('${${_vak_cpack}}'); the build sets it from ${_vak_ours}, which "
                            "is checked: set ${_vak_ours} instead (and unset ${_vak_cpack}: -U${_vak_cpack})")
    endif()
endforeach()

# A control field's value: one line of printable characters.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
             _vak_control_characters)
function(_vak_one_line setting)
    if("${${setting}}" MATCHES "[${_vak_control_characters}]")
        message(FATAL_ERROR "${setting} must be one line without tabs or control characters (it is '${${setting}}')")
    endif()
endfunction()

# Debian's version: [epoch:]upstream[-revision]; the upstream version starts
# with a digit and holds '-' only when a revision follows.
set(VAK_PACKAGE_VERSION "" CACHE STRING
    "Version of the packages, as Debian writes it: [epoch:]upstream[-revision] (empty: the launcher's own, ${PROJECT_VERSION})")
set(VAK_DEB_VERSION "${VAK_PACKAGE_VERSION}")
if(VAK_DEB_VERSION STREQUAL "")
    set(VAK_DEB_VERSION "${PROJECT_VERSION}")
endif()
if(NOT VAK_DEB_VERSION MATCHES "^(([0-9]+):)?([0-9][A-Za-z0-9.+~-]*)$")
    message(FATAL_ERROR "VAK_PACKAGE_VERSION must be a Debian version, [epoch:]upstream[-revision]: an optional "
                        "number and ':', then a digit, then letters, digits, '.', '+', '~' (and '-' before a "
                        "revision) (it is '${VAK_PACKAGE_VERSION}')")
endif()
set(VAK_DEB_EPOCH "${CMAKE_MATCH_2}")
set(_vak_rest "${CMAKE_MATCH_3}")
set(VAK_DEB_REVISION "")
set(VAK_DEB_UPSTREAM "${_vak_rest}")
if(_vak_rest MATCHES "^(.*)-([^-]*)$")
    set(VAK_DEB_UPSTREAM "${CMAKE_MATCH_1}")
    set(VAK_DEB_REVISION "${CMAKE_MATCH_2}")
    if(VAK_DEB_REVISION STREQUAL "")
        message(FATAL_ERROR "VAK_PACKAGE_VERSION ends in '-' without a revision after it (it is '${VAK_PACKAGE_VERSION}')")
    endif()
endif()
# Without its epoch, as Debian names files: the .tar.gz and the .deb.
set(VAK_DEB_FILE_VERSION "${_vak_rest}")

# The synopsis and the extended description, as Debian's policy wants them:
# a synopsis of one line under 80 characters, no sentence; the description
# in lines of at most 79 characters, each indented by one blank, an empty
# line as " .".
set(VAK_PACKAGE_SUMMARY "" CACHE STRING
    "The Debian package's synopsis: one line, under 80 characters, no final period (empty: the launcher's own)")
set(VAK_PACKAGE_DESCRIPTION "" CACHE STRING
    "The Debian package's extended description, its lines separated by \\n (two characters): paragraphs separated by empty lines, wrapped here; a line that starts with a blank is kept as it is (empty: the launcher's own)")
if(VAK_PACKAGE_SUMMARY STREQUAL "" AND VAK_PACKAGE_DESCRIPTION STREQUAL "")
    set(VAK_DEB_SUMMARY "Java application started by a native launcher")
    set(VAK_DEB_DESCRIPTION
        " boot finds a Java runtime, prepares the environment and starts a\n booter that loads the JVM into its own process and calls the application.")
else()
    foreach(_vak_setting VAK_PACKAGE_SUMMARY VAK_PACKAGE_DESCRIPTION)
        if("${${_vak_setting}}" STREQUAL "")
            message(FATAL_ERROR "VAK_PACKAGE_SUMMARY and VAK_PACKAGE_DESCRIPTION go together: ${_vak_setting} is "
                                "empty, and the launcher's own would describe another program than yours")
        endif()
    endforeach()
    _vak_one_line(VAK_PACKAGE_SUMMARY)
    string(LENGTH "${VAK_PACKAGE_SUMMARY}" _vak_length)
    if(_vak_length GREATER 79)
        message(FATAL_ERROR "VAK_PACKAGE_SUMMARY must be under 80 characters (it has ${_vak_length}: "
                            "'${VAK_PACKAGE_SUMMARY}')")
    endif()
    if(VAK_PACKAGE_SUMMARY MATCHES "^[ ]|[ ]$|[.]$")
        message(FATAL_ERROR "VAK_PACKAGE_SUMMARY must not begin or end with a blank, nor end with a period: it is "
                            "a phrase, not a sentence (it is '${VAK_PACKAGE_SUMMARY}')")
    endif()
    string(TOLOWER "${VAK_PACKAGE_SUMMARY}" _vak_lower)
    if(_vak_lower MATCHES "^${VAK_PACKAGE_NAME}([ ]|$)")
        message(FATAL_ERROR "VAK_PACKAGE_SUMMARY must not start with the package's name, which every listing "
                            "shows beside it (it is '${VAK_PACKAGE_SUMMARY}')")
    endif()
    # CMake's cache keeps no line end (it truncates the value there): lines
    # are separated by the two characters \n, which the cache keeps.
    string(FIND "${VAK_PACKAGE_DESCRIPTION}" "\n" _vak_at)
    if(_vak_at GREATER_EQUAL 0)
        message(FATAL_ERROR "VAK_PACKAGE_DESCRIPTION holds a line end, which CMake's cache cannot keep (the next "
                            "configure would see the first line alone): write \\n for each one")
    endif()
    string(REPLACE "\\n" "\n" _vak_description "${VAK_PACKAGE_DESCRIPTION}")
    string(REPLACE "\t" "" _vak_no_tabs "${_vak_description}")
    string(REGEX REPLACE "[\n]" "" _vak_no_lines "${_vak_no_tabs}")
    if(NOT _vak_no_tabs STREQUAL _vak_description OR _vak_no_lines MATCHES "[${_vak_control_characters}]")
        message(FATAL_ERROR "VAK_PACKAGE_DESCRIPTION must hold no tabs or control characters besides line ends")
    endif()
    # Paragraphs are filled to 79 columns after the one blank; a line that
    # starts with a blank is Debian's verbatim line.
    # A ';' of the text must not split CMake's lists of lines and words.
    string(ASCII 31 _vak_unit)
    string(REPLACE ";" "${_vak_unit}" _vak_text "${_vak_description}")
    string(REPLACE "\n" ";" _vak_lines "${_vak_text}")
    set(VAK_DEB_DESCRIPTION "")
    set(_vak_line "")
    set(_vak_paragraphs 0)
    macro(_vak_end_line)
        if(NOT _vak_line STREQUAL "")
            string(APPEND VAK_DEB_DESCRIPTION " ${_vak_line}\n")
            set(_vak_line "")
        endif()
    endmacro()
    set(_vak_blank_before ON)
    foreach(_vak_given IN LISTS _vak_lines)
        if(_vak_given MATCHES "^[ ]*$")
            _vak_end_line()
            if(NOT _vak_blank_before)
                string(APPEND VAK_DEB_DESCRIPTION " .\n")
            endif()
            set(_vak_blank_before ON)
            continue()
        endif()
        set(_vak_blank_before OFF)
        if(_vak_given MATCHES "^ ")
            _vak_end_line()
            string(LENGTH "${_vak_given}" _vak_length)
            if(_vak_length GREATER 78)
                message(FATAL_ERROR "VAK_PACKAGE_DESCRIPTION: a line kept as it is (it starts with a blank) must "
                                    "have at most 78 characters: '${_vak_given}'")
            endif()
            string(APPEND VAK_DEB_DESCRIPTION " ${_vak_given}\n")
            continue()
        endif()
        string(REGEX MATCHALL "[^ ]+" _vak_words "${_vak_given}")
        foreach(_vak_word IN LISTS _vak_words)
            string(LENGTH "${_vak_line} ${_vak_word}" _vak_length)
            if(_vak_line STREQUAL "")
                set(_vak_line "${_vak_word}")
            elseif(_vak_length GREATER 78)
                _vak_end_line()
                set(_vak_line "${_vak_word}")
            else()
                string(APPEND _vak_line " ${_vak_word}")
            endif()
        endforeach()
    endforeach()
    _vak_end_line()
    string(REGEX REPLACE "( [.]\n)+$" "" VAK_DEB_DESCRIPTION "${VAK_DEB_DESCRIPTION}")
    string(REGEX REPLACE "\n$" "" VAK_DEB_DESCRIPTION "${VAK_DEB_DESCRIPTION}")
    string(REPLACE "${_vak_unit}" ";" VAK_DEB_DESCRIPTION "${VAK_DEB_DESCRIPTION}")
    if(VAK_DEB_DESCRIPTION STREQUAL "")
        message(FATAL_ERROR "VAK_PACKAGE_DESCRIPTION holds only blanks")
    endif()
    set(VAK_DEB_SUMMARY "${VAK_PACKAGE_SUMMARY}")
endif()

set(VAK_PACKAGE_HOMEPAGE "" CACHE STRING "The Debian package's Homepage: an http:// or https:// URL (empty: none)")
if(NOT VAK_PACKAGE_HOMEPAGE STREQUAL "" AND
   NOT VAK_PACKAGE_HOMEPAGE MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~!$&'()*+,;=:@%/?#-]*)?$")
    message(FATAL_ERROR "VAK_PACKAGE_HOMEPAGE must be an http:// or https:// URL without blanks "
                        "(it is '${VAK_PACKAGE_HOMEPAGE}')")
endif()

# Debian's sections (lintian's list), in the main archive or with the area
# before them.
set(_vak_sections admin cli-mono comm database debian-installer debug devel doc editors education electronics
    embedded fonts games gnome gnu-r gnustep golang graphics hamradio haskell httpd interpreters introspection java
    javascript kde kernel libdevel libs lisp localization mail math metapackages misc net news ocaml oldlibs
    otherosfs perl php python raku ruby rust science shells sound tasks tex text utils vcs video web x11 xfce zope)
set(VAK_PACKAGE_SECTION "misc" CACHE STRING
    "The Debian package's Section: one of Debian's, optionally after contrib/, non-free/ or non-free-firmware/")
string(REGEX REPLACE "^(contrib|non-free|non-free-firmware)/" "" _vak_section "${VAK_PACKAGE_SECTION}")
if(NOT _vak_section IN_LIST _vak_sections)
    message(FATAL_ERROR "VAK_PACKAGE_SECTION must be one of Debian's sections (admin, devel, editors, java, net, "
                        "science, utils, ...), optionally after contrib/, non-free/ or non-free-firmware/ "
                        "(it is '${VAK_PACKAGE_SECTION}')")
endif()

# Relations as a binary package states them: ', ' between relations, ' | '
# between alternatives, each a package with an optional :any or :native
# and an optional (op version).
set(_vak_relation_re
    "[a-z0-9][a-z0-9.+-]+(:(any|native|[a-z0-9-]+))?( *\\( *(<<|<=|=|>=|>>) *([0-9]+:)?[0-9][A-Za-z0-9.+~:-]* *\\))?")
foreach(_vak_setting VAK_PACKAGE_DEPENDS VAK_PACKAGE_RECOMMENDS)
    set(${_vak_setting} "" CACHE STRING
        "Relations of the Debian package beyond those dpkg-shlibdeps finds, as Debian writes them: 'a (>= 1.2), b | c'")
    _vak_one_line(${_vak_setting})
    if("${${_vak_setting}}" STREQUAL "")
        continue()
    endif()
    # One alternative at a time: CMake's expressions hold few groups.
    string(REPLACE "," ";" _vak_relations "${${_vak_setting}},")
    string(REPLACE "|" ";" _vak_alternatives "${_vak_relations}")
    list(POP_BACK _vak_alternatives _vak_last)
    foreach(_vak_alternative IN LISTS _vak_alternatives)
        if(NOT _vak_alternative MATCHES "^ *${_vak_relation_re} *$")
            message(FATAL_ERROR "${_vak_setting} must hold Debian relations: packages separated by ',' with "
                                "alternatives by '|', each with an optional version as 'name (>= 1.2)'; "
                                "'${_vak_alternative}' is none (it is '${${_vak_setting}}')")
        endif()
    endforeach()
endforeach()

# The changelog entry's items; each becomes a "  * " item, wrapped.
set(VAK_PACKAGE_CHANGES "" CACHE STRING
    "The changelog entry of this version: its items, ';'-separated (empty: the launcher's own entry)")
foreach(_vak_item IN LISTS VAK_PACKAGE_CHANGES)
    if(_vak_item MATCHES "[${_vak_control_characters}]")
        message(FATAL_ERROR "VAK_PACKAGE_CHANGES: each item must be one line without tabs or control characters "
                            "(an item is '${_vak_item}')")
    endif()
endforeach()
if(NOT VAK_PACKAGE_CHANGES STREQUAL "" AND VAK_PACKAGE_CHANGES MATCHES "^[ ;]*$")
    message(FATAL_ERROR "VAK_PACKAGE_CHANGES holds no item (it is '${VAK_PACKAGE_CHANGES}')")
endif()

# The command's manual page: the vendor's, checked as lintian checks pages.
set(VAK_APPLICATION_MANUAL_PAGE "" CACHE FILEPATH
    "The application's manual page (roff, section 1), installed as <name>(1); the start command's own page becomes <name>-launcher(1), which the installed copy names in its SEE ALSO (empty: the start command's page is <name>(1))")
if(NOT VAK_APPLICATION_MANUAL_PAGE STREQUAL "")
    if(NOT IS_ABSOLUTE "${VAK_APPLICATION_MANUAL_PAGE}" OR NOT EXISTS "${VAK_APPLICATION_MANUAL_PAGE}"
       OR IS_DIRECTORY "${VAK_APPLICATION_MANUAL_PAGE}")
        message(FATAL_ERROR "VAK_APPLICATION_MANUAL_PAGE names no file by an absolute path: '${VAK_APPLICATION_MANUAL_PAGE}'")
    endif()
    file(READ "${VAK_APPLICATION_MANUAL_PAGE}" _vak_page)
    if(NOT _vak_page MATCHES "(^|\n)\\.TH +\"?[^ \n]+\"? +\"?1\"?[ \n]")
        message(FATAL_ERROR "VAK_APPLICATION_MANUAL_PAGE must be a page of section 1, with its '.TH NAME 1 ...' line "
                            "('${VAK_APPLICATION_MANUAL_PAGE}')")
    endif()
    string(REPLACE "\\-" "-" _vak_plain "${_vak_page}")
    string(REPLACE "\\fB" "" _vak_plain "${_vak_plain}")
    string(REPLACE "\\fR" "" _vak_plain "${_vak_plain}")
    string(FIND "${_vak_plain}" "${VAK_PACKAGE_NAME}-launcher" _vak_at)
    if(_vak_at LESS 0)
        # A page as upstream wrote it: the installed copy leads its reader to
        # the start command's page, in its SEE ALSO (made when it has none).
        # The copy stands for the setting from here on, in the checks too.
        set(_vak_reference ".BR ${VAK_PACKAGE_NAME}-launcher (1)")
        if(_vak_page MATCHES "(^|\n)(\\.SH +\"?SEE ALSO\"? *\n)(\\.B)?")
            set(_vak_comma "")
            if(NOT CMAKE_MATCH_3 STREQUAL "")
                set(_vak_comma ",")
            endif()
            string(REPLACE "${CMAKE_MATCH_2}" "${CMAKE_MATCH_2}${_vak_reference}${_vak_comma}\n" _vak_page "${_vak_page}")
        else()
            if(NOT _vak_page MATCHES "\n$")
                string(APPEND _vak_page "\n")
            endif()
            string(APPEND _vak_page ".SH SEE ALSO\n${_vak_reference}\n")
        endif()
        set(_vak_page_copy "${CMAKE_BINARY_DIR}/generated/manual-page/${VAK_PACKAGE_NAME}.1")
        file(WRITE "${_vak_page_copy}.new" "${_vak_page}")
        file(COPY_FILE "${_vak_page_copy}.new" "${_vak_page_copy}" ONLY_IF_DIFFERENT)
        file(REMOVE "${_vak_page_copy}.new")
        message(STATUS "VAK_APPLICATION_MANUAL_PAGE: installed with '${_vak_reference}' in its SEE ALSO, the start "
                       "command's own page")
        set(VAK_APPLICATION_MANUAL_PAGE "${_vak_page_copy}")
    endif()
    # lexgrog reads the NAME section as mandb and lintian do.
    find_program(VAK_LEXGROG lexgrog)
    if(VAK_LEXGROG)
        execute_process(COMMAND "${VAK_LEXGROG}" "${VAK_APPLICATION_MANUAL_PAGE}"
                        OUTPUT_VARIABLE _vak_whatis ERROR_VARIABLE _vak_whatis RESULT_VARIABLE _vak_rc)
        # Whatever the case its NAME line gives the command in (Debian's own
        # pages write "Name \- ..."), as lexgrog and man take it.
        string(TOLOWER "${_vak_whatis}" _vak_whatis_lower)
        string(TOLOWER "\"${VAK_PACKAGE_NAME} - " _vak_expected)
        string(FIND "${_vak_whatis_lower}" "${_vak_expected}" _vak_at)
        if(NOT _vak_rc EQUAL 0 OR _vak_at LESS 0)
            message(FATAL_ERROR "VAK_APPLICATION_MANUAL_PAGE: its NAME section must read "
                                "'${VAK_PACKAGE_NAME} \\- what it does' (lexgrog says: ${_vak_whatis})")
        endif()
    endif()
    # man --warnings as lintian runs it: groff's every warning refuses the page.
    find_program(VAK_MAN man)
    if(VAK_MAN)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
                                "${VAK_MAN}" --warnings -E UTF-8 -l -Tutf8 -Z "${VAK_APPLICATION_MANUAL_PAGE}"
                        OUTPUT_QUIET ERROR_VARIABLE _vak_warnings RESULT_VARIABLE _vak_rc)
        if(NOT _vak_rc EQUAL 0 OR NOT _vak_warnings STREQUAL "")
            message(FATAL_ERROR "VAK_APPLICATION_MANUAL_PAGE does not pass man --warnings "
                                "('${VAK_APPLICATION_MANUAL_PAGE}'):\n${_vak_warnings}")
        endif()
    endif()
endif()
