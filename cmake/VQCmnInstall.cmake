# Install rules, the CMake package, the pkg-config file and the Debian package
# of the vqcmn target. Included by the project's root CMakeLists.txt after the
# library (and the tools) are defined. Everything here applies to VQCmn's own
# targets only: a parent project's settings are left as they are.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(VQCMN_INSTALL "Generate the install rules and the package files of VQCmn"
       ${VQCMN_IS_TOP_LEVEL})

# Start-up and shutdown are constructor/destructor functions of one object of
# the library. A static archive contributes an object to a program only when
# something refers to it, so the program is made to refer to initVQCmn
# (by its mangled name), which that object defines: with it the object, and so
# its constructor and destructor, are always linked in. The option is a usage
# requirement of the target and goes into the exported package and the
# pkg-config file as well; .ci/consumer.sh checks that it works.
set(VQCMN_STARTUP_SYMBOL "_Z9initVQCmnv")
get_target_property(_vqcmn_type vqcmn TYPE)
if(_vqcmn_type STREQUAL "STATIC_LIBRARY")
    target_link_options(vqcmn INTERFACE "LINKER:--undefined=${VQCMN_STARTUP_SYMBOL}")
    set(VQCMN_PC_CFLAGS " -DVQCMN_STATIC")
    set(VQCMN_PC_LIBS " -Wl,--undefined=${VQCMN_STARTUP_SYMBOL}")
    # The archive needs ICU in every link, also with a plain --libs.
    set(VQCMN_PC_REQUIRES " icu-uc icu-i18n")
else()
    set(VQCMN_PC_CFLAGS "")
    set(VQCMN_PC_LIBS "")
    set(VQCMN_PC_REQUIRES "")
endif()

if(NOT VQCMN_INSTALL)
    return()
endif()

set(VQCMN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/VQCmn")
set(VQCMN_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS vqcmn
    EXPORT VQCmnTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
            NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

if(TARGET vqcmn-trace)
    install(TARGETS vqcmn-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vqcmn
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT Development
    FILES_MATCHING PATTERN "*.h")

install(EXPORT VQCmnTargets
    NAMESPACE VQCmn::
    FILE VQCmnTargets.cmake
    DESTINATION ${VQCMN_CMAKE_DIR}
    COMPONENT Development)

configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/VQCmnConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VQCmnConfig.cmake
    INSTALL_DESTINATION ${VQCMN_CMAKE_DIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/VQCmnConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/VQCmnConfig.cmake
    ${PROJECT_BINARY_DIR}/VQCmnConfigVersion.cmake
    DESTINATION ${VQCMN_CMAKE_DIR}
    COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so that the same
# file serves an install under any prefix and the Debian package.
function(_vqcmn_pc_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
    endif()
endfunction()
if(IS_ABSOLUTE "${VQCMN_PKGCONFIG_DIR}")
    message(FATAL_ERROR "VQCmn: CMAKE_INSTALL_LIBDIR must be relative for the pkg-config file")
endif()
file(RELATIVE_PATH VQCMN_PC_PREFIX_FROM_PCDIR "/root/${VQCMN_PKGCONFIG_DIR}" "/root")
string(REGEX REPLACE "/$" "" VQCMN_PC_PREFIX_FROM_PCDIR "${VQCMN_PC_PREFIX_FROM_PCDIR}")
_vqcmn_pc_path(VQCMN_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_vqcmn_pc_path(VQCMN_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vqcmn.pc.in ${PROJECT_BINARY_DIR}/vqcmn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vqcmn.pc
    DESTINATION ${VQCMN_PKGCONFIG_DIR}
    COMPONENT Development)

# The Debian package: one package with the library, its headers, the package
# files and the tools. CPack is a top-level matter; a parent project keeps its
# own.
if(VQCMN_IS_TOP_LEVEL)
    set(CPACK_GENERATOR "DEB" CACHE STRING "Package generators of cpack")
    set(CPACK_PACKAGE_NAME "vqcmn")
    set(CPACK_PACKAGE_VENDOR "VQCmn developers")
    set(CPACK_PACKAGE_CONTACT "VQCmn developers <vqcmn-dev@localhost>")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(CPACK_PACKAGE_DESCRIPTION "The library, its headers, CMake package and pkg-config file, and the\nvqcmn-trace tool that reads the library's trace files.")
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
    # A shlibs file and the ldconfig trigger for the shared library.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    # dpkg-shlibdeps computes the dependencies from the ELF files when it is
    # there; otherwise the C++ runtime is named by hand.
    find_program(VQCMN_DPKG_SHLIBDEPS dpkg-shlibdeps)
    mark_as_advanced(VQCMN_DPKG_SHLIBDEPS)
    if(VQCMN_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
    endif()
    set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
    include(CPack)
endif()
