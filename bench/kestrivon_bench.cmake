add_executable(kestrivon_bench "${CMAKE_CURRENT_LIST_DIR}/kestrivon_bench.cpp"
  "${PROJECT_SOURCE_DIR}/kestrivon/packet_test_support.cpp")
target_link_libraries(kestrivon_bench PRIVATE kestrivon benchmark::benchmark_main)
