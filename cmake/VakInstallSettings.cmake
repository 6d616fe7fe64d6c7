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
