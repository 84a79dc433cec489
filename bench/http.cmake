# httpRequest: 1,000 GETs of a 10 KiB page against a bare libcurl loop on one
# reused easy handle; `http_bench --huge` for the peak memory of a 256 MiB body.
add_bench(http_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp
  LIBS web loopback_testing)
