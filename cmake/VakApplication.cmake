# The vendor's application: its jars, its files and how it is started. Every
# setting is declared and checked here, when it is read; a bad one stops the
# configure with a message that names it.
#
#   VAK_APPLICATION_JAR           the application jar (empty: the sample application)
#   VAK_APPLICATION_LIBRARIES     jars installed unchanged in lib/, on the class path after it, in order
#   VAK_APPLICATION_MAIN_CLASS    a class with main(String[]): the build generates the boot class
#   VAK_APPLICATION_WINDOW_CLASS  the X class of the application's windows (default: as plain java gives,
#                                 the main class's full name with '-' for '.': org-example-app-Main)
#   VAK_APPLICATION_FILES         files and directories installed as they are beside the programs
#   VAK_APPLICATION_HEADLESS      the application never opens a window (OFF by default)
#   VAK_APPLICATION_COMMANDS      further commands, NAME=MAIN.CLASS, each a start command of its own
#   VAK_APPLICATION_ARGUMENTS     arguments the main class gets before the user's (the training's too)
# and, for each further command NAME as given there, optionally:
#   VAK_COMMAND_<NAME>_WINDOW_CLASS   the X class of its windows (default: its main class's full name, '-' for '.')
#   VAK_COMMAND_<NAME>_TRAINING_ARGS  the arguments of its own training run (empty: none)
#   VAK_COMMAND_<NAME>_ARGUMENTS      arguments its main class gets before the user's
#   VAK_COMMAND_<NAME>_DESKTOP_NAME, _GENERIC_NAME, _COMMENT, _KEYWORDS, _ICON, _CATEGORIES, _MIME_TYPES,
#   _URLS, _STARTUP_NOTIFY, _STARTUP_WM_CLASS  its desktop entry, as VAK_DESKTOP_... (cmake/VakDesktop.cmake checks them)
# A VAK_COMMAND_... setting of no command of the list is refused.
#
# How the jars reach the booter's class path, which is <VAK_JAR_NAME> alone:
# with neither libraries nor a main class, the application jar is installed as
# VAK_JAR_NAME, as it is. Otherwise VAK_JAR_NAME is a jar made here, whose
# manifest's Class-Path names lib/<application jar> and lib/<library>...; it
# holds the generated boot class when there is a main class. The vendor's jars
# stay byte for byte what they were, so signed jars stay valid.
#
# Read after cmake/VakInstallSettings.cmake (the installation's entries that
# its files may not take). Results, for cmake/VakDesktop.cmake,
# cmake/VakRuntime.cmake and cmake/VakInstall.cmake:
#   VAK_APP_JAR_FILE      the file installed as VAK_JAR_NAME
#   VAK_APP_LIB_JARS      the jars installed in lib/
#   VAK_APP_CLASS_PATH    every jar of the application, in class path order (jdeps, the training)
#   VAK_APP_RUN_CLASS_PATH  the same as installed, relative to the installation directory: VAK_JAR_NAME,
#                         then lib/<jar>... when VAK_JAR_NAME is the generated jar
#   VAK_APP_FILES         the files and directories installed beside the programs
#   VAK_APP_DEPENDS       what the build steps that read the jars depend on (files and targets)
#   VAK_APP_DIR           the application as installed (VAK_JAR_NAME, lib/, the files), made of links
#                         and the generated jar, for the training run; target vak_application
#   VAK_APP_SETTINGS_FILE the jar installed as VAK_JAR_NAME, those of lib/ and the files, one a line
#   VAK_APP_WINDOW_CLASS  the X class of the windows (empty: a boot class written by hand names them)
#   VAK_APP_COMMANDS      the further commands' names; VAK_APP_COMMAND_MAIN_<name> and
#                         VAK_APP_COMMAND_WINDOW_CLASS_<name> their main and window classes
#   VAK_APP_COMMANDS_TRAINED  those with training arguments; VAK_APP_COMMAND_TRAINING_ARGS_FILE_<name>
#                         their arguments, one a line
#   VAK_APP_HEADLESS      VAK_APPLICATION_HEADLESS, as ON or OFF; VAK_RUNTIME_JVM_OPTIONS then ends
#                         with -Djava.awt.headless=true
include(VakText)

set(VAK_APPLICATION_JAR "" CACHE FILEPATH
    "The vendor's application jar; empty: the sample application")
set(VAK_APPLICATION_LIBRARIES "" CACHE STRING
    "Jars, ';'-separated, installed unchanged in lib/ and on the class path after the application jar, in this order")
set(VAK_APPLICATION_MAIN_CLASS "" CACHE STRING
    "The application's class with public static void main(String[]), dotted; the build then generates the boot class")
set(VAK_APPLICATION_COMMANDS "" CACHE STRING
    "Further commands of the package, ';'-separated, each NAME=MAIN.CLASS: one more start command on PATH over the same installation, which starts that main class")
set(VAK_APPLICATION_WINDOW_CLASS "" CACHE STRING
    "X class (WM_CLASS) of the application's windows, a Java identifier; empty: the main class's full name with '-' for '.', as plain java gives")
set(VAK_APPLICATION_ARGUMENTS "" CACHE STRING
    "Arguments, ';'-separated, that the main class gets before the user's, in the training run too (needs VAK_APPLICATION_MAIN_CLASS)")
set(VAK_APPLICATION_FILES "" CACHE STRING
    "Files and directories, ';'-separated, installed as they are into the installation directory")

option(VAK_APPLICATION_HEADLESS
    "The application never opens a window: its runtime holds no X or sound libraries, and AWT runs headless" OFF)

set(VAK_JAR_TOOL "${VAK_JDK_BIN}/jar")
set(_vak_javap "${VAK_JDK_BIN}/javap")

# A jar is a zip file: a local file header, or the end record of an empty one.
function(_vak_check_jar setting path)
    if(NOT IS_ABSOLUTE "${path}")
        message(FATAL_ERROR "${setting}: '${path}' is not an absolute path")
    endif()
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "${setting}: '${path}' names no file")
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(NOT magic MATCHES "^504b0(304|506)$")
        message(FATAL_ERROR "${setting}: '${path}' is not a jar (no zip header)")
    endif()
endfunction()

# Names that the manifest's Class-Path, the installation and the start command take as they are.
set(_vak_plain_name "^[A-Za-z0-9_+-][A-Za-z0-9._+-]*$")

# ---- The jars ----
set(VAK_APP_CLASS_PATH "")
set(VAK_APP_LIB_JARS "")
if(VAK_APPLICATION_JAR)
    _vak_check_jar(VAK_APPLICATION_JAR "${VAK_APPLICATION_JAR}")
    list(APPEND VAK_APP_CLASS_PATH "${VAK_APPLICATION_JAR}")
endif()
set(_vak_lib_names "")
foreach(_vak_lib IN LISTS VAK_APPLICATION_LIBRARIES)
    _vak_check_jar(VAK_APPLICATION_LIBRARIES "${_vak_lib}")
    get_filename_component(_vak_name "${_vak_lib}" NAME)
    if(NOT _vak_name MATCHES "${_vak_plain_name}")
        message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: the file name of '${_vak_lib}' must be made of letters, "
                            "digits, '.', '_', '+' and '-' (the manifest's Class-Path names it as it is)")
    endif()
    if(DEFINED "_vak_lib_${_vak_name}")
        message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: '${_vak_lib_${_vak_name}}' and '${_vak_lib}' have the same "
                            "file name ${_vak_name}, and lib/ can hold only one of them")
    endif()
    set("_vak_lib_${_vak_name}" "${_vak_lib}")
    list(APPEND _vak_lib_names "${_vak_name}")
    list(APPEND VAK_APP_LIB_JARS "${_vak_lib}")
    list(APPEND VAK_APP_CLASS_PATH "${_vak_lib}")
endforeach()

if(VAK_APPLICATION_LIBRARIES OR VAK_APPLICATION_MAIN_CLASS)
    set(_vak_generated_jar ON)
else()
    set(_vak_generated_jar OFF)
endif()
if(_vak_generated_jar AND NOT VAK_APPLICATION_JAR AND NOT VAK_APPLICATION_MAIN_CLASS)
    # The sample application, with libraries of the vendor's beside it.
    set(_vak_app_jar "${VAK_SAMPLE_JAR}")
    list(PREPEND VAK_APP_CLASS_PATH "${VAK_SAMPLE_JAR}")
elseif(VAK_APPLICATION_JAR)
    set(_vak_app_jar "${VAK_APPLICATION_JAR}")
else()
    set(_vak_app_jar "")
endif()
if(_vak_generated_jar AND _vak_app_jar)
    get_filename_component(_vak_name "${_vak_app_jar}" NAME)
    if(NOT _vak_name MATCHES "${_vak_plain_name}")
        message(FATAL_ERROR "VAK_APPLICATION_JAR: with libraries or a main class it is installed in lib/ under its "
                            "own name, which must be made of letters, digits, '.', '_', '+' and '-' "
                            "(it is '${_vak_name}')")
    endif()
    if(DEFINED "_vak_lib_${_vak_name}")
        message(FATAL_ERROR "VAK_APPLICATION_JAR '${_vak_app_jar}' and the library '${_vak_lib_${_vak_name}}' have "
                            "the same file name ${_vak_name}, and lib/ can hold only one of them")
    endif()
    list(PREPEND VAK_APP_LIB_JARS "${_vak_app_jar}")
    list(PREPEND _vak_lib_names "${_vak_name}")
endif()
# ---- What the jars' manifests name outside the installation ----
# The JVM opens the jars a jar's manifest Class-Path names as soon as it opens
# that jar, ahead of the jars after it: an absolute /usr/share/java/x.jar in a
# Debian jar would be read from the user's machine, shadowing lib/x.jar, or
# fail where the machine has none. So each such jar that exists here must be
# one of the application's own (it is then read from lib/ alone), else the
# configure stops: the vendor chooses what the package ships. And the JVM is
# kept from those entries altogether, since the jars stay unchanged: a jar
# first in lib/ holds only a META-INF/INDEX.LIST naming them, and the JVM
# never opens a jar that an index it has read names, when it meets it on the
# class path.
# A relative entry the JVM resolves against the jar's own place: installed,
# in lib/; here, beside the jar as given. Where lib/ (or the files) will not
# hold what it names, a jar here that it names is asked for likewise: the
# installed application would silently run without it. One that names
# nothing here is skipped here as well, so it changes nothing.
set(_vak_fence_name "class-path-fence.jar")

# The entries of a jar's manifest Class-Path, in its main section.
function(_vak_manifest_class_path jar out)
    set(dir "${CMAKE_BINARY_DIR}/generated/manifest")
    file(REMOVE_RECURSE "${dir}")
    execute_process(COMMAND "${VAK_JAR_TOOL}" --list --file "${jar}" RESULT_VARIABLE rc OUTPUT_VARIABLE list
                    ERROR_VARIABLE list)
    set(${out} "" PARENT_SCOPE)
    if(NOT rc EQUAL 0 OR NOT list MATCHES "(^|\n)META-INF/MANIFEST\\.MF(\n|$)")
        return()
    endif()
    file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${dir}" PATTERNS META-INF/MANIFEST.MF)
    vak_manifest_main_section("${dir}" text)
    if(NOT text MATCHES "(^|\n)[Cc][Ll][Aa][Ss][Ss]-[Pp][Aa][Tt][Hh]: ?([^\n]*)")
        return()
    endif()
    string(REGEX MATCHALL "[^ \t]+" entries "${CMAKE_MATCH_2}")
    set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# Whether `inside`, a path relative to the installation directory, is one of
# VAK_APPLICATION_FILES as installed there, or below one of its directories.
# (Those are checked further down; a bad one stops the configure there.)
function(_vak_held_by_files inside out)
    set(${out} OFF PARENT_SCOPE)
    string(REGEX MATCH "^[^/]+" top "${inside}")
    string(LENGTH "${top}" length)
    string(SUBSTRING "${inside}" ${length} -1 rest)
    foreach(file IN LISTS VAK_APPLICATION_FILES)
        get_filename_component(name "${file}" NAME)
        if(name STREQUAL top AND IS_ABSOLUTE "${file}" AND EXISTS "${file}${rest}")
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# The jars installed in lib/, by their real paths here: an entry naming one of
# them (or a link to it) is served by the installation's copy.
set(_vak_own_jars "")
foreach(_vak_jar IN LISTS VAK_APP_LIB_JARS)
    get_filename_component(_vak_real "${_vak_jar}" REALPATH)
    list(APPEND _vak_own_jars "${_vak_real}")
endforeach()
# The name in lib/ of the jar that `path` is (or links to); empty: none of them.
function(_vak_own_jar path out)
    get_filename_component(real "${path}" REALPATH)
    list(FIND _vak_own_jars "${real}" at)
    set(${out} "" PARENT_SCOPE)
    if(at GREATER_EQUAL 0)
        list(GET VAK_APP_LIB_JARS ${at} named)
        get_filename_component(named "${named}" NAME)
        set(${out} "${named}" PARENT_SCOPE)
    endif()
endfunction()
if(NOT _vak_generated_jar AND VAK_APPLICATION_JAR)
    set(_vak_scanned "${VAK_APPLICATION_JAR}")
else()
    set(_vak_scanned ${VAK_APP_LIB_JARS})
endif()
list(REMOVE_ITEM _vak_scanned "${VAK_SAMPLE_JAR}")
set(_vak_fenced "")
# The file names in lib/ of the jars that a manifest names: the configure asks for them.
set(VAK_APP_MANIFEST_NAMED "")
set(_vak_absent "")
# Relative entries that name a file neither here nor in the installation.
set(_vak_nowhere "")
set(_vak_wanted "")
set(_vak_wanted_why "")
set(_vak_refused "")
while(_vak_scanned)
    list(POP_FRONT _vak_scanned _vak_jar)
    _vak_manifest_class_path("${_vak_jar}" _vak_entries)
    foreach(_vak_entry IN LISTS _vak_entries)
        if(_vak_entry MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:" AND NOT _vak_entry MATCHES "^[Ff][Ii][Ll][Ee]:")
            continue()  # the JVM takes only file: URLs from a manifest
        endif()
        if(_vak_entry MATCHES "^[Ff][Ii][Ll][Ee]:" OR _vak_entry MATCHES "%")
            string(APPEND _vak_refused "\n  ${_vak_jar} names '${_vak_entry}': a URL, which the installation "
                                       "cannot keep the JVM from reading")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${_vak_entry}")
            # Relative to lib/ (or to the installation directory, for the jar installed alone).
            cmake_path(SET _vak_inside NORMALIZE "lib/${_vak_entry}")
            if(NOT _vak_generated_jar)
                cmake_path(SET _vak_inside NORMALIZE "${_vak_entry}")
            endif()
            if(_vak_inside MATCHES "^\\.\\.(/|$)")
                string(APPEND _vak_refused "\n  ${_vak_jar} names '${_vak_entry}': relative, out of the installation, "
                                           "so it names another file wherever the installation lies")
                continue()
            endif()
            if(_vak_inside MATCHES "^lib/([^/]+)$" AND CMAKE_MATCH_1 IN_LIST _vak_lib_names)
                list(APPEND VAK_APP_MANIFEST_NAMED "${CMAKE_MATCH_1}")
                continue()
            endif()
            _vak_held_by_files("${_vak_inside}" _vak_held)
            if(_vak_held)
                continue()
            endif()
            # What the JVM opens here: the entry against the jar's URL, the jar as given, links unresolved.
            get_filename_component(_vak_dir "${_vak_jar}" DIRECTORY)
            cmake_path(SET _vak_here NORMALIZE "${_vak_dir}/${_vak_entry}")
            set(_vak_magic "")
            if(EXISTS "${_vak_here}" AND NOT IS_DIRECTORY "${_vak_here}")
                file(READ "${_vak_here}" _vak_magic LIMIT 4 HEX)
            endif()
            if(_vak_entry MATCHES "/$" AND IS_DIRECTORY "${_vak_here}")
                set(_vak_magic "directory")  # read as a directory of classes
            elseif(NOT _vak_magic MATCHES "^504b0(304|506)$")
                # No jar: the JVM skips it here as it will when installed.
                if(NOT "${_vak_jar} names ${_vak_entry}" IN_LIST _vak_nowhere)
                    list(APPEND _vak_nowhere "${_vak_jar} names ${_vak_entry}")
                endif()
                continue()
            endif()
            # In VAK_APPLICATION_LIBRARIES it would land in lib/ under its file
            # name: that must be where the entry points.
            get_filename_component(_vak_name "${_vak_here}" NAME)
            set(_vak_lands "lib/${_vak_name}")
            if(NOT _vak_generated_jar)
                set(_vak_lands "${_vak_name}")
            endif()
            set(_vak_astray OFF)
            if(NOT _vak_inside STREQUAL _vak_lands OR _vak_magic STREQUAL "directory")
                set(_vak_astray ON)
            endif()
            set(_vak_want "${_vak_here}")
            set(_vak_why "${_vak_entry}, which is ${_vak_here} here")
        else()
            if(NOT _vak_entry MATCHES "\\.jar$")
                string(APPEND _vak_refused "\n  ${_vak_jar} names '${_vak_entry}': not a .jar file, which the "
                                           "installation cannot keep the JVM from reading")
                continue()
            endif()
            if(NOT _vak_entry IN_LIST _vak_fenced)
                list(APPEND _vak_fenced "${_vak_entry}")
            endif()
            if(NOT EXISTS "${_vak_entry}")
                if(NOT _vak_entry IN_LIST _vak_absent)
                    list(APPEND _vak_absent "${_vak_entry}")
                endif()
                continue()
            endif()
            set(_vak_astray OFF)
            set(_vak_want "${_vak_entry}")
            set(_vak_why "${_vak_entry}")
        endif()
        # A jar of lib/ (a relative entry's under another name: the class path holds it after all).
        _vak_own_jar("${_vak_want}" _vak_named)
        if(_vak_named)
            list(APPEND VAK_APP_MANIFEST_NAMED "${_vak_named}")
            continue()
        endif()
        if(_vak_astray)
            string(APPEND _vak_refused "\n  ${_vak_jar} names '${_vak_entry}': relative, ${_vak_here} here, "
                                       "which the installation would not hold where the entry points, "
                                       "${_vak_inside}: lib/ holds the libraries alone, under their file names")
            continue()
        endif()
        if(_vak_want IN_LIST _vak_wanted)
            continue()
        endif()
        # Wanted, and what it names in turn, so that one message lists them all.
        list(APPEND _vak_wanted "${_vak_want}")
        string(APPEND _vak_wanted_why "\n  ${_vak_jar} names ${_vak_why}")
        list(APPEND _vak_scanned "${_vak_want}")
    endforeach()
endwhile()
if(NOT _vak_refused STREQUAL "")
    message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: a jar's manifest Class-Path names what the installed application "
                        "would read from outside its installation:${_vak_refused}")
endif()
if(_vak_wanted)
    if(_vak_generated_jar)
        set(_vak_with "${VAK_APPLICATION_LIBRARIES}")
    else()
        set(_vak_with "")
    endif()
    list(APPEND _vak_with ${_vak_wanted})
    message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: the manifests' Class-Path of the application's jars name jars "
                        "of this machine that the installation does not hold; the installed application reads no "
                        "jar from outside it, so they must be in VAK_APPLICATION_LIBRARIES:${_vak_wanted_why}\n"
                        "With them all: \"-DVAK_APPLICATION_LIBRARIES=${_vak_with}\"")
endif()
if(_vak_fenced AND NOT _vak_generated_jar)
    message(FATAL_ERROR "VAK_APPLICATION_JAR: its manifest's Class-Path names jars outside the installation "
                        "(${_vak_fenced}), none of this machine; installed alone as ${VAK_JAR_NAME}, it would "
                        "have the JVM read them on a user's machine that has them: give "
                        "VAK_APPLICATION_MAIN_CLASS or VAK_APPLICATION_LIBRARIES, and the installation keeps "
                        "the JVM from them")
endif()
if(_vak_fenced)
    if(_vak_fence_name IN_LIST _vak_lib_names)
        message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: lib/${_vak_fence_name} is the installation's own; rename "
                            "that library")
    endif()
    set(_vak_fence_dir "${CMAKE_BINARY_DIR}/generated/class-path-fence")
    set(_vak_index "JarIndex-Version: 1.0\n\n")
    foreach(_vak_entry IN LISTS _vak_fenced)
        string(APPEND _vak_index "${_vak_entry}\n\n")
    endforeach()
    file(CONFIGURE OUTPUT "${_vak_fence_dir}/META-INF/INDEX.LIST" CONTENT "${_vak_index}")
    # Made again only when the index changes: the archive checks the jar's time.
    set(_vak_fence "${CMAKE_BINARY_DIR}/generated/${_vak_fence_name}")
    if(NOT EXISTS "${_vak_fence}" OR "${_vak_fence_dir}/META-INF/INDEX.LIST" IS_NEWER_THAN "${_vak_fence}")
        file(REMOVE "${_vak_fence}")
        execute_process(COMMAND "${VAK_JAR_TOOL}" --create --no-manifest --file "${_vak_fence}"
                                -C "${_vak_fence_dir}" META-INF/INDEX.LIST
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_out ERROR_VARIABLE _vak_out)
        if(NOT _vak_rc EQUAL 0)
            message(FATAL_ERROR "Making lib/${_vak_fence_name} failed (${_vak_rc}):\n${_vak_out}")
        endif()
    endif()
    list(PREPEND VAK_APP_LIB_JARS "${_vak_fence}")
    list(PREPEND _vak_lib_names "${_vak_fence_name}")
    list(JOIN _vak_fenced ", " _vak_list)
    # The fence is an INDEX.LIST, which Java 18 and later no longer read: such
    # a runtime is refused here, and by the generated boot class where a user
    # chooses one (VAK_JRE_HOME, the system's).
    if(VAK_BUNDLE_RUNTIME AND VAK_RUNTIME_JDK_MAJOR GREATER_EQUAL 18)
        message(FATAL_ERROR "VAK_APPLICATION_LIBRARIES: the jars' manifests name jars outside the installation "
                            "(${_vak_list}), and the runtime would be made from a JDK of release "
                            "${VAK_RUNTIME_JDK_MAJOR} (${VAK_JAVA_HOME}), which would read them: Java 18 and later "
                            "no longer read the index that keeps the JVM from them; build with a JDK of release 17")
    endif()
    message(STATUS "Application: the JVM never reads what the jars' manifests name outside the installation: "
                   "${_vak_list}")
    if(_vak_absent)
        list(JOIN _vak_absent ", " _vak_list)
        message(STATUS "Application: of those, not on this machine either (the application runs without them): "
                       "${_vak_list}")
    endif()
endif()
if(_vak_nowhere)
    list(JOIN _vak_nowhere ", " _vak_list)
    message(STATUS "Application: the manifests' Class-Path name what is no jar beside those jars here nor in "
                   "the installation (the JVM skips them, here as installed): ${_vak_list}")
endif()

if(NOT VAK_APP_CLASS_PATH)
    list(APPEND VAK_APP_CLASS_PATH "${VAK_SAMPLE_JAR}")
endif()
# The start command names each jar on the class path, as `java -cp` would,
# so that java.class.path and the code sources are those of plain java. The
# fence is not the application's: the manifest of VAK_JAR_NAME, opened first,
# names it before the vendor's jars, which is all it needs.
set(VAK_APP_RUN_CLASS_PATH "${VAK_JAR_NAME}")
if(_vak_generated_jar)
    foreach(_vak_name IN LISTS _vak_lib_names)
        if(NOT _vak_name STREQUAL _vak_fence_name)
            list(APPEND VAK_APP_RUN_CLASS_PATH "lib/${_vak_name}")
        endif()
    endforeach()
endif()
if(VAK_SAMPLE_JAR IN_LIST VAK_APP_CLASS_PATH)
    set(VAK_APP_DEPENDS ${VAK_APP_CLASS_PATH} sample_app_jar)
else()
    set(VAK_APP_DEPENDS ${VAK_APP_CLASS_PATH})
endif()
list(JOIN VAK_APP_CLASS_PATH ":" _vak_class_path)

# A class of the jars with public static void main(String[]).
function(_vak_check_main_class setting class)
    if(NOT class MATCHES "^(${VAK_JAVA_IDENTIFIER}\\.)*${VAK_JAVA_IDENTIFIER}$")
        message(FATAL_ERROR "${setting} must name a class, dotted, such as org.example.Main (it is '${class}')")
    endif()
    execute_process(COMMAND "${_vak_javap}" -public -cp "${_vak_class_path}" "${class}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${setting}: ${class} is not in the jars (${_vak_class_path}):\n${out}")
    endif()
    if(NOT out MATCHES "public static void main\\(java\\.lang\\.String(\\[\\]|\\.\\.\\.)\\)")
        message(FATAL_ERROR "${setting}: ${class} has no public static void main(String[])")
    endif()
endfunction()

# ---- The main class and the window class ----
if(VAK_APPLICATION_MAIN_CLASS)
    if(NOT VAK_APPLICATION_MAIN_CLASS MATCHES "^(${VAK_JAVA_IDENTIFIER}\\.)*${VAK_JAVA_IDENTIFIER}$")
        message(FATAL_ERROR "VAK_APPLICATION_MAIN_CLASS must be a class name, dotted, such as org.example.Main "
                            "(it is '${VAK_APPLICATION_MAIN_CLASS}')")
    endif()
    _vak_check_main_class(VAK_APPLICATION_MAIN_CLASS "${VAK_APPLICATION_MAIN_CLASS}")
endif()

# ---- Further commands ----
# Each its own start command, named NAME, over the same installation, runtime
# and archives; the generated boot class learns which main class to call from
# the sun.java.command the start command gives (its first word), and takes
# only the package's own: VAK_APP_MAIN_CLASSES, the main command's first.
set(VAK_APP_COMMANDS "")
set(VAK_APP_COMMANDS_TRAINED "")
set(VAK_APP_MAIN_CLASSES "${VAK_APPLICATION_MAIN_CLASS}")
if(VAK_APPLICATION_COMMANDS AND NOT VAK_APPLICATION_MAIN_CLASS)
    message(FATAL_ERROR "VAK_APPLICATION_COMMANDS needs VAK_APPLICATION_MAIN_CLASS: the generated boot class "
                        "starts each command's main class")
endif()
string(REGEX REPLACE "/.*" "" _vak_jre_home_top "${VAK_INSTALL_JRE_HOME}")
# Entries of the installation directory and of each user's directory; the
# programs' names from common/vak_handover.h.
set(_vak_taken ${VAK_BOOT_PROGRAM} ${VAK_BOOTER_JDK5} ${VAK_BOOTER_JDK14} ${VAK_BOOTER_JDK5_DEMO} ${VAK_BOOTER_JDK14_DEMO}
    "${VAK_PACKAGE_NAME}" "${VAK_JAR_NAME}" lib tools runtime share log tmp runs boot.log "${_vak_jre_home_top}")
# A command's own settings, VAK_COMMAND_<NAME>_<what>: its window class, its
# training run's arguments, and its desktop entry's, which are the package's
# (cmake/VakDesktop.cmake checks those).
# One a line: the setting, its type and its text, @NAME@ for the command's name.
set(_vak_command_table [=[
WINDOW_CLASS STRING X class (WM_CLASS) of the windows of the command @NAME@, a Java identifier; empty: its main class's full name with '-' for '.'
TRAINING_ARGS STRING The arguments, ';'-separated, of a training run of the command @NAME@; empty: it has no training run
ARGUMENTS STRING Arguments, ';'-separated, that the main class of the command @NAME@ gets before the user's
DESKTOP_NAME STRING Name of the command @NAME@ in the desktop's menu; empty: no desktop entry for it
DESKTOP_GENERIC_NAME STRING GenericName of the command @NAME@'s desktop entry
DESKTOP_COMMENT STRING Comment of the command @NAME@'s desktop entry
DESKTOP_KEYWORDS STRING Search words of the command @NAME@'s desktop entry, ';'-separated
DESKTOP_ICON FILEPATH The icon of the command @NAME@'s desktop entry, as VAK_DESKTOP_ICON; empty: the package's
DESKTOP_CATEGORIES STRING Menu categories of the command @NAME@'s desktop entry, as VAK_DESKTOP_CATEGORIES
DESKTOP_MIME_TYPES STRING MIME types the command @NAME@ opens, ';'-separated, as VAK_DESKTOP_MIME_TYPES
DESKTOP_URLS BOOL The menu passes URLs to the command @NAME@ (Exec=@NAME@ %U), as VAK_DESKTOP_URLS
DESKTOP_STARTUP_NOTIFY BOOL StartupNotify=true in the command @NAME@'s desktop entry, as VAK_DESKTOP_STARTUP_NOTIFY
DESKTOP_STARTUP_WM_CLASS STRING StartupWMClass of the command @NAME@'s desktop entry, as VAK_DESKTOP_STARTUP_WM_CLASS
]=])
# The texts hold ';', which a list would split at.
string(ASCII 31 _vak_semicolon)
string(REPLACE ";" "${_vak_semicolon}" _vak_command_table "${_vak_command_table}")
string(REGEX MATCHALL "[^\n]+" _vak_command_table "${_vak_command_table}")
set(_vak_command_settings "")
foreach(_vak_row IN LISTS _vak_command_table)
    string(REGEX MATCH "^[A-Z_]+" _vak_what "${_vak_row}")
    list(APPEND _vak_command_settings "${_vak_what}")
endforeach()
# Declares the command `name`'s settings in the cache, empty or OFF; the
# names written out, as docs/settings.md's test reads them, in the table's order.
function(_vak_declare_command_settings name)
    foreach(what WINDOW_CLASS TRAINING_ARGS ARGUMENTS DESKTOP_NAME DESKTOP_GENERIC_NAME DESKTOP_COMMENT
                 DESKTOP_KEYWORDS DESKTOP_ICON DESKTOP_CATEGORIES DESKTOP_MIME_TYPES DESKTOP_URLS
                 DESKTOP_STARTUP_NOTIFY DESKTOP_STARTUP_WM_CLASS)
        list(FIND _vak_command_settings ${what} at)
        list(GET _vak_command_table ${at} row)
        string(REGEX MATCH "^[A-Z_]+ ([A-Z]+) (.*)$" row "${row}")
        set(type "${CMAKE_MATCH_1}")
        string(REPLACE "@NAME@" "${name}" text "${CMAKE_MATCH_2}")
        string(REPLACE "${_vak_semicolon}" ";" text "${text}")
        set(default "")
        if(type STREQUAL "BOOL")
            set(default OFF)
        endif()
        set(VAK_COMMAND_${name}_${what} "${default}" CACHE ${type} "${text}")
    endforeach()
endfunction()
foreach(_vak_command IN LISTS VAK_APPLICATION_COMMANDS)
    if(NOT _vak_command MATCHES "^([a-z0-9][a-z0-9+._-]*)=(.*)$")
        message(FATAL_ERROR "VAK_APPLICATION_COMMANDS: '${_vak_command}' is not NAME=MAIN.CLASS with a command name "
                            "of lower-case letters, digits, '+', '.', '_' and '-'")
    endif()
    set(_vak_name "${CMAKE_MATCH_1}")
    set(_vak_main "${CMAKE_MATCH_2}")
    if(_vak_name IN_LIST _vak_taken)
        message(FATAL_ERROR "VAK_APPLICATION_COMMANDS: the command ${_vak_name} would clash with the package's "
                            "command or an entry of the installation of that name")
    endif()
    _vak_check_main_class(VAK_APPLICATION_COMMANDS "${_vak_main}")
    list(APPEND _vak_taken "${_vak_name}")
    list(APPEND VAK_APP_COMMANDS "${_vak_name}")
    set(VAK_APP_COMMAND_MAIN_${_vak_name} "${_vak_main}")
    list(APPEND VAK_APP_MAIN_CLASSES "${_vak_main}")

    set(_vak_prefix "VAK_COMMAND_${_vak_name}")
    _vak_declare_command_settings("${_vak_name}")

    foreach(_vak_arg IN LISTS ${_vak_prefix}_TRAINING_ARGS)
        if(_vak_arg MATCHES "\n")
            message(FATAL_ERROR "${_vak_prefix}_TRAINING_ARGS: an argument holds a line break: '${_vak_arg}'")
        endif()
    endforeach()
    if(NOT "${${_vak_prefix}_TRAINING_ARGS}" STREQUAL "")
        list(APPEND VAK_APP_COMMANDS_TRAINED "${_vak_name}")
        set(VAK_APP_COMMAND_TRAINING_ARGS_FILE_${_vak_name} "${CMAKE_BINARY_DIR}/generated/training-args-${_vak_name}.txt")
        list(JOIN ${_vak_prefix}_TRAINING_ARGS "\n" _vak_args)
        file(CONFIGURE OUTPUT "${VAK_APP_COMMAND_TRAINING_ARGS_FILE_${_vak_name}}" CONTENT "${_vak_args}")
    endif()
endforeach()
list(REMOVE_DUPLICATES VAK_APP_MAIN_CLASSES)

# A command's setting for a command the package does not have is a mistake
# (a name misspelt, a command dropped): refused, unless it is empty, as the
# entries declared above for a command since dropped are; those leave the cache.
get_cmake_property(_vak_cache CACHE_VARIABLES)
list(FILTER _vak_cache INCLUDE REGEX "^VAK_COMMAND_")
foreach(_vak_setting IN LISTS _vak_cache)
    set(_vak_known OFF)
    foreach(_vak_name IN LISTS VAK_APP_COMMANDS)
        foreach(_vak_what IN LISTS _vak_command_settings)
            if(_vak_setting STREQUAL "VAK_COMMAND_${_vak_name}_${_vak_what}")
                set(_vak_known ON)
            endif()
        endforeach()
    endforeach()
    if(_vak_known)
        continue()
    endif()
    get_property(_vak_value CACHE "${_vak_setting}" PROPERTY VALUE)
    get_property(_vak_type CACHE "${_vak_setting}" PROPERTY TYPE)
    if(_vak_value STREQUAL "" OR (_vak_type STREQUAL "BOOL" AND NOT _vak_value))
        unset("${_vak_setting}" CACHE)
        continue()
    endif()
    list(JOIN _vak_command_settings ", " _vak_list)
    message(FATAL_ERROR "${_vak_setting} is set ('${_vak_value}'), but it is no setting of a command of "
                        "VAK_APPLICATION_COMMANDS ('${VAK_APPLICATION_COMMANDS}'): a command's settings are "
                        "VAK_COMMAND_<NAME>_<setting>, NAME as given there and the setting one of ${_vak_list}; "
                        "correct it, or remove it (cmake -U ${_vak_setting})")
endforeach()

# For the boot class's template: "a.Main", "b.Tool"
list(JOIN VAK_APP_MAIN_CLASSES "\", \"" VAK_BOOT_MAIN_CLASSES)
set(VAK_BOOT_MAIN_CLASSES "\"${VAK_BOOT_MAIN_CLASSES}\"")

# ---- The fixed arguments ----
# Given before the user's by the generated boot class, which knows a command
# by its main class alone: commands of one main class take the same ones.
# Each a Java string literal in the template: {"-a", "b"}, {}, ...
function(_vak_java_arguments setting out)
    set(literals "")
    foreach(arg IN LISTS ${setting})
        if(arg MATCHES "[\r\n]")
            message(FATAL_ERROR "${setting}: an argument holds a line break: '${arg}'")
        endif()
        string(REPLACE "\\" "\\\\" arg "${arg}")
        string(REPLACE "\"" "\\\"" arg "${arg}")
        list(APPEND literals "\"${arg}\"")
    endforeach()
    list(JOIN literals ", " literals)
    set(${out} "{${literals}}" PARENT_SCOPE)
endfunction()
if(NOT VAK_APPLICATION_ARGUMENTS STREQUAL "" AND NOT VAK_APPLICATION_MAIN_CLASS)
    message(FATAL_ERROR "VAK_APPLICATION_ARGUMENTS needs VAK_APPLICATION_MAIN_CLASS: the generated boot class "
                        "gives them (it is '${VAK_APPLICATION_ARGUMENTS}')")
endif()
set(_vak_argument_lists "")
set(_vak_argument_owners "")
if(VAK_APPLICATION_MAIN_CLASS)
    _vak_java_arguments(VAK_APPLICATION_ARGUMENTS _vak_literals)
    list(APPEND _vak_argument_lists "${_vak_literals}")
    list(APPEND _vak_argument_owners VAK_APPLICATION_ARGUMENTS)
endif()
foreach(_vak_name IN LISTS VAK_APP_COMMANDS)
    set(_vak_setting "VAK_COMMAND_${_vak_name}_ARGUMENTS")
    _vak_java_arguments(${_vak_setting} _vak_literals)
    list(FIND VAK_APP_MAIN_CLASSES "${VAK_APP_COMMAND_MAIN_${_vak_name}}" _vak_at)
    list(LENGTH _vak_argument_lists _vak_known)
    if(_vak_at LESS _vak_known)
        list(GET _vak_argument_lists ${_vak_at} _vak_shared)
        list(GET _vak_argument_owners ${_vak_at} _vak_owner)
        if(NOT _vak_literals STREQUAL _vak_shared)
            message(FATAL_ERROR "${_vak_setting}: the command ${_vak_name} starts ${VAK_APP_COMMAND_MAIN_${_vak_name}}, "
                                "as the command of ${_vak_owner} does; the boot class knows a command by its main "
                                "class alone, so both take the same arguments (it is '${${_vak_setting}}', "
                                "${_vak_owner} is '${${_vak_owner}}')")
        endif()
    else()
        list(APPEND _vak_argument_lists "${_vak_literals}")
        list(APPEND _vak_argument_owners "${_vak_setting}")
    endif()
endforeach()
list(JOIN _vak_argument_lists ", " VAK_BOOT_ARGUMENTS)
set(VAK_BOOT_AGENT_JAR "")
if(VAK_APP_AGENT_JAR)
    set(VAK_BOOT_AGENT_JAR "lib/${VAK_APP_AGENT_JAR}")
endif()
set(_vak_literals "")
foreach(_vak_entry IN LISTS _vak_fenced)
    vak_c_string_literal("${_vak_entry}" _vak_literal)
    list(APPEND _vak_literals "${_vak_literal}")
endforeach()
list(JOIN _vak_literals ", " VAK_BOOT_FENCED)

# ---- The window classes ----
# The package's windows: the given class, else the one plain java gives, the
# main class's full name with '-' for '.' (AWT names the windows after the
# class at the bottom of the stack, and puts '-' for its dots): the thread
# class takes that name, which javac cannot give a class but the JVM loads.
# A boot class written by hand names its windows itself; then it only tells the desktop entry.
set(VAK_APP_WINDOW_CLASS "${VAK_APPLICATION_WINDOW_CLASS}")
if(VAK_APPLICATION_MAIN_CLASS AND VAK_APP_WINDOW_CLASS STREQUAL "")
    string(REPLACE "." "-" VAK_APP_WINDOW_CLASS "${VAK_APPLICATION_MAIN_CLASS}")
endif()
# A command's: its own, else the same default of its main class. The boot class
# knows a command by its main class alone: commands of one main class have one
# window class. VAK_APP_WINDOW_CLASSES holds that of each of VAK_APP_MAIN_CLASSES.
set(VAK_APP_WINDOW_CLASSES "")
set(_vak_window_settings "")
set(_vak_owners "")
if(VAK_APPLICATION_MAIN_CLASS)
    list(APPEND VAK_APP_WINDOW_CLASSES "${VAK_APP_WINDOW_CLASS}")
    list(APPEND _vak_window_settings VAK_APPLICATION_WINDOW_CLASS)
    list(APPEND _vak_owners "the package's command ${VAK_PACKAGE_NAME}")
endif()
foreach(_vak_name IN LISTS VAK_APP_COMMANDS)
    set(_vak_main "${VAK_APP_COMMAND_MAIN_${_vak_name}}")
    set(_vak_window "${VAK_COMMAND_${_vak_name}_WINDOW_CLASS}")
    list(FIND VAK_APP_MAIN_CLASSES "${_vak_main}" _vak_at)
    list(LENGTH VAK_APP_WINDOW_CLASSES _vak_known)
    if(_vak_at LESS _vak_known)
        list(GET VAK_APP_WINDOW_CLASSES ${_vak_at} _vak_shared)
        if(NOT _vak_window STREQUAL "" AND NOT _vak_window STREQUAL _vak_shared)
            list(GET _vak_owners ${_vak_at} _vak_owner)
            message(FATAL_ERROR "VAK_COMMAND_${_vak_name}_WINDOW_CLASS: the command ${_vak_name} starts ${_vak_main}, "
                                "as ${_vak_owner} does, whose windows are of the class ${_vak_shared}; the boot "
                                "class knows a command by its main class alone, so both take that window class "
                                "(it is '${_vak_window}')")
        endif()
        set(_vak_window "${_vak_shared}")
    else()
        if(_vak_window STREQUAL "")
            string(REPLACE "." "-" _vak_window "${_vak_main}")
        endif()
        list(APPEND VAK_APP_WINDOW_CLASSES "${_vak_window}")
        list(APPEND _vak_window_settings "VAK_COMMAND_${_vak_name}_WINDOW_CLASS")
        list(APPEND _vak_owners "the command ${_vak_name}")
    endif()
    set(VAK_APP_COMMAND_WINDOW_CLASS_${_vak_name} "${_vak_window}")
endforeach()
# For the boot class's template, in the order of VAK_BOOT_MAIN_CLASSES.
list(JOIN VAK_APP_WINDOW_CLASSES "\", \"" VAK_BOOT_WINDOW_CLASSES)
set(VAK_BOOT_WINDOW_CLASSES "\"${VAK_BOOT_WINDOW_CLASSES}\"")
# A window class plain java gives (the main class's, '-' for '.') runs as a
# hidden copy that calls main directly: its class file goes into the boot
# class, in place of a placeholder, so that starting main opens no jar and
# spins no method handle. The copy's own main: the placeholder class's name.
set(_vak_hidden_placeholder "VakMain$Placeholder")
set(VAK_BOOT_HIDDEN_COPIES "")
set(_vak_hidden_copies "")
foreach(_vak_main _vak_window IN ZIP_LISTS VAK_APP_MAIN_CLASSES VAK_APP_WINDOW_CLASSES)
    string(REPLACE "." "-" _vak_dashed "${_vak_main}")
    if(_vak_window STREQUAL _vak_dashed)
        list(APPEND VAK_BOOT_HIDDEN_COPIES "\"vak-hidden-copy:${_vak_window}\"")
        if(NOT _vak_window IN_LIST _vak_hidden_copies)
            list(APPEND _vak_hidden_copies "${_vak_window}")
        endif()
    else()
        list(APPEND VAK_BOOT_HIDDEN_COPIES "\"\"")
    endif()
endforeach()
list(JOIN VAK_BOOT_HIDDEN_COPIES ", " VAK_BOOT_HIDDEN_COPIES)

# Each becomes a class of its own in the unnamed package, a thread class
# generated once however many commands share it. A default is made of a main
# class already checked; a class given must be a Java identifier.
function(_vak_check_window_class setting class)
    if(NOT "${${setting}}" STREQUAL "" AND NOT class MATCHES "^${VAK_JAVA_IDENTIFIER}$")
        message(FATAL_ERROR "${setting} must be a Java identifier: letters, digits and '_' (it is '${class}')")
    endif()
    if(NOT VAK_APPLICATION_MAIN_CLASS)
        return()
    endif()
    execute_process(COMMAND "${_vak_javap}" -cp "${_vak_class_path}" "${class}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    string(REPLACE "/" "." boot_dotted "${VAK_BOOT_CLASS}")
    if(rc EQUAL 0 OR class STREQUAL boot_dotted)
        message(FATAL_ERROR "${setting}: '${class}' names a class the application already has in the unnamed "
                            "package; choose another window class")
    endif()
endfunction()
if(NOT VAK_APPLICATION_MAIN_CLASS AND NOT VAK_APP_WINDOW_CLASS STREQUAL "")
    _vak_check_window_class(VAK_APPLICATION_WINDOW_CLASS "${VAK_APP_WINDOW_CLASS}")
endif()
set(VAK_APP_THREAD_CLASSES "")
foreach(_vak_window _vak_setting IN ZIP_LISTS VAK_APP_WINDOW_CLASSES _vak_window_settings)
    if(NOT _vak_window IN_LIST VAK_APP_THREAD_CLASSES)
        _vak_check_window_class(${_vak_setting} "${_vak_window}")
        list(APPEND VAK_APP_THREAD_CLASSES "${_vak_window}")
    endif()
endforeach()

# ---- Headless ----
# Without java.desktop in the runtime an application has no windows anyway;
# with it, only the vendor knows that none opens. A window asked for anyway
# meets java.awt.HeadlessException, as on Debian's headless runtime.
if(VAK_APPLICATION_HEADLESS)
    set(VAK_APP_HEADLESS ON)
    if(NOT VAK_APPLICATION_WINDOW_CLASS STREQUAL "")
        message(FATAL_ERROR "VAK_APPLICATION_HEADLESS: a headless application has no windows, and "
                            "VAK_APPLICATION_WINDOW_CLASS names their class ('${VAK_APPLICATION_WINDOW_CLASS}')")
    endif()
    foreach(_vak_name IN LISTS VAK_APP_COMMANDS)
        foreach(_vak_what WINDOW_CLASS DESKTOP_NAME)
            set(_vak_setting "VAK_COMMAND_${_vak_name}_${_vak_what}")
            if(NOT "${${_vak_setting}}" STREQUAL "")
                message(FATAL_ERROR "VAK_APPLICATION_HEADLESS: a headless application has no windows, and "
                                    "${_vak_setting} gives the command ${_vak_name} a window class or a desktop "
                                    "entry ('${${_vak_setting}}')")
            endif()
        endforeach()
    endforeach()
    foreach(_vak_option IN LISTS VAK_RUNTIME_JVM_OPTIONS)
        if(_vak_option MATCHES "^-Djava\\.awt\\.headless=" AND NOT _vak_option STREQUAL "-Djava.awt.headless=true")
            message(FATAL_ERROR "VAK_APPLICATION_HEADLESS: VAK_RUNTIME_OPTIONS gives '${_vak_option}', and a "
                                "headless application's runtime holds no library for windows")
        endif()
    endforeach()
    list(APPEND VAK_RUNTIME_JVM_OPTIONS "-Djava.awt.headless=true")
else()
    set(VAK_APP_HEADLESS OFF)
endif()

# ---- The files ----
set(VAK_APP_FILES "")
foreach(_vak_file IN LISTS VAK_APPLICATION_FILES)
    if(NOT IS_ABSOLUTE "${_vak_file}" OR NOT EXISTS "${_vak_file}")
        message(FATAL_ERROR "VAK_APPLICATION_FILES: '${_vak_file}' names no file or directory (give absolute paths)")
    endif()
    get_filename_component(_vak_name "${_vak_file}" NAME)
    if(NOT _vak_name MATCHES "${_vak_plain_name}")
        message(FATAL_ERROR "VAK_APPLICATION_FILES: the name of '${_vak_file}' must be made of letters, digits, "
                            "'.', '_', '+' and '-', not starting with '.'")
    endif()
    if(_vak_name IN_LIST _vak_taken)
        message(FATAL_ERROR "VAK_APPLICATION_FILES: '${_vak_file}' would be installed as ${_vak_name}, an entry "
                            "the installation has already; rename it or put it in a directory of its own")
    endif()
    list(APPEND _vak_taken "${_vak_name}")
    list(APPEND VAK_APP_FILES "${_vak_file}")
endforeach()

# ---- The jar installed as VAK_JAR_NAME ----
# A thread class of the template, named `class` (the template's VAK_APP_WINDOW_CLASS).
# A class whose name is no Java identifier is compiled under a placeholder
# that holds '$', which no window class given holds, and renamed after.
function(_vak_thread_class class file)
    set(VAK_APP_WINDOW_CLASS "${class}")
    configure_file("${PROJECT_SOURCE_DIR}/boot-class-templates/WindowClass.java.in" "${file}" @ONLY)
endfunction()
set(VAK_APP_DIR "${CMAKE_BINARY_DIR}/application")
set(_vak_gen "${CMAKE_BINARY_DIR}/generated/application")
if(_vak_generated_jar)
    # Made in place: the JVM takes the Class-Path relative to the jar's real
    # directory, which must hold lib/.
    set(VAK_APP_JAR_FILE "${VAK_APP_DIR}/${VAK_JAR_NAME}")
    # Class-Path: lib/<jar> ..., in lines of at most 72 bytes, each after the
    # first opened by one space.
    list(TRANSFORM _vak_lib_names PREPEND "lib/")
    list(JOIN _vak_lib_names " " _vak_value)
    set(_vak_line "Class-Path: ${_vak_value}")
    set(_vak_manifest "Manifest-Version: 1.0\nCreated-By: vakboot\n")
    string(LENGTH "${_vak_line}" _vak_left)
    set(_vak_width 72)
    # For the package's lintian overrides (cmake/VakInstall.cmake).
    set(VAK_APP_CLASS_PATH_WRAPS OFF)
    if(_vak_left GREATER _vak_width)
        set(VAK_APP_CLASS_PATH_WRAPS ON)
    endif()
    while(_vak_left GREATER _vak_width)
        string(SUBSTRING "${_vak_line}" 0 ${_vak_width} _vak_piece)
        string(SUBSTRING "${_vak_line}" ${_vak_width} -1 _vak_line)
        string(APPEND _vak_manifest "${_vak_piece}\n ")
        string(LENGTH "${_vak_line}" _vak_left)
        set(_vak_width 71)
    endwhile()
    string(APPEND _vak_manifest "${_vak_line}\n")
    file(CONFIGURE OUTPUT "${_vak_gen}/MANIFEST.MF" CONTENT "${_vak_manifest}")

    set(_vak_sources "")
    set(_vak_renames "")
    if(VAK_APPLICATION_MAIN_CLASS)
        configure_file("${PROJECT_SOURCE_DIR}/boot-class-templates/BootClass.java.in"
                       "${_vak_gen}/src/${VAK_BOOT_CLASS}.java" @ONLY)
        list(APPEND _vak_sources "${_vak_gen}/src/${VAK_BOOT_CLASS}.java")
        set(_vak_placeholder_number 0)
        foreach(_vak_window IN LISTS VAK_APP_THREAD_CLASSES)
            if(_vak_window MATCHES "^${VAK_JAVA_IDENTIFIER}$")
                set(_vak_source_class "${_vak_window}")
            else()
                set(_vak_source_class "VakWindow$${_vak_placeholder_number}$")
                math(EXPR _vak_placeholder_number "${_vak_placeholder_number} + 1")
                list(APPEND _vak_renames
                     COMMAND "${VAK_JDK_BIN}/java" -cp "${VAK_CLASS_RENAME_JAR}" ClassRename
                             "${_vak_gen}/classes/${_vak_source_class}.class" "${_vak_gen}/classes/${_vak_window}.class"
                             "${_vak_source_class}" "${_vak_window}"
                     COMMAND ${CMAKE_COMMAND} -E rm "${_vak_gen}/classes/${_vak_source_class}.class")
            endif()
            _vak_thread_class("${_vak_source_class}" "${_vak_gen}/src/${_vak_source_class}.java")
            list(APPEND _vak_sources "${_vak_gen}/src/${_vak_source_class}.java")
            if(_vak_window IN_LIST _vak_hidden_copies)
                list(FIND VAK_APP_WINDOW_CLASSES "${_vak_window}" _vak_at)
                list(GET VAK_APP_MAIN_CLASSES ${_vak_at} _vak_main)
                string(REPLACE "." "/" _vak_main "${_vak_main}")
                set(_vak_copy "${_vak_gen}/hidden-copies/${_vak_window}.class")
                list(APPEND _vak_renames
                     COMMAND "${VAK_JDK_BIN}/java" -cp "${VAK_CLASS_RENAME_JAR}" ClassRename
                             "${_vak_gen}/classes/${_vak_window}.class" "${_vak_copy}"
                             "${_vak_hidden_placeholder}" "${_vak_main}"
                     COMMAND "${VAK_JDK_BIN}/java" -cp "${VAK_CLASS_RENAME_JAR}" ClassRename --embed
                             "${_vak_gen}/classes/${VAK_BOOT_CLASS}.class" "vak-hidden-copy:${_vak_window}"
                             "${_vak_copy}")
            endif()
        endforeach()
        # Only for the compiler: the hidden copies name the main class instead.
        file(CONFIGURE OUTPUT "${_vak_gen}/src/${_vak_hidden_placeholder}.java"
             CONTENT "final class ${_vak_hidden_placeholder} {\n    static void main(String[] args) {\n    }\n}\n")
        list(APPEND _vak_sources "${_vak_gen}/src/${_vak_hidden_placeholder}.java")
        list(APPEND _vak_renames COMMAND ${CMAKE_COMMAND} -E rm "${_vak_gen}/classes/${_vak_hidden_placeholder}.class")
    endif()
    set(_vak_classes "${_vak_gen}/classes")
    if(_vak_sources)
        # For Java 8 and later: the boot class must load on any runtime the application runs on.
        set(_vak_compile COMMAND "${Java_JAVAC_EXECUTABLE}" --release 8 -encoding UTF-8 -Xlint:all,-options -Werror -d "${_vak_classes}"
                                 ${_vak_sources})
    else()
        set(_vak_compile "")
    endif()
    add_custom_command(OUTPUT "${VAK_APP_JAR_FILE}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${_vak_classes}" "${VAK_APP_JAR_FILE}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_vak_classes}" "${VAK_APP_DIR}" "${_vak_gen}/hidden-copies"
        ${_vak_compile}
        ${_vak_renames}
        COMMAND "${VAK_JAR_TOOL}" --create --file "${VAK_APP_JAR_FILE}" --manifest "${_vak_gen}/MANIFEST.MF"
                -C "${_vak_classes}" .
        DEPENDS "${_vak_gen}/MANIFEST.MF" ${_vak_sources} vak_class_rename "${VAK_CLASS_RENAME_JAR}"
        COMMENT "Making ${VAK_JAR_NAME}: the class path of the application's jars in lib/"
        VERBATIM)
elseif(VAK_APPLICATION_JAR)
    set(VAK_APP_JAR_FILE "${VAK_APPLICATION_JAR}")
else()
    set(VAK_APP_JAR_FILE "${VAK_SAMPLE_JAR}")
endif()

# The application as installed, for the training run: the jar installed as
# VAK_JAR_NAME and links to the others and the files, which keep their sizes
# and times, as the installed copies do.
set(_vak_keep "")
if(_vak_generated_jar)
    set(_vak_keep "${VAK_JAR_NAME}")
    set(_vak_links "")
else()
    set(_vak_links COMMAND ${CMAKE_COMMAND} -E create_symlink "${VAK_APP_JAR_FILE}" "${VAK_APP_DIR}/${VAK_JAR_NAME}")
endif()
foreach(_vak_jar IN LISTS VAK_APP_LIB_JARS)
    get_filename_component(_vak_name "${_vak_jar}" NAME)
    list(APPEND _vak_links COMMAND ${CMAKE_COMMAND} -E create_symlink "${_vak_jar}" "${VAK_APP_DIR}/lib/${_vak_name}")
endforeach()
foreach(_vak_file IN LISTS VAK_APP_FILES)
    get_filename_component(_vak_name "${_vak_file}" NAME)
    list(APPEND _vak_links COMMAND ${CMAKE_COMMAND} -E create_symlink "${_vak_file}" "${VAK_APP_DIR}/${_vak_name}")
endforeach()
set(VAK_APP_SETTINGS_FILE "${CMAKE_BINARY_DIR}/generated/application-settings.txt")
list(JOIN VAK_APP_LIB_JARS "\n" _vak_a)
list(JOIN VAK_APP_FILES "\n" _vak_b)
file(CONFIGURE OUTPUT "${VAK_APP_SETTINGS_FILE}" CONTENT "jar ${VAK_APP_JAR_FILE}\nlib\n${_vak_a}\nfiles\n${_vak_b}\n")
add_custom_command(OUTPUT "${VAK_APP_DIR}/.made"
    COMMAND ${CMAKE_COMMAND} "-DDIR=${VAK_APP_DIR}" "-DKEEP=${_vak_keep}"
            -P "${CMAKE_CURRENT_LIST_DIR}/steps/application-dir.cmake"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VAK_APP_DIR}/lib"
    ${_vak_links}
    COMMAND ${CMAKE_COMMAND} -E touch "${VAK_APP_DIR}/.made"
    DEPENDS "${VAK_APP_SETTINGS_FILE}" ${VAK_APP_DEPENDS} "${VAK_APP_JAR_FILE}"
    COMMENT "Laying out the application in ${VAK_APP_DIR}"
    VERBATIM)
add_custom_target(vak_application ALL DEPENDS "${VAK_APP_DIR}/.made")
list(APPEND VAK_APP_DEPENDS "${VAK_APP_DIR}/.made")

if(VAK_APPLICATION_MAIN_CLASS AND VAK_APP_HEADLESS)
    message(STATUS "Application: ${VAK_APPLICATION_MAIN_CLASS} started by the generated boot class, headless; "
                   "class path ${_vak_class_path}")
elseif(VAK_APPLICATION_MAIN_CLASS)
    message(STATUS "Application: ${VAK_APPLICATION_MAIN_CLASS} started by the generated boot class, its windows "
                   "of the class ${VAK_APP_WINDOW_CLASS}; class path ${_vak_class_path}")
else()
    message(STATUS "Application: class path ${_vak_class_path}")
endif()

