# The file service over POSIX files.
target_sources(platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/files.cpp)
if(NOT FUZZ)
  add_unit_test(files_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
    LIBS platform_core)
endif()
