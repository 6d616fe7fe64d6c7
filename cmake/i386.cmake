# Toolchain for the 32-bit x86 programs, built on an amd64
# machine with Debian's multilib compiler, linked against Debian's i386 JRE.
# The JNI header comes from the host JDK: it serves both word sizes.
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(VAK_JAVA_HOME "/usr/lib/jvm/java-17-openjdk-i386" CACHE PATH "i386 JRE the booters are linked against")
# GoogleTest is packaged for the host only; the host build's tests drive these programs.
set(BUILD_TESTING OFF CACHE BOOL "Build the unit and end-to-end tests and the fuzz targets")
