# Keeps the folders of src/ to their layers: every include from one folder of
# the library into another must be an edge of the list below, and every edge
# of the list must still be used, so that the list is the real graph and a
# new edge is a decision taken in this file (and in docs/architecture.md).
#
#   cmake -DROOT=<source tree> -P tests/layering_check.cmake
#
# -DPLANTED_FILE=<file> -DPLANTED_AS=src/<folder>/<name> checks one more file
# as if it were in the tree (the check's own test plants a violation so).
#
# A file belongs to its folder of src/ (the three folders of src/platform
# count apart); a public header of include/vqcmn belongs to the folder that
# implements it (the table below). Both internal ("list/engine.h") and public
# (<vqcmn/list.h>) includes count, in the sources and in the public headers.
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "layering_check: pass -DROOT=<the library's source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The layers from the bottom: a folder may use the folders before it.
set(layers platform/os platform/text platform/oleauto string frame sync variant list object trace
           element lifecycle)
# Every edge the tree has. Those marked "against" go up the order; each is
# explained in docs/architecture.md.
set(allowed
    "platform/text -> platform/os"
    "platform/oleauto -> platform/os"
    "string -> platform/os"
    "string -> platform/text"
    "frame -> platform/os"
    "frame -> string"
    "sync -> platform/os"
    "sync -> frame"
    "sync -> list against"
    "variant -> platform/os"
    "variant -> platform/oleauto"
    "variant -> string"
    "variant -> trace against"
    "list -> platform/os"
    "list -> platform/oleauto"
    "list -> frame"
    "list -> string"
    "list -> sync"
    "list -> variant"
    "list -> object against"
    "object -> platform/os"
    "object -> frame"
    "object -> string"
    "object -> trace against"
    "trace -> platform/os"
    "trace -> platform/text"
    "trace -> platform/oleauto"
    "trace -> string"
    "trace -> frame"
    "trace -> sync"
    "trace -> variant"
    "trace -> list"
    "trace -> object"
    "element -> platform/os"
    "element -> platform/text"
    "element -> string"
    "element -> frame"
    "element -> sync"
    "element -> list"
    "element -> object"
    "element -> trace"
    "lifecycle -> platform/os"
    "lifecycle -> platform/oleauto"
    "lifecycle -> frame"
    "lifecycle -> sync"
    "lifecycle -> trace"
    "lifecycle -> element")
# The folder of each public header.
set(public_export.h platform/os)
set(public_wintypes.h platform/os)
set(public_platform.h platform/os)
set(public_testing.h platform/os)
set(public_oleauto.h platform/oleauto)
set(public_frame.h frame)
set(public_string.h string)
set(public_sync.h sync)
set(public_eventpool.h sync)
set(public_variant.h variant)
set(public_list.h list)
set(public_typedlist.h list)
set(public_listlock.h list)
set(public_object.h object)
set(public_ref.h object)
set(public_trace.h trace)
set(public_diagtext.h trace)
set(public_element.h element)
set(public_elementlist.h element)
set(public_elementname.h element)

set(errors 0)
function(fail text)
    message(NOTICE "layering_check: ${text}")
    math(EXPR count "${errors} + 1")
    set(errors ${count} PARENT_SCOPE)
endfunction()

# The folder of src/ that a path below src/ (or an internal include) names;
# empty for a file of src/ itself.
function(folder_of relative out)
    if(relative MATCHES "^platform/([^/]+)/")
        set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(relative MATCHES "^([^/]+)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE sources "${ROOT}/src/*.cpp" "${ROOT}/src/*.h" "${ROOT}/src/*.inc")
file(GLOB headers "${ROOT}/include/vqcmn/*.h")
set(planted)
if(DEFINED PLANTED_FILE)
    get_filename_component(planted "${PLANTED_FILE}" ABSOLUTE)
endif()
set(used)
foreach(path IN LISTS sources headers planted)
    if(path STREQUAL planted)
        set(relative "${PLANTED_AS}")
    else()
        file(RELATIVE_PATH relative "${ROOT}" "${path}")
    endif()
    get_filename_component(name "${path}" NAME)
    if(relative MATCHES "^src/(.*)")
        folder_of("${CMAKE_MATCH_1}" from)
    elseif(name STREQUAL "vqcmn.h")
        continue() # the header of everything
    elseif(DEFINED public_${name})
        set(from "${public_${name}}")
    else()
        fail("${relative}: a public header of no folder; add it to the table of layering_check.cmake")
        continue()
    endif()
    if(NOT from IN_LIST layers)
        fail("${relative}: the folder '${from}' is no layer of layering_check.cmake")
        continue()
    endif()
    file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        set(to "")
        if(line MATCHES "include[ \t]*<vqcmn/([^>]+)>")
            if(CMAKE_MATCH_1 STREQUAL "vqcmn.h")
                fail("${relative}: ${line} (the library includes the headers it needs)")
            elseif(DEFINED public_${CMAKE_MATCH_1})
                set(to "${public_${CMAKE_MATCH_1}}")
            endif()
        elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
            folder_of("${CMAKE_MATCH_1}" to)
        endif()
        if(to STREQUAL "" OR to STREQUAL from)
            continue()
        endif()
        set(edge "${from} -> ${to}")
        if(edge IN_LIST allowed OR "${edge} against" IN_LIST allowed)
            list(APPEND used "${edge}")
        else()
            fail("${relative}: ${line} is a new edge ${edge}; decide it in layering_check.cmake and docs/architecture.md")
        endif()
    endforeach()
endforeach()
foreach(entry IN LISTS allowed)
    string(REGEX REPLACE " against$" "" edge "${entry}")
    if(NOT edge IN_LIST used)
        fail("the edge ${edge} is used no more; take it out of layering_check.cmake and docs/architecture.md")
    endif()
    # An edge in the order goes to a lower layer; one against it is marked.
    string(REGEX MATCH "^([^ ]+) -> ([^ ]+)" pair "${edge}")
    list(FIND layers "${CMAKE_MATCH_1}" from_rank)
    list(FIND layers "${CMAKE_MATCH_2}" to_rank)
    if(to_rank GREATER from_rank AND NOT entry MATCHES " against$")
        fail("the edge ${edge} goes up the order and is not marked against it")
    elseif(to_rank LESS from_rank AND entry MATCHES " against$")
        fail("the edge ${edge} follows the order and is marked against it")
    endif()
endforeach()
if(NOT errors EQUAL 0)
    message(FATAL_ERROR "layering_check: ${errors} faults")
endif()
list(LENGTH allowed count)
message(STATUS "layering_check: the includes make the ${count} edges of the list")
