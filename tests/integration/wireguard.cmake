# The tunnel link against wireguard-go, in network namespaces (root only).
if(NOT WIN32)
  add_executable(wireguard_interop_driver "${CMAKE_CURRENT_LIST_DIR}/wireguard_driver.cpp")
  target_link_libraries(wireguard_interop_driver PRIVATE kestrivon_wg kestrivon)
  add_test(NAME wireguard_interop
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/wireguard_interop.sh" $<TARGET_FILE:wireguard_interop_driver>)
  set_tests_properties(wireguard_interop PROPERTIES
    LABELS integration TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
