# The five hidden names of the booter. Their plain values are settings of the
# build tree; a build step scrambles them into the data VakBooter includes,
# so the sources and the programs never hold them in plain form.
#
# The launch key is a secret: nothing in the repository gives it a value.
# Left unset, it is drawn from /dev/urandom once for this build tree and kept
# in its cache.

set(VAK_JAR_NAME "sample.jar" CACHE STRING "File name of the application jar in the installation directory (10 characters)")
set(VAK_BOOT_CLASS "org/vakboot/sample/SampleApplicationBoot" CACHE STRING
    "Boot class of the application, slash-separated (40 characters)")
set(VAK_BOOT_METHOD "bootFromNativeMain" CACHE STRING "Static boot method of the boot class (18 characters)")
set(VAK_BOOT_SIGNATURE "([Ljava/lang/String;)V" CACHE STRING
    "JNI descriptor of the boot method: takes a String[], returns void (22 characters)")

function(vak_random_key out)
    set(alphabet "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
    file(READ "/dev/urandom" bytes LIMIT 40 HEX)
    set(key "")
    foreach(i RANGE 0 78 2)
        string(SUBSTRING "${bytes}" ${i} 2 hex)
        math(EXPR value "0x${hex}")
        # Rejection keeps every character equally likely: 248 = 4 * 62.
        if(value LESS 248)
            math(EXPR index "${value} % 62")
            string(SUBSTRING "${alphabet}" ${index} 1 c)
            string(APPEND key "${c}")
        endif()
        string(LENGTH "${key}" length)
        if(length EQUAL 10)
            break()
        endif()
    endforeach()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 10)
        message(FATAL_ERROR "could not draw a launch key from /dev/urandom; set VAK_LAUNCH_KEY")
    endif()
    set(${out} "${key}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED CACHE{VAK_LAUNCH_KEY} OR "$CACHE{VAK_LAUNCH_KEY}" STREQUAL "")
    vak_random_key(_vak_key)
    set(VAK_LAUNCH_KEY "${_vak_key}" CACHE STRING "Launch key handed to the boot method (10 characters); secret" FORCE)
    message(STATUS "VAK_LAUNCH_KEY was not set: drew a random key for this build tree")
endif()

function(vak_check_setting name length regex form)
    set(value "${${name}}")
    string(LENGTH "${value}" actual)
    if(NOT actual EQUAL length)
        message(FATAL_ERROR "${name} must be exactly ${length} characters long (it has ${actual}): ${form}")
    endif()
    if(NOT value MATCHES "${regex}")
        message(FATAL_ERROR "${name} is not of the right form: ${form}")
    endif()
endfunction()

vak_check_setting(VAK_LAUNCH_KEY 10 "^[A-Za-z0-9._-]+$" "letters, digits, '.', '_' and '-'")
vak_check_setting(VAK_JAR_NAME 10 "^[A-Za-z0-9_-][A-Za-z0-9._-]*$"
    "a file name of letters, digits, '.', '_' and '-', not starting with '.'")
vak_check_setting(VAK_BOOT_CLASS 40 "^(${VAK_JAVA_IDENTIFIER}/)*${VAK_JAVA_IDENTIFIER}$"
    "Java identifiers separated by '/', such as org/example/app/BootClass")
vak_check_setting(VAK_BOOT_METHOD 18 "^${VAK_JAVA_IDENTIFIER}$" "a Java identifier")
vak_check_setting(VAK_BOOT_SIGNATURE 22 "^\\(\\[Ljava/lang/String;\\)V$" "the descriptor ([Ljava/lang/String;)V")

# The plain names live in the build tree only, readable by its owner alone.
set(VAK_HIDDEN_NAMES_FILE "${CMAKE_BINARY_DIR}/generated/hidden_names.txt")
set(_vak_names "key ${VAK_LAUNCH_KEY}\ndatafile ${VAK_JAR_NAME}\nbootclass ${VAK_BOOT_CLASS}\nbootmethod ${VAK_BOOT_METHOD}\nbootmethodsignature ${VAK_BOOT_SIGNATURE}\n")
set(_vak_old "")
if(EXISTS "${VAK_HIDDEN_NAMES_FILE}")
    file(READ "${VAK_HIDDEN_NAMES_FILE}" _vak_old)
endif()
if(NOT _vak_old STREQUAL _vak_names)
    file(WRITE "${VAK_HIDDEN_NAMES_FILE}" "${_vak_names}")
endif()
file(CHMOD "${VAK_HIDDEN_NAMES_FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
string(SHA256 VAK_LAUNCH_KEY_SHA256 "${VAK_LAUNCH_KEY}")

# The boot class as Java source names it, for the boot classes the build generates.
string(REPLACE "/" ";" _vak_class_parts "${VAK_BOOT_CLASS}")
list(POP_BACK _vak_class_parts VAK_BOOT_CLASS_SIMPLE)
if(_vak_class_parts)
    list(JOIN _vak_class_parts "." _vak_package)
    set(VAK_BOOT_PACKAGE_LINE "package ${_vak_package};")
else()
    set(VAK_BOOT_PACKAGE_LINE "")
endif()
