# SPDX-License-Identifier: Apache-2.0
# The graph of the folders of src/, the one list that the checks of the tree
# read: the includes (layering_check.cmake), the symbols the folders' objects
# take from each other (link_layering_check.cmake) and the DEPS of the build
# (deps_check.cmake). docs/architecture.md draws the same graph. A folder of
# src/ is named by its path (the three folders of src/platform count apart);
# its OBJECT library is vqcmn_<last part of the path>.
# The layers from the bottom: a folder may use the folders before it.
set(layers platform/os platform/text platform/oleauto string frame sync variant list object trace
           element)
# Every edge the tree has. Those marked "against" go up the order; each is
# explained in docs/architecture.md. Those marked "link" are calls without
# an include (a symbol that one folder's objects take from another's); the
# others are includes, and the calls they bring.
set(allowed
    "platform/text -> platform/os"
    "platform/oleauto -> platform/os"
    "string -> platform/os"
    "string -> platform/text"
    "frame -> platform/os"
    "frame -> string"
    "frame -> sync against"
    "frame -> trace against"
    "frame -> platform/oleauto link"
    "frame -> list against link"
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
    "element -> trace")
