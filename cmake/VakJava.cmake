# The Java side of the build: javac for the sample application, and the
# runtime whose libjvm.so, libjava.so and libverify.so the booters link to.
#
# Worked out once here, for the other modules:
#   VAK_TARGET_I386      ON when the programs are 32-bit x86 (cmake/i386.cmake), else OFF
#   VAK_JRE_ARCH         the JRE's architecture directory name: i386 or amd64
#   VAK_JDK_BIN          bin/ of the JDK that compiles, links resolved: jar, javap, jlink, jdeps
#   VAK_JAVA_IDENTIFIER  a regular expression of one Java identifier
#   VAK_LIBJVM_DIR, VAK_LIBJAVA_DIR  the directories of VAK_LIBJVM and VAK_LIBJAVA
find_package(Java 1.8 REQUIRED COMPONENTS Development)
include(UseJava)

get_filename_component(_vak_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(VAK_JDK_BIN "${_vak_javac}" DIRECTORY)
get_filename_component(_vak_jdk "${VAK_JDK_BIN}" DIRECTORY)
set(VAK_JAVA_IDENTIFIER "[A-Za-z_][A-Za-z0-9_]*")

set(VAK_JAVA_HOME "${_vak_jdk}" CACHE PATH
    "JDK or JRE whose libjvm.so, libjava.so and libverify.so the booters are linked against")
set(VAK_JNI_HOME "${_vak_jdk}" CACHE PATH
    "JDK whose include/jni.h the booters are compiled with (it serves both word sizes)")

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VAK_TARGET_I386 ON)
    set(VAK_JRE_ARCH i386)
else()
    set(VAK_TARGET_I386 OFF)
    set(VAK_JRE_ARCH amd64)
endif()

# The client VM where the runtime has one, as the launcher's library path puts it first.
find_library(VAK_LIBJVM NAMES jvm NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib/client" "${VAK_JAVA_HOME}/lib/server"
    "${VAK_JAVA_HOME}/jre/lib/${VAK_JRE_ARCH}/client" "${VAK_JAVA_HOME}/jre/lib/${VAK_JRE_ARCH}/server")
find_library(VAK_LIBJAVA NAMES java NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib" "${VAK_JAVA_HOME}/jre/lib/${VAK_JRE_ARCH}")
find_library(VAK_LIBVERIFY NAMES verify NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib" "${VAK_JAVA_HOME}/jre/lib/${VAK_JRE_ARCH}")
find_path(VAK_JNI_INCLUDE_DIR jni.h NO_DEFAULT_PATH PATHS "${VAK_JAVA_HOME}/include" "${VAK_JNI_HOME}/include")
foreach(_vak_var VAK_LIBJVM VAK_LIBJAVA VAK_LIBVERIFY VAK_JNI_INCLUDE_DIR)
    if(NOT ${_vak_var})
        message(FATAL_ERROR "${_vak_var} not found under VAK_JAVA_HOME=${VAK_JAVA_HOME} "
                            "(or VAK_JNI_HOME=${VAK_JNI_HOME} for jni.h); set VAK_JAVA_HOME to a JDK or JRE")
    endif()
endforeach()

add_library(vak_jni INTERFACE)
target_include_directories(vak_jni INTERFACE "${VAK_JNI_INCLUDE_DIR}" "${VAK_JNI_INCLUDE_DIR}/linux")
get_filename_component(VAK_LIBJVM_DIR "${VAK_LIBJVM}" DIRECTORY)
get_filename_component(VAK_LIBJAVA_DIR "${VAK_LIBJAVA}" DIRECTORY)
# All three stay NEEDED although the booter calls only libjvm.so; libjava.so
# and libverify.so need libjvm.so, found through -rpath-link at link time
# only: the programs record no library search path.
target_link_options(vak_jni INTERFACE "LINKER:--no-as-needed" "LINKER:-rpath-link,${VAK_LIBJVM_DIR}")
target_link_libraries(vak_jni INTERFACE "${VAK_LIBJVM}" "${VAK_LIBJAVA}" "${VAK_LIBVERIFY}")
if(VAK_TARGET_I386)
    # Debian's i386 libjvm.so leaves one internal symbol undefined.
    target_link_options(vak_jni INTERFACE "LINKER:--allow-shlib-undefined")
endif()
