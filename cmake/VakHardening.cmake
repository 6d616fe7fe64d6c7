# vak_hardening: the hardening Debian builds its packages with and checks
# (hardening-check, lintian), for the programs that ship (boot, the booters,
# the start command) and the code linked into them: stack protector,
# _FORTIFY_SOURCE where the build optimises, stack clash protection,
# control-flow protection where the compiler has it for the target, full RELRO
# with immediate binding, PIE.
#
# A packager's flags win: where CXXFLAGS, CPPFLAGS or LDFLAGS (as
# dpkg-buildflags exports them, or as given to CMake) already choose one of
# these, for or against, this module adds nothing for it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(VAK_HARDENING "Build the shipped programs with stack protector, _FORTIFY_SOURCE, stack clash and control-flow protection, full RELRO and PIE" ON)
# CMake takes CXXFLAGS into CMAKE_CXX_FLAGS and LDFLAGS into
# CMAKE_EXE_LINKER_FLAGS at the first configure, but no CPPFLAGS.
set(VAK_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
    "Preprocessor flags of the shipped programs (default: CPPFLAGS at the first configure)")

add_library(vak_hardening INTERFACE)
separate_arguments(_vak_cppflags UNIX_COMMAND "${VAK_CPPFLAGS}")
target_compile_options(vak_hardening INTERFACE ${_vak_cppflags})
if(NOT VAK_HARDENING)
    return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" _vak_type)
set(_vak_given_compile " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_vak_type}} ${VAK_CPPFLAGS} ")
set(_vak_given_link " ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_vak_type}} ")

# True when the given flags already choose `what`.
function(_vak_given flags pattern what out)
    if(flags MATCHES "${pattern}")
        message(STATUS "Hardening: ${what} as the given flags choose it")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(_vak_harden_compile pattern flag what)
    _vak_given("${_vak_given_compile}" "${pattern}" "${what}" given)
    if(given)
        return()
    endif()
    string(MAKE_C_IDENTIFIER "VAK_CXX_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has})
        target_compile_options(vak_hardening INTERFACE ${flag})
    else()
        message(STATUS "Hardening: no ${what}: the compiler has no ${flag} for this target")
    endif()
endfunction()

_vak_harden_compile(" -f(no-)?stack-protector" -fstack-protector-strong "stack protector")
_vak_harden_compile(" -f(no-)?stack-clash-protection" -fstack-clash-protection "stack clash protection")
_vak_harden_compile(" -f(no-)?cf-protection" -fcf-protection "control-flow protection")

# _FORTIFY_SOURCE checks nothing without optimisation, and glibc then warns
# (an error here): only the configurations whose flags optimise get it. The
# sanitizers check the same calls themselves and clash with its wrappers.
_vak_given("${_vak_given_compile}" "_FORTIFY_SOURCE" "_FORTIFY_SOURCE" _vak_fortify_given)
if(NOT _vak_fortify_given AND NOT VAK_SANITIZE)
    set(_vak_optimised)
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
        string(TOUPPER "${config}" upper)
        string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
        list(POP_BACK levels last)
        if(last AND NOT last MATCHES "-O0$")
            list(APPEND _vak_optimised ${config})
        endif()
    endforeach()
    if(_vak_optimised)
        list(JOIN _vak_optimised "," _vak_optimised)
        # -U first: some compilers define it themselves.
        target_compile_options(vak_hardening INTERFACE
            "$<$<CONFIG:${_vak_optimised}>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    else()
        message(STATUS "Hardening: no _FORTIFY_SOURCE: this configuration does not optimise")
    endif()
endif()

foreach(item "relro;z,?(no)?relro;full RELRO" "now;z,?(now|lazy);immediate binding")
    list(GET item 0 option)
    list(GET item 1 pattern)
    list(GET item 2 what)
    _vak_given("${_vak_given_link}" "${pattern}" "${what}" given)
    if(NOT given)
        check_linker_flag(CXX "LINKER:-z,${option}" VAK_LINKER_HAS_Z_${option})
        if(VAK_LINKER_HAS_Z_${option})
            target_link_options(vak_hardening INTERFACE "LINKER:-z,${option}")
        endif()
    endif()
endforeach()

_vak_given("${_vak_given_compile} ${_vak_given_link}" " (-no-pie|-pie|-static-pie|-f(no-)?(pie|PIE|pic|PIC)) " "PIE"
    _vak_pie_given)
if(NOT _vak_pie_given)
    check_pie_supported(LANGUAGES CXX)
    set_property(TARGET vak_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
endif()
