# The HTTP request routine, tested against loopback servers.
target_sources(web PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp)
if(NOT FUZZ)
  add_unit_test(http_request_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_request_test.cpp
    LIBS web loopback_testing)
endif()
