# The whole road for a 1,000-lesson course in the real window (offscreen),
# against the curl program fetching the same 1,001 addresses.
add_bench(app_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp
  LIBS app_core sample_site Qt6::Test)
