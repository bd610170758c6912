# The direct path's benchmark driver; bench/direct_bench.sh runs it between
# network namespaces (root) and prints the figures of bench/README.md.
if(TARGET kestrivon_direct)
  add_executable(direct_bench "${CMAKE_CURRENT_LIST_DIR}/direct_bench.cpp")
  target_link_libraries(direct_bench PRIVATE kestrivon_direct kestrivon benchmark::benchmark)
endif()
