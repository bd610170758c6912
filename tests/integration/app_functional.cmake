# The functional test of the whole application: the root view, router, shell
# and pages as main builds them, driven by mouse and key events against the
# development service over HTTPS, in a network namespace of its own (the
# forwarder binds 127.0.0.1:53 there).
if(TARGET quelbor_app AND TARGET quelbor_devservice AND TARGET quelbor_devservice_lib)
  add_executable(app_functional_tests "${CMAKE_CURRENT_LIST_DIR}/app_functional_test.cpp")
  target_link_libraries(app_functional_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main
                        Qt6::Test)
  target_compile_definitions(app_functional_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  add_dependencies(app_functional_tests quelbor_devservice)
  add_test(NAME app_functional
    COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:app_functional_tests>")
  set_tests_properties(app_functional PROPERTIES LABELS integration TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
