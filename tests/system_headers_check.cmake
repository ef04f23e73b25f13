# Keeps the operating system behind its seam: no file of src/ outside
# src/platform/os/Unix includes a system header.
#
#   cmake -DSOURCES=src -P tests/system_headers_check.cmake
#
# System headers are those of POSIX and Linux beyond the C and C++ standard
# libraries: <unistd.h>, <fcntl.h>, <pthread.h>, <signal.h> and <csignal>,
# <dlfcn.h>, <sched.h>, <malloc.h>, <time.h>, <semaphore.h>, <poll.h>,
# <dirent.h>, <spawn.h>, <termios.h>, <execinfo.h>, <link.h>, <elf.h>,
# <syscall.h>, <mqueue.h>, <errno.h>, and everything under <sys/...>,
# <linux/...>, <asm/...>, <bits/...>, <netinet/...> and <arpa/...>. The
# standard <ctime> and <cerrno> stay allowed: the seam's types (timespec) and
# errno values are part of them.
cmake_minimum_required(VERSION 3.20)

get_filename_component(SOURCES "${SOURCES}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCES}")
    message(FATAL_ERROR "system_headers_check: pass -DSOURCES=<the library's src folder>")
endif()

set(system_header
    "<(unistd|fcntl|pthread|signal|csignal|dlfcn|sched|malloc|time|semaphore|poll|dirent|spawn|termios|execinfo|link|elf|syscall|mqueue|errno)(\\.h)?>|<(sys|linux|asm|bits|netinet|arpa)/")
file(GLOB_RECURSE files "${SOURCES}/*.cpp" "${SOURCES}/*.h" "${SOURCES}/*.inc")
set(found 0)
foreach(path IN LISTS files)
    file(RELATIVE_PATH relative "${SOURCES}" "${path}")
    if(relative MATCHES "^platform/os/Unix/")
        continue()
    endif()
    file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS includes)
        if(line MATCHES "${system_header}")
            message(NOTICE "src/${relative}: ${line} (system headers belong in src/platform/os/Unix)")
            math(EXPR found "${found} + 1")
        endif()
    endforeach()
endforeach()
if(NOT found EQUAL 0)
    message(FATAL_ERROR "system_headers_check: ${found} system headers outside platform/os/Unix")
endif()
list(LENGTH files count)
message(STATUS "system_headers_check: ${count} files, no system header outside platform/os/Unix")
