# The DNS forwarder against a real DoH server (dnsdist with a throwaway CA) and
# real clients (dig, kdig, glibc's resolver). Runs in a network namespace of its own, so port 53
# and the loopback addresses of the machine are never touched.
if(QUELBOR_BUILD_APP AND TARGET dnsforward)
  add_executable(dns_forwarder_integration_tests ${CMAKE_CURRENT_LIST_DIR}/dns_forwarder_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/dns_stub_clients_test.cpp ${CMAKE_CURRENT_LIST_DIR}/doh_test_server.h)
  target_link_libraries(dns_forwarder_integration_tests PRIVATE quelbor_features quelbor_qt_test_main)
  target_compile_definitions(dns_forwarder_integration_tests PRIVATE DNSFORWARD_PATH="$<TARGET_FILE:dnsforward>")
  add_dependencies(dns_forwarder_integration_tests dnsforward)
  # A mount namespace too: the system resolver of the test process reads a
  # resolv.conf of its own that points at 127.0.0.1.
  add_test(NAME dns_forwarder_integration
    COMMAND unshare -rnm sh -c [=[
      ip link set lo up &&
      conf=$(mktemp) &&
      printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$conf" &&
      mount --bind "$conf" /etc/resolv.conf &&
      QUELBOR_TEST_RESOLVER=127.0.0.1 exec "$0"]=] $<TARGET_FILE:dns_forwarder_integration_tests>)
  set_tests_properties(dns_forwarder_integration PROPERTIES LABELS integration TIMEOUT 180)
endif()
