# The application against the development service's bad-answer mode: every
# page under each kind of spoilt answer, one ctest entry per kind so that they
# run side by side, each in a network namespace of its own.
if(TARGET quelbor_app AND TARGET quelbor_devservice AND TARGET quelbor_devservice_lib)
  add_executable(bad_answers_tests "${CMAKE_CURRENT_LIST_DIR}/bad_answers_test.cpp")
  target_link_libraries(bad_answers_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main
                        Qt6::Test)
  target_compile_definitions(bad_answers_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  add_dependencies(bad_answers_tests quelbor_devservice)
  # The kinds of tools/devservice/answer_mutator.cpp, by name.
  set(_bad_answer_kinds truncated cut_answer type_swap dropped_keys unknown_keys huge_number huge_string
      deep_nesting invalid_utf8 empty_200 html_200 status_429 status_429_after status_500 status_502
      status_503_after slow)
  foreach(kind IN LISTS _bad_answer_kinds)
    add_test(NAME bad_answers_${kind}
      COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\" \"$1\"" "$<TARGET_FILE:bad_answers_tests>"
              "--gtest_filter=*/${kind}")
    set_tests_properties(bad_answers_${kind} PROPERTIES LABELS "integration;bad_answers" TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
    list(APPEND _bad_answer_tests bad_answers_${kind})
  endforeach()
endif()
