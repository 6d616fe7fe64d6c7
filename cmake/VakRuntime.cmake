# The installation's own Java runtime (VAK_BUNDLE_RUNTIME, ON by default).
#
# In the build tree, under bundle/, laid out as in the installation directory:
#   runtime/                    made by jlink from the jmods of the target's JDK: the modules
#                               the application needs, the VM the JRE home uses (i386: client)
#   runtime/lib/<vm>/classes.jsa  class-data archive dumped by the runtime's own java
#   <VAK_INSTALL_JRE_HOME>/     the JRE home in boot's layout, relative links into runtime/
#
# Build steps (bundle-steps/), each redone only when its inputs changed:
#   modules.txt         jdeps on the application jar, plus VAK_RUNTIME_MODULES
#   runtime/            jlink --add-modules <modules.txt>
#   JRE home            tools/make-jre-home --relative
#   training-classes.lst  the booter starts the application on the new runtime once
#                       (VAK_RUNTIME_TRAINING); the JDK classes it loaded
#   classes.jsa         java -Xshare:dump over the runtime's class list and the training's
#
# The training's classes start the booter in about 0.87 x the time the
# runtime's default class list gives, on both VMs (and the application's own
# classes would tie the archive to the jar's path). So the archive holds JDK
# classes only and is dumped without a class path: it stays in use when the
# installation directory moves.
#
# For cmake/VakInstall.cmake: VAK_BUNDLE_RUNTIME says whether the runtime is
# bundled; vak_install_bundled_runtime() installs runtime/ and the JRE home;
# VAK_RUNTIME_LIBRARY_DIRS holds the runtime's libraries (libjvm.so among them).
#
# The build steps run this same file in script mode (cmake -P), with
# VAK_RUNTIME_STEP naming the step.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
    function(_vak_run what)
        execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
        endif()
        set(_vak_out "${out}" PARENT_SCOPE)
    endfunction()

    # The runtime's environment must not reach into the build: options and
    # class paths of the user who builds stay out.
    foreach(_vak_var JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS CLASSPATH VAK_FAIL_ALLOC)
        unset(ENV{${_vak_var}})
    endforeach()

    if(VAK_RUNTIME_STEP STREQUAL "modules")
        _vak_run("jdeps on ${JAR}" "${JDEPS}" --multi-release "${JDK_MAJOR}" --ignore-missing-deps
                 --print-module-deps "${JAR}")
        string(STRIP "${_vak_out}" _vak_found)
        string(REPLACE "," ";" _vak_modules "${_vak_found};${EXTRA}")
        list(REMOVE_ITEM _vak_modules "")
        list(REMOVE_DUPLICATES _vak_modules)
        list(SORT _vak_modules)
        list(JOIN _vak_modules "," _vak_modules)
        message(STATUS "Bundled runtime: jdeps finds ${_vak_found} in ${JAR}; modules: ${_vak_modules}")
        file(WRITE "${OUT}.new" "${_vak_modules}\n")
        file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUT}.new")

    elseif(VAK_RUNTIME_STEP STREQUAL "jlink")
        file(STRINGS "${MODULES_FILE}" _vak_modules LIMIT_COUNT 1)
        file(REMOVE_RECURSE "${OUT}")
        _vak_run("jlink" "${JLINK}" --module-path "${JMODS}" --add-modules "${_vak_modules}"
                 --strip-debug --no-man-pages --no-header-files "--vm=${VM}" --output "${OUT}")
        # Installed as they are: writable by their owner only, whatever the umask.
        _vak_run("chmod" chmod -R go-w "${OUT}")
        file(STRINGS "${OUT}/release" _vak_release REGEX "^MODULES=")
        string(REGEX REPLACE "^MODULES=\"?([^\"]*)\"?$" "\\1" _vak_release "${_vak_release}")
        message(STATUS "Bundled runtime ${OUT} (${VM} VM), modules: ${_vak_release}")
        file(TOUCH "${STAMP}")

    elseif(VAK_RUNTIME_STEP STREQUAL "training")
        # The installation's own start, in a directory of its own: the booter
        # (which holds the launch key) starts the application without arguments
        # on the new runtime, which lists every class it loads.
        file(REMOVE_RECURSE "${DIR}")
        file(MAKE_DIRECTORY "${DIR}/log" "${DIR}/tmp")
        file(COPY_FILE "${JAR}" "${DIR}/${JAR_NAME}")
        set(_vak_ld "")
        foreach(_vak_sub client "" native_threads motif21 xawt)
            list(APPEND _vak_ld "${JRE_HOME}/lib/i386/${_vak_sub}")
        endforeach()
        list(JOIN _vak_ld ":" _vak_ld)
        set(ENV{LD_LIBRARY_PATH} "${_vak_ld}")
        # Relative to the training directory: JAVA_TOOL_OPTIONS splits at blanks.
        set(ENV{JAVA_TOOL_OPTIONS} "-XX:DumpLoadedClassList=loaded-classes.lst")
        if(SANITIZE)
            # As the sanitize test preset: the JVM's signals stay its own.
            set(ENV{ASAN_OPTIONS} "detect_leaks=0:handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1")
        endif()
        execute_process(COMMAND "${BOOTER}" WORKING_DIRECTORY "${DIR}" INPUT_FILE /dev/null TIMEOUT 300
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_output ERROR_VARIABLE _vak_output)
        if(NOT EXISTS "${DIR}/loaded-classes.lst")
            message(FATAL_ERROR "The training run of the booter on ${JRE_HOME} started no JVM (${_vak_rc}):\n"
                                "${_vak_output}")
        endif()
        if(NOT _vak_rc EQUAL 0)
            # What it loaded up to there still serves.
            message(STATUS "Bundled runtime: the training run of the application ended with ${_vak_rc}; "
                           "the archive takes the classes it loaded until then")
        endif()

        # The application's own classes stay out of the archive.
        _vak_run("jar tf ${JAR}" "${JAR_TOOL}" tf "${JAR}")
        string(REPLACE "\n" ";" _vak_entries "${_vak_out}")
        foreach(_vak_entry IN LISTS _vak_entries)
            if(_vak_entry MATCHES "^(META-INF/versions/[0-9]+/)?(.+)\\.class$")
                set("_vak_app_${CMAKE_MATCH_2}" 1)
            endif()
        endforeach()
        file(STRINGS "${DIR}/loaded-classes.lst" _vak_lines)
        set(_vak_kept "")
        foreach(_vak_line IN LISTS _vak_lines)
            if(_vak_line MATCHES "^#" OR _vak_line STREQUAL "")
                continue()
            endif()
            if(_vak_line MATCHES "^@lambda-proxy +([^ ]+)" OR _vak_line MATCHES "^([^@ ][^ ]*)")
                if(DEFINED "_vak_app_${CMAKE_MATCH_1}")
                    continue()
                endif()
            endif()
            string(APPEND _vak_kept "${_vak_line}\n")
        endforeach()
        file(WRITE "${OUT}.new" "${_vak_kept}")
        file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUT}.new")

    elseif(VAK_RUNTIME_STEP STREQUAL "archive")
        # The runtime's own list first, then what the training added to it.
        file(READ "${RUNTIME}/lib/classlist" _vak_list)
        if(TRAINING_LIST)
            file(STRINGS "${RUNTIME}/lib/classlist" _vak_lines)
            foreach(_vak_line IN LISTS _vak_lines)
                set("_vak_listed_${_vak_line}" 1)
            endforeach()
            file(STRINGS "${TRAINING_LIST}" _vak_lines)
            foreach(_vak_line IN LISTS _vak_lines)
                if(NOT DEFINED "_vak_listed_${_vak_line}")
                    string(APPEND _vak_list "${_vak_line}\n")
                endif()
            endforeach()
        endif()
        file(REMOVE_RECURSE "${WORK}")
        file(MAKE_DIRECTORY "${WORK}")
        file(WRITE "${WORK}/classes.lst" "${_vak_list}")
        # Run in an empty directory: the default class path "." holds nothing.
        execute_process(COMMAND "${RUNTIME}/bin/java" -Xshare:dump "-XX:SharedClassListFile=${WORK}/classes.lst"
                                "-XX:SharedArchiveFile=${OUT}"
                        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _vak_rc
                        OUTPUT_VARIABLE _vak_output ERROR_VARIABLE _vak_output)
        if(NOT _vak_rc EQUAL 0 OR NOT EXISTS "${OUT}")
            message(FATAL_ERROR "java -Xshare:dump of ${RUNTIME} failed (${_vak_rc}):\n${_vak_output}")
        endif()
        file(STRINGS "${WORK}/classes.lst" _vak_count REGEX "^[^#@]")
        list(LENGTH _vak_count _vak_count)
        message(STATUS "Bundled runtime: class-data archive ${OUT} from a list of ${_vak_count} classes")
    else()
        message(FATAL_ERROR "VakRuntime.cmake: unknown step '${VAK_RUNTIME_STEP}'")
    endif()
    return()
endif()

option(VAK_BUNDLE_RUNTIME "The installation holds its own Java runtime, made by jlink, and a JRE home of relative links into it" ON)
# The same setting as in VakInstall.cmake, which comes after this file.
set(VAK_APPLICATION_JAR "" CACHE FILEPATH
    "The vendor's application jar, installed as VAK_JAR_NAME; empty: the sample application")
set(VAK_RUNTIME_MODULES "" CACHE STRING
    "Modules the bundled runtime holds besides those jdeps finds in the application jar (those loaded by reflection or service lookup), separated by ';' or ','")
option(VAK_RUNTIME_TRAINING
    "The class-data archive also holds the JDK classes that the application loads in a training run at build time (the booter starts it once, without arguments)" ON)

set(VAK_RUNTIME_SETTINGS_FILE "${CMAKE_BINARY_DIR}/bundled-runtime.txt")
if(NOT VAK_BUNDLE_RUNTIME)
    file(REMOVE "${VAK_RUNTIME_SETTINGS_FILE}")
    return()
endif()

# Read here for the build tree's layout; VakInstall.cmake defines it the same way.
set(VAK_INSTALL_JRE_HOME "jre-home" CACHE STRING
    "JRE home the start command hands to boot (-jrehome), relative to the installation directory or absolute; empty: boot looks for java on PATH")
if(VAK_INSTALL_JRE_HOME STREQUAL "" OR IS_ABSOLUTE "${VAK_INSTALL_JRE_HOME}")
    message(FATAL_ERROR "VAK_BUNDLE_RUNTIME puts the JRE home inside the installation directory: "
                        "VAK_INSTALL_JRE_HOME must be a relative path (it is '${VAK_INSTALL_JRE_HOME}'), "
                        "or set VAK_BUNDLE_RUNTIME=OFF")
endif()
if(VAK_INSTALL_JRE_HOME MATCHES "^runtime(/|$)")
    message(FATAL_ERROR "VAK_INSTALL_JRE_HOME must not lie in runtime/, the bundled runtime's own directory "
                        "(it is '${VAK_INSTALL_JRE_HOME}')")
endif()

# The runtime comes from the jmods of the target's JDK; jlink and jdeps from
# the JDK that compiles (on the i386 build the amd64 one: it links i386 jmods).
set(_vak_jmods "${VAK_JAVA_HOME}/jmods")
set(_vak_jdk_major 17)
if(EXISTS "${VAK_JAVA_HOME}/release")
    file(STRINGS "${VAK_JAVA_HOME}/release" _vak_version REGEX "^JAVA_VERSION=")
    if(_vak_version MATCHES "\"([0-9]+)")
        set(_vak_jdk_major "${CMAKE_MATCH_1}")
    endif()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VAK_RUNTIME_VM client)
    set(_vak_jdk_package "openjdk-${_vak_jdk_major}-jdk-headless:i386")
else()
    set(VAK_RUNTIME_VM server)
    set(_vak_jdk_package "openjdk-${_vak_jdk_major}-jdk-headless")
endif()
if(NOT EXISTS "${_vak_jmods}/java.base.jmod")
    message(FATAL_ERROR "VAK_BUNDLE_RUNTIME needs the jmods of a JDK, and VAK_JAVA_HOME=${VAK_JAVA_HOME} has none "
                        "(${_vak_jmods}/java.base.jmod is missing: a JRE only). Install ${_vak_jdk_package} "
                        "(apt-get install ${_vak_jdk_package}), or set VAK_BUNDLE_RUNTIME=OFF.")
endif()
get_filename_component(_vak_tools "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(_vak_tools "${_vak_tools}" DIRECTORY)
foreach(_vak_tool jlink jdeps jar)
    if(NOT EXISTS "${_vak_tools}/${_vak_tool}")
        message(FATAL_ERROR "VAK_BUNDLE_RUNTIME needs ${_vak_tool}, which is not in ${_vak_tools} "
                            "(the JDK of ${Java_JAVAC_EXECUTABLE})")
    endif()
    string(TOUPPER "${_vak_tool}" _vak_name)
    set(_vak_${_vak_name} "${_vak_tools}/${_vak_tool}")
endforeach()

string(REPLACE "," ";" _vak_extra "${VAK_RUNTIME_MODULES}")
list(TRANSFORM _vak_extra STRIP)
list(REMOVE_ITEM _vak_extra "")
foreach(_vak_module IN LISTS _vak_extra)
    if(NOT _vak_module MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"
       OR NOT EXISTS "${_vak_jmods}/${_vak_module}.jmod")
        message(FATAL_ERROR "VAK_RUNTIME_MODULES names the module '${_vak_module}', which the JDK does not have "
                            "(no ${_vak_module}.jmod in ${_vak_jmods})")
    endif()
endforeach()
list(JOIN _vak_extra "," _vak_extra)

if(VAK_APPLICATION_JAR)
    set(_vak_app_jar "${VAK_APPLICATION_JAR}")
    set(_vak_app_jar_depends "${VAK_APPLICATION_JAR}")
else()
    set(_vak_app_jar "${VAK_SAMPLE_JAR}")
    set(_vak_app_jar_depends "${VAK_SAMPLE_JAR}" sample_app_jar)
endif()

set(VAK_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(VAK_RUNTIME_DIR "${VAK_BUNDLE_DIR}/runtime")
set(VAK_RUNTIME_JRE_HOME_DIR "${VAK_BUNDLE_DIR}/${VAK_INSTALL_JRE_HOME}")
set(VAK_RUNTIME_LIBRARY_DIRS "${VAK_RUNTIME_DIR}/lib" "${VAK_RUNTIME_DIR}/lib/${VAK_RUNTIME_VM}")
set(_vak_steps "${CMAKE_BINARY_DIR}/bundle-steps")
set(_vak_step ${CMAKE_COMMAND} -DVAK_RUNTIME_STEP)
set(_vak_script -P "${CMAKE_CURRENT_LIST_FILE}")
message(STATUS "Bundled runtime: jlink from ${_vak_jmods} (${VAK_RUNTIME_VM} VM), "
               "modules from jdeps on ${_vak_app_jar}; VAK_RUNTIME_MODULES: ${_vak_extra}")
# The settings the steps take, as a file they depend on: a changed setting
# redoes them with every generator (Makefiles do not compare commands).
file(CONFIGURE OUTPUT "${_vak_steps}/settings.txt" CONTENT
"jar ${_vak_app_jar}
extra modules ${_vak_extra}
jmods ${_vak_jmods}
vm ${VAK_RUNTIME_VM}
")

add_custom_command(OUTPUT "${_vak_steps}/modules.txt"
    COMMAND ${_vak_step}=modules "-DJDEPS=${_vak_JDEPS}" "-DJDK_MAJOR=${_vak_jdk_major}" "-DJAR=${_vak_app_jar}"
            "-DEXTRA=${_vak_extra}" "-DOUT=${_vak_steps}/modules.txt" ${_vak_script}
    DEPENDS ${_vak_app_jar_depends} "${_vak_steps}/settings.txt" "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Finding the modules of the application"
    VERBATIM)

add_custom_command(OUTPUT "${_vak_steps}/runtime.stamp"
    COMMAND ${_vak_step}=jlink "-DJLINK=${_vak_JLINK}" "-DJMODS=${_vak_jmods}" "-DVM=${VAK_RUNTIME_VM}"
            "-DMODULES_FILE=${_vak_steps}/modules.txt" "-DOUT=${VAK_RUNTIME_DIR}"
            "-DSTAMP=${_vak_steps}/runtime.stamp" ${_vak_script}
    DEPENDS "${_vak_steps}/modules.txt" "${_vak_steps}/settings.txt" "${_vak_jmods}/java.base.jmod"
            "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Making the bundled runtime ${VAK_RUNTIME_DIR} with jlink"
    VERBATIM)

# A stamp: the links' own times are those of their targets.
add_custom_command(OUTPUT "${_vak_steps}/jre-home.stamp"
    COMMAND "${PROJECT_SOURCE_DIR}/tools/make-jre-home" --relative "${VAK_RUNTIME_DIR}" "${VAK_RUNTIME_JRE_HOME_DIR}"
    COMMAND chmod -R go-w "${VAK_RUNTIME_JRE_HOME_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_vak_steps}/jre-home.stamp"
    DEPENDS "${_vak_steps}/runtime.stamp" "${PROJECT_SOURCE_DIR}/tools/make-jre-home"
    COMMENT "Making the JRE home ${VAK_RUNTIME_JRE_HOME_DIR} of relative links into the bundled runtime"
    VERBATIM)

set(_vak_archive "${VAK_RUNTIME_DIR}/lib/${VAK_RUNTIME_VM}/classes.jsa")
set(_vak_training_list "")
if(VAK_RUNTIME_TRAINING)
    set(_vak_training_list "${_vak_steps}/training-classes.lst")
    if(VAK_SANITIZE)
        set(_vak_sanitize ON)
    else()
        set(_vak_sanitize OFF)
    endif()
    add_custom_command(OUTPUT "${_vak_training_list}"
        COMMAND ${_vak_step}=training "-DBOOTER=$<TARGET_FILE:vak50>" "-DJAR=${_vak_app_jar}"
                "-DJAR_NAME=${VAK_JAR_NAME}" "-DJAR_TOOL=${_vak_JAR}" "-DJRE_HOME=${VAK_RUNTIME_JRE_HOME_DIR}"
                "-DDIR=${_vak_steps}/training" "-DSANITIZE=${_vak_sanitize}" "-DOUT=${_vak_training_list}"
                ${_vak_script}
        DEPENDS vak50 ${_vak_app_jar_depends} "${_vak_steps}/jre-home.stamp" "${CMAKE_CURRENT_LIST_FILE}"
        COMMENT "Training run of the application on the bundled runtime"
        VERBATIM)
endif()

add_custom_command(OUTPUT "${_vak_archive}"
    COMMAND ${_vak_step}=archive "-DRUNTIME=${VAK_RUNTIME_DIR}" "-DTRAINING_LIST=${_vak_training_list}"
            "-DWORK=${_vak_steps}/dump" "-DOUT=${_vak_archive}" ${_vak_script}
    DEPENDS "${_vak_steps}/runtime.stamp" ${_vak_training_list} "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Dumping the class-data archive of the bundled runtime"
    VERBATIM)

add_custom_target(bundled_runtime ALL DEPENDS "${_vak_archive}" "${_vak_steps}/jre-home.stamp")

# For the tests, which come before this file.
file(CONFIGURE OUTPUT "${VAK_RUNTIME_SETTINGS_FILE}" CONTENT
"runtime ${VAK_RUNTIME_DIR}
jrehome ${VAK_INSTALL_JRE_HOME}
vm ${VAK_RUNTIME_VM}
modules ${_vak_steps}/modules.txt
training ${VAK_RUNTIME_TRAINING}
")

# Installs runtime/ (its archive included) and the JRE home into the
# installation directory, links and modes as they are in the build tree.
function(vak_install_bundled_runtime)
    if(NOT VAK_BUNDLE_RUNTIME)
        return()
    endif()
    install(DIRECTORY "${VAK_RUNTIME_DIR}/" DESTINATION runtime USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "${VAK_RUNTIME_JRE_HOME_DIR}/" DESTINATION "${VAK_INSTALL_JRE_HOME}" USE_SOURCE_PERMISSIONS)
endfunction()
