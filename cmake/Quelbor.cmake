include("${CMAKE_CURRENT_LIST_DIR}/BuildSpeed.cmake")

# Small helpers so each area's CMakeLists stays a few lines.
#
# quelbor_area(<target> [QT] [PCH] [DEPS <targets...>] [EXCLUDE <regex...>] [NO_UNITY <regex...>])
#   A static library of every *.cpp under the current folder (recursively, but not
#   into folders that have their own CMakeLists.txt), without *_test.cpp files.
#   Tests beside the code (*_test.cpp) go into <target>_tests, run by ctest with
#   the label "unit". QT areas link the Qt test main (application object on the
#   offscreen platform); plain areas link gtest_main. The library compiles in
#   unity batches (BuildSpeed.cmake); NO_UNITY names the sources whose file-local
#   names clash with another file's, so they compile on their own. A PCH area is not
#   batched: its files compile one by one with precompiled Qt headers.
function(quelbor_area target)
  cmake_parse_arguments(A "QT;PCH" "" "DEPS;EXCLUDE;TEST_DEPS;NO_UNITY" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  # Leave out sub-folders that are areas of their own.
  file(GLOB_RECURSE sublists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(l IN LISTS sublists)
    get_filename_component(d "${l}" DIRECTORY)
    list(FILTER all EXCLUDE REGEX "^${d}/")
  endforeach()
  if(WIN32)
    list(FILTER all EXCLUDE REGEX "_linux\\.(cpp|h)$")
  else()
    list(FILTER all EXCLUDE REGEX "_win\\.(cpp|h)$")
  endif()
  # Tests of the whole application's QML module (*_app_test.cpp) stand beside
  # what they test and build into the application's test program (app.cmake).
  list(FILTER all EXCLUDE REGEX "_app_test\\.cpp$")
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER all EXCLUDE REGEX "${rx}")
  endforeach()
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set(srcs ${all})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "_test_support\\.(cpp|h)$")
  set(support ${all})
  list(FILTER support INCLUDE REGEX "_test_support\\.(cpp|h)$")

  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${A_DEPS})
    if(A_PCH)
      quelbor_pch(${target} ${QUELBOR_QT_PCH_HEADERS})
    else()
      quelbor_unity(${target} NO_UNITY ${A_NO_UNITY})
    endif()
  else()
    # Nothing to compile yet: headers only.
    add_library(${target} INTERFACE ${srcs})
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()

  if(QUELBOR_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests} ${support})
    if(A_QT)
      target_link_libraries(${target}_tests PRIVATE ${target} quelbor_qt_test_main ${A_TEST_DEPS})
    else()
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gmock GTest::gtest_main ${A_TEST_DEPS})
    endif()
    gtest_discover_tests(${target}_tests NO_PRETTY_VALUES
      PROPERTIES LABELS unit
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
