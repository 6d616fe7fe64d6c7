# The bundled runtime's settings, each declared and checked here, where it is
# read; a bad one stops the configure with a message that names it and its value.
#
#   VAK_BUNDLE_RUNTIME            the installation holds its own Java runtime (ON by default)
#   VAK_RUNTIME_MODULES           modules it holds besides those jdeps finds
#   VAK_RUNTIME_OPTIONS           the application's JVM options, which the start command gives
#   VAK_RUNTIME_TRAINING, VAK_RUNTIME_TRAINING_ARGS, VAK_RUNTIME_TRAINING_SECONDS
#                                 the training run that the class-data archive is made from
#
# Results, for cmake/VakRuntime.cmake (with VAK_BUNDLE_RUNTIME):
#   VAK_RUNTIME_JVM_OPTIONS       VAK_RUNTIME_OPTIONS as checked, one list element an option, $APPDIR and $HOME kept
#   VAK_RUNTIME_APP_ARCHIVE_USED  the application has a class-data archive of its own, dumped where it
#                                 is installed from the training's class list: with the training, when
#                                 the JVM can share classes with VAK_RUNTIME_OPTIONS
#   VAK_RUNTIME_TRAINING_ARGS_FILE  the training run's arguments, one a line
#   VAK_RUNTIME_JMODS             the jmods/ of VAK_JAVA_HOME the runtime is linked from
#   VAK_RUNTIME_JDK_MAJOR         their Java version (17)
#   VAK_RUNTIME_VM                the VM the runtime holds: client on i386, else server
#   VAK_RUNTIME_EXTRA_MODULES     VAK_RUNTIME_MODULES as checked, and the JDK's modules that
#                                 VAK_RUNTIME_OPTIONS name (--add-modules, --add-opens...), ','-separated
include(VakText)

option(VAK_BUNDLE_RUNTIME "The installation holds its own Java runtime, made by jlink, and a JRE home of relative links into it" ON)
set(VAK_RUNTIME_MODULES "" CACHE STRING
    "Modules the bundled runtime holds besides those jdeps finds in the application's jars (those loaded by reflection or service lookup), separated by ';' or ','")
set(VAK_RUNTIME_OPTIONS "" CACHE STRING
    "JVM options, ';'-separated, of the application's JVM; $APPDIR stands for the installation directory, $HOME for the user's home")
option(VAK_RUNTIME_TRAINING
    "The class-data archive also holds the classes the application loads in a training run at build time" ON)
set(VAK_RUNTIME_TRAINING_ARGS "" CACHE STRING "The training run's arguments to the application, ';'-separated")
set(VAK_RUNTIME_TRAINING_SECONDS "60" CACHE STRING
    "Time limit of the training run, in seconds: then the application is asked to end (SIGTERM)")

# ---- The JDK the runtime is made from, and its modules ----
if(VAK_BUNDLE_RUNTIME)
    # The runtime comes from the jmods of the target's JDK; jlink and jdeps from
    # the JDK that compiles (on the i386 build the amd64 one: it links i386 jmods).
    set(VAK_RUNTIME_JMODS "${VAK_JAVA_HOME}/jmods")
    set(VAK_RUNTIME_JDK_MAJOR 17)
    if(EXISTS "${VAK_JAVA_HOME}/release")
        file(STRINGS "${VAK_JAVA_HOME}/release" _vak_version REGEX "^JAVA_VERSION=")
        if(_vak_version MATCHES "\"([0-9]+)")
            set(VAK_RUNTIME_JDK_MAJOR "${CMAKE_MATCH_1}")
        endif()
    endif()
    if(VAK_TARGET_I386)
        set(VAK_RUNTIME_VM client)
        set(_vak_jdk_package "openjdk-${VAK_RUNTIME_JDK_MAJOR}-jdk-headless:i386")
    else()
        set(VAK_RUNTIME_VM server)
        set(_vak_jdk_package "openjdk-${VAK_RUNTIME_JDK_MAJOR}-jdk-headless")
    endif()
    if(NOT EXISTS "${VAK_RUNTIME_JMODS}/java.base.jmod")
        message(FATAL_ERROR "VAK_BUNDLE_RUNTIME needs the jmods of a JDK, and VAK_JAVA_HOME=${VAK_JAVA_HOME} has none "
                            "(${VAK_RUNTIME_JMODS}/java.base.jmod is missing: a JRE only). Install ${_vak_jdk_package} "
                            "(apt-get install ${_vak_jdk_package}), or set VAK_BUNDLE_RUNTIME=OFF.")
    endif()
    foreach(_vak_tool jlink jdeps)
        if(NOT EXISTS "${VAK_JDK_BIN}/${_vak_tool}")
            message(FATAL_ERROR "VAK_BUNDLE_RUNTIME needs ${_vak_tool}, which is not in ${VAK_JDK_BIN} "
                                "(the JDK of ${Java_JAVAC_EXECUTABLE})")
        endif()
    endforeach()

    string(REPLACE "," ";" _vak_extra "${VAK_RUNTIME_MODULES}")
    list(TRANSFORM _vak_extra STRIP)
    list(REMOVE_ITEM _vak_extra "")
    # ALL: every module of the JDK, as a plain runtime (and jpackage's
    # default) has: for code that no jdeps run sees, a user's scripts or plugins.
    set(VAK_RUNTIME_ALL_MODULES OFF)
    if("ALL" IN_LIST _vak_extra)
        list(LENGTH _vak_extra _vak_n)
        if(NOT _vak_n EQUAL 1)
            message(FATAL_ERROR "VAK_RUNTIME_MODULES: ALL gives every module of the JDK, and stands alone "
                                "(it is '${VAK_RUNTIME_MODULES}')")
        endif()
        set(VAK_RUNTIME_ALL_MODULES ON)
        file(GLOB _vak_extra RELATIVE "${VAK_RUNTIME_JMODS}" "${VAK_RUNTIME_JMODS}/*.jmod")
        list(TRANSFORM _vak_extra REPLACE "\\.jmod$" "")
        list(SORT _vak_extra)
    endif()
    foreach(_vak_module IN LISTS _vak_extra)
        if(NOT _vak_module MATCHES "^(${VAK_JAVA_IDENTIFIER}\\.)*${VAK_JAVA_IDENTIFIER}$"
           OR NOT EXISTS "${VAK_RUNTIME_JMODS}/${_vak_module}.jmod")
            message(FATAL_ERROR "VAK_RUNTIME_MODULES names the module '${_vak_module}', which the JDK does not have "
                                "(no ${_vak_module}.jmod in ${VAK_RUNTIME_JMODS})")
        endif()
    endforeach()
    list(JOIN _vak_extra "," VAK_RUNTIME_EXTRA_MODULES)
endif()

# ---- The application's JVM options ----
# The start command gives them to the application's JVM alone, after the
# booter's own (so that a heap of the vendor's wins over -Xmx1g); no other JVM
# of the runtime reads them, the version probe's among them. $APPDIR in an
# option stands for the installation directory, wherever it lies when the
# command runs, and $HOME for the home of the user who runs it (the
# training's own home in the build). Each is tried here as the JVM itself reads options
# (JAVA_TOOL_OPTIONS parses as JNI_CreateJavaVM's do), on the JDK of the build,
# with those before it: one may need another (-XX:+UnlockDiagnosticVMOptions).
set(VAK_RUNTIME_JVM_OPTIONS "")
set(_vak_option_modules "")
set(_vak_module_path OFF)
set(_vak_module_path_here "")
set(_vak_module_path_trial "")

# A --module-path as it lies in the build: $APPDIR/<name>... in one of
# VAK_APPLICATION_FILES, installed as <name>; another path as it is.
function(_vak_module_path_here value out)
    string(REPLACE ":" ";" entries "${value}")
    set(here "")
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^\\$APPDIR/([^/]+)(.*)$")
            set(name "${CMAKE_MATCH_1}")
            set(rest "${CMAKE_MATCH_2}")
            set(entry "")
            foreach(file IN LISTS VAK_APPLICATION_FILES)
                get_filename_component(file_name "${file}" NAME)
                if(file_name STREQUAL name)
                    set(entry "${file}${rest}")
                endif()
            endforeach()
        endif()
        if(NOT entry STREQUAL "" AND EXISTS "${entry}")
            list(APPEND here "${entry}")
        endif()
    endforeach()
    list(JOIN here ":" here)
    set(${out} "${here}" PARENT_SCOPE)
endfunction()

# A module of the module path, and those it requires there, in turn: each
# must be there, as the JVM refuses to start without it, and the JDK's
# modules they require go into the runtime, which jdeps cannot know of.
macro(_vak_module_path_requires option module)
    set(_vak_wanted "${module}")
    set(_vak_seen "")
    while(_vak_wanted)
        list(POP_FRONT _vak_wanted _vak_one)
        if(_vak_one IN_LIST _vak_seen)
            continue()
        endif()
        list(APPEND _vak_seen "${_vak_one}")
        execute_process(COMMAND "${VAK_JDK_BIN}/java" --module-path "${_vak_module_path_here}"
                                --describe-module "${_vak_one}"
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_described ERROR_QUIET)
        if(NOT _vak_rc EQUAL 0 OR _vak_module_path_here STREQUAL "")
            message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: '${option}' needs the module ${_vak_one}, which neither the "
                                "JDK (no ${_vak_one}.jmod in ${VAK_RUNTIME_JMODS}) nor the --module-path before it "
                                "holds (in the build: '${_vak_module_path_here}', a $APPDIR/<name> of "
                                "VAK_APPLICATION_FILES); the JVM would not start")
        endif()
        string(REGEX MATCHALL "\nrequires [A-Za-z0-9_.]+" _vak_requires "\n${_vak_described}")
        foreach(_vak_required IN LISTS _vak_requires)
            string(REGEX REPLACE "^\nrequires " "" _vak_required "${_vak_required}")
            if(_vak_required STREQUAL "java.base")
                continue()
            elseif(EXISTS "${VAK_RUNTIME_JMODS}/${_vak_required}.jmod")
                list(APPEND _vak_option_modules "${_vak_required}")
            else()
                list(APPEND _vak_wanted "${_vak_required}")
            endif()
        endforeach()
    endwhile()
endmacro()

# ---- The main jar's manifest, as java -jar honours it ----
# The first of the application's jars (VAK_APPLICATION_JAR, then
# VAK_APPLICATION_LIBRARIES) whose Main-Class is VAK_APPLICATION_MAIN_CLASS:
# its Add-Opens and Add-Exports become options of the application's JVM, before
# the vendor's, for the modules the JDK has (java -jar skips others), and so
# does Enable-Native-Access on a JDK whose launcher reads it (22 and later).
# Its Launcher-Agent-Class is started by the generated boot class before main,
# as java -jar starts it (VAK_APP_AGENT_JAR).
function(_vak_main_attributes jar out)
    set(dir "${CMAKE_BINARY_DIR}/generated/main-manifest")
    file(REMOVE_RECURSE "${dir}")
    set(${out} "" PARENT_SCOPE)
    if(NOT IS_ABSOLUTE "${jar}" OR NOT EXISTS "${jar}" OR IS_DIRECTORY "${jar}")
        return()  # refused, with its message, where the jars are checked
    endif()
    file(READ "${jar}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "504b0304")
        return()
    endif()
    file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${dir}" PATTERNS META-INF/MANIFEST.MF)
    if(NOT EXISTS "${dir}/META-INF/MANIFEST.MF")
        return()
    endif()
    vak_manifest_main_section("${dir}" text)
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(_vak_attribute lines name out)
    set(${out} "" PARENT_SCOPE)
    string(TOLOWER "${name}" name)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_-]+): ?(.*)$")
            string(TOLOWER "${CMAKE_MATCH_1}" key)
            if(key STREQUAL name)
                string(STRIP "${CMAKE_MATCH_2}" value)
                set(${out} "${value}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()
set(_vak_manifest_options "")
set(VAK_APP_AGENT_JAR "")
if(VAK_APPLICATION_MAIN_CLASS)
    foreach(_vak_jar IN LISTS VAK_APPLICATION_JAR VAK_APPLICATION_LIBRARIES)
        _vak_main_attributes("${_vak_jar}" _vak_lines)
        _vak_attribute("${_vak_lines}" Main-Class _vak_main)
        if(NOT _vak_main STREQUAL VAK_APPLICATION_MAIN_CLASS)
            continue()
        endif()
        set(_vak_taken "")
        foreach(_vak_what Add-Opens Add-Exports)
            _vak_attribute("${_vak_lines}" ${_vak_what} _vak_value)
            string(TOLOWER "${_vak_what}" _vak_flag)
            string(REGEX MATCHALL "[^ \t]+" _vak_packages "${_vak_value}")
            foreach(_vak_package IN LISTS _vak_packages)
                if(NOT _vak_package MATCHES "^([A-Za-z0-9_.]+)/[A-Za-z0-9_.]+$")
                    continue()
                endif()
                if(NOT VAK_BUNDLE_RUNTIME OR EXISTS "${VAK_RUNTIME_JMODS}/${CMAKE_MATCH_1}.jmod")
                    list(APPEND _vak_manifest_options "--${_vak_flag}=${_vak_package}=ALL-UNNAMED")
                    list(APPEND _vak_taken "${_vak_what} ${_vak_package}")
                endif()
            endforeach()
        endforeach()
        _vak_attribute("${_vak_lines}" Enable-Native-Access _vak_value)
        if(_vak_value STREQUAL "ALL-UNNAMED" AND VAK_RUNTIME_JDK_MAJOR GREATER_EQUAL 22)
            list(APPEND _vak_manifest_options "--enable-native-access=ALL-UNNAMED")
            list(APPEND _vak_taken "Enable-Native-Access")
        endif()
        _vak_attribute("${_vak_lines}" Launcher-Agent-Class _vak_value)
        if(NOT _vak_value STREQUAL "")
            # The boot class calls the JDK's loader of such agents, as the java launcher does.
            get_filename_component(VAK_APP_AGENT_JAR "${_vak_jar}" NAME)
            list(APPEND _vak_manifest_options "--add-exports=java.instrument/sun.instrument=ALL-UNNAMED")
            list(APPEND _vak_taken "Launcher-Agent-Class ${_vak_value}")
        endif()
        if(_vak_taken)
            list(JOIN _vak_taken ", " _vak_taken)
            message(STATUS "Application: from the manifest of ${_vak_jar}, as java -jar takes it: ${_vak_taken}")
        endif()
        break()
    endforeach()
endif()
set(_vak_all_options ${_vak_manifest_options} ${VAK_RUNTIME_OPTIONS})
# The option with the places the start command fills in, $APPDIR and $HOME,
# as `appdir` and `home`.
function(_vak_fill_places option appdir home out)
    string(REPLACE "$APPDIR" "${appdir}" option "${option}")
    string(REPLACE "$HOME" "${home}" option "${option}")
    set(${out} "${option}" PARENT_SCOPE)
endfunction()

if(_vak_all_options)
    set(_vak_java "${VAK_JAVA_HOME}/bin/java")
    set(_vak_vm_flag "")
    if(VAK_TARGET_I386)
        set(_vak_vm_flag -client)
    endif()
    set(_vak_env_clear --unset=JAVA_TOOL_OPTIONS --unset=_JAVA_OPTIONS --unset=JDK_JAVA_OPTIONS --unset=CLASSPATH)
    set(_vak_tried "")
    foreach(_vak_option IN LISTS _vak_all_options)
        if(NOT _vak_option MATCHES "^-[^\"'\\\\\n]+$")
            message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: '${_vak_option}' is not a JVM option: it must begin with '-' "
                                "and hold no quotes, backslashes or line breaks")
        endif()
        _vak_fill_places("${_vak_option}" "" "" _vak_rest)
        if(_vak_rest MATCHES "\\$")
            message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: '${_vak_option}' holds a '$' that is neither $APPDIR "
                                "(the installation directory) nor $HOME (the user's home)")
        endif()
        if(_vak_option MATCHES "^(-XX:(SharedArchiveFile|ArchiveClassesAtExit|SharedClassListFile|DumpLoadedClassList)|-Xshare|-Djava\\.class\\.path=|-Duser\\.dir=|-Dsun\\.java\\.command=|-Xlog:cds)")
            message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: '${_vak_option}' is the build's own: the class path, the "
                                "working directory and the class-data archive are set by the installation")
        endif()
        _vak_fill_places("${_vak_option}" "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}" _vak_trial)
        # The module path as it lies in the build: the JVM resolves the modules to add on it.
        if(_vak_option MATCHES "^--module-path=(.*)$")
            set(_vak_module_path ON)
            _vak_module_path_here("${CMAKE_MATCH_1}" _vak_module_path_here)
            set(_vak_trial "--module-path=${_vak_module_path_here}")
            set(_vak_module_path_trial "${_vak_trial}")
        endif()
        if(_vak_trial MATCHES " ")
            set(_vak_trial "\"${_vak_trial}\"")
        endif()
        string(STRIP "${_vak_tried} ${_vak_trial}" _vak_tried)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_vak_env_clear} "JAVA_TOOL_OPTIONS=${_vak_tried}"
                                "${_vak_java}" ${_vak_vm_flag} -version
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_out ERROR_VARIABLE _vak_out)
        string(REGEX REPLACE "^Picked up JAVA_TOOL_OPTIONS: [^\n]*\n" "" _vak_out "${_vak_out}")
        if(NOT _vak_rc EQUAL 0)
            message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: the JVM does not accept '${_vak_option}':\n${_vak_out}")
        endif()
        list(APPEND VAK_RUNTIME_JVM_OPTIONS "${_vak_option}")
        # The JDK's modules that an option names go into the runtime, which
        # jdeps cannot know of; others are the module path's.
        set(_vak_named "")
        if(_vak_option MATCHES "^--add-modules=(.*)$")
            string(REPLACE "," ";" _vak_named "${CMAKE_MATCH_1}")
        elseif(_vak_option MATCHES "^--(add-opens|add-exports|add-reads|patch-module)=([^/=]+)[/=]")
            set(_vak_named "${CMAKE_MATCH_2}")
        endif()
        foreach(_vak_module IN LISTS _vak_named)
            if(NOT VAK_BUNDLE_RUNTIME OR _vak_module MATCHES "^ALL-")
                continue()
            endif()
            if(EXISTS "${VAK_RUNTIME_JMODS}/${_vak_module}.jmod")
                list(APPEND _vak_option_modules "${_vak_module}")
            elseif(NOT _vak_module_path)
                # The JVM only warns of it, when it starts.
                message(FATAL_ERROR "VAK_RUNTIME_OPTIONS: '${_vak_option}' names the module ${_vak_module}, which "
                                    "the JDK does not have (no ${_vak_module}.jmod in ${VAK_RUNTIME_JMODS}) and "
                                    "no --module-path before it holds")
            else()
                _vak_module_path_requires("${_vak_option}" "${_vak_module}")
            endif()
        endforeach()
    endforeach()
endif()
if(VAK_BUNDLE_RUNTIME AND _vak_option_modules)
    list(APPEND _vak_extra ${_vak_option_modules})
    list(REMOVE_DUPLICATES _vak_extra)
    list(SORT _vak_extra)
    list(JOIN _vak_extra "," VAK_RUNTIME_EXTRA_MODULES)
    list(REMOVE_DUPLICATES _vak_option_modules)
    # Sorted: the JVM describes a module's requirements in an order of its own each run.
    list(SORT _vak_option_modules)
    list(JOIN _vak_option_modules ", " _vak_named)
    message(STATUS "Bundled runtime: VAK_RUNTIME_OPTIONS name the modules ${_vak_named}: the runtime holds them")
endif()

# ---- Whether the application's class-data archive can be made ----
# Some options leave the JVM unable to write a dynamic archive (--patch-module,
# --limit-modules, no compressed class pointers...): tried here on the JDK as
# the training run will, the build then goes without the application's archive.
set(VAK_RUNTIME_APP_ARCHIVE_USED OFF)
if(VAK_BUNDLE_RUNTIME AND VAK_RUNTIME_TRAINING)
    set(VAK_RUNTIME_APP_ARCHIVE_USED ON)
    if(VAK_RUNTIME_JVM_OPTIONS)
        set(_vak_probe "${CMAKE_BINARY_DIR}/generated/archive-probe")
        file(REMOVE_RECURSE "${_vak_probe}")
        file(MAKE_DIRECTORY "${_vak_probe}")
        set(_vak_probe_options "")
        foreach(_vak_option IN LISTS VAK_RUNTIME_JVM_OPTIONS)
            _vak_fill_places("${_vak_option}" "${CMAKE_BINARY_DIR}" "${_vak_probe}" _vak_option)
            if(_vak_option MATCHES "^--module-path=")
                set(_vak_option "${_vak_module_path_trial}")
            endif()
            list(APPEND _vak_probe_options "${_vak_option}")
        endforeach()
        # On a base archive of its own, as the training's is: the JDK may ship none (i386's client VM).
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_vak_env_clear} "${_vak_java}" ${_vak_vm_flag} -Xshare:dump
                                "-XX:SharedArchiveFile=${_vak_probe}/base.jsa"
                        WORKING_DIRECTORY "${_vak_probe}" RESULT_VARIABLE _vak_rc OUTPUT_QUIET ERROR_QUIET)
        set(_vak_base "")
        if(_vak_rc EQUAL 0 AND EXISTS "${_vak_probe}/base.jsa")
            set(_vak_base "-XX:SharedArchiveFile=${_vak_probe}/base.jsa")
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_vak_env_clear} "${_vak_java}" ${_vak_vm_flag}
                                ${_vak_probe_options} ${_vak_base} "-XX:ArchiveClassesAtExit=${_vak_probe}/probe.jsa"
                                -version
                        WORKING_DIRECTORY "${_vak_probe}"
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_out ERROR_VARIABLE _vak_out)
        if(NOT _vak_rc EQUAL 0 OR NOT EXISTS "${_vak_probe}/probe.jsa"
           OR _vak_out MATCHES "Dynamic archiving is disabled")
            set(VAK_RUNTIME_APP_ARCHIVE_USED OFF)
            string(REGEX REPLACE "(^|\n)(openjdk|OpenJDK)[^\n]*" "" _vak_out "${_vak_out}")
            string(STRIP "${_vak_out}" _vak_out)
            string(REPLACE "\n" ": " _vak_out "${_vak_out}")
            message(STATUS "Bundled runtime: no class-data archive of the application's classes: with "
                           "VAK_RUNTIME_OPTIONS the JVM cannot write one (${_vak_out}); the runtime's own archive stays")
        endif()
        file(REMOVE_RECURSE "${_vak_probe}")
    endif()
endif()

# ---- The training run ----
if(NOT VAK_RUNTIME_TRAINING_SECONDS MATCHES "^[1-9][0-9]*$" OR VAK_RUNTIME_TRAINING_SECONDS GREATER 86400)
    message(FATAL_ERROR "VAK_RUNTIME_TRAINING_SECONDS must be a whole number of seconds from 1 to 86400 "
                        "(it is '${VAK_RUNTIME_TRAINING_SECONDS}')")
endif()
foreach(_vak_arg IN LISTS VAK_RUNTIME_TRAINING_ARGS)
    if(_vak_arg MATCHES "\n")
        message(FATAL_ERROR "VAK_RUNTIME_TRAINING_ARGS: an argument holds a line break: '${_vak_arg}'")
    endif()
endforeach()
set(VAK_RUNTIME_TRAINING_ARGS_FILE "${CMAKE_BINARY_DIR}/generated/training-args.txt")
list(JOIN VAK_RUNTIME_TRAINING_ARGS "\n" _vak_args)
file(CONFIGURE OUTPUT "${VAK_RUNTIME_TRAINING_ARGS_FILE}" CONTENT "${_vak_args}")
