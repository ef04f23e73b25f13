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
    set(VQCMN_PC_LIBS_PRIVATE "")
else()
    set(VQCMN_PC_CFLAGS "")
    set(VQCMN_PC_LIBS "")
    set(VQCMN_PC_REQUIRES "")
    # For `pkg-config --static` where a static archive lies beside the shared
    # library (the Debian development package): the start-up reference and
    # ICU, named directly so that a shared link needs no ICU package files.
    set(VQCMN_PC_LIBS_PRIVATE " -Wl,--undefined=${VQCMN_STARTUP_SYMBOL} -licui18n -licuuc -licudata")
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

# Installed programs find the shared library beside them, in the prefix's
# library directory, through a search path relative to their own place
# ($ORIGIN), so that a prefix moved or outside the loader's path needs no
# LD_LIBRARY_PATH. None where the library directory is one the loader
# searches anyway (a distribution's /usr/lib/<triplet>), which the Debian
# packages' checks also require.
function(vqcmn_relative_install_rpath target)
    get_target_property(_type vqcmn TYPE)
    if(NOT _type STREQUAL "SHARED_LIBRARY" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}"
       OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}"
       OR "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES
       OR "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
        return()
    endif()
    file(RELATIVE_PATH _to_lib "/p/${CMAKE_INSTALL_BINDIR}" "/p/${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN/${_to_lib}")
endfunction()

# The trace tool with its manual page, and the format file that lets lnav
# read the trace files.
if(TARGET vqcmn-trace)
    vqcmn_relative_install_rpath(vqcmn-trace)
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
    INSTALL_DESTINATION ${VQCMN_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/VQCmnConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/VQCmnConfig.cmake
    ${PROJECT_BINARY_DIR}/VQCmnConfigVersion.cmake
    DESTINATION ${VQCMN_CMAKE_DIR}
    COMPONENT Development)

# The pkg-config file. Its prefix is found from the file's own place
# (${pcfiledir}), so that an install with `cmake --install --prefix P`, or a
# prefix moved as a whole, serves pkg-config from there. A distribution whose
# paths are fixed switches that off and gets the paths written out in full,
# which pkg-config prints plainly (and drops where they are system paths).
option(VQCMN_PKGCONFIG_RELOCATABLE "vqcmn.pc finds its prefix from its own place" ON)
if(VQCMN_PKGCONFIG_RELOCATABLE AND NOT IS_ABSOLUTE "${VQCMN_PKGCONFIG_DIR}")
    file(RELATIVE_PATH _vqcmn_up "/p/${VQCMN_PKGCONFIG_DIR}" "/p")
    string(REGEX REPLACE "/$" "" _vqcmn_up "${_vqcmn_up}")
    set(VQCMN_PC_PREFIX "\${pcfiledir}/${_vqcmn_up}")
else()
    set(VQCMN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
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
