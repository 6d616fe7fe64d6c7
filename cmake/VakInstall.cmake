# The installation directory and its packages.
#
# `cmake --install` makes the directory the programs run in (they find each
# other, the jar, log/ and tmp/ relative to their working directory):
#   boot vak50 vak14 vak50_demo vak14_demo   the launcher and the four booters
#   <VAK_JAR_NAME>                           the application jar
#   <VAK_PACKAGE_NAME>                       start script: cd there, run boot
#   log/boot.log                             the boot log, shared by every user (mode 0666, log/ 0755)
#   tmp/                                     the version probe's files (mode 1777, like /tmp)
#   tools/make-jre-home                      makes a JRE home in boot's layout from a modern JDK
#   share/man/man1/boot.1, share/man/ja/man1/boot.1
# CPack makes a .tar.gz of it and a Debian package that puts it in
# /opt/<VAK_PACKAGE_NAME> and makes its JRE home when it is installed.

set(VAK_PACKAGE_NAME "vakboot" CACHE STRING
    "Name of the package, of its directory /opt/<name> and of the start script")
set(VAK_APPLICATION_JAR "" CACHE FILEPATH
    "The vendor's application jar, installed as VAK_JAR_NAME; empty: the sample application")
set(VAK_INSTALL_JDK_VERSION "5" CACHE STRING "JDK version the start script asks boot for (-jversion: 1.4, 1.5 or 5)")
set_property(CACHE VAK_INSTALL_JDK_VERSION PROPERTY STRINGS 1.4 1.5 5)
option(VAK_INSTALL_DEMO "The start script starts the demo edition (-demo)" OFF)
set(VAK_INSTALL_JRE_HOME "jre-home" CACHE STRING
    "JRE home the start script hands to boot (-jrehome), relative to the installation directory or absolute; empty: boot looks for java on PATH")
set(VAK_DEBIAN_JRE_DEPENDS "openjdk-17-jre-headless | java-runtime-headless" CACHE STRING
    "The Debian package's dependency on a Java runtime")
set(VAK_PACKAGE_MAINTAINER "vakboot maintainers <root@localhost>" CACHE STRING "Maintainer field of the Debian package")

if(NOT VAK_INSTALL_JDK_VERSION MATCHES "^(1\\.4|1\\.5|5)$")
    message(FATAL_ERROR "VAK_INSTALL_JDK_VERSION must be 1.4, 1.5 or 5 (it is '${VAK_INSTALL_JDK_VERSION}')")
endif()
if(NOT VAK_PACKAGE_NAME MATCHES "^[a-z0-9][a-z0-9.+-]+$")
    message(FATAL_ERROR "VAK_PACKAGE_NAME must be a Debian package name: lower-case letters, digits, '.', '+', '-'")
endif()
if(VAK_INSTALL_JRE_HOME MATCHES "[\"'`$\\\\]")
    message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not hold quotes, '$' or backslashes")
endif()
# The package makes and removes a relative JRE home inside the installation
# directory: it must stay inside it.
if(NOT IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}" AND VAK_INSTALL_JRE_HOME MATCHES "(^|/)\\.\\.?(/|$)")
    message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not have '.' or '..' components when it is relative")
endif()
if(VAK_APPLICATION_JAR AND NOT EXISTS "${VAK_APPLICATION_JAR}")
    message(FATAL_ERROR "VAK_APPLICATION_JAR names no file: ${VAK_APPLICATION_JAR}")
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/${VAK_PACKAGE_NAME}" CACHE PATH "The installation directory" FORCE)
endif()

set(_vak_pkg "${CMAKE_CURRENT_LIST_DIR}/../packaging")
get_filename_component(_vak_pkg "${_vak_pkg}" ABSOLUTE)
set(_vak_pkg_out "${CMAKE_BINARY_DIR}/packaging")

# ---- The installation directory ----
install(TARGETS boot vak50 vak14 vak50_demo vak14_demo RUNTIME DESTINATION .)

if(VAK_APPLICATION_JAR)
    set(_vak_install_jar "${VAK_APPLICATION_JAR}")
else()
    set(_vak_install_jar "${VAK_STAGE_DIR}/${VAK_JAR_NAME}")
endif()
install(FILES "${_vak_install_jar}" DESTINATION . RENAME "${VAK_JAR_NAME}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(VAK_INSTALL_DEMO)
    set(VAK_START_DEMO_OPTION "-demo ")
else()
    set(VAK_START_DEMO_OPTION "")
endif()
configure_file("${_vak_pkg}/start.sh.in" "${_vak_pkg_out}/${VAK_PACKAGE_NAME}" @ONLY)
install(PROGRAMS "${_vak_pkg_out}/${VAK_PACKAGE_NAME}" DESTINATION .)
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/make-jre-home" DESTINATION tools)

# The booter writes ./log/boot.log, else ./boot.log, and runs nothing when it
# can open neither. The log is one file per installation: it is shipped empty
# and writable by everyone in a directory that only its owner may change, so
# that every user's run can replace its content and nobody can replace the
# file (with a link, say).
file(WRITE "${_vak_pkg_out}/boot.log" "")
install(DIRECTORY DESTINATION log
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES "${_vak_pkg_out}/boot.log" DESTINATION log
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ WORLD_WRITE)
# boot creates and removes its version probe's files in ./tmp: writable by
# everyone, with the sticky bit, as /tmp (install() cannot set that bit).
install(DIRECTORY DESTINATION tmp)
install(CODE "execute_process(COMMAND chmod 1777 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tmp\" COMMAND_ERROR_IS_FATAL ANY)")

install(FILES "${PROJECT_SOURCE_DIR}/man/boot.1" DESTINATION share/man/man1)
install(FILES "${PROJECT_SOURCE_DIR}/man/ja/boot.1" DESTINATION share/man/ja/man1)

# ---- Packages ----
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_vak_deb_arch i386)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _vak_deb_arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _vak_rc)
    if(NOT _vak_rc EQUAL 0 OR _vak_deb_arch STREQUAL "")
        set(_vak_deb_arch amd64)
    endif()
endif()

# The Debian package's directory, and the JRE home its postinst makes there
# when the start script's JRE home lies inside the installation directory.
set(VAK_DEB_PREFIX "/opt/${VAK_PACKAGE_NAME}")
set(VAK_DEB_ARCH "${_vak_deb_arch}")
if(VAK_INSTALL_JRE_HOME STREQUAL "" OR IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}")
    set(VAK_DEB_JRE_HOME "")
else()
    set(VAK_DEB_JRE_HOME "${VAK_DEB_PREFIX}/${VAK_INSTALL_JRE_HOME}")
endif()
foreach(_vak_script postinst prerm postrm)
    configure_file("${_vak_pkg}/debian/${_vak_script}.in" "${_vak_pkg_out}/debian/${_vak_script}" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# For the package tests, which come before this file.
if(VAK_INSTALL_DEMO)
    set(_vak_demo_flag 1)
else()
    set(_vak_demo_flag 0)
endif()
file(CONFIGURE OUTPUT "${_vak_pkg_out}/install-settings.txt" CONTENT
"name ${VAK_PACKAGE_NAME}
prefix ${VAK_DEB_PREFIX}
arch ${VAK_DEB_ARCH}
jdkversion ${VAK_INSTALL_JDK_VERSION}
demo ${_vak_demo_flag}
jrehome ${VAK_INSTALL_JRE_HOME}
jredepends ${VAK_DEBIAN_JRE_DEPENDS}
cpackconfig ${CMAKE_BINARY_DIR}/CPackConfig.cmake
")
configure_file("${_vak_pkg}/CPackOptions.cmake.in" "${_vak_pkg_out}/CPackOptions.cmake" @ONLY)

set(CPACK_PACKAGE_NAME "${VAK_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "vakboot")
set(CPACK_PACKAGE_CONTACT "${VAK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Java application ${VAK_JAR_NAME} with its native launcher boot")
set(CPACK_PACKAGE_FILE_NAME "${VAK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${_vak_deb_arch}")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PROJECT_CONFIG_FILE "${_vak_pkg_out}/CPackOptions.cmake")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_vak_deb_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Java application started by a native launcher\n boot finds a Java runtime, prepares the environment and starts a\n booter that loads the JVM into its own process and calls the application.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VAK_DEBIAN_JRE_DEPENDS}")
# dpkg-shlibdeps adds what the programs need from the system (libc6,
# libstdc++6, libgcc-s1). The booters also need libjvm.so, libjava.so and
# libverify.so, which lie in no library directory and have no shlibs entry:
# shown where they are, dpkg-shlibdeps only warns about them, and the JRE
# dependency above stands for them.
get_filename_component(_vak_libjvm_dir "${VAK_LIBJVM}" DIRECTORY)
get_filename_component(_vak_libjava_dir "${VAK_LIBJAVA}" DIRECTORY)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${_vak_libjvm_dir}" "${_vak_libjava_dir}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${_vak_pkg_out}/debian/postinst" "${_vak_pkg_out}/debian/prerm" "${_vak_pkg_out}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
