# The installation's own Java runtime (VAK_BUNDLE_RUNTIME, ON by default).
#
# In the build tree, under bundle/, laid out as in the installation directory:
#   runtime/                    made by jlink from the jmods of the target's JDK: the modules
#                               the application needs, the VM the JRE home uses (i386: client)
#   runtime/lib/<vm>/classes.jsa  class-data archive dumped by the runtime's own java
#   runtime/lib/<vm>/application.jsa  the application's classes, on top of it (with training)
#   <VAK_INSTALL_JRE_HOME>/     the JRE home in boot's layout, relative links into runtime/
#
# Build steps (bundle-steps/), each redone only when its inputs changed:
#   modules.txt         jdeps on the application's jars, plus VAK_RUNTIME_MODULES
#   runtime/            jlink --add-modules <modules.txt>, with the runtime's JVM options
#                       (VAK_RUNTIME_OPTIONS, and the name of the application's archive)
#   JRE home            tools/make-jre-home --relative
#   training-classes.lst  the training run (tools/train, VAK_RUNTIME_TRAINING): the
#                       application started once on the new runtime; every class it loaded
#   classes.jsa         java -Xshare:dump over the runtime's class list and the training's,
#                       filtered for the runtime (tools/classlist): JDK classes only
#   application.jsa     a second training run, on classes.jsa: the application's own
#                       classes, in an archive on top of the runtime's
#
# classes.jsa is dumped without a class path, so every JVM of the runtime can
# use it (the version probe's too); application.jsa, on top of it, holds the
# classes of the application's jars, which it names relative to the
# installation directory, as the training run gave them. The runtime's options
# name it by a relative path too: both hold wherever the installation lies.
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

    # The application's jars: its jar, then lib/ (generated/application-settings.txt).
    function(_vak_application_jars out)
        file(STRINGS "${APP_SETTINGS}" lines)
        set(jars "")
        set(section "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^jar (.*)$")
                list(APPEND jars "${CMAKE_MATCH_1}")
            elseif(line STREQUAL "lib" OR line STREQUAL "files")
                set(section "${line}")
            elseif(section STREQUAL "lib")
                list(APPEND jars "${line}")
            endif()
        endforeach()
        set(${out} "${jars}" PARENT_SCOPE)
    endfunction()

    if(VAK_RUNTIME_STEP STREQUAL "modules")
        _vak_application_jars(_vak_jars)
        list(JOIN _vak_jars ":" _vak_class_path)
        _vak_run("jdeps on ${_vak_class_path}" "${JDEPS}" --multi-release "${JDK_MAJOR}" --ignore-missing-deps
                 --print-module-deps --class-path "${_vak_class_path}" ${_vak_jars})
        string(STRIP "${_vak_out}" _vak_found)
        string(REPLACE "," ";" _vak_modules "${_vak_found};${EXTRA}")
        list(REMOVE_ITEM _vak_modules "")
        list(REMOVE_DUPLICATES _vak_modules)
        list(SORT _vak_modules)
        list(JOIN _vak_modules "," _vak_modules)
        message(STATUS "Bundled runtime: jdeps finds ${_vak_found} in the application's jars; modules: ${_vak_modules}")
        file(WRITE "${OUT}.new" "${_vak_modules}\n")
        file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUT}.new")

    elseif(VAK_RUNTIME_STEP STREQUAL "jlink")
        file(STRINGS "${MODULES_FILE}" _vak_modules LIMIT_COUNT 1)
        file(READ "${OPTIONS_FILE}" _vak_options)
        string(STRIP "${_vak_options}" _vak_options)
        set(_vak_add_options "")
        if(NOT _vak_options STREQUAL "")
            set(_vak_add_options "--add-options=${_vak_options}")
        endif()
        file(REMOVE_RECURSE "${OUT}")
        _vak_run("jlink" "${JLINK}" --module-path "${JMODS}" --add-modules "${_vak_modules}"
                 --strip-debug --no-man-pages --no-header-files "--vm=${VM}" ${_vak_add_options} --output "${OUT}")
        # Installed as they are: writable by their owner only, whatever the umask.
        _vak_run("chmod" chmod -R go-w "${OUT}")
        file(STRINGS "${OUT}/release" _vak_release REGEX "^MODULES=")
        string(REGEX REPLACE "^MODULES=\"?([^\"]*)\"?$" "\\1" _vak_release "${_vak_release}")
        message(STATUS "Bundled runtime ${OUT} (${VM} VM), modules: ${_vak_release}")
        if(NOT _vak_options STREQUAL "")
            message(STATUS "Bundled runtime: every JVM of it starts with ${_vak_options}")
        endif()
        file(TOUCH "${STAMP}")

    elseif(VAK_RUNTIME_STEP STREQUAL "training")
        # The application started once on the new runtime, in a directory laid
        # out as the installation, with the training's arguments and no input;
        # the runtime lists every class it loads.
        file(REMOVE_RECURSE "${DIR}")
        file(MAKE_DIRECTORY "${DIR}/log" "${DIR}/tmp")
        file(GLOB _vak_entries LIST_DIRECTORIES true RELATIVE "${APP_DIR}" "${APP_DIR}/*")
        foreach(_vak_entry IN LISTS _vak_entries)
            file(CREATE_LINK "${APP_DIR}/${_vak_entry}" "${DIR}/${_vak_entry}" SYMBOLIC)
        endforeach()
        # Without a training run: no classes listed, and no archive of the application's.
        macro(_vak_untrained)
            if(MODE STREQUAL "archive")
                file(REMOVE "${OUT}")
                file(TOUCH "${STAMP}")
            else()
                file(WRITE "${OUT}.new" "")
                file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
                file(REMOVE "${OUT}.new")
            endif()
        endmacro()
        if(GUI AND "$ENV{DISPLAY}" STREQUAL "")
            message(STATUS "Bundled runtime: no training run: the application has windows, and this build has no "
                           "display (DISPLAY is not set); the archive holds the runtime's own classes")
            _vak_untrained()
            return()
        endif()
        set(_vak_ld "")
        foreach(_vak_sub client "" native_threads motif21 xawt)
            list(APPEND _vak_ld "${JRE_HOME}/lib/i386/${_vak_sub}")
        endforeach()
        list(JOIN _vak_ld ":" _vak_ld)
        set(ENV{LD_LIBRARY_PATH} "${_vak_ld}")
        if(SANITIZE)
            # As the sanitize test preset: the JVM's signals stay its own.
            set(ENV{ASAN_OPTIONS} "detect_leaks=0:handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1")
        endif()
        set(_vak_args "")
        file(READ "${ARGS_FILE}" _vak_text)
        if(NOT _vak_text STREQUAL "")
            string(REPLACE ";" "\\;" _vak_text "${_vak_text}")
            string(REPLACE "\n" ";" _vak_args "${_vak_text}")
        endif()
        # At the limit the application is asked to end (SIGTERM: its shutdown
        # hooks run, and the JVM's exit writes what it recorded), then killed.
        if(MODE STREQUAL "archive")
            # On the runtime's own archive, which the new one extends and names
            # by the path given here: relative to the directory the JVM runs in.
            file(CREATE_LINK "${RUNTIME}" "${DIR}/runtime" SYMBOLIC)
            file(REMOVE "${OUT}")
            set(_vak_record "-J-XX:SharedArchiveFile=${BASE}" "-J-XX:ArchiveClassesAtExit=${OUT}")
        else()
            set(_vak_record "-J-XX:DumpLoadedClassList=loaded-classes.lst")
        endif()
        execute_process(COMMAND timeout -s TERM -k 30 "${SECONDS}" "${TRAIN}" "${NAMES}" ${_vak_record} -- ${_vak_args}
                        WORKING_DIRECTORY "${DIR}" INPUT_FILE /dev/null
                        RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_output ERROR_VARIABLE _vak_output)
        if(_vak_rc EQUAL 124)
            message(STATUS "Bundled runtime: the training run reached its limit of ${SECONDS} s and was asked to "
                           "end; the archive takes the classes it loaded until then")
        elseif(GUI OR _vak_output MATCHES "java\\.awt\\.HeadlessException")
            if(NOT _vak_rc EQUAL 0)
                message(STATUS "Bundled runtime: the training run found no display for the application's windows "
                               "(${_vak_rc}); the archive holds the runtime's own classes:\n${_vak_output}")
                _vak_untrained()
                return()
            endif()
        elseif(NOT _vak_rc EQUAL 0)
            message(FATAL_ERROR "The training run of the application on ${JRE_HOME} failed (status ${_vak_rc}; "
                                "arguments from VAK_RUNTIME_TRAINING_ARGS):\n${_vak_output}")
        endif()
        if(MODE STREQUAL "archive")
            if(NOT EXISTS "${OUT}")
                message(FATAL_ERROR "The training run of the application on ${JRE_HOME} wrote no class-data "
                                    "archive (${_vak_rc}):\n${_vak_output}")
            endif()
            # Installed as the runtime's other files are: readable by all, written by root.
            file(CHMOD "${OUT}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            file(SIZE "${OUT}" _vak_size)
            math(EXPR _vak_size "${_vak_size} / 1024")
            message(STATUS "Bundled runtime: class-data archive of the application ${OUT}, ${_vak_size} KiB")
            file(TOUCH "${STAMP}")
            return()
        endif()
        if(NOT EXISTS "${DIR}/loaded-classes.lst")
            message(FATAL_ERROR "The training run of the application on ${JRE_HOME} listed no classes "
                                "(${_vak_rc}):\n${_vak_output}")
        endif()
        file(COPY_FILE "${DIR}/loaded-classes.lst" "${OUT}.new")
        file(STRINGS "${OUT}.new" _vak_count REGEX "^[^#@]")
        list(LENGTH _vak_count _vak_count)
        message(STATUS "Bundled runtime: the training run loaded ${_vak_count} classes")
        file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUT}.new")

    elseif(VAK_RUNTIME_STEP STREQUAL "archive")
        # The runtime's own list first, then what the training added, for this
        # runtime: its modules' classes, none of the application's.
        file(REMOVE_RECURSE "${WORK}")
        file(MAKE_DIRECTORY "${WORK}")
        _vak_application_jars(_vak_jars)
        set(_vak_lists "${RUNTIME}/lib/classlist")
        if(TRAINING_LIST)
            list(APPEND _vak_lists "${TRAINING_LIST}")
        endif()
        _vak_run("the class list for ${RUNTIME}" "${RUNTIME}/bin/java" -Xshare:off -cp "${FILTER}" ClassListFilter
                 "${WORK}/classes.lst" ${_vak_lists} --app ${_vak_jars})
        string(STRIP "${_vak_out}" _vak_counts)
        # Run in an empty directory: the default class path "." holds nothing.
        execute_process(COMMAND "${RUNTIME}/bin/java" -Xshare:dump "-XX:SharedClassListFile=${WORK}/classes.lst"
                                "-XX:SharedArchiveFile=${OUT}"
                        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _vak_rc
                        OUTPUT_VARIABLE _vak_output ERROR_VARIABLE _vak_output)
        if(NOT _vak_rc EQUAL 0 OR NOT EXISTS "${OUT}")
            message(FATAL_ERROR "java -Xshare:dump of ${RUNTIME} failed (${_vak_rc}):\n${_vak_output}")
        endif()
        message(STATUS "Bundled runtime: class-data archive ${OUT} from a list of ${_vak_counts}")
    else()
        message(FATAL_ERROR "VakRuntime.cmake: unknown step '${VAK_RUNTIME_STEP}'")
    endif()
    return()
endif()

# VAK_BUNDLE_RUNTIME and the application's settings come from cmake/VakApplication.cmake.
set(VAK_RUNTIME_MODULES "" CACHE STRING
    "Modules the bundled runtime holds besides those jdeps finds in the application's jars (those loaded by reflection or service lookup), separated by ';' or ','")

# Installs runtime/ (its archive included) and the JRE home into the
# installation directory, links and modes as they are in the build tree.
function(vak_install_bundled_runtime)
    if(NOT VAK_BUNDLE_RUNTIME)
        return()
    endif()
    install(DIRECTORY "${VAK_RUNTIME_DIR}/" DESTINATION runtime USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "${VAK_RUNTIME_JRE_HOME_DIR}/" DESTINATION "${VAK_INSTALL_JRE_HOME}" USE_SOURCE_PERMISSIONS)
endfunction()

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
foreach(_vak_tool jlink jdeps)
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

set(VAK_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(VAK_RUNTIME_DIR "${VAK_BUNDLE_DIR}/runtime")
set(VAK_RUNTIME_JRE_HOME_DIR "${VAK_BUNDLE_DIR}/${VAK_INSTALL_JRE_HOME}")
set(VAK_RUNTIME_LIBRARY_DIRS "${VAK_RUNTIME_DIR}/lib" "${VAK_RUNTIME_DIR}/lib/${VAK_RUNTIME_VM}")
set(_vak_steps "${CMAKE_BINARY_DIR}/bundle-steps")
set(_vak_step ${CMAKE_COMMAND} -DVAK_RUNTIME_STEP)
set(_vak_script -P "${CMAKE_CURRENT_LIST_FILE}")
message(STATUS "Bundled runtime: jlink from ${_vak_jmods} (${VAK_RUNTIME_VM} VM), "
               "modules from jdeps on the application's jars; VAK_RUNTIME_MODULES: ${_vak_extra}")
# With a training run, every JVM of the runtime started in an installation
# directory, or in a user's mirror of one, maps the application's archive on
# top of the runtime's own: the path is relative to that directory, so it
# holds wherever the installation lies. A JVM whose class path is not the
# application's (java -version) keeps the runtime's archive alone, silently.
# The archive names the runtime's own as its base by the same relative path.
# Named alone, a damaged or missing archive (either one) costs only speed;
# named as base:top, a damaged base would stop every JVM.
set(VAK_RUNTIME_APP_ARCHIVE "lib/${VAK_RUNTIME_VM}/application.jsa")
set(_vak_cds_options "")
if(VAK_RUNTIME_TRAINING)
    set(_vak_cds_options "-XX:SharedArchiveFile=runtime/${VAK_RUNTIME_APP_ARCHIVE}" "-Xlog:cds=off" "-Xlog:cds+dynamic=off")
endif()
list(JOIN VAK_APP_JVM_OPTIONS " " _vak_jvm_options)
list(JOIN _vak_cds_options " " _vak_cds_options)
string(STRIP "${_vak_cds_options} ${_vak_jvm_options}" _vak_jvm_options)
# The settings the steps take, as a file they depend on: a changed setting
# redoes them with every generator (Makefiles do not compare commands).
file(CONFIGURE OUTPUT "${_vak_steps}/settings.txt" CONTENT
"extra modules ${_vak_extra}
jmods ${_vak_jmods}
vm ${VAK_RUNTIME_VM}
")
file(CONFIGURE OUTPUT "${_vak_steps}/jvm-options.txt" CONTENT "${_vak_jvm_options}\n")

add_custom_command(OUTPUT "${_vak_steps}/modules.txt"
    COMMAND ${_vak_step}=modules "-DJDEPS=${_vak_JDEPS}" "-DJDK_MAJOR=${_vak_jdk_major}" "-DAPP_SETTINGS=${VAK_APP_SETTINGS_FILE}"
            "-DEXTRA=${_vak_extra}" "-DOUT=${_vak_steps}/modules.txt" ${_vak_script}
    DEPENDS ${VAK_APP_DEPENDS} "${_vak_steps}/settings.txt" "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Finding the modules of the application"
    VERBATIM)

add_custom_command(OUTPUT "${_vak_steps}/runtime.stamp"
    COMMAND ${_vak_step}=jlink "-DJLINK=${_vak_JLINK}" "-DJMODS=${_vak_jmods}" "-DVM=${VAK_RUNTIME_VM}"
            "-DMODULES_FILE=${_vak_steps}/modules.txt" "-DOPTIONS_FILE=${_vak_steps}/jvm-options.txt"
            "-DOUT=${VAK_RUNTIME_DIR}"
            "-DSTAMP=${_vak_steps}/runtime.stamp" ${_vak_script}
    DEPENDS "${_vak_steps}/modules.txt" "${_vak_steps}/settings.txt" "${_vak_steps}/jvm-options.txt"
            "${_vak_jmods}/java.base.jmod"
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
    if(VAK_DESKTOP_NAME)
        set(_vak_gui ON)
    else()
        set(_vak_gui OFF)
    endif()
    file(CONFIGURE OUTPUT "${_vak_steps}/training.txt" CONTENT "seconds ${VAK_RUNTIME_TRAINING_SECONDS}\ngui ${_vak_gui}\n")
    add_custom_command(OUTPUT "${_vak_training_list}"
        COMMAND ${_vak_step}=training "-DTRAIN=$<TARGET_FILE:vak_train>" "-DNAMES=${VAK_HIDDEN_NAMES_FILE}"
                "-DAPP_DIR=${VAK_APP_DIR}" "-DARGS_FILE=${VAK_APP_TRAINING_ARGS_FILE}"
                "-DSECONDS=${VAK_RUNTIME_TRAINING_SECONDS}" "-DGUI=${_vak_gui}" "-DJRE_HOME=${VAK_RUNTIME_JRE_HOME_DIR}"
                "-DDIR=${_vak_steps}/training" "-DSANITIZE=${_vak_sanitize}" "-DOUT=${_vak_training_list}"
                ${_vak_script}
        DEPENDS vak_train ${VAK_APP_DEPENDS} "${VAK_APP_TRAINING_ARGS_FILE}" "${VAK_HIDDEN_NAMES_FILE}"
                "${_vak_steps}/training.txt" "${_vak_steps}/jre-home.stamp" "${CMAKE_CURRENT_LIST_FILE}"
        COMMENT "Training run of the application on the bundled runtime"
        VERBATIM)
endif()

add_custom_command(OUTPUT "${_vak_archive}"
    COMMAND ${_vak_step}=archive "-DRUNTIME=${VAK_RUNTIME_DIR}" "-DTRAINING_LIST=${_vak_training_list}"
            "-DFILTER=${VAK_CLASSLIST_FILTER_JAR}" "-DAPP_SETTINGS=${VAK_APP_SETTINGS_FILE}"
            "-DWORK=${_vak_steps}/dump" "-DOUT=${_vak_archive}" ${_vak_script}
    DEPENDS "${_vak_steps}/runtime.stamp" ${_vak_training_list} vak_classlist_filter "${VAK_CLASSLIST_FILTER_JAR}"
            ${VAK_APP_DEPENDS} "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Dumping the class-data archive of the bundled runtime"
    VERBATIM)

set(_vak_app_archive_stamp "")
if(VAK_RUNTIME_TRAINING)
    # The application's own classes, in an archive on top of the runtime's:
    # a second training run, on the final runtime archive.
    set(_vak_app_archive_stamp "${_vak_steps}/application-archive.stamp")
    add_custom_command(OUTPUT "${_vak_app_archive_stamp}"
        BYPRODUCTS "${VAK_RUNTIME_DIR}/${VAK_RUNTIME_APP_ARCHIVE}"
        COMMAND ${_vak_step}=training -DMODE=archive "-DTRAIN=$<TARGET_FILE:vak_train>" "-DNAMES=${VAK_HIDDEN_NAMES_FILE}"
                "-DAPP_DIR=${VAK_APP_DIR}" "-DARGS_FILE=${VAK_APP_TRAINING_ARGS_FILE}"
                "-DSECONDS=${VAK_RUNTIME_TRAINING_SECONDS}" "-DGUI=${_vak_gui}" "-DJRE_HOME=${VAK_RUNTIME_JRE_HOME_DIR}"
                "-DDIR=${_vak_steps}/training-archive" "-DSANITIZE=${_vak_sanitize}" "-DRUNTIME=${VAK_RUNTIME_DIR}" "-DBASE=runtime/lib/${VAK_RUNTIME_VM}/classes.jsa"
                "-DOUT=${VAK_RUNTIME_DIR}/${VAK_RUNTIME_APP_ARCHIVE}" "-DSTAMP=${_vak_app_archive_stamp}"
                ${_vak_script}
        DEPENDS "${_vak_archive}" vak_train ${VAK_APP_DEPENDS} "${VAK_APP_TRAINING_ARGS_FILE}"
                "${VAK_HIDDEN_NAMES_FILE}" "${_vak_steps}/training.txt" "${CMAKE_CURRENT_LIST_FILE}"
        COMMENT "Training run of the application for its class-data archive"
        VERBATIM)
endif()
add_custom_target(bundled_runtime ALL DEPENDS "${_vak_archive}" "${_vak_steps}/jre-home.stamp" ${_vak_app_archive_stamp})

# For the tests, which come before this file.
file(CONFIGURE OUTPUT "${VAK_RUNTIME_SETTINGS_FILE}" CONTENT
"runtime ${VAK_RUNTIME_DIR}
jrehome ${VAK_INSTALL_JRE_HOME}
vm ${VAK_RUNTIME_VM}
modules ${_vak_steps}/modules.txt
training ${VAK_RUNTIME_TRAINING}
apparchive ${VAK_RUNTIME_APP_ARCHIVE}
")
