# Billing against the development service in process over HTTPS (its own
# throwaway CA): checkout with a top-up paid or failed on the service's own
# payment page, paging, refunds, top-up keys and sign-out.
if(TARGET quelbor_features AND TARGET quelbor_devservice_lib)
  add_executable(billing_integration_tests "${CMAKE_CURRENT_LIST_DIR}/billing_test.cpp")
  target_link_libraries(billing_integration_tests PRIVATE quelbor_features quelbor_devservice_lib quelbor_qt_test_main)
  target_compile_definitions(billing_integration_tests PRIVATE
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  gtest_discover_tests(billing_integration_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 120 DISCOVERY_TIMEOUT 60)
endif()

# The payment flow's views (checkout page, top-up sheet, tracker) loaded from
# QML and driven by clicks and keys against the development service.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(billing_views_tests "${CMAKE_CURRENT_LIST_DIR}/billing_views_test.cpp")
  target_link_libraries(billing_views_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main
                        Qt6::Test)
  target_compile_definitions(billing_views_tests PRIVATE
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  gtest_discover_tests(billing_views_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 120 DISCOVERY_TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
