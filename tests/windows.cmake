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
    # The same valid start from a folder whose path is longer than MAX_PATH:
    # the helper still finds its own folder (and names the missing driver).
    string(REPEAT "a-folder-of-thirty-characters/" 10 long_dir)
    set(long_dir "${win_build}/long/${long_dir}helper")
    add_test(NAME windows_wine_long_path
      COMMAND sh -c "mkdir -p \"$1\" && cp \"$2\" \"$1/\" && exec \"$3\" --gtest_filter=Helper.ValidStartWithoutTheAdapterDriverFails"
        sh "${long_dir}" "${win_build}/kestrivon-win.exe" $<TARGET_FILE:kestrivon_integration_tests>)
    set_tests_properties(windows_wine_long_path PROPERTIES
      LABELS "integration;waits" TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "KESTRIVON_WIN=${long_dir}/kestrivon-win.exe;KESTRIVON_WIN_RUNNER=${WINE64};WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    # And in Russian: the adapter's system message comes as UTF-8 in the status line.
    add_test(NAME windows_wine_russian
      COMMAND $<TARGET_FILE:kestrivon_integration_tests> --gtest_filter=Helper.ValidStartWithoutTheAdapterDriverFails)
    set_tests_properties(windows_wine_russian PROPERTIES
      LABELS "integration;waits" TIMEOUT 300
      FIXTURES_REQUIRED "windows_exe;windows_russian"
      ENVIRONMENT "LOCPATH=${win_build}/locale;LANG=ru_RU.UTF-8;LC_ALL=ru_RU.UTF-8;KESTRIVON_WIN=${win_build}/kestrivon-win.exe;KESTRIVON_WIN_RUNNER=${WINE64};WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
  if(WINE64)
    # Registry strings, the all-users data folder and system messages as the
    # tree reads them; the messages once more in Russian, where they must be
    # UTF-8 with Cyrillic letters.
    add_test(NAME windows_platform
      COMMAND ${WINE64} "${win_build}/kestrivon-platform-check.exe")
    add_test(NAME windows_platform_russian
      COMMAND ${WINE64} "${win_build}/kestrivon-platform-check.exe" --non-ascii-messages)
    set_tests_properties(windows_platform windows_platform_russian PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    set_property(TEST windows_platform_russian APPEND PROPERTY ENVIRONMENT
      "LOCPATH=${win_build}/locale;LANG=ru_RU.UTF-8;LC_ALL=ru_RU.UTF-8")
    set_property(TEST windows_platform_russian APPEND PROPERTY FIXTURES_REQUIRED windows_russian)
    # Wine takes its language from the Unix locale: a Russian one of our own
    # (LOCPATH), for machines that have only C.UTF-8.
    add_test(NAME windows_russian_locale
      COMMAND sh -c "test -d \"$0/ru_RU.UTF-8\" || { mkdir -p \"$0\" && localedef -i ru_RU -f UTF-8 \"$0/ru_RU.UTF-8\"; }"
        "${win_build}/locale")
    set_tests_properties(windows_russian_locale PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_SETUP windows_russian)
    # The Windows builds of libsodium and libb2 on published test vectors.
    add_test(NAME windows_crypto
      COMMAND ${WINE64} "${win_build}/kestrivon-crypto-check.exe")
    set_tests_properties(windows_crypto PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    # The elevated scripts' start: the helper starts the system's program
    # with the machine's environment, none of the user's planted variables.
    add_test(NAME windows_clean_start
      COMMAND sh "${PROJECT_SOURCE_DIR}/tests/windows_clean_start.sh" ${WINE64} "${win_build}/kestrivon-win.exe"
        "${CMAKE_BINARY_DIR}/windows-clean-start")
    set_tests_properties(windows_clean_start PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    # Started as the application starts it on Windows: no console, no
    # inherited handles, only the pipe pair (the check's own cases).
    add_test(NAME windows_pipes
      COMMAND ${WINE64} "${win_build}/kestrivon-pipes-check.exe" "${win_build}/kestrivon-win.exe")
    set_tests_properties(windows_pipes PROPERTIES
      LABELS integration TIMEOUT 300 FIXTURES_REQUIRED windows_exe
      ENVIRONMENT "WINEPREFIX=${win_build}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
endif()

# Every Windows-only source outside the application, compiled with mingw-w64
# (-fsyntax-only). When windows_build is part of the run, it compiles the
# helper's (kestrivon/, cmd/kestrivon-win/) for real, so they are left out
# here and only the others are checked.
if(MINGW_CXX)
  set(win_compiled)
  if(TEST windows_build)
    set(win_compiled kestrivon cmd/kestrivon-win)
  endif()
  add_test(NAME windows_syntax
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/windows_syntax.sh" "${MINGW_CXX}" "${PROJECT_SOURCE_DIR}" ${win_compiled})
  set_tests_properties(windows_syntax PROPERTIES LABELS unit)
endif()

# The Windows Qt seeded from a Qt already built, and the archives refused.
if(MINGW_CXX)
  add_test(NAME windows_seed
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/windows_seed.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_BINARY_DIR}/windows-seed")
  set_tests_properties(windows_seed PROPERTIES LABELS unit TIMEOUT 300)
endif()

# The application for Windows, its installer and both under Wine, when the
# Windows Qt is in the cache under its current key (scripts/setup seeds it
# from the Qt already built in the third-party folder; a cold build does not
# fit CI's time) and the machine has the cores for its build. Otherwise the
# configure step says why on its error output; QUELBOR_WINDOWS_APP=required
# (.ci/run) makes a missing Qt fail it.
if(WINE64 AND TARGET app_quit_driver AND TARGET quelbor_devservice)
  execute_process(COMMAND nproc OUTPUT_VARIABLE win_cores OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(win_app_registered OFF)
  if(win_cores LESS 4)
    message(NOTICE "windows_app_build, windows_app_wine, windows_app_installer: left out on ${win_cores} "
                   "cores (the Windows application's build needs 4)")
  else()
    execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/windows" --check
      RESULT_VARIABLE win_qt_missing OUTPUT_VARIABLE win_qt_check ERROR_VARIABLE win_qt_check)
    if(win_qt_missing)
      string(STRIP "${win_qt_check}" win_qt_check)
      string(REGEX REPLACE ".*\n" "" win_qt_check "${win_qt_check}")
      string(CONCAT win_why "windows_app_build, windows_app_wine, windows_app_installer: not registered: scripts/windows "
                  "--check finds no finished Windows Qt in the cache (${win_qt_check}; scripts/setup seeds it "
                  "from ../shared/third-party or QUELBOR_THIRD_PARTY, bash scripts/windows --qt-only builds it)")
      if("$ENV{QUELBOR_WINDOWS_APP}" STREQUAL "required")
        message(FATAL_ERROR "${win_why}")
      endif()
      message(NOTICE "${win_why}")
    else()
      set(win_app_registered ON)
    endif()
  endif()
  if(win_app_registered)
    set(win_app "${CMAKE_BINARY_DIR}/windows-app")
    set(win_port 18443) # the service's port inside the test's own namespace
    # Its jobs: QUELBOR_WIN_APP_JOBS (.ci/run gives it half the cores, the
    # longest test of the run), otherwise 3.
    set(win_jobs 3)
    if("$ENV{QUELBOR_WIN_APP_JOBS}" MATCHES "^[1-9][0-9]*$")
      set(win_jobs $ENV{QUELBOR_WIN_APP_JOBS})
    endif()
    # The development variant with its installer: the Wine tests need both.
    add_test(NAME windows_app_build
      COMMAND sh -c "bash \"$0/scripts/devca\" \"$1/devca\" >/dev/null && exec bash \"$0/scripts/windows\" --cached-qt --jobs $3 --dev https://127.0.0.1:$2 \"$1/devca/ca.pem\" --out \"$1\""
        "${PROJECT_SOURCE_DIR}" "${win_app}" ${win_port} ${win_jobs})
    set_tests_properties(windows_app_build PROPERTIES
      LABELS "integration;windows" TIMEOUT 3000 FIXTURES_SETUP windows_app COST 900 PROCESSORS ${win_jobs})
    add_executable(windows_app_wine_tests "${CMAKE_CURRENT_LIST_DIR}/integration/windows_app_wine_test.cpp")
    target_link_libraries(windows_app_wine_tests PRIVATE quelbor_qt_test_main Qt6::Gui)
    target_compile_definitions(windows_app_wine_tests PRIVATE
      QUELBOR_DEVSERVICE_BIN="$<TARGET_FILE:quelbor_devservice>"
      QUELBOR_APP_DRIVER="$<TARGET_FILE:app_quit_driver>"
      QUELBOR_WINE64="${WINE64}"
      QUELBOR_WIN_APP="${win_app}/deploy/quelbor_dns.exe"
      QUELBOR_WIN_SETUP_DIR="${win_app}"
      QUELBOR_WIN_CA_DIR="${win_app}/devca"
      QUELBOR_WIN_PORT="${win_port}"
      QUELBOR_SHOT_DIR="${CMAKE_BINARY_DIR}/screens"
      QUELBOR_WIN_SQUATTER_SRC="${CMAKE_CURRENT_LIST_DIR}/integration/windows_squatter.c")
    add_dependencies(windows_app_wine_tests quelbor_devservice app_quit_driver)
    # Each in its own network namespace and its own Wine prefix (made by the test).
    foreach(t IN ITEMS "windows_app_wine;SignsInShowsHomeWritesTheRunValueAndQuitsFromTheTray"
                       "windows_app_installer;InstallerInstallsIntoProgramFilesAndTheUninstallerRemovesIt"
                       "windows_app_squatters;AnotherProgramHoldingOurNamesFirstStopsNoStart")
      list(GET t 0 name)
      list(GET t 1 filter)
      add_test(NAME ${name}
        COMMAND unshare -rn sh -c "ip link set lo up && exec \"$0\" --gtest_filter=WindowsAppWine.$1"
          "$<TARGET_FILE:windows_app_wine_tests>" ${filter})
      # A skipped run (a tool missing) shows as skipped, never as passed.
      set_tests_properties(${name} PROPERTIES
        LABELS "integration;windows" TIMEOUT 600 FIXTURES_REQUIRED windows_app
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
  endif()
endif()

# The installer over a stand-in application folder, installed and uninstalled
# under Wine.
find_program(MAKENSIS makensis)
if(WINE64 AND MAKENSIS AND MINGW_CXX)
  add_test(NAME windows_installer
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/windows_installer.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_BINARY_DIR}/windows-installer" "${WINE64}")
  set_tests_properties(windows_installer PROPERTIES LABELS "integration;waits" TIMEOUT 900)
endif()
