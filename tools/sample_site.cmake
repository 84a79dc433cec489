# The sample course site: a library for the tests and benchmarks, a program
# for the demo. cpp-httplib is a compiled library here; its flags come from
# pkg-config so that the header matches it.
if(NOT TARGET PkgConfig::CPPHTTPLIB)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

add_library(sample_site STATIC ${CMAKE_CURRENT_LIST_DIR}/sample_site.cpp)
target_include_directories(sample_site PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sample_site PUBLIC PkgConfig::CPPHTTPLIB Threads::Threads)

# The program's target has its own name; its file is tools/sample_site.
add_executable(sample_site_main ${CMAKE_CURRENT_LIST_DIR}/sample_site_main.cpp)
set_target_properties(sample_site_main PROPERTIES OUTPUT_NAME sample_site)
target_link_libraries(sample_site_main PRIVATE sample_site)

add_unit_test(sample_site_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_site_test.cpp
  LIBS sample_site)
