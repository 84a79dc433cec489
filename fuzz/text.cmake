# libFuzzer targets of the text library.
add_fuzz_target(fuzz_text_helpers SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text_helpers.cpp LIBS text)
add_fuzz_target(fuzz_marker_cuts SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_marker_cuts.cpp LIBS text)
add_fuzz_target(fuzz_utf8_to_gbk SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_utf8_to_gbk.cpp LIBS text)
