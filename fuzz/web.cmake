# libFuzzer targets of the web library.
add_fuzz_target(fuzz_url_parts SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_url_parts.cpp LIBS web)
add_fuzz_target(fuzz_cookies SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_cookies.cpp LIBS web)
