# Support and community against the development service (in process, plain
# HTTP): tickets through their controllers, the assistant, referral and
# activation, the social channels.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(support_integration_tests "${CMAKE_CURRENT_LIST_DIR}/support_test.cpp")
  target_link_libraries(support_integration_tests PRIVATE
    quelbor_app quelbor_devservice_lib quelbor_qt_test_main Qt6::Test)
  add_test(NAME support_road COMMAND support_integration_tests)
  set_tests_properties(support_road PROPERTIES LABELS integration TIMEOUT 120)
endif()
