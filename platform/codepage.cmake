# Code-page conversion over ICU: UTF-8 and code page 936 ("windows-936").
target_sources(platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/codepage.cpp)
target_link_libraries(platform_core PRIVATE PkgConfig::ICU)

if(NOT FUZZ)
  add_unit_test(codepage_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/codepage_test.cpp
    LIBS platform_core PkgConfig::ICU)
endif()
