add_executable(wireguard_bench "${CMAKE_CURRENT_LIST_DIR}/wireguard_bench.cpp")
target_link_libraries(wireguard_bench PRIVATE kestrivon_wg benchmark::benchmark_main)
