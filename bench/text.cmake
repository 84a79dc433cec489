# Text helpers: findText, collectBetween and utf8ToGbk on 1 MiB and 64 MiB
# pages, each against its reference (memmem, a memmem loop, one ICU call).
add_bench(text_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp
  LIBS text PkgConfig::ICU)
