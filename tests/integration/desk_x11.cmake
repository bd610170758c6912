# The desktop window on a real X server (Xvfb, a window manager, the Persian
# keyboard layout), driven by X input events, in a network namespace of its
# own (it connects: the forwarder binds port 53 there).
if(TARGET quelbor_app AND TARGET quelbor_devservice AND TARGET app_quit_driver)
  add_executable(desk_x11_integration_tests "${CMAKE_CURRENT_LIST_DIR}/desk_x11_test.cpp")
  target_link_libraries(desk_x11_integration_tests PRIVATE quelbor_platform quelbor_qt_test_main)
  target_compile_definitions(desk_x11_integration_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca"
    QUELBOR_APP_DRIVER="$<TARGET_FILE:app_quit_driver>"
    QUELBOR_SHOT_DIR="${CMAKE_BINARY_DIR}/screens")
  add_dependencies(desk_x11_integration_tests quelbor_devservice app_quit_driver)
  add_test(NAME desk_x11
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:desk_x11_integration_tests>")
  set_tests_properties(desk_x11 PROPERTIES LABELS integration TIMEOUT 240)
endif()
