# Keeps the count of exported symbols in docs/architecture.md true: its line
# "exports: <n> symbols" must be what the library's dynamic symbol table
# holds (nm -D --defined-only).
#
#   cmake -DLIBRARY=<libvqcmn.so> -DNM=<nm> -DDOCUMENT=<docs/architecture.md> -P tests/export_count_check.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "export_count_check: ${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "\n" lines "\n${symbols}")
list(LENGTH lines count)
math(EXPR count "${count} - 1")
file(READ "${DOCUMENT}" text)
string(REPLACE "\n" " " text "${text}")
if(NOT text MATCHES "exports: ([0-9]+) symbols")
    message(FATAL_ERROR "export_count_check: ${DOCUMENT} has no line 'exports: <n> symbols'")
endif()
if(NOT CMAKE_MATCH_1 EQUAL count)
    message(FATAL_ERROR "export_count_check: the library exports ${count} symbols, ${DOCUMENT} says ${CMAKE_MATCH_1}; write the new count there (and why the exports changed)")
endif()
message(STATUS "export_count_check: ${count} exported symbols, as documented")
