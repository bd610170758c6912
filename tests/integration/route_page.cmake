# The desktop route page against the development service (in process, plain
# HTTP): the extra volume purchase retried after a lost answer, and the page's
# state kept while the user visits another branch.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(route_page_integration_tests "${CMAKE_CURRENT_LIST_DIR}/route_page_test.cpp")
  target_link_libraries(route_page_integration_tests PRIVATE
    quelbor_app quelbor_devservice_lib quelbor_qt_test_main)
  add_test(NAME route_page_road COMMAND route_page_integration_tests)
  set_tests_properties(route_page_road PROPERTIES LABELS integration TIMEOUT 400
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
