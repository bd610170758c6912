# The connection road end to end, headless, in a network namespace of its own:
# the engine against the development service, the forwarder on 127.0.0.1:53,
# the simulated Windows host's adapters, dig through it over DoH.
if(TARGET quelbor_devservice AND TARGET quelbor_features)
  add_executable(connect_driver "${CMAKE_CURRENT_LIST_DIR}/connect_driver.cpp")
  target_link_libraries(connect_driver PRIVATE quelbor_features)

  add_executable(connect_integration_tests "${CMAKE_CURRENT_LIST_DIR}/connect_test.cpp")
  target_link_libraries(connect_integration_tests PRIVATE quelbor_features quelbor_qt_test_main)
  target_compile_definitions(connect_integration_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca"
    QUELBOR_CONNECT_DRIVER="$<TARGET_FILE:connect_driver>")
  add_dependencies(connect_integration_tests quelbor_devservice connect_driver)
  # Port 53 and the loopback of a namespace of our own (root of a user namespace).
  add_test(NAME connect_road
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:connect_integration_tests>")
  set_tests_properties(connect_road PROPERTIES LABELS integration TIMEOUT 180)
endif()
