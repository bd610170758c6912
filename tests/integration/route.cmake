# The route road through the application's engine: the development service,
# the built kestrivon-win and the development edge of scripts/dev_edge
# (wireguard-go) in network namespaces (root).
find_program(WIREGUARD_GO wireguard-go)
if(TARGET connect_driver AND TARGET kestrivon-win AND WIREGUARD_GO)
  add_test(NAME route_road
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/route_road.sh" $<TARGET_FILE:kestrivon-win>
      $<TARGET_FILE:connect_driver> $<TARGET_FILE:quelbor_devservice> "${PROJECT_SOURCE_DIR}/scripts/devca"
      "${PROJECT_SOURCE_DIR}/scripts/dev_edge")
  set_tests_properties(route_road PROPERTIES LABELS integration TIMEOUT 420 SKIP_RETURN_CODE 77)
endif()
