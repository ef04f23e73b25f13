# The generated header <vqcmn/version.h>: the project's version as macros.
# It is written into the build tree beside nothing else, put on the library's
# include path there and installed with the other headers.
if(PROJECT_VERSION_MINOR GREATER 99 OR PROJECT_VERSION_PATCH GREATER 99)
    message(FATAL_ERROR "VQCmn: VQCMN_VERSION holds minor and patch numbers up to 99")
endif()
set(VQCMN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
    ${VQCMN_GENERATED_INCLUDE_DIR}/vqcmn/version.h @ONLY)
target_include_directories(vqcmn PUBLIC $<BUILD_INTERFACE:${VQCMN_GENERATED_INCLUDE_DIR}>)
# The folders' objects, and the tests built on them, see it too.
target_include_directories(vqcmn_build_settings INTERFACE ${VQCMN_GENERATED_INCLUDE_DIR})
target_include_directories(vqcmn_internal INTERFACE ${VQCMN_GENERATED_INCLUDE_DIR})
