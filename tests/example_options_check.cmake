# The command line of an example program, run in an empty folder: --help and
# -h print the usage and exit with 0, an unknown option and a surplus
# argument are named on standard error and exit with 2, and none of them
# writes a file or folder.
#
#   cmake -DPROGRAM=<example> -DWORKDIR=<scratch folder> -P tests/example_options_check.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED PROGRAM OR NOT DEFINED WORKDIR)
    message(FATAL_ERROR "example_options_check: pass -DPROGRAM=<program> -DWORKDIR=<folder>")
endif()
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

set(faults 0)
function(expect arguments want_code stream pattern)
    execute_process(COMMAND "${PROGRAM}" ${arguments} WORKING_DIRECTORY "${WORKDIR}"
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(stream STREQUAL "stdout")
        set(text "${out}")
    else()
        set(text "${err}")
    endif()
    if(NOT code EQUAL want_code OR NOT text MATCHES "${pattern}")
        message(SEND_ERROR "'${arguments}': exit ${code} (want ${want_code}); ${stream} does "
                           "not match '${pattern}':\n${out}${err}")
    endif()
endfunction()

expect("--help" 0 stdout "^usage: ")
expect("-h" 0 stdout "^usage: ")
expect("--bogus" 2 stderr "unknown option '--bogus'.*usage: ")
expect("-x" 2 stderr "unknown option '-x'.*usage: ")
expect("one;two" 2 stderr "unexpected argument '(one|two)'.*usage: ")

file(GLOB written "${WORKDIR}/*")
if(written)
    message(SEND_ERROR "the command lines above wrote into the folder: ${written}")
endif()
