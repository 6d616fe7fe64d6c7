# The Java side of the build: javac for the sample application, and the
# runtime whose libjvm.so, libjava.so and libverify.so the booters link to.
find_package(Java 1.8 REQUIRED COMPONENTS Development)
include(UseJava)

get_filename_component(_vak_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(_vak_jdk "${_vak_javac}" DIRECTORY)
get_filename_component(_vak_jdk "${_vak_jdk}" DIRECTORY)

set(VAK_JAVA_HOME "${_vak_jdk}" CACHE PATH
    "JDK or JRE whose libjvm.so, libjava.so and libverify.so the booters are linked against")
set(VAK_JNI_HOME "${_vak_jdk}" CACHE PATH
    "JDK whose include/jni.h the booters are compiled with (it serves both word sizes)")

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_vak_jre_arch i386)
else()
    set(_vak_jre_arch amd64)
endif()

# The client VM where the runtime has one, as the launcher's library path puts it first.
find_library(VAK_LIBJVM NAMES jvm NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib/client" "${VAK_JAVA_HOME}/lib/server"
    "${VAK_JAVA_HOME}/jre/lib/${_vak_jre_arch}/client" "${VAK_JAVA_HOME}/jre/lib/${_vak_jre_arch}/server")
find_library(VAK_LIBJAVA NAMES java NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib" "${VAK_JAVA_HOME}/jre/lib/${_vak_jre_arch}")
find_library(VAK_LIBVERIFY NAMES verify NO_DEFAULT_PATH PATHS
    "${VAK_JAVA_HOME}/lib" "${VAK_JAVA_HOME}/jre/lib/${_vak_jre_arch}")
find_path(VAK_JNI_INCLUDE_DIR jni.h NO_DEFAULT_PATH PATHS "${VAK_JAVA_HOME}/include" "${VAK_JNI_HOME}/include")
foreach(_vak_var VAK_LIBJVM VAK_LIBJAVA VAK_LIBVERIFY VAK_JNI_INCLUDE_DIR)
    if(NOT ${_vak_var})
        message(FATAL_ERROR "${_vak_var} not found under VAK_JAVA_HOME=${VAK_JAVA_HOME} "
                            "(or VAK_JNI_HOME=${VAK_JNI_HOME} for jni.h); set VAK_JAVA_HOME to a JDK or JRE")
    endif()
endforeach()

add_library(vak_jni INTERFACE)
target_include_directories(vak_jni INTERFACE "${VAK_JNI_INCLUDE_DIR}" "${VAK_JNI_INCLUDE_DIR}/linux")
get_filename_component(_vak_libjvm_dir "${VAK_LIBJVM}" DIRECTORY)
# All three stay NEEDED although the booter calls only libjvm.so; libjava.so
# and libverify.so need libjvm.so, found through -rpath-link at link time
# only: the programs record no library search path.
target_link_options(vak_jni INTERFACE "LINKER:--no-as-needed" "LINKER:-rpath-link,${_vak_libjvm_dir}")
target_link_libraries(vak_jni INTERFACE "${VAK_LIBJVM}" "${VAK_LIBJAVA}" "${VAK_LIBVERIFY}")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Debian's i386 libjvm.so leaves one internal symbol undefined.
    target_link_options(vak_jni INTERFACE "LINKER:--allow-shlib-undefined")
endif()
