# Warnings for VQCmn's own targets only; nothing here touches a parent project's flags.
function(vqcmn_set_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
            -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
        if(VQCMN_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# Clang's thread-safety analysis of the library's own code: the locks and the
# data they guard are annotated (<vqcmn/thread_annotations.h>), and a
# violation is an error. The clang-tsa preset switches it on.
option(VQCMN_THREAD_SAFETY_ANALYSIS "Check the library's lock annotations (Clang)" OFF)
function(vqcmn_check_thread_safety target)
    if(VQCMN_THREAD_SAFETY_ANALYSIS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -Wthread-safety -Werror)
    endif()
endfunction()
