# The compact layout's home road through the whole application (root view,
# router, shell, home screen) against the development service in process:
# sign in, connect by a click on the connect button, resolve through the
# forwarder, open the route screens, sign out. In a network namespace of its
# own: the connection binds 127.0.0.1:53.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(compact_integration_tests "${CMAKE_CURRENT_LIST_DIR}/compact_road_test.cpp")
  target_link_libraries(compact_integration_tests PRIVATE
    quelbor_app quelbor_devservice_lib quelbor_qt_test_main Qt6::Test)
  add_test(NAME compact_road
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:compact_integration_tests>")
  set_tests_properties(compact_road PROPERTIES LABELS integration TIMEOUT 180)
endif()
