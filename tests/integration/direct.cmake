# The direct path between network namespaces (root): a client namespace whose
# test range is routed into a TUN device read by the direct path, and a server
# namespace reached through the client's default interface.
add_executable(direct_integration_tests "${CMAKE_CURRENT_LIST_DIR}/direct_test.cpp")
target_link_libraries(direct_integration_tests PRIVATE kestrivon_direct kestrivon GTest::gtest_main)
add_dependencies(direct_integration_tests kestrivon-win)
target_compile_definitions(direct_integration_tests PRIVATE
  KESTRIVON_WIN_PATH="$<TARGET_FILE:kestrivon-win>")
gtest_discover_tests(direct_integration_tests NO_PRETTY_VALUES
  TEST_PREFIX "direct."
  PROPERTIES LABELS integration TIMEOUT 120 RESOURCE_LOCK netns
  DISCOVERY_TIMEOUT 60)
