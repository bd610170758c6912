# The account's DNS settings against the development service: in process over
# plain HTTP on loopback (services, filters, query log, devices, consoles, the
# registrar with its lookup sent straight to the device's DoH address), and the
# address registration end to end in a network namespace of its own, where the
# system's resolver is our forwarder.
if(TARGET quelbor_features AND TARGET quelbor_devservice_lib)
  add_executable(account_dns_integration_tests "${CMAKE_CURRENT_LIST_DIR}/account_dns_test.cpp")
  target_link_libraries(account_dns_integration_tests PRIVATE quelbor_features quelbor_devservice_lib
                        quelbor_qt_test_main)
  gtest_discover_tests(account_dns_integration_tests PROPERTIES LABELS integration TIMEOUT 90 DISCOVERY_TIMEOUT 60)
endif()
