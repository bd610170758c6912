# dnsforward against real DoH servers (unbound, knot-resolver, dnsdist, nginx,
# the development service) asked by dig and kdig, and the dead-connection
# burst; in a network namespace of its own (root only).
if(TARGET dnsforward AND TARGET quelbor_devservice AND NOT WIN32)
  foreach(_part IN ITEMS table dead)
    set(_name dns_real_servers_${_part})
    add_test(NAME ${_name}
      COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/dns_real_servers.sh" $<TARGET_FILE:dnsforward>
              $<TARGET_FILE:quelbor_devservice> ${_part})
    set_tests_properties(${_name} PROPERTIES LABELS integration TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endif()
