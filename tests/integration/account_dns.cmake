# The account's DNS settings against the development service: in process over
# plain HTTP on loopback (services, filters, query log, devices, consoles, the
# registrar with its lookup sent straight to the device's DoH address), and the
# address registration end to end in a network namespace of its own, where the
# system's resolver is our forwarder.
if(TARGET quelbor_features AND TARGET quelbor_devservice_lib)
  add_executable(account_dns_integration_tests "${CMAKE_CURRENT_LIST_DIR}/account_dns_test.cpp")
  target_link_libraries(account_dns_integration_tests PRIVATE quelbor_features quelbor_devservice_lib
                        quelbor_qt_test_main)
  gtest_discover_tests(account_dns_integration_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 90 DISCOVERY_TIMEOUT 60)
endif()
if(TARGET quelbor_devservice AND TARGET quelbor_features AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/connect_driver.cpp")
  add_executable(register_road_tests "${CMAKE_CURRENT_LIST_DIR}/register_road_test.cpp")
  target_link_libraries(register_road_tests PRIVATE quelbor_features quelbor_qt_test_main)
  target_compile_definitions(register_road_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca"
    QUELBOR_CONNECT_DRIVER="$<TARGET_FILE:connect_driver>")
  add_dependencies(register_road_tests quelbor_devservice connect_driver)
  # Port 53, the loopback and /etc/resolv.conf of namespaces of our own, so the
  # system's resolver is the forwarder on 127.0.0.1.
  add_test(NAME register_road
    COMMAND unshare -rnm sh -c "ip link set lo up && echo 'nameserver 127.0.0.1' > \"$1\" && mount --bind \"$1\" /etc/resolv.conf && exec \"$0\"" "$<TARGET_FILE:register_road_tests>" "${CMAKE_CURRENT_BINARY_DIR}/register_road.resolv")
  set_tests_properties(register_road PROPERTIES LABELS integration TIMEOUT 180)
endif()
