# The way in against the development service (in process): the sign-in flow,
# the account, the unread poll and the loaded sign-in screen driven by input,
# ending in a sign-out from a connection. In a network namespace of its own:
# the connection binds 127.0.0.1:53.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(signin_integration_tests "${CMAKE_CURRENT_LIST_DIR}/signin_test.cpp")
  target_link_libraries(signin_integration_tests PRIVATE
    quelbor_app quelbor_devservice_lib quelbor_qt_test_main Qt6::Test)
  add_test(NAME signin_road
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:signin_integration_tests>")
  set_tests_properties(signin_road PROPERTIES LABELS integration TIMEOUT 180)
endif()
