# The installation's own Java runtime (VAK_BUNDLE_RUNTIME, ON by default).
#
# In the build tree, under bundle/, laid out as in the installation directory:
#   runtime/                    made by jlink from the jmods of the target's JDK: the modules
#                               the application needs, the VM the JRE home uses (i386: client)
#   runtime/lib/<vm>/classes.jsa  class-data archive dumped by the runtime's own java
#   runtime/lib/<vm>/application.classlist  the classes the training runs loaded (with training,
#                               when VAK_RUNTIME_APP_ARCHIVE_USED: the JVM can share them with the options)
#   <VAK_INSTALL_JRE_HOME>/     the JRE home in boot's layout, relative links into runtime/
#
# Build steps (bundle-steps/), each redone only when its inputs changed:
#   modules.txt         jdeps on the application's jars, plus VAK_RUNTIME_MODULES
#   runtime/            jlink --add-modules <modules.txt>; a headless application's without
#                       the libraries of windows and sound
#   JRE home            tools/make-jre-home --relative
#   training-classes.lst  the training run (internal-tools/train, VAK_RUNTIME_TRAINING): the
#                       application started once on the new runtime; every class it loaded
#   commands/classes/<command>.lst  the same of each further command with training arguments
#                       (VAK_COMMAND_<NAME>_TRAINING_ARGS), started as its start command starts it
#   classes.jsa         java -Xshare:dump over the runtime's class list and the trainings',
#                       filtered for the runtime (internal-tools/classlist): JDK classes only
#   application.classlist  the trainings' lists as they are, for the application's archive
#   JRE home's java     java_answer/ in place of the link to runtime/bin/java, and
#                       java-version.answer beside it: what the runtime's java -version
#                       printed, for the runtime's fingerprint (java_answer/answer_file.h)
#
# classes.jsa is dumped without a class path, so every JVM of the runtime can
# use it (the version probe's too). The application's archive holds its jars'
# classes and the JDK's, under the jars' real paths: it is dumped from
# application.classlist where the installation lies (the start command keeps
# one per user and installation; the Debian package's postinst one for all),
# never in the build tree, whose paths the installation does not have.
#
# For cmake/VakInstall.cmake: VAK_BUNDLE_RUNTIME says whether the runtime is
# bundled; vak_install_bundled_runtime() installs runtime/ and the JRE home;
# VAK_RUNTIME_LIBRARY_DIRS holds the runtime's libraries (libjvm.so among them).
#
# Its settings are declared and checked in cmake/VakRuntimeSettings.cmake; the
# build steps themselves are cmake/steps/runtime-step.cmake.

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

set(VAK_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(VAK_RUNTIME_DIR "${VAK_BUNDLE_DIR}/runtime")
set(VAK_RUNTIME_JRE_HOME_DIR "${VAK_BUNDLE_DIR}/${VAK_INSTALL_JRE_HOME}")
set(VAK_RUNTIME_LIBRARY_DIRS "${VAK_RUNTIME_DIR}/lib" "${VAK_RUNTIME_DIR}/lib/${VAK_RUNTIME_VM}")
set(_vak_steps "${CMAKE_BINARY_DIR}/bundle-steps")
set(_vak_step ${CMAKE_COMMAND} -DVAK_RUNTIME_STEP)
set(_vak_step_file "${CMAKE_CURRENT_LIST_DIR}/steps/runtime-step.cmake")
set(_vak_script -P "${_vak_step_file}")
if(VAK_RUNTIME_ALL_MODULES)
    message(STATUS "Bundled runtime: jlink from ${VAK_RUNTIME_JMODS} (${VAK_RUNTIME_VM} VM), every module of the "
                   "JDK (VAK_RUNTIME_MODULES=ALL)")
else()
    message(STATUS "Bundled runtime: jlink from ${VAK_RUNTIME_JMODS} (${VAK_RUNTIME_VM} VM), "
                   "modules from jdeps on the application's jars; VAK_RUNTIME_MODULES: ${VAK_RUNTIME_EXTRA_MODULES}")
endif()
# The runtime itself carries no options: every JVM of it, run from any
# directory, starts as the JDK's own would, with the runtime's archive. The
# application's archive, on top of that one, and the vendor's options reach
# the application's JVM alone, through the start command (cmake/VakInstall.cmake).
set(VAK_RUNTIME_APP_CLASS_LIST "lib/${VAK_RUNTIME_VM}/application.classlist")
# The settings the steps take, as a file they depend on: a changed setting
# redoes them with every generator (Makefiles do not compare commands).
file(CONFIGURE OUTPUT "${_vak_steps}/settings.txt" CONTENT
"extra modules ${VAK_RUNTIME_EXTRA_MODULES}
jmods ${VAK_RUNTIME_JMODS}
vm ${VAK_RUNTIME_VM}
headless ${VAK_APP_HEADLESS}
")
# A headless application's runtime holds none of the libraries of windows and
# sound: those Debian's openjdk-17-jre holds and its -headless does not
# (dpkg -L of both), and libjsound.so, so that the package depends on no X or
# ALSA library. java.awt.headless=true makes AWT take libawt_headless.so.
set(_vak_dropped "")
if(VAK_APP_HEADLESS)
    set(_vak_dropped libawt_xawt.so libjawt.so libsplashscreen.so libjsound.so)
endif()
# The training runs take the application's options as its JVM will, $APPDIR
# standing for the directory the run lays out as the installation.
list(JOIN VAK_RUNTIME_JVM_OPTIONS "\n" _vak_jvm_options)
file(WRITE "${_vak_steps}/jvm-options.txt.new" "${_vak_jvm_options}")
file(COPY_FILE "${_vak_steps}/jvm-options.txt.new" "${_vak_steps}/jvm-options.txt" ONLY_IF_DIFFERENT)
file(REMOVE "${_vak_steps}/jvm-options.txt.new")

list(REMOVE_DUPLICATES VAK_APP_MANIFEST_NAMED)
list(JOIN VAK_APP_MANIFEST_NAMED "," _vak_manifest_named)
# The modules the trimmed runtime will hold, said once at configure time
# where the jars are there already (the sample's is built): the same step,
# which the build redoes when a jar changes.
if(NOT VAK_RUNTIME_ALL_MODULES AND NOT VAK_SAMPLE_JAR IN_LIST VAK_APP_CLASS_PATH)
    execute_process(COMMAND ${_vak_step}=modules "-DJDEPS=${VAK_JDK_BIN}/jdeps" "-DJDK_MAJOR=${VAK_RUNTIME_JDK_MAJOR}"
                            "-DAPP_SETTINGS=${VAK_APP_SETTINGS_FILE}" "-DEXTRA=${VAK_RUNTIME_EXTRA_MODULES}"
                            "-DALL=OFF" "-DNAMED=${_vak_manifest_named}" -DSKIP_MISSING=ON
                            "-DOUT=${CMAKE_BINARY_DIR}/generated/configure-modules.txt" ${_vak_script}
                    RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_out ERROR_VARIABLE _vak_out)
    if(_vak_rc EQUAL 0 AND _vak_out MATCHES "(Bundled runtime: modules [^\n]*)")
        message(STATUS "${CMAKE_MATCH_1}")
    endif()
endif()
add_custom_command(OUTPUT "${_vak_steps}/modules.txt"
    COMMAND ${_vak_step}=modules "-DJDEPS=${VAK_JDK_BIN}/jdeps" "-DJDK_MAJOR=${VAK_RUNTIME_JDK_MAJOR}" "-DAPP_SETTINGS=${VAK_APP_SETTINGS_FILE}"
            "-DEXTRA=${VAK_RUNTIME_EXTRA_MODULES}" "-DALL=${VAK_RUNTIME_ALL_MODULES}"
            "-DNAMED=${_vak_manifest_named}" "-DOUT=${_vak_steps}/modules.txt" ${_vak_script}
    DEPENDS ${VAK_APP_DEPENDS} "${_vak_steps}/settings.txt" "${_vak_step_file}"
    COMMENT "Finding the modules of the application"
    VERBATIM)

add_custom_command(OUTPUT "${_vak_steps}/runtime.stamp"
    COMMAND ${_vak_step}=jlink "-DJLINK=${VAK_JDK_BIN}/jlink" "-DJMODS=${VAK_RUNTIME_JMODS}" "-DVM=${VAK_RUNTIME_VM}"
            "-DMODULES_FILE=${_vak_steps}/modules.txt" "-DOUT=${VAK_RUNTIME_DIR}" "-DDROP=${_vak_dropped}"
            "-DSTAMP=${_vak_steps}/runtime.stamp" ${_vak_script}
    DEPENDS "${_vak_steps}/modules.txt" "${_vak_steps}/settings.txt" "${VAK_RUNTIME_JMODS}/java.base.jmod"
            "${_vak_step_file}"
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

list(JOIN VAK_APP_RUN_CLASS_PATH ":" _vak_run_class_path)
# A run of internal-tools/train on the runtime in a directory of its own (DIR): what
# both training runs share; each adds its own step arguments and inputs.
function(_vak_add_training_run)
    cmake_parse_arguments(T "" "OUTPUT;DIR;COMMENT;GUI;SETTINGS;ARGS_FILE;ARGS_SETTING" "BYPRODUCTS;STEP_ARGS;DEPENDS"
                          ${ARGN})
    add_custom_command(OUTPUT "${T_OUTPUT}"
        BYPRODUCTS ${T_BYPRODUCTS}
        COMMAND ${_vak_step}=training "-DTRAIN=$<TARGET_FILE:vak_train>" "-DNAMES=${VAK_HIDDEN_NAMES_FILE}"
                "-DAPP_DIR=${VAK_APP_DIR}" "-DCLASS_PATH=${_vak_run_class_path}" "-DARGS_FILE=${T_ARGS_FILE}" "-DARGS_SETTING=${T_ARGS_SETTING}"
                "-DSECONDS=${VAK_RUNTIME_TRAINING_SECONDS}" "-DGUI=${T_GUI}" "-DJRE_HOME=${VAK_RUNTIME_JRE_HOME_DIR}"
                "-DDIR=${T_DIR}" "-DSANITIZE=${_vak_sanitize}" "-DOPTIONS_FILE=${_vak_steps}/jvm-options.txt"
                "-DJLINK=${VAK_JDK_BIN}/jlink" "-DJMODS=${VAK_RUNTIME_JMODS}"
                ${T_STEP_ARGS}
                ${_vak_script}
        DEPENDS vak_train ${VAK_APP_DEPENDS} "${T_ARGS_FILE}" "${VAK_HIDDEN_NAMES_FILE}"
                "${T_SETTINGS}" "${_vak_steps}/jvm-options.txt" "${_vak_step_file}" ${T_DEPENDS}
        COMMENT "${T_COMMENT}"
        VERBATIM)
endfunction()

set(_vak_archive "${VAK_RUNTIME_DIR}/lib/${VAK_RUNTIME_VM}/classes.jsa")
set(_vak_training_list "")
if(VAK_RUNTIME_TRAINING)
    set(_vak_training_list "${_vak_steps}/training-classes.lst")
    if(VAK_SANITIZE)
        set(_vak_sanitize ON)
    else()
        set(_vak_sanitize OFF)
    endif()
    if(VAK_DESKTOP_NAME AND NOT VAK_APP_HEADLESS)
        set(_vak_gui ON)
    else()
        set(_vak_gui OFF)
    endif()
    set(_vak_gui_package ${_vak_gui})
    file(CONFIGURE OUTPUT "${_vak_steps}/training.txt" CONTENT "seconds ${VAK_RUNTIME_TRAINING_SECONDS}\ngui ${_vak_gui}\n")
    _vak_add_training_run(OUTPUT "${_vak_training_list}" DIR "${_vak_steps}/training"
        GUI ${_vak_gui} SETTINGS "${_vak_steps}/training.txt"
        ARGS_FILE "${VAK_RUNTIME_TRAINING_ARGS_FILE}" ARGS_SETTING VAK_RUNTIME_TRAINING_ARGS
        STEP_ARGS "-DOUT=${_vak_training_list}"
        DEPENDS "${_vak_steps}/jre-home.stamp"
        COMMENT "Training run of the application on the bundled runtime")
    # Each further command with training arguments, once: the runtime's
    # archive takes the JDK classes of every run.
    foreach(_vak_command IN LISTS VAK_APP_COMMANDS_TRAINED)
        set(_vak_gui OFF)
        if(_vak_command IN_LIST VAK_DESKTOP_COMMANDS)
            set(_vak_gui ON)
        endif()
        set(_vak_list "${_vak_steps}/commands/classes/${_vak_command}.lst")
        set(_vak_settings "${_vak_steps}/commands/settings/${_vak_command}.txt")
        file(CONFIGURE OUTPUT "${_vak_settings}" CONTENT
             "seconds ${VAK_RUNTIME_TRAINING_SECONDS}\ngui ${_vak_gui}\nmain ${VAK_APP_COMMAND_MAIN_${_vak_command}}\n")
        _vak_add_training_run(OUTPUT "${_vak_list}" DIR "${_vak_steps}/commands/runs/${_vak_command}"
            GUI ${_vak_gui} SETTINGS "${_vak_settings}"
            ARGS_FILE "${VAK_APP_COMMAND_TRAINING_ARGS_FILE_${_vak_command}}"
            ARGS_SETTING "VAK_COMMAND_${_vak_command}_TRAINING_ARGS"
            STEP_ARGS "-DOUT=${_vak_list}" "-DCOMMAND=${_vak_command}"
                      "-DCOMMAND_MAIN=${VAK_APP_COMMAND_MAIN_${_vak_command}}"
            DEPENDS "${_vak_steps}/jre-home.stamp"
            COMMENT "Training run of the command ${_vak_command} on the bundled runtime")
        list(APPEND _vak_training_list "${_vak_list}")
    endforeach()
endif()
# The lists as one argument of the archive step.
list(JOIN _vak_training_list "$<SEMICOLON>" _vak_training_lists)

add_custom_command(OUTPUT "${_vak_archive}"
    COMMAND ${_vak_step}=archive "-DRUNTIME=${VAK_RUNTIME_DIR}" "-DTRAINING_LIST=${_vak_training_lists}"
            "-DFILTER=${VAK_CLASSLIST_FILTER_JAR}" "-DAPP_SETTINGS=${VAK_APP_SETTINGS_FILE}"
            "-DWORK=${_vak_steps}/dump" "-DOUT=${_vak_archive}" ${_vak_script}
    DEPENDS "${_vak_steps}/runtime.stamp" ${_vak_training_list} vak_classlist_filter "${VAK_CLASSLIST_FILTER_JAR}"
            ${VAK_APP_DEPENDS} "${_vak_step_file}"
    COMMENT "Dumping the class-data archive of the bundled runtime"
    VERBATIM)

set(_vak_app_class_list "")
if(VAK_RUNTIME_APP_ARCHIVE_USED)
    # What the training runs loaded, the application's classes and the JDK's:
    # the class list of the archive that is dumped where the installation
    # lies (the start command, or the package when it is installed), with the
    # jars named by their real paths there, so that every class keeps the
    # code source it has under plain java.
    set(_vak_app_class_list "${VAK_RUNTIME_DIR}/${VAK_RUNTIME_APP_CLASS_LIST}")
    add_custom_command(OUTPUT "${_vak_app_class_list}"
        COMMAND ${_vak_step}=classlist "-DTRAINING_LIST=${_vak_training_lists}" "-DOUT=${_vak_app_class_list}"
                ${_vak_script}
        DEPENDS "${_vak_steps}/runtime.stamp" ${_vak_training_list} "${_vak_step_file}"
        COMMENT "Listing the classes of the application's class-data archive"
        VERBATIM)
endif()
# The JRE home's java: java_answer/ in place of the link, and the answer to
# boot's version probe that it gives, recorded last, from the runtime as it
# is shipped (its archives made; the install records it again after strip).
# The link is removed first: a copy onto it would write into runtime/bin.
set(_vak_java_answer "${VAK_RUNTIME_JRE_HOME_DIR}/bin/java-version.answer")
add_custom_command(OUTPUT "${_vak_steps}/java-answer.stamp"
    BYPRODUCTS "${_vak_java_answer}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${VAK_RUNTIME_JRE_HOME_DIR}/bin/java"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:vak_java_answer>" "${VAK_RUNTIME_JRE_HOME_DIR}/bin/java"
    COMMAND "$<TARGET_FILE:vak_java_answer_record>" "${VAK_RUNTIME_DIR}" "${_vak_java_answer}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_vak_steps}/java-answer.stamp"
    DEPENDS "${_vak_steps}/jre-home.stamp" "${_vak_archive}" ${_vak_app_class_list} vak_java_answer
            vak_java_answer_record
    COMMENT "Recording the bundled runtime's answer to java -version in ${_vak_java_answer}"
    VERBATIM)
add_custom_target(bundled_runtime ALL DEPENDS "${_vak_archive}" "${_vak_steps}/jre-home.stamp" ${_vak_app_class_list}
                                              "${_vak_steps}/java-answer.stamp")

# For the tests, which come before this file.
file(CONFIGURE OUTPUT "${VAK_RUNTIME_SETTINGS_FILE}" CONTENT
"runtime ${VAK_RUNTIME_DIR}
jrehome ${VAK_INSTALL_JRE_HOME}
vm ${VAK_RUNTIME_VM}
modules ${_vak_steps}/modules.txt
training ${VAK_RUNTIME_TRAINING}
appclasslist ${VAK_RUNTIME_APP_CLASS_LIST}
apparchiveused ${VAK_RUNTIME_APP_ARCHIVE_USED}
headless ${VAK_APP_HEADLESS}
")
