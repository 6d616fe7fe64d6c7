# The installation directory and its packages.
#
# `cmake --install` makes the directory the programs run from; nothing in it
# is writable by anyone but its owner:
#   boot vak50 vak14 vak50_demo vak14_demo   the launcher and the four booters
#   <VAK_JAR_NAME>                           the application jar
#   <VAK_PACKAGE_NAME>                       the start command (start_command/)
#   tools/make-jre-home                      makes a JRE home in boot's layout from a modern JDK
#   runtime/, <VAK_INSTALL_JRE_HOME>/        with VAK_BUNDLE_RUNTIME: the installation's own Java
#                                            runtime and a JRE home of relative links into it
#   share/man/man1/boot.1, <name>.1, and the same under share/man/ja/man1
# The start command runs boot in each user's own working directory, a mirror
# of this one with its own log/ and tmp/.
# CPack makes a .tar.gz of it and a Debian package that puts it in
# /opt/<VAK_PACKAGE_NAME>, the start command on PATH as /usr/bin/<name>, the
# manual pages where man finds them; its maintainer scripts mark the upgrade
# window in /run/<name>/upgrade for the start command; without a bundled
# runtime it depends on a Java package and makes the JRE home from it when
# installed.
include(VakText)

# Its settings are declared and checked in cmake/VakInstallSettings.cmake.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/${VAK_PACKAGE_NAME}" CACHE PATH "The installation directory" FORCE)
endif()

set(_vak_pkg "${CMAKE_CURRENT_LIST_DIR}/../packaging")
get_filename_component(_vak_pkg "${_vak_pkg}" ABSOLUTE)
set(_vak_pkg_out "${CMAKE_BINARY_DIR}/packaging")

# ---- The start command ----
# What it hands to boot is compiled in; its settings are checked
# (cmake/VakInstallSettings.cmake), so that they are plain texts.
# VAK_START_DEMO_OPTION: the option as the manual pages show it.
set(_vak_demo_flag 0)
set(VAK_START_DEMO_OPTION "")
if(VAK_INSTALL_DEMO)
    set(_vak_demo_flag 1)
    set(VAK_START_DEMO_OPTION "-demo ")
endif()
# VAK_START_COMMAND_NAME begins its messages and names the installed file a
# start re-executes after an upgrade: the package's name, or a further
# command's own.
target_compile_definitions(vak_start PRIVATE
    VAK_START_PACKAGE_NAME="${VAK_PACKAGE_NAME}"
    VAK_START_COMMAND_NAME="${VAK_PACKAGE_NAME}"
    VAK_START_JDK_VERSION="${VAK_INSTALL_JDK_VERSION}"
    VAK_START_DEMO=${_vak_demo_flag}
    VAK_START_JRE_HOME="${VAK_INSTALL_JRE_HOME}")
set_target_properties(vak_start PROPERTIES OUTPUT_NAME "${VAK_PACKAGE_NAME}")
# The application's JVM options, which the start command hands to the booter
# ($APPDIR is the installation directory when it runs): the vendor's, then the
# class path, each jar by its real path, and the application's class-data
# archive. That archive is dumped where the installation lies, from the
# training's class list (VAK_START_APP_CLASS_LIST), with the vendor's heap and
# -XX options, which shape what it holds. It goes only to the installation's
# own runtime: another JVM (VAK_JRE_HOME) cannot map it, and one it cannot map
# leaves the JVM without any, its own default one too.
set(_vak_archive_options "")
set(_vak_dump_options "")
set(_vak_class_list "")
if(VAK_BUNDLE_RUNTIME AND VAK_RUNTIME_APP_ARCHIVE_USED)
    set(_vak_archive_options "-Xlog:cds=off" "-Xlog:cds+dynamic=off")
    set(_vak_class_list "runtime/${VAK_RUNTIME_APP_CLASS_LIST}")
    foreach(_vak_option IN LISTS VAK_RUNTIME_JVM_OPTIONS)
        # One that names a user's home (an error file's place) shapes nothing
        # of the archive, which the postinst dumps for every user at once.
        if(_vak_option MATCHES "^-(XX:|Xm[sx]|Xss)" AND NOT _vak_option MATCHES "\\$HOME")
            list(APPEND _vak_dump_options "${_vak_option}")
        endif()
    endforeach()
endif()
set(_vak_start_generated "${CMAKE_BINARY_DIR}/generated/start_command")
# The options as C string literals, one a line; the file rewritten only when
# they change, so that the start command is built again only then.
function(_vak_write_start_options file)
    set(text "")
    foreach(option IN LISTS ARGN)
        vak_c_string_literal("${option}" literal)
        string(APPEND text "${literal},\n")
    endforeach()
    file(WRITE "${_vak_start_generated}/${file}.new" "${text}")
    file(COPY_FILE "${_vak_start_generated}/${file}.new" "${_vak_start_generated}/${file}" ONLY_IF_DIFFERENT)
    file(REMOVE "${_vak_start_generated}/${file}.new")
endfunction()
_vak_write_start_options(start_jvm_options.inc ${VAK_RUNTIME_JVM_OPTIONS})
_vak_write_start_options(start_archive_options.inc ${_vak_archive_options})
_vak_write_start_options(start_dump_options.inc ${_vak_dump_options})
_vak_write_start_options(start_class_path.inc ${VAK_APP_RUN_CLASS_PATH})
target_include_directories(vak_start PRIVATE "${_vak_start_generated}")
# The main class, for sun.java.command as the java launcher sets it; none
# when the boot class is the vendor's own (its name is one of the hidden ones).
target_compile_definitions(vak_start PRIVATE VAK_START_MAIN_CLASS="${VAK_APPLICATION_MAIN_CLASS}")
# The archive's class list, relative to the installation ("": no archive), and
# where the Debian package's postinst dumps the archive for every user.
target_compile_definitions(vak_start PRIVATE VAK_START_APP_CLASS_LIST="${_vak_class_list}"
                           VAK_START_SYSTEM_ARCHIVE="/var/cache/${VAK_PACKAGE_NAME}/application.jsa"
                           VAK_START_PACKAGE_PREFIX="/opt/${VAK_PACKAGE_NAME}")

# Each further command (cmake/VakApplication.cmake) is the same start command
# built again under its own name, with its own main class for sun.java.command:
# it shares the package's per-user directory, runtime and archives.
get_target_property(_vak_start_sources vak_start SOURCES)
get_target_property(_vak_start_dir vak_start SOURCE_DIR)
list(TRANSFORM _vak_start_sources PREPEND "${_vak_start_dir}/")
get_target_property(_vak_start_definitions vak_start COMPILE_DEFINITIONS)
# Each further command is built as the start command is: its libraries and link options.
get_target_property(_vak_start_libraries vak_start LINK_LIBRARIES)
get_target_property(_vak_start_link_options vak_start LINK_OPTIONS)
list(FILTER _vak_start_definitions EXCLUDE REGEX "^VAK_START_(MAIN_CLASS|COMMAND_NAME)=")
set(_vak_command_targets "")
foreach(_vak_command IN LISTS VAK_APP_COMMANDS)
    set(_vak_target "vak_start_command_${_vak_command}")
    string(MAKE_C_IDENTIFIER "${_vak_target}" _vak_target)
    add_executable(${_vak_target} ${_vak_start_sources})
    target_link_libraries(${_vak_target} PRIVATE ${_vak_start_libraries})
    if(_vak_start_link_options)
        target_link_options(${_vak_target} PRIVATE ${_vak_start_link_options})
    endif()
    vak_lean_launcher(${_vak_target})
    target_include_directories(${_vak_target} PRIVATE "${_vak_start_dir}" "${_vak_start_generated}")
    target_compile_definitions(${_vak_target} PRIVATE ${_vak_start_definitions}
                               VAK_START_MAIN_CLASS="${VAK_APP_COMMAND_MAIN_${_vak_command}}"
                               VAK_START_COMMAND_NAME="${_vak_command}")
    set_target_properties(${_vak_target} PROPERTIES OUTPUT_NAME "${_vak_command}"
                          RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/commands")
    list(APPEND _vak_command_targets ${_vak_target})
endforeach()

# ---- The installation directory ----
# Directories install() makes are 0755 whatever the umask of who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS boot vak50 vak14 vak50_demo vak14_demo vak_start ${_vak_command_targets} RUNTIME DESTINATION .)

# The application (cmake/VakApplication.cmake): its jar, lib/ and its files,
# byte for byte and with their times, which a class-data archive checks.
# A file given as a link is installed as the file it names, under the link's name.
get_filename_component(_vak_real "${VAK_APP_JAR_FILE}" REALPATH)
install(FILES "${_vak_real}" DESTINATION . RENAME "${VAK_JAR_NAME}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(_vak_jar IN LISTS VAK_APP_LIB_JARS)
    get_filename_component(_vak_name "${_vak_jar}" NAME)
    get_filename_component(_vak_real "${_vak_jar}" REALPATH)
    install(FILES "${_vak_real}" DESTINATION lib RENAME "${_vak_name}"
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
foreach(_vak_given IN LISTS VAK_APP_FILES)
    get_filename_component(_vak_name "${_vak_given}" NAME)
    get_filename_component(_vak_file "${_vak_given}" REALPATH)
    execute_process(COMMAND test -x "${_vak_file}" RESULT_VARIABLE _vak_rc)
    if(IS_DIRECTORY "${_vak_file}")
        # Modes as they are, executables kept; then nothing others could write.
        install(DIRECTORY "${_vak_file}/" DESTINATION "${_vak_name}" USE_SOURCE_PERMISSIONS)
        install(CODE "execute_process(COMMAND chmod -R go-w \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_vak_name}\" COMMAND_ERROR_IS_FATAL ANY)")
    elseif(_vak_rc EQUAL 0)
        install(PROGRAMS "${_vak_file}" DESTINATION . RENAME "${_vak_name}")
    else()
        install(FILES "${_vak_file}" DESTINATION . RENAME "${_vak_name}"
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/make-jre-home" DESTINATION tools)
vak_install_bundled_runtime()
if(VAK_BUNDLE_RUNTIME)
    # The runtime's modes and stripping (cmake/steps/runtime-install.cmake.in).
    # The recorder of the JRE home's answer by its target: file(GENERATE) gives its path.
    set(VAK_JAVA_ANSWER_RECORD "$<TARGET_FILE:vak_java_answer_record>")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/steps/runtime-install.cmake.in" "${_vak_pkg_out}/runtime-install.cmake.in" @ONLY)
    file(GENERATE OUTPUT "${_vak_pkg_out}/runtime-install.cmake" INPUT "${_vak_pkg_out}/runtime-install.cmake.in")
    install(SCRIPT "${_vak_pkg_out}/runtime-install.cmake")
endif()

# The manual pages: boot(1), and the start command's, named after the
# package; with the vendor's page for the command, the start command's own
# becomes <name>-launcher(1), which the vendor's page names.
set(_vak_man_out "${CMAKE_BINARY_DIR}/man")
configure_file("${PROJECT_SOURCE_DIR}/man/boot.1" "${_vak_man_out}/man1/boot.1" COPYONLY)
configure_file("${PROJECT_SOURCE_DIR}/man/ja/boot.1" "${_vak_man_out}/ja/man1/boot.1" COPYONLY)
string(TOUPPER "${VAK_PACKAGE_NAME}" VAK_PACKAGE_NAME_UPPER)
set(VAK_START_PAGE_NAME "${VAK_PACKAGE_NAME}")
if(VAK_APPLICATION_MANUAL_PAGE)
    set(VAK_START_PAGE_NAME "${VAK_PACKAGE_NAME}-launcher")
endif()
string(TOUPPER "${VAK_START_PAGE_NAME}" VAK_START_PAGE_NAME_UPPER)
configure_file("${PROJECT_SOURCE_DIR}/man/start-command.1.in" "${_vak_man_out}/man1/${VAK_START_PAGE_NAME}.1" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/man/ja/start-command.1.in" "${_vak_man_out}/ja/man1/${VAK_START_PAGE_NAME}.1" @ONLY)
set(VAK_MAN_PAGES "man1/${VAK_START_PAGE_NAME}.1" "ja/man1/${VAK_START_PAGE_NAME}.1")
if(VAK_APPLICATION_MANUAL_PAGE)
    configure_file("${VAK_APPLICATION_MANUAL_PAGE}" "${_vak_man_out}/man1/${VAK_PACKAGE_NAME}.1" COPYONLY)
    list(APPEND VAK_MAN_PAGES "man1/${VAK_PACKAGE_NAME}.1")
endif()
# A further command's page is the package command's (the vendor's page, in
# Japanese the start command's): they take the same options and environment.
foreach(_vak_command IN LISTS VAK_APP_COMMANDS)
    file(WRITE "${_vak_man_out}/man1/${_vak_command}.1" ".so man1/${VAK_PACKAGE_NAME}.1\n")
    file(WRITE "${_vak_man_out}/ja/man1/${_vak_command}.1" ".so man1/${VAK_START_PAGE_NAME}.1\n")
    list(APPEND VAK_MAN_PAGES "man1/${_vak_command}.1" "ja/man1/${_vak_command}.1")
endforeach()
# Pages of an earlier configure under the other names.
foreach(_vak_page "man1/${VAK_PACKAGE_NAME}.1" "man1/${VAK_PACKAGE_NAME}-launcher.1" "ja/man1/${VAK_PACKAGE_NAME}.1"
                  "ja/man1/${VAK_PACKAGE_NAME}-launcher.1")
    if(NOT _vak_page IN_LIST VAK_MAN_PAGES)
        file(REMOVE "${_vak_man_out}/${_vak_page}")
    endif()
endforeach()
install(FILES "${_vak_man_out}/man1/boot.1" DESTINATION share/man/man1)
install(FILES "${_vak_man_out}/ja/man1/boot.1" DESTINATION share/man/ja/man1)
foreach(_vak_page IN LISTS VAK_MAN_PAGES)
    get_filename_component(_vak_dir "${_vak_page}" DIRECTORY)
    install(FILES "${_vak_man_out}/${_vak_page}" DESTINATION "share/man/${_vak_dir}")
endforeach()

# ---- Packages ----
if(VAK_TARGET_I386)
    set(_vak_deb_arch i386)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _vak_deb_arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _vak_rc)
    if(NOT _vak_rc EQUAL 0 OR _vak_deb_arch STREQUAL "")
        set(_vak_deb_arch amd64)
    endif()
endif()

# The Debian package's directory, and the JRE home its postinst makes there
# when the start command's JRE home lies inside the installation directory.
set(VAK_DEB_PREFIX "/opt/${VAK_PACKAGE_NAME}")
set(VAK_DEB_ARCH "${_vak_deb_arch}")
if(VAK_BUNDLE_RUNTIME OR VAK_INSTALL_JRE_HOME STREQUAL "" OR IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}")
    set(VAK_DEB_JRE_HOME "")
else()
    set(VAK_DEB_JRE_HOME "${VAK_DEB_PREFIX}/${VAK_INSTALL_JRE_HOME}")
endif()
# The application's class-data archive, which the postinst dumps for every
# user where the package puts the installation (the start command's
# VAK_START_SYSTEM_ARCHIVE), with the class path and options the start command
# gives the application's JVM; the postrm removes it.
set(VAK_DEB_CLASS_LIST "")
set(VAK_DEB_DUMP_OPTIONS "")
set(VAK_DEB_CLASS_PATH "")
if(_vak_class_list)
    set(VAK_DEB_CLASS_LIST "${VAK_DEB_PREFIX}/${_vak_class_list}")
    foreach(_vak_option IN LISTS _vak_dump_options)
        string(REPLACE "$APPDIR" "${VAK_DEB_PREFIX}" _vak_option "${_vak_option}")
        string(APPEND VAK_DEB_DUMP_OPTIONS " '${_vak_option}'")
    endforeach()
    set(_vak_entries ${VAK_APP_RUN_CLASS_PATH})
    list(TRANSFORM _vak_entries PREPEND "${VAK_DEB_PREFIX}/")
    list(JOIN _vak_entries ":" VAK_DEB_CLASS_PATH)
endif()
set(VAK_DEB_ARCHIVE_DIR "/var/cache/${VAK_PACKAGE_NAME}")
foreach(_vak_script preinst postinst prerm postrm)
    configure_file("${_vak_pkg}/debian/${_vak_script}.in" "${_vak_pkg_out}/debian/${_vak_script}" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# With the runtime in the package, what it and the programs need of the system
# comes from dpkg-shlibdeps alone.
set(_vak_bundled_flag 0)
set(_vak_deb_jre_depends "${VAK_DEBIAN_JRE_DEPENDS}")
if(VAK_BUNDLE_RUNTIME)
    set(_vak_bundled_flag 1)
    set(_vak_deb_jre_depends "")
endif()
# For the package tests, which come before this file.
file(CONFIGURE OUTPUT "${_vak_pkg_out}/install-settings.txt" CONTENT
"name ${VAK_PACKAGE_NAME}
prefix ${VAK_DEB_PREFIX}
arch ${VAK_DEB_ARCH}
jdkversion ${VAK_INSTALL_JDK_VERSION}
demo ${_vak_demo_flag}
jrehome ${VAK_INSTALL_JRE_HOME}
jredepends ${_vak_deb_jre_depends}
bundled ${_vak_bundled_flag}
cpackconfig ${CMAKE_BINARY_DIR}/CPackConfig.cmake
version ${VAK_DEB_VERSION}
fileversion ${VAK_DEB_FILE_VERSION}
startpage ${VAK_START_PAGE_NAME}
")
configure_file("${_vak_pkg}/CPackOptions.cmake.in" "${_vak_pkg_out}/CPackOptions.cmake" @ONLY)

# ---- The Debian package's files outside /opt/<name> ----
# The start command on PATH, its manual pages where man looks, the copyright
# file, the changelog and lintian's overrides. They are installed only into a
# staging tree (DESTDIR) for /opt/<name>, as cpack makes for the package:
# never into the system by a plain `cmake --install`. boot(1) stays in the
# installation directory, so that two applications of this launcher can be
# installed side by side.
# The copyright file: the vendor's own, or one that names the maintainer as
# the holder of the whole package.
string(REGEX REPLACE " *<.*" "" VAK_PACKAGE_COPYRIGHT_HOLDER "${VAK_PACKAGE_MAINTAINER}")
string(TIMESTAMP VAK_COPYRIGHT_YEAR "%Y" UTC)
if(VAK_BUNDLE_RUNTIME)
    file(READ "${_vak_pkg}/debian/copyright-runtime" VAK_COPYRIGHT_RUNTIME)
    set(VAK_LINTIAN_RUNTIME_OVERRIDES
"# The bundled runtime's own jar, part of the runtime in the same directory.
${VAK_PACKAGE_NAME}: jar-not-in-usr-share [opt/${VAK_PACKAGE_NAME}/runtime/lib/jrt-fs.jar]
# The VM keeps its symbols, as in Debian's own JRE: native memory tracking and
# crash reports name its functions by them.
${VAK_PACKAGE_NAME}: unstripped-binary-or-object [opt/${VAK_PACKAGE_NAME}/runtime/lib/${VAK_RUNTIME_VM}/libjvm.so]
")
    if(VAK_TARGET_I386)
        string(APPEND VAK_LINTIAN_RUNTIME_OVERRIDES
"# The i386 VM holds code compiled without -fPIC by its makers, as in Debian's own JRE.
${VAK_PACKAGE_NAME}: specific-address-in-shared-library [opt/${VAK_PACKAGE_NAME}/runtime/lib/${VAK_RUNTIME_VM}/libjvm.so]
")
    endif()
else()
    set(VAK_COPYRIGHT_RUNTIME "")
    set(VAK_LINTIAN_RUNTIME_OVERRIDES "")
endif()
# The application's jars in lib/ (cmake/VakApplication.cmake), for the same
# reason as its jar beside the launcher: its own, named by its class path.
if(VAK_APP_LIB_JARS)
    string(APPEND VAK_LINTIAN_RUNTIME_OVERRIDES
"# The application's own jars, which its class path names in lib/; no libraries for other packages.
${VAK_PACKAGE_NAME}: jar-not-in-usr-share [opt/${VAK_PACKAGE_NAME}/lib/*]
")
endif()
# lintian reads only the first line of a manifest's attribute: a Class-Path
# longer than the JAR format's 72 bytes, wrapped onto further lines as the
# format asks, reads to it as an entry cut short that the package lacks.
if(VAK_APP_CLASS_PATH_WRAPS)
    string(APPEND VAK_LINTIAN_RUNTIME_OVERRIDES
"# The Class-Path wraps at 72 bytes, as the JAR format asks; lintian reads its first line alone, an entry cut short.
${VAK_PACKAGE_NAME}: classpath-contains-relative-path * [opt/${VAK_PACKAGE_NAME}/${VAK_JAR_NAME}]
")
endif()
# The changelog: the launcher's own entry, or the vendor's items, dated by
# SOURCE_DATE_EPOCH when it is set (string(TIMESTAMP) reads it). A version
# with a Debian revision is no native package: its file is changelog.Debian.
if(VAK_PACKAGE_CHANGES STREQUAL "")
    set(VAK_CHANGELOG_ITEMS
"  * The application and its native launcher: boot, the booters vak50, vak14,
    vak50_demo and vak14_demo, and the start command ${VAK_PACKAGE_NAME},
    which runs the application in a private working directory per user and
    ends with its exit status.
")
    set(VAK_CHANGELOG_DATE "Sun, 20 Dec 2026 12:00:00 +0000")
else()
    set(VAK_CHANGELOG_ITEMS "")
    foreach(_vak_item IN LISTS VAK_PACKAGE_CHANGES)
        string(STRIP "${_vak_item}" _vak_item)
        if(_vak_item STREQUAL "")
            continue()
        endif()
        string(REGEX MATCHALL "[^ ]+" _vak_words "${_vak_item}")
        set(_vak_line "  *")
        foreach(_vak_word IN LISTS _vak_words)
            string(LENGTH "${_vak_line} ${_vak_word}" _vak_length)
            if(_vak_length GREATER 79 AND NOT _vak_line MATCHES "^ +\\*?$")
                string(APPEND VAK_CHANGELOG_ITEMS "${_vak_line}\n")
                set(_vak_line "   ")
            endif()
            string(APPEND _vak_line " ${_vak_word}")
        endforeach()
        string(APPEND VAK_CHANGELOG_ITEMS "${_vak_line}\n")
    endforeach()
    # English names whatever the builder's locale.
    set(_vak_week_days Sun Mon Tue Wed Thu Fri Sat)
    set(_vak_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    string(TIMESTAMP _vak_day "%d" UTC)
    string(TIMESTAMP _vak_weekday "%w" UTC)
    string(TIMESTAMP _vak_month "%m" UTC)
    string(TIMESTAMP _vak_rest "%Y %H:%M:%S" UTC)
    list(GET _vak_week_days ${_vak_weekday} _vak_weekday)
    math(EXPR _vak_month "${_vak_month} - 1")
    list(GET _vak_months ${_vak_month} _vak_month)
    set(VAK_CHANGELOG_DATE "${_vak_weekday}, ${_vak_day} ${_vak_month} ${_vak_rest} +0000")
endif()
set(VAK_CHANGELOG_FILE changelog.gz)
if(NOT VAK_DEB_REVISION STREQUAL "")
    set(VAK_CHANGELOG_FILE changelog.Debian.gz)
endif()
# A first revision with one changelog entry reads to lintian as a first upload
# to Debian, which closes an ITP bug; a vendor's own package closes none.
if(VAK_DEB_REVISION MATCHES "^(0\\.)?1$")
    string(APPEND VAK_LINTIAN_RUNTIME_OVERRIDES
"# A vendor's own package, not uploaded to Debian: no ITP bug to close.
${VAK_PACKAGE_NAME}: initial-upload-closes-no-bugs [usr/share/doc/${VAK_PACKAGE_NAME}/changelog.Debian.gz:1]
")
endif()
foreach(_vak_file copyright changelog lintian-overrides jvm-options conffiles)
    configure_file("${_vak_pkg}/debian/${_vak_file}.in" "${_vak_pkg_out}/debian/${_vak_file}" @ONLY)
endforeach()
if(VAK_DEBIAN_COPYRIGHT_FILE)
    configure_file("${VAK_DEBIAN_COPYRIGHT_FILE}" "${_vak_pkg_out}/debian/copyright" COPYONLY)
endif()
find_program(VAK_GZIP gzip REQUIRED)
configure_file("${_vak_pkg}/debian/install-files.cmake.in" "${_vak_pkg_out}/debian/install-files.cmake" @ONLY)
install(SCRIPT "${_vak_pkg_out}/debian/install-files.cmake")

set(CPACK_PACKAGE_NAME "${VAK_PACKAGE_NAME}")
# cpack says which project it installs: the package's name, not this build's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${VAK_PACKAGE_NAME};ALL;/")
set(CPACK_PACKAGE_VERSION "${VAK_DEB_UPSTREAM}")
set(CPACK_PACKAGE_VENDOR "vakboot")
set(CPACK_PACKAGE_CONTACT "${VAK_PACKAGE_MAINTAINER}")
# cpack puts this synopsis in front of the description below: the launcher's
# own package keeps the two it always had.
if(VAK_PACKAGE_SUMMARY)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VAK_DEB_SUMMARY}")
else()
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Java application ${VAK_JAR_NAME} with its native launcher boot")
endif()
set(CPACK_PACKAGE_FILE_NAME "${VAK_PACKAGE_NAME}-${VAK_DEB_FILE_VERSION}-linux-${_vak_deb_arch}")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PROJECT_CONFIG_FILE "${_vak_pkg_out}/CPackOptions.cmake")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

# Debian's file name, without the epoch (cpack's DEB-DEFAULT keeps it).
set(CPACK_DEBIAN_FILE_NAME "${VAK_PACKAGE_NAME}_${VAK_DEB_FILE_VERSION}_${_vak_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_vak_deb_arch}")
# The identity (cmake/VakInstallSettings.cmake checked it): CPACK_DEBIAN_PACKAGE_VERSION
# without epoch and revision, which cpack puts around it.
set(CPACK_DEBIAN_PACKAGE_VERSION "${VAK_DEB_UPSTREAM}")
if(NOT VAK_DEB_REVISION STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_RELEASE "${VAK_DEB_REVISION}")
endif()
if(NOT VAK_DEB_EPOCH STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_EPOCH "${VAK_DEB_EPOCH}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "${VAK_PACKAGE_SECTION}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(VAK_PACKAGE_SUMMARY)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VAK_DEB_DESCRIPTION}")
    # cpack strips the last line, and then indents every line again when a
    # verbatim one is last: packaging/deb-finish.cmake puts this one back.
    file(WRITE "${_vak_pkg_out}/debian/description" "Description: ${VAK_DEB_SUMMARY}\n${VAK_DEB_DESCRIPTION}\n")
    set(CPACK_VAK_DESCRIPTION_FILE "${_vak_pkg_out}/debian/description")
else()
    file(REMOVE "${_vak_pkg_out}/debian/description")
    set(CPACK_VAK_DESCRIPTION_FILE "")
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VAK_DEB_SUMMARY}\n${VAK_DEB_DESCRIPTION}")
endif()
if(VAK_PACKAGE_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VAK_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_vak_deb_jre_depends}")
if(VAK_PACKAGE_DEPENDS)
    if(CPACK_DEBIAN_PACKAGE_DEPENDS)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${VAK_PACKAGE_DEPENDS}")
endif()
if(VAK_PACKAGE_RECOMMENDS)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${VAK_PACKAGE_RECOMMENDS}")
endif()
# dpkg-shlibdeps adds what the programs need from the system (libc6,
# libstdc++6, libgcc-s1). The booters also need libjvm.so, libjava.so and
# libverify.so, which lie in no library directory and have no shlibs entry:
# shown where they are (in the package's runtime/, or the system's JDK),
# dpkg-shlibdeps only warns about them; without a bundled runtime the JRE
# dependency above stands for them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VAK_BUNDLE_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VAK_RUNTIME_LIBRARY_DIRS})
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${VAK_LIBJVM_DIR}" "${VAK_LIBJAVA_DIR}")
endif()
# The maintainer scripts mark the upgrade window for the start command (the
# preinst; the postinst and postrm end it), and without the bundled runtime
# make and remove the JRE home from the system's Java (the postinst, the prerm).
# The administrator's JVM options (/etc/<name>/jvm-options, comments only) are
# a conffile: an upgrade keeps the edits, purge removes it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_vak_pkg_out}/debian/preinst" "${_vak_pkg_out}/debian/postinst"
    "${_vak_pkg_out}/debian/postrm" "${_vak_pkg_out}/debian/conffiles")
if(VAK_DEB_JRE_HOME)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_vak_pkg_out}/debian/prerm")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
