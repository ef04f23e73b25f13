# Fails when the library's dynamic section carries the STATIC_TLS flag, which
# makes a late dlopen fail in a host whose static TLS reserve is used up.
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
if(dynamic MATCHES "STATIC_TLS")
    message(FATAL_ERROR "${LIBRARY} uses initial-exec thread-local storage (STATIC_TLS)")
endif()
