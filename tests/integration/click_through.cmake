# Every control on every screen clicked once, against the development service,
# each entry in a network namespace of its own so that the entries run side by
# side: every screen in the desktop layout at the default size, and the other
# layouts and palettes at the smallest window (one of them at a scale of 1.5,
# `scaled`). The `live` entry changes the
# palette in the settings after the first screens and goes through every screen
# again in the new one (an entry of its own, so it runs beside the others).
if(TARGET quelbor_app AND TARGET quelbor_devservice AND TARGET quelbor_devservice_lib)
  add_executable(click_through_tests "${CMAKE_CURRENT_LIST_DIR}/click_through_test.cpp")
  target_link_libraries(click_through_tests PRIVATE quelbor_app quelbor_devservice_lib quelbor_qt_test_main
                        Qt6::Test)
  target_compile_definitions(click_through_tests PRIVATE
    QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
    QUELBOR_DEVCA_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/devca")
  add_dependencies(click_through_tests quelbor_devservice)
  foreach(combination IN ITEMS "desktop,dark,default" "desktop,dark,smallest" "desktop,light,smallest,scaled"
                               "compact,dark,smallest" "compact,light,smallest"
                               "desktop,dark,default,live")
    string(REPLACE "," "_" suffix "${combination}")
    add_test(NAME click_through_${suffix}
      COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\"" "$<TARGET_FILE:click_through_tests>")
    set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;CLICK_THROUGH=${combination}")
    if(combination MATCHES "scaled")
      list(APPEND environment "QT_SCALE_FACTOR=1.5")
    endif()
    set_tests_properties(click_through_${suffix} PROPERTIES LABELS "integration;click_through" TIMEOUT 240
      ENVIRONMENT "${environment}")
  endforeach()
endif()
