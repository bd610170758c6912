# The application ended while connected (signals, window close, quit), in a
# network namespace of its own: the simulated Windows adapters are the user's
# again when the process has ended.
if(TARGET quelbor_app AND TARGET quelbor_devservice)
  add_executable(app_quit_driver "${CMAKE_CURRENT_LIST_DIR}/app_quit_driver.cpp")
  target_link_libraries(app_quit_driver PRIVATE quelbor_app)

  add_executable(app_quit_integration_tests "${CMAKE_CURRENT_LIST_DIR}/app_quit_test.cpp")
  target_link_libraries(app_quit_integration_tests PRIVATE quelbor_platform quelbor_qt_test_main)
  target_compile_definitions(app_quit_integration_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca"
    QUELBOR_APP_DRIVER="$<TARGET_FILE:app_quit_driver>")
  add_dependencies(app_quit_integration_tests quelbor_devservice app_quit_driver)
  add_test(NAME app_quit
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:app_quit_integration_tests>")
  set_tests_properties(app_quit PROPERTIES LABELS integration TIMEOUT 240)
endif()
