# The application's start-up against the development service (in process, plain
# HTTP on loopback): splash, gate screens switched by the service, entry routes.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(app_startup_integration_tests "${CMAKE_CURRENT_LIST_DIR}/app_startup_test.cpp")
  target_link_libraries(app_startup_integration_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main)
  gtest_discover_tests(app_startup_integration_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 60 DISCOVERY_TIMEOUT 60)
endif()
