# SPDX-License-Identifier: Apache-2.0
# The graph of the folders of src/, the one list that the checks of the tree
# read: the includes (layering_check.cmake), the symbols the folders' objects
# take from each other (link_layering_check.cmake) and the DEPS of the build
# (deps_check.cmake). docs/architecture.md draws the same graph. A folder of
# src/ is named by its path (the three folders of src/platform count apart);
# its OBJECT library is vqcmn_<last part of the path>.
# The layers from the bottom: a folder may use the folders before it.
set(layers platform/os platform/text platform/oleauto string frame sync variant list object trace
           element lifecycle)
# Every edge the tree has. Those marked "against" go up the order; each is
# explained in docs/architecture.md. Those marked "link" are calls without
# an include (a symbol that one folder's objects take from another's); the
# others are includes, and the calls they bring.
set(allowed
    "platform/text -> platform/os"
    "platform/oleauto -> platform/os"
    "string -> platform/os"
    "string -> platform/text"
    "string -> platform/oleauto link"
    "frame -> platform/os"
    "frame -> string"
    "sync -> platform/os"
    "sync -> frame"
    "sync -> list against"
    "variant -> platform/os"
    "variant -> platform/oleauto"
    "variant -> string"
    "variant -> trace against"
    "variant -> platform/text link"
    "list -> platform/os"
    "list -> platform/oleauto"
    "list -> frame"
    "list -> string"
    "list -> sync"
    "list -> variant"
    "list -> object against"
    "list -> platform/text link"
    "object -> platform/os"
    "object -> frame"
    "object -> string"
    "object -> trace against"
    "object -> sync"
    "object -> list link"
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

# The list by kind: edges (every edge, without its marks), include_edges
# (those the includes make), link_edges (calls without an include),
# order_edges (those down the order: the DEPS of the build), and for every
# edge the variable marks_<edge> with its marks.
set(edges)
set(include_edges)
set(link_edges)
set(order_edges)
foreach(entry IN LISTS allowed)
    string(REGEX MATCH "^([^ ]+ -> [^ ]+)(.*)$" pair "${entry}")
    set(edge "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" marks)
    list(APPEND edges "${edge}")
    set("marks_${edge}" "${marks}")
    if(marks MATCHES "link")
        list(APPEND link_edges "${edge}")
    else()
        list(APPEND include_edges "${edge}")
    endif()
    if(NOT marks MATCHES "against")
        list(APPEND order_edges "${edge}")
    endif()
endforeach()

# The folder of each OBJECT library: folder_of_<library>.
foreach(folder IN LISTS layers)
    get_filename_component(library "${folder}" NAME)
    set("folder_of_${library}" "${folder}")
endforeach()

# fail(<text>): one fault of the check that included this file (its name in
# check_name), counted in errors.
set(errors 0)
function(fail text)
    message(NOTICE "${check_name}: ${text}")
    math(EXPR count "${errors} + 1")
    set(errors ${count} PARENT_SCOPE)
endfunction()
