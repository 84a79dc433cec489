# The HTTP client over libcurl's easy interface.
target_sources(platform_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client_curl.cpp)
target_link_libraries(platform_core PUBLIC CURL::libcurl)

if(NOT FUZZ)
  # Loopback test servers: for tests and benchmarks, never for the program.
  # cpp-httplib is a compiled library here; its flags come from pkg-config so
  # that the header matches it.
  if(NOT TARGET PkgConfig::CPPHTTPLIB)
    pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  add_library(loopback_testing STATIC
    ${CMAKE_CURRENT_LIST_DIR}/testing/loopback_server.cpp)
  target_include_directories(loopback_testing PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(loopback_testing PUBLIC PkgConfig::CPPHTTPLIB
    Threads::Threads)

  add_unit_test(http_client_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
    LIBS platform_core loopback_testing)
endif()
