# For the -P scripts of the build: a command that must succeed. The script
# stops at a failure with `what`, the status and what the command said;
# _vak_out is its standard output. `streams` MERGED: its standard error goes
# into _vak_out and the message with the output; SEPARATE: the message gives
# the standard error alone.
include_guard(GLOBAL)

function(vak_run_checked what streams)
    if(streams STREQUAL "MERGED")
        execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        set(said "\n${out}")
    else()
        execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(said " ${err}")
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):${said}")
    endif()
    set(_vak_out "${out}" PARENT_SCOPE)
endfunction()
