# Install rules, the CMake package and the pkg-config file of the vqcmn
# target; the Debian package (debian/) is built from these rules by the
# Debian tools. Included by the project's root CMakeLists.txt after the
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

# The trace tool with its manual page, and the format file that lets lnav
# read the trace files.
if(TARGET vqcmn-trace)
    install(TARGETS vqcmn-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
    install(FILES ${PROJECT_BINARY_DIR}/tools/vqcmn-trace.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT Tools)
    install(FILES ${PROJECT_SOURCE_DIR}/share/vqcmn/lnav/vqcmn.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vqcmn/lnav
        COMPONENT Tools)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT Development)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vqcmn ${VQCMN_GENERATED_INCLUDE_DIR}/vqcmn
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

# The pkg-config file, with the install directories written out in full:
# what `pkg-config --cflags` prints is a plain path.
foreach(_vqcmn_dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${_vqcmn_dir}}")
        set(VQCMN_PC_${_vqcmn_dir} "${CMAKE_INSTALL_${_vqcmn_dir}}")
    else()
        set(VQCMN_PC_${_vqcmn_dir} "\${prefix}/${CMAKE_INSTALL_${_vqcmn_dir}}")
    endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vqcmn.pc.in ${PROJECT_BINARY_DIR}/vqcmn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vqcmn.pc
    DESTINATION ${VQCMN_PKGCONFIG_DIR}
    COMPONENT Development)
