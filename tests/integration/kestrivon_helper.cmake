# The route helper across processes and on a real TUN adapter, inside a
# network namespace that the test makes for itself (needs root).
add_executable(kestrivon_integration_tests "${CMAKE_CURRENT_LIST_DIR}/kestrivon_test.cpp"
  "${PROJECT_SOURCE_DIR}/kestrivon/packet_test_support.cpp")
target_link_libraries(kestrivon_integration_tests PRIVATE kestrivon GTest::gtest_main)
add_dependencies(kestrivon_integration_tests kestrivon-win)
find_program(UNSHARE unshare REQUIRED)
add_test(NAME kestrivon_helper
  COMMAND ${UNSHARE} -n $<TARGET_FILE:kestrivon_integration_tests>)
set_tests_properties(kestrivon_helper PROPERTIES
  LABELS integration
  TIMEOUT 120
  ENVIRONMENT "KESTRIVON_WIN=$<TARGET_FILE:kestrivon-win>")

# End to end through the real tunnel to wireguard-go in a namespace of its own.
find_program(WIREGUARD_GO wireguard-go)
find_program(SOCAT socat)
if(WIREGUARD_GO AND SOCAT)
  add_test(NAME kestrivon_tunnel
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/kestrivon_tunnel.sh" $<TARGET_FILE:kestrivon-win>)
  set_tests_properties(kestrivon_tunnel PROPERTIES LABELS integration TIMEOUT 90)
endif()
