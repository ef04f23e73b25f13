# Keeps the guide true: every ```cpp block of the guide must be a run of
# consecutive lines of one of the example programs, so that what the guide
# shows is code that compiles and runs.
#
#   cmake -DGUIDE=docs/guide.md -DEXAMPLES=examples -P tests/guide_check.cmake
#
# Leading and trailing blank lines of a block are ignored, and the block may
# be indented less than in the program (the same amount for every line);
# everything else must match exactly. Other fences (```cmake, plain ```) are
# not checked.
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED GUIDE OR NOT DEFINED EXAMPLES)
    message(FATAL_ERROR "guide_check: pass -DGUIDE=<guide.md> -DEXAMPLES=<folder of programs>")
endif()
if(NOT EXISTS "${GUIDE}")
    message(FATAL_ERROR "guide_check: no guide at '${GUIDE}'")
endif()
file(GLOB example_files "${EXAMPLES}/*.cpp")
if(NOT example_files)
    message(FATAL_ERROR "guide_check: no example programs in '${EXAMPLES}'")
endif()

# Texts are handled as whole strings, never as CMake lists: code is full of
# the semicolons and brackets that lists would split or swallow.
function(read_normalized path out)
    file(READ "${path}" text)
    string(REPLACE "\r" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(example_count 0)
foreach(path IN LISTS example_files)
    read_normalized("${path}" text)
    # Framed by newlines, so that a block only matches whole lines.
    set(example_text_${example_count} "\n${text}\n")
    math(EXPR example_count "${example_count} + 1")
endforeach()

# Whether block, indented by 0 to 16 spaces, is a run of whole lines of one
# of the programs; the name of that program in ${out}, else empty.
function(find_in_examples block out)
    set(${out} "" PARENT_SCOPE)
    set(pad "")
    foreach(indent RANGE 0 16)
        set(shifted "${pad}${block}")
        string(REPLACE "\n" "\n${pad}" shifted "${shifted}")
        # Blank lines of the block stay blank in the program.
        foreach(pass RANGE 1 2)
            string(REGEX REPLACE "\n +\n" "\n\n" shifted "${shifted}")
        endforeach()
        math(EXPR last "${example_count} - 1")
        foreach(i RANGE 0 ${last})
            string(FIND "${example_text_${i}}" "\n${shifted}\n" at)
            if(at GREATER -1)
                list(GET example_files ${i} found)
                set(${out} "${found}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
        string(APPEND pad " ")
    endforeach()
endfunction()

read_normalized("${GUIDE}" guide)
# A newline in front, so that a fence on the first line is found like any
# other; then the number of newlines before a position is its line number.
set(full "\n${guide}")
set(rest "${full}")
set(offset 0)
set(blocks 0)
set(failures 0)
set(opening "\n```cpp\n")
string(LENGTH "${opening}" opening_length)
while(TRUE)
    string(FIND "${rest}" "${opening}" start)
    if(start EQUAL -1)
        break()
    endif()
    math(EXPR fence "${offset} + ${start} + 1")
    string(SUBSTRING "${full}" 0 ${fence} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines guide_line)
    math(EXPR body_start "${start} + ${opening_length}")
    string(SUBSTRING "${rest}" ${body_start} -1 rest)
    math(EXPR offset "${offset} + ${body_start}")
    math(EXPR blocks "${blocks} + 1")

    # The body ends before the next line that starts with a fence.
    string(FIND "\n${rest}" "\n```" end)
    if(end EQUAL -1)
        message(SEND_ERROR "guide line ${guide_line}: the ```cpp block is never closed")
        math(EXPR failures "${failures} + 1")
        break()
    endif()
    set(block "")
    if(end GREATER 0)
        math(EXPR body_length "${end} - 1")
        string(SUBSTRING "${rest}" 0 ${body_length} block)
    endif()
    # Skip the body and the closing fence's three backticks.
    math(EXPR skip "${end} + 3")
    string(SUBSTRING "\n${rest}" ${skip} -1 rest)
    math(EXPR offset "${offset} + ${skip} - 1")

    string(REGEX REPLACE "^([ \t]*\n)+" "" block "${block}")
    string(REGEX REPLACE "(\n[ \t]*)+$" "" block "${block}")
    if(block STREQUAL "")
        message(SEND_ERROR "guide line ${guide_line}: the ```cpp block is empty")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    find_in_examples("${block}" source)
    if(source STREQUAL "")
        string(FIND "${block}" "\n" first_end)
        string(SUBSTRING "${block}" 0 ${first_end} first_line)
        message(SEND_ERROR "guide line ${guide_line}: this ```cpp block is not taken from "
                           "any program in ${EXAMPLES} (it begins '${first_line}')")
        math(EXPR failures "${failures} + 1")
    endif()
endwhile()

if(blocks EQUAL 0)
    message(FATAL_ERROR "guide_check: ${GUIDE} shows no ```cpp block")
endif()
if(failures GREATER 0)
    message(FATAL_ERROR "guide_check: ${failures} of ${blocks} code blocks do not match the programs")
endif()
message(STATUS "guide_check: all ${blocks} code blocks are taken from the example programs")
