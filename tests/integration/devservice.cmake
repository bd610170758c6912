# The service client against the real development service over HTTPS, with the
# throwaway CA that scripts/devca makes.
if(TARGET quelbor_devservice AND TARGET quelbor_net)
  add_executable(devservice_integration_tests "${CMAKE_CURRENT_LIST_DIR}/devservice_test.cpp")
  target_link_libraries(devservice_integration_tests PRIVATE quelbor_net quelbor_qt_test_main)
  target_compile_definitions(devservice_integration_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  add_dependencies(devservice_integration_tests quelbor_devservice)
  gtest_discover_tests(devservice_integration_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 60 DISCOVERY_TIMEOUT 60)
endif()
