# The account's DNS screens (the real QML) against the development service in
# process: refused switches show their message on the row that asked, rows and
# tiles with what they hold open live across updates, the clear question's count.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(account_dns_views_tests "${CMAKE_CURRENT_LIST_DIR}/account_dns_views_test.cpp")
  target_link_libraries(account_dns_views_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main)
  gtest_discover_tests(account_dns_views_tests NO_PRETTY_VALUES PROPERTIES LABELS integration TIMEOUT 120 DISCOVERY_TIMEOUT 60
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
