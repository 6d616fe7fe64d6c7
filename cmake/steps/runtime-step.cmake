# The bundled runtime's build steps (cmake/VakRuntime.cmake), run as
# cmake -DVAK_RUNTIME_STEP=<step> -D... -P runtime-step.cmake, one step a run:
#   modules   jdeps on the application's jars as the JVM reads them from the
#             class path, plus the extra modules: OUT
#   jlink     the runtime OUT from the jmods, less the libraries DROP names
#   training  the application started once on the new runtime: the classes it
#             loaded (OUT); with COMMAND and COMMAND_MAIN, that further command
#             of the package
#   archive   java -Xshare:dump over the runtime's class list and the training's
#   classlist the training runs' class lists as one, for the application's archive
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run-checked.cmake")

function(_vak_run what)
    vak_run_checked("${what}" MERGED ${ARGN})
    set(_vak_out "${_vak_out}" PARENT_SCOPE)
endfunction()

# The runtime's environment must not reach into the build: options and
# class paths of the user who builds stay out.
foreach(_vak_var JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS CLASSPATH VAK_FAIL_ALLOC)
    unset(ENV{${_vak_var}})
endforeach()

# The jars among the application's files (VAK_APPLICATION_FILES), those in its
# directories too: plugins and bundles that the application loads itself.
function(_vak_file_jars out)
    file(STRINGS "${APP_SETTINGS}" lines)
    set(jars "")
    set(section "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^jar " OR line STREQUAL "lib" OR line STREQUAL "files")
            set(section "${line}")
        elseif(section STREQUAL "files" AND IS_DIRECTORY "${line}")
            file(GLOB_RECURSE found LIST_DIRECTORIES false "${line}/*.jar")
            list(SORT found)
            list(APPEND jars ${found})
        elseif(section STREQUAL "files" AND line MATCHES "\\.jar$")
            list(APPEND jars "${line}")
        endif()
    endforeach()
    set(${out} "${jars}" PARENT_SCOPE)
endfunction()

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

# On a class path the JVM takes a jar that holds a module-info.class as it
# takes any other: its classes, unnamed, and no requirement checked. jdeps
# would resolve it as a module, and stop at a requirement the machine lacks
# (jaxb-api's java.activation). Such a jar is given to jdeps as the directory
# of the classes a JVM of this release reads from it: the versioned ones of
# a multi-release jar laid over the others, no module-info.class.
function(_vak_as_on_a_class_path jar work out)
    get_filename_component(jdk_bin "${JDEPS}" DIRECTORY)
    _vak_run("jar --list of ${jar}" "${jdk_bin}/jar" --list --file "${jar}")
    if(NOT _vak_out MATCHES "(^|\n)(META-INF/versions/[0-9]+/)?module-info\\.class(\n|$)")
        set(${out} "${jar}" PARENT_SCOPE)
        return()
    endif()
    file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${work}/classes")
    set(multi OFF)
    if(EXISTS "${work}/classes/META-INF/MANIFEST.MF")
        file(READ "${work}/classes/META-INF/MANIFEST.MF" manifest)
        if(manifest MATCHES "(^|\n)[Mm][Uu][Ll][Tt][Ii]-[Rr][Ee][Ll][Ee][Aa][Ss][Ee]: *[Tt][Rr][Uu][Ee]")
            set(multi ON)
        endif()
    endif()
    if(multi AND IS_DIRECTORY "${work}/classes/META-INF/versions")
        file(GLOB releases RELATIVE "${work}/classes/META-INF/versions" "${work}/classes/META-INF/versions/*")
        list(FILTER releases INCLUDE REGEX "^[0-9]+$")
        list(SORT releases COMPARE NATURAL)
        foreach(release IN LISTS releases)
            if(release GREATER_EQUAL 9 AND release LESS_EQUAL JDK_MAJOR)
                file(COPY "${work}/classes/META-INF/versions/${release}/" DESTINATION "${work}/classes")
            endif()
        endforeach()
    endif()
    file(REMOVE_RECURSE "${work}/classes/META-INF/versions")
    file(GLOB_RECURSE infos "${work}/classes/*module-info.class")
    file(REMOVE ${infos})
    message(STATUS "Bundled runtime: ${jar} is an explicit module; jdeps reads it as the JVM reads it from the "
                   "class path, its classes unnamed")
    set(${out} "${work}/classes" PARENT_SCOPE)
endfunction()

if(VAK_RUNTIME_STEP STREQUAL "modules")
    _vak_application_jars(_vak_given)
    _vak_file_jars(_vak_file_jars)
    list(APPEND _vak_given ${_vak_file_jars})
    get_filename_component(_vak_work "${OUT}" DIRECTORY)
    set(_vak_work "${_vak_work}/modules-as-class-path")
    file(REMOVE_RECURSE "${_vak_work}")
    set(_vak_jars "")
    set(_vak_at 0)
    foreach(_vak_jar IN LISTS _vak_given)
        # At configure time the generated jar (the boot classes: java.base) is not made yet.
        if(_vak_jar STREQUAL "" OR (SKIP_MISSING AND NOT EXISTS "${_vak_jar}"))
            continue()
        endif()
        _vak_as_on_a_class_path("${_vak_jar}" "${_vak_work}/${_vak_at}" _vak_read)
        list(APPEND _vak_jars "${_vak_read}")
        math(EXPR _vak_at "${_vak_at} + 1")
    endforeach()
    list(JOIN _vak_jars ":" _vak_class_path)
    execute_process(COMMAND "${JDEPS}" --multi-release "${JDK_MAJOR}" --ignore-missing-deps --print-module-deps
                            --class-path "${_vak_class_path}" ${_vak_jars}
                    RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_out ERROR_VARIABLE _vak_err)
    # jdeps prints its warnings (split packages, missing paths) among the
    # modules: only a line that is a list of module names is the answer.
    string(REPLACE ";" "\\;" _vak_out "${_vak_out}")
    string(REPLACE "\n" ";" _vak_lines "${_vak_out}")
    set(_vak_found "")
    set(_vak_said "")
    set(_vak_split_jars "")
    set(_vak_split_count 0)
    foreach(_vak_line IN LISTS _vak_lines)
        string(STRIP "${_vak_line}" _vak_line)
        if(_vak_line MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*(,[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*)*$")
            set(_vak_found "${_vak_line}")
        elseif(_vak_line MATCHES "^Warning: split package: ([^ ]+) jrt:/([^ ]+) (.+)$")
            # Summed up by jar below, with what it means.
            set(_vak_package "${CMAKE_MATCH_1}")
            set(_vak_module "${CMAKE_MATCH_2}")
            get_filename_component(_vak_jar "${CMAKE_MATCH_3}" NAME)
            string(MAKE_C_IDENTIFIER "${_vak_jar}" _vak_key)
            if(NOT _vak_jar IN_LIST _vak_split_jars)
                list(APPEND _vak_split_jars "${_vak_jar}")
                set(_vak_split_${_vak_key} "")
                set(_vak_split_modules_${_vak_key} "")
            endif()
            list(APPEND _vak_split_${_vak_key} "${_vak_package}")
            list(APPEND _vak_split_modules_${_vak_key} "${_vak_module}")
            list(REMOVE_DUPLICATES _vak_split_modules_${_vak_key})
            math(EXPR _vak_split_count "${_vak_split_count} + 1")
        elseif(NOT _vak_line STREQUAL "")
            string(APPEND _vak_said "\n  ${_vak_line}")
        endif()
    endforeach()
    if(NOT _vak_rc EQUAL 0 OR _vak_found STREQUAL "")
        message(FATAL_ERROR "jdeps on ${_vak_class_path} gave no list of modules (${_vak_rc}):${_vak_said}\n${_vak_err}")
    endif()
    if(NOT _vak_said STREQUAL "")
        message(STATUS "Bundled runtime: jdeps warns of the application's jars:${_vak_said}")
    endif()
    if(_vak_split_count GREATER 0)
        set(_vak_split_said "")
        foreach(_vak_jar IN LISTS _vak_split_jars)
            string(MAKE_C_IDENTIFIER "${_vak_jar}" _vak_key)
            list(LENGTH _vak_split_${_vak_key} _vak_n)
            list(JOIN _vak_split_${_vak_key} ", " _vak_packages)
            list(JOIN _vak_split_modules_${_vak_key} ", " _vak_in)
            set(_vak_named_note "")
            string(REPLACE "," ";" _vak_named_jars "${NAMED}")
            if(_vak_jar IN_LIST _vak_named_jars)
                set(_vak_named_note "; a manifest names it: it stays")
            endif()
            string(APPEND _vak_split_said "\n  ${_vak_jar}: ${_vak_n} of ${_vak_in} (${_vak_packages})${_vak_named_note}")
        endforeach()
        message(STATUS "Bundled runtime: jdeps finds ${_vak_split_count} packages of the application's jars that "
                       "modules of the JDK hold too (split packages). The JVM loads such a package from the JDK's "
                       "module alone, as plain java does on a class path: the jar's own classes of it are never "
                       "loaded, and one that the module lacks fails with NoClassDefFoundError. A jar that is only "
                       "such packages (an old copy of a JDK API) can go from VAK_APPLICATION_LIBRARIES, unless a "
                       "manifest of the application's jars names it (\"it stays\" below): the configure asks for "
                       "those, since the JVM would read the machine's copy in its place, and keeping it costs only "
                       "its size. One the application needs its own version of must not be on the class path."
                       "${_vak_split_said}")
    endif()
    string(REPLACE "," ";" _vak_modules "${_vak_found};${EXTRA}")
    list(REMOVE_ITEM _vak_modules "")
    list(REMOVE_DUPLICATES _vak_modules)
    list(SORT _vak_modules)
    list(JOIN _vak_modules "," _vak_modules)
    if(ALL)
        message(STATUS "Bundled runtime: every module of the JDK (VAK_RUNTIME_MODULES=ALL), as a plain runtime has")
    else()
        message(STATUS "Bundled runtime: modules ${_vak_modules} (jdeps finds ${_vak_found} in the application's "
                       "jars and files; VAK_RUNTIME_MODULES adds the rest); code of the users' own (scripts, "
                       "plugins) may need more: VAK_RUNTIME_MODULES=ALL gives every module of the JDK")
    endif()
    file(WRITE "${OUT}.new" "${_vak_modules}\n")
    file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUT}.new")

elseif(VAK_RUNTIME_STEP STREQUAL "jlink")
    file(STRINGS "${MODULES_FILE}" _vak_modules LIMIT_COUNT 1)
    file(REMOVE_RECURSE "${OUT}")
    # The JDK classes keep their source file and line tables, so that a stack
    # trace names them as plain java's does; the packages strip the native
    # libraries.
    _vak_run("jlink" "${JLINK}" --module-path "${JMODS}" --add-modules "${_vak_modules}"
             --no-man-pages --no-header-files "--vm=${VM}" --output "${OUT}")
    foreach(_vak_library IN LISTS DROP)
        file(REMOVE "${OUT}/lib/${_vak_library}")
    endforeach()
    # Installed as they are: writable by their owner only, whatever the umask.
    _vak_run("chmod" chmod -R go-w "${OUT}")
    file(STRINGS "${OUT}/release" _vak_release REGEX "^MODULES=")
    string(REGEX REPLACE "^MODULES=\"?([^\"]*)\"?$" "\\1" _vak_release "${_vak_release}")
    message(STATUS "Bundled runtime ${OUT} (${VM} VM), modules: ${_vak_release}")
    file(TOUCH "${STAMP}")

elseif(VAK_RUNTIME_STEP STREQUAL "training")
    # The application started once on the new runtime, in a directory laid
    # out as the installation, with the training's arguments and no input;
    # the runtime lists every class it loads.
    # Copies, not links: the JDK's policy takes a class's code source by its
    # canonical path, so a code-base grant written for the installation
    # ($APPDIR/lib/-) holds here only where the jars lie in DIR themselves.
    file(REMOVE_RECURSE "${DIR}")
    file(MAKE_DIRECTORY "${DIR}/log" "${DIR}/tmp")
    file(GLOB _vak_entries LIST_DIRECTORIES true RELATIVE "${APP_DIR}" "${APP_DIR}/*" "${APP_DIR}/lib/*")
    foreach(_vak_entry IN LISTS _vak_entries)
        if(_vak_entry STREQUAL "lib" OR _vak_entry MATCHES "^\\.")
            continue()
        endif()
        get_filename_component(_vak_real "${APP_DIR}/${_vak_entry}" REALPATH)
        get_filename_component(_vak_real_name "${_vak_real}" NAME)
        get_filename_component(_vak_in "${DIR}/${_vak_entry}" DIRECTORY)
        file(REMOVE_RECURSE "${DIR}/.copy")
        file(COPY "${_vak_real}" DESTINATION "${DIR}/.copy")
        file(MAKE_DIRECTORY "${_vak_in}")
        file(RENAME "${DIR}/.copy/${_vak_real_name}" "${DIR}/${_vak_entry}")
    endforeach()
    file(REMOVE_RECURSE "${DIR}/.copy")
    # The class path as the start command gives it: each jar by its path in
    # the directory laid out as the installation.
    string(REPLACE ":" ";" _vak_class_path "${CLASS_PATH}")
    list(TRANSFORM _vak_class_path PREPEND "${DIR}/")
    list(JOIN _vak_class_path ":" _vak_class_path)
    # Without a training run: no classes listed, and no archive of the application's.
    macro(_vak_untrained)
        file(WRITE "${OUT}.new" "")
        file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUT}.new")
    endmacro()
    # The package's command, or a further one, named so in what the run says.
    if(COMMAND)
        set(_vak_training "the training run of the command ${COMMAND}")
        set(_vak_of "of the command ${COMMAND}")
    else()
        set(_vak_training "the training run")
        set(_vak_of "of the application")
    endif()
    if(GUI AND "$ENV{DISPLAY}" STREQUAL "" AND COMMAND)
        message(STATUS "Bundled runtime: no training run of the command ${COMMAND}: it has windows, and this build "
                       "has no display (DISPLAY is not set); the archive holds none of its classes")
        _vak_untrained()
        return()
    elseif(GUI AND "$ENV{DISPLAY}" STREQUAL "")
        message(STATUS "Bundled runtime: no training run: the application has windows, and this build has no "
                       "display (DISPLAY is not set); the archive holds the runtime's own classes")
        _vak_untrained()
        return()
    endif()
    # A home of its own: what the application keeps in the user's home
    # (~/.config/<App>, caches) stays in the build tree, out of the builder's.
    # The JVM takes user.home from the password file, not from HOME.
    file(MAKE_DIRECTORY "${DIR}/home/.config" "${DIR}/home/.cache" "${DIR}/home/.local/share" "${DIR}/home/.local/state")
    set(ENV{HOME} "${DIR}/home")
    set(ENV{XDG_CONFIG_HOME} "${DIR}/home/.config")
    set(ENV{XDG_CACHE_HOME} "${DIR}/home/.cache")
    set(ENV{XDG_DATA_HOME} "${DIR}/home/.local/share")
    set(ENV{XDG_STATE_HOME} "${DIR}/home/.local/state")
    unset(ENV{XDG_RUNTIME_DIR})
    set(ENV{TMPDIR} "${DIR}/tmp")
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
    set(_vak_record "-J-XX:DumpLoadedClassList=loaded-classes.lst")
    set(_vak_options "-J-Djava.class.path=${_vak_class_path}" "-J-Duser.home=${DIR}/home"
                     "-J-Djava.io.tmpdir=${DIR}/tmp")
    if(COMMAND_MAIN)
        # As the command's start command gives it: the boot class picks the
        # main class by its first word.
        list(JOIN _vak_args " " _vak_words)
        string(STRIP "${COMMAND_MAIN} ${_vak_words}" _vak_words)
        list(APPEND _vak_options "-J-Dsun.java.command=${_vak_words}")
    endif()
    file(STRINGS "${OPTIONS_FILE}" _vak_lines)
    foreach(_vak_line IN LISTS _vak_lines)
        string(REPLACE "$APPDIR" "${DIR}" _vak_line "${_vak_line}")
        # The training's own home, as user.home is.
        string(REPLACE "$HOME" "${DIR}/home" _vak_line "${_vak_line}")
        list(APPEND _vak_options "-J${_vak_line}")
    endforeach()
    # As timeout(1) runs it (status 124 at the limit, SIGKILL 30 s after the
    # SIGTERM), and at the limit, before the SIGTERM, what windows of its JVM
    # (_NET_WM_PID: the JVM runs in the training program's own process) are
    # shown on the build's display, one line each: a GUI stuck at a dialog
    # is not an ordinary end.
    set(_vak_windows "${DIR}-windows.txt")
    set(DISPLAY_NAME "$ENV{DISPLAY}")
    file(REMOVE "${_vak_windows}")
    set(_vak_watch [=[
limit=$1 windows=$2
shift 2
"$@" &
app=$!
trap 'kill -TERM $app 2>/dev/null' INT TERM HUP
if timeout "$limit" tail --pid=$app -f /dev/null; then
    wait $app
    exit $?
fi
if [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null && command -v xprop >/dev/null; then
    : >"$windows"
    for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $app\$" || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        name=$(xprop -id "$id" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = //p')
        class=$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS([^)]*) = .*, //p')
        echo "${name:-(no title)} (class ${class:-none})" >>"$windows"
    done
fi
kill -TERM $app 2>/dev/null
timeout 30 tail --pid=$app -f /dev/null || kill -KILL $app 2>/dev/null
wait $app
exit 124
]=])
    execute_process(COMMAND /bin/sh -c "${_vak_watch}" training "${SECONDS}" "${_vak_windows}"
                            "${TRAIN}" "${NAMES}" ${_vak_options} ${_vak_record} -- ${_vak_args}
                    WORKING_DIRECTORY "${DIR}" INPUT_FILE /dev/null
                    RESULT_VARIABLE _vak_rc OUTPUT_VARIABLE _vak_output ERROR_VARIABLE _vak_output)
    # What the application printed, shown as it printed it, through a command
    # of its own (message() would re-wrap it and split its stack traces), and
    # kept in the training's directory.
    # Kept whatever the end, for the vendor to read what it did.
    file(WRITE "${DIR}-output.txt" "${_vak_output}")
    macro(_vak_show_output)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${DIR}-output.txt")
    endmacro()
    # A JDK module that a service or ToolProvider needs: nothing in the jars
    # names it, so jdeps cannot find it. jlink says which module provides a
    # service that the output names.
    set(_vak_hint "")
    if(_vak_output MATCHES "javax\\.tools\\.|ToolProvider")
        string(APPEND _vak_hint "; the JDK's compiler, which javax.tools.ToolProvider gives (null without it), is "
                                "the module jdk.compiler: if the runtime lacks it, name it in VAK_RUNTIME_MODULES")
    endif()
    if(_vak_output MATCHES "ServiceConfigurationError: ([A-Za-z0-9_.]+)")
        set(_vak_service "${CMAKE_MATCH_1}")
        execute_process(COMMAND "${JLINK}" --module-path "${JMODS}" --suggest-providers "${_vak_service}"
                        RESULT_VARIABLE _vak_jlink_rc OUTPUT_VARIABLE _vak_suggested ERROR_QUIET)
        string(REGEX MATCHALL "\n *([A-Za-z0-9_.]+) provides ${_vak_service}" _vak_providers "\n${_vak_suggested}")
        list(TRANSFORM _vak_providers REPLACE "^\n *([A-Za-z0-9_.]+) provides.*$" "\\1")
        list(REMOVE_DUPLICATES _vak_providers)
        list(JOIN _vak_providers ", " _vak_providers)
        if(NOT _vak_providers STREQUAL "")
            string(APPEND _vak_hint "; the service ${_vak_service} is provided by the JDK's ${_vak_providers}: "
                                    "name it in VAK_RUNTIME_MODULES")
        else()
            string(APPEND _vak_hint "; the service ${_vak_service} may be provided by a JDK module that the "
                                    "runtime lacks: name it in VAK_RUNTIME_MODULES")
        endif()
    endif()
    # What failed, said as it is: a display is blamed only when the JVM says so.
    if(_vak_rc EQUAL 124)
        if(NOT EXISTS "${_vak_windows}")
            set(_vak_open "this build has no display (or no xwininfo and xprop), so it had no window open")
        else()
            file(STRINGS "${_vak_windows}" _vak_open)
            list(JOIN _vak_open ", " _vak_open)
            if(_vak_open STREQUAL "")
                set(_vak_open "it had no window open on ${DISPLAY_NAME}")
            else()
                # One string: set() would join two with ';'.
                set(_vak_open "its windows open on ${DISPLAY_NAME} then: ${_vak_open}; one waiting for an answer (an error dialog) may have kept it from the work asked")
            endif()
        endif()
        message(STATUS "Bundled runtime: ${_vak_training} reached its limit of ${SECONDS} s and was asked to "
                       "end; the archive takes the classes it loaded until then; ${_vak_open}")
    elseif(NOT _vak_rc EQUAL 0)
        if(_vak_output MATCHES "Module ([A-Za-z0-9_.]+) not found")
            set(_vak_module "${CMAKE_MATCH_1}")
            _vak_show_output()
            message(FATAL_ERROR "The training run ${_vak_of} on ${JRE_HOME} failed: the runtime lacks the "
                                "module ${_vak_module}; name it in VAK_RUNTIME_MODULES (status ${_vak_rc}; its "
                                "output above, as it printed it, and in ${DIR}-output.txt)")
        elseif(_vak_output MATCHES "java\\.awt\\.HeadlessException|Can't connect to X11 window server|No X11 DISPLAY")
            message(STATUS "Bundled runtime: ${_vak_training} found no display for the application's windows "
                           "(status ${_vak_rc}); the archive holds the runtime's own classes; its output:")
            _vak_show_output()
            _vak_untrained()
            return()
        endif()
        _vak_show_output()
        message(FATAL_ERROR "The training run ${_vak_of} on ${JRE_HOME} failed (status ${_vak_rc}; "
                            "arguments from ${ARGS_SETTING}; its output above, as it printed it, and in "
                            "${DIR}-output.txt)${_vak_hint}")
    endif()
    if(NOT EXISTS "${DIR}/loaded-classes.lst")
        _vak_show_output()
        message(FATAL_ERROR "The training run ${_vak_of} on ${JRE_HOME} listed no classes "
                            "(${_vak_rc}; its output above, as it printed it)")
    endif()
    file(COPY_FILE "${DIR}/loaded-classes.lst" "${OUT}.new")
    file(STRINGS "${OUT}.new" _vak_count REGEX "^[^#@]")
    list(LENGTH _vak_count _vak_count)
    message(STATUS "Bundled runtime: ${_vak_training} loaded ${_vak_count} classes")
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
elseif(VAK_RUNTIME_STEP STREQUAL "classlist")
    # The package's command first, then the further commands'; a class that
    # two runs loaded is listed twice, which the dump takes. grep: 1 is an
    # empty list (a training that listed nothing).
    execute_process(COMMAND grep -hv "^#" ${TRAINING_LIST} OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE _vak_rc)
    if(NOT _vak_rc EQUAL 0 AND NOT _vak_rc EQUAL 1)
        message(FATAL_ERROR "the class lists ${TRAINING_LIST} could not be read (${_vak_rc})")
    endif()
    file(CHMOD "${OUT}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${OUT}.new" "${OUT}")
else()
    message(FATAL_ERROR "runtime-step.cmake: unknown step '${VAK_RUNTIME_STEP}'")
endif()
