# Keeps the calls between the folders of src/ to the graph, also where no
# include shows them: every symbol that one folder's objects take from
# another's (nm: undefined in the one, defined in the other) must be an edge
# of tests/layer_edges.cmake, and every edge the list marks "link" (a call
# without include) must still be taken, so that the graph is complete.
#
#   cmake -DOBJECTS=<file> -DNM=<nm> -P tests/link_layering_check.cmake
#
# OBJECTS names a file of lines "<OBJECT library>=<object>;<object>...", one
# per folder (the build writes it: layer_objects.txt). -DPLANTED_OBJECT=<o>
# -DPLANTED_AS=<OBJECT library> checks one more object as if it were in that
# folder (the check's own test plants a violation so).
#
# Only strong definitions count: inline functions, templates, vtables and
# type information of the headers are defined in every object that uses
# them, and the include check already follows those.
cmake_minimum_required(VERSION 3.20)
set(check_name link_layering_check)
include(${CMAKE_CURRENT_LIST_DIR}/layer_edges.cmake)

if(NOT DEFINED OBJECTS OR NOT DEFINED NM)
    message(FATAL_ERROR "link_layering_check: pass -DOBJECTS=<file> -DNM=<nm>")
endif()

file(STRINGS "${OBJECTS}" lines)
if(DEFINED PLANTED_OBJECT)
    list(APPEND lines "${PLANTED_AS}=${PLANTED_OBJECT}")
endif()
set(folders_seen)
foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^=]+)=(.*)$" pair "${line}")
    set(library "${CMAKE_MATCH_1}")
    set(objects "${CMAKE_MATCH_2}")
    if(NOT DEFINED "folder_of_${library}")
        fail("the OBJECT library vqcmn_${library} is no folder of layer_edges.cmake")
        continue()
    endif()
    set(folder "${folder_of_${library}}")
    list(APPEND folders_seen "${folder}")
    foreach(object IN LISTS objects)
        execute_process(COMMAND "${NM}" -g -P "${object}" OUTPUT_VARIABLE symbols
                        RESULT_VARIABLE failed)
        if(failed)
            fail("${NM} could not read ${object}")
            continue()
        endif()
        string(REPLACE "\n" ";" symbols "${symbols}")
        foreach(symbol IN LISTS symbols)
            if(NOT symbol MATCHES "^([^ ]+) ([A-Za-z])")
                continue()
            endif()
            set(name "${CMAKE_MATCH_1}")
            set(kind "${CMAKE_MATCH_2}")
            if(kind STREQUAL "U")
                list(APPEND "wanted_${folder}" "${name}")
                get_filename_component(file "${object}" NAME)
                set("wanted_by_${folder}_${name}" "${file}")
            elseif(kind MATCHES "^[TDBRC]$")
                set("defined_${name}" "${folder}")
            endif()
        endforeach()
    endforeach()
endforeach()
foreach(folder IN LISTS layers)
    if(NOT folder IN_LIST folders_seen)
        fail("the folder ${folder} has no objects in ${OBJECTS}")
    endif()
endforeach()

set(used)
foreach(from IN LISTS folders_seen)
    if(NOT DEFINED "wanted_${from}")
        continue()
    endif()
    list(REMOVE_DUPLICATES "wanted_${from}")
    foreach(name IN LISTS "wanted_${from}")
        if(NOT DEFINED "defined_${name}")
            continue() # the system's, the compiler's, or inline elsewhere
        endif()
        set(to "${defined_${name}}")
        if(to STREQUAL from)
            continue()
        endif()
        set(edge "${from} -> ${to}")
        if(edge IN_LIST edges)
            list(APPEND used "${edge}")
        elseif(NOT "${edge}" IN_LIST reported)
            list(APPEND reported "${edge}")
            fail("${wanted_by_${from}_${name}} (${from}) calls ${name} of ${to}: a new edge ${edge}; decide it in layer_edges.cmake and docs/architecture.md")
        endif()
    endforeach()
endforeach()
foreach(edge IN LISTS link_edges)
    if(NOT edge IN_LIST used)
        fail("the call without include ${edge} is taken no more; take it out of layer_edges.cmake and docs/architecture.md")
    endif()
endforeach()
if(NOT errors EQUAL 0)
    message(FATAL_ERROR "link_layering_check: ${errors} faults")
endif()
list(REMOVE_DUPLICATES used)
list(LENGTH used count)
message(STATUS "link_layering_check: the objects take symbols along ${count} edges of the list, none outside it")
