# The helper built for Windows in a build folder of its own (one entry, so a
# failing Windows build fails the run), then run under Wine: the process
# tests that need no adapter driver, from the same table as on this system.
if(MINGW_CXX AND TARGET kestrivon-win)
  set(win_build "${CMAKE_BINARY_DIR}/windows")
  add_test(NAME windows_build
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/windows/build.sh" "${win_build}")
  set_tests_properties(windows_build PROPERTIES
    LABELS integration TIMEOUT 3000 FIXTURES_SETUP windows_exe
    COST 1000) # minutes long from nothing: started first
  find_program(WINE64 wine64 PATHS /usr/lib/wine)
  if(WINE64 AND TARGET kestrivon_integration_tests)
    add_test(NAME windows_wine
      COMMAND $<TARGET_FILE:kestrivon_integration_tests>
        --gtest_filter=Helper.KeygenPrintsOneFreshPair:Helper.StartFailuresWriteOneFailedLine:Helper.ValidStartWithoutTheAdapterDriverFails)
    set_tests_properties(windows_wine PROPERTIES
      LABELS "integration;waits" TIMEOUT 300 COST 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "KESTRIVON_WIN=${win_build}/kestrivon-win.exe;KESTRIVON_WIN_RUNNER=${WINE64};WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
  if(WINE64)
    # Started as the application starts it on Windows: no console, no
    # inherited handles, only the pipe pair (the check's own cases).
    add_test(NAME windows_pipes
      COMMAND ${WINE64} "${win_build}/kestrivon-pipes-check.exe" "${win_build}/kestrivon-win.exe")
    set_tests_properties(windows_pipes PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
endif()
