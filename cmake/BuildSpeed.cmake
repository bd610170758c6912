# How the build spends its CPU time: batched (unity) compilation of the areas,
# the fastest linker on the machine, and how much debug information is kept.
#
#   QUELBOR_UNITY_BUILD  ON: each area compiles its sources in batches of
#                        QUELBOR_UNITY_BATCH files, so the Qt and QCoro headers are
#                        parsed once per batch instead of once per file. A source
#                        whose file-local names (anonymous namespace, static
#                        functions) clash with another file of its area is kept out
#                        of the batches by listing it in NO_UNITY (quelbor_area) or
#                        with the source property SKIP_UNITY_BUILD_INCLUSION.
#                        The programs (tests, tools) are batched too, in
#                        batches of QUELBOR_PROGRAM_UNITY_BATCH (0: not batched);
#                        a source whose file-local helpers would clash with
#                        another file of its program keeps them in a namespace
#                        named after the file instead of an anonymous one.
#   QUELBOR_PCH          OFF; ON: areas that list PCH (instead of being batched) and
#                        the Qt test programs precompile the Qt, QCoro and
#                        gtest headers they all use (one header per folder).
#   QUELBOR_LINKER       auto: lld, else the compiler's default linker. Not mold:
#                        Debian 12's mold 1.10 can place the RELRO segment off a
#                        page boundary, and the loader then refuses the program
#                        ("cannot apply additional memory protection after
#                        relocation").
#   QUELBOR_DEBUG_INFO   full (-g) or lines (-g1: functions and line tables, enough
#                        for backtraces and sanitizer reports; CI builds use it,
#                        and so does the helper's Windows cross-build there).
# Windows builds are batched the same way: the platform files, which include
# <windows.h>, compile alone, and the portable sources build together (with the
# Windows headers that Asio brings, in the route helper's areas). The
# application's Windows build then takes about a third of the CPU time it took
# file by file (docs/windows.md).
option(QUELBOR_UNITY_BUILD "Compile each area's sources in batches" ON)
set(QUELBOR_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(QUELBOR_PROGRAM_UNITY_BATCH 8 CACHE STRING "Sources per unity batch of a program (tests, tools); 0: not batched")
# Off: measured here (GCC 12), a file of the features took longer with the
# precompiled header (its 200 MB are loaded by every compile) than without.
option(QUELBOR_PCH "Precompile the common headers of the Qt test programs" OFF)
set(QUELBOR_LINKER auto CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE QUELBOR_LINKER PROPERTY STRINGS auto mold lld default)
set(QUELBOR_DEBUG_INFO full CACHE STRING "Debug information of RelWithDebInfo and Debug builds: full or lines")
set_property(CACHE QUELBOR_DEBUG_INFO PROPERTY STRINGS full lines)

# quelbor_unity(<target> [BATCH <n>] [NO_UNITY <regex...>]): batch the
# target's sources (QUELBOR_UNITY_BATCH at a time unless BATCH says) when unity
# builds are on. Platform files (*_linux.cpp,
# *_win.cpp) and sources that match a NO_UNITY regex compile on their own:
# system headers such as <linux/if.h> and <net/if.h>, or <windows.h> and its
# macros, do not mix.
function(quelbor_unity target)
  cmake_parse_arguments(U "" "BATCH" "NO_UNITY" ${ARGN})
  if(NOT QUELBOR_UNITY_BUILD)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${QUELBOR_UNITY_BATCH})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch #includes its sources, so GCC takes a coroutine frame that holds
    # an anonymous-namespace type for a header's and warns; alone they are fine.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(own)
  foreach(src IN LISTS srcs)
    if(src MATCHES "_(linux|win)\\.cpp$")
      list(APPEND own "${src}")
    endif()
    foreach(rx IN LISTS U_NO_UNITY)
      if(src MATCHES "${rx}")
        list(APPEND own "${src}")
      endif()
    endforeach()
  endforeach()
  if(own)
    set_source_files_properties(${own} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(_linkers)
  if(QUELBOR_LINKER STREQUAL "auto")
    set(_linkers lld)
  elseif(NOT QUELBOR_LINKER STREQUAL "default")
    set(_linkers ${QUELBOR_LINKER})
  endif()
  include(CheckLinkerFlag)
  foreach(l IN LISTS _linkers)
    check_linker_flag(CXX "-fuse-ld=${l}" QUELBOR_HAVE_LD_${l})
    if(QUELBOR_HAVE_LD_${l})
      add_link_options("-fuse-ld=${l}")
      message(STATUS "Linker: ${l}")
      break()
    elseif(NOT QUELBOR_LINKER STREQUAL "auto")
      message(FATAL_ERROR "QUELBOR_LINKER=${l}, but the compiler cannot link with it")
    endif()
  endforeach()
endif()

# Also for the Windows cross-build (MinGW's GCC).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(QUELBOR_DEBUG_INFO STREQUAL "lines")
    # After the build type's -g, so it wins.
    add_compile_options("$<$<CONFIG:RelWithDebInfo,Debug>:-g1>")
  elseif(NOT QUELBOR_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QUELBOR_DEBUG_INFO must be full or lines, not ${QUELBOR_DEBUG_INFO}")
  endif()
endif()

# The headers every Qt source includes, directly or through the code it uses;
# the tests' add gtest. No QtTest header: it changes with the QT_*_LIB macros.
set(QUELBOR_QT_PCH_HEADERS
  <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QVariantMap> <QList> <QHash>
  <QJsonDocument> <QJsonObject> <QJsonArray> <QTimer> <QPointer> <QDateTime> <QUrl>
  <QCoreApplication> <QGuiApplication> <QColor>
  <QNetworkAccessManager> <QNetworkReply> <QQmlEngine> <QQuickItem> <QQuickWindow>
  <QCoro/QCoroTask> <QCoro/QCoroTimer> <QCoro/QCoroNetworkReply>
  <chrono> <functional> <memory> <optional> <string> <vector>)
set(QUELBOR_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> ${QUELBOR_QT_PCH_HEADERS})

# quelbor_pch(<target> <headers...>): a precompiled header of its own, for a
# library whose sources cannot share unity batches (many file-local helpers).
function(quelbor_pch target)
  if(NOT QUELBOR_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  quelbor_pch_ccache(${target})
endfunction()

function(quelbor_pch_ccache target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# quelbor_pch_owner(<target>): <target>, a program that only links what all Qt
# test programs of its folder link (quelbor_qt_test_main), compiles the
# precompiled header that they reuse. The compiler takes a precompiled header
# only with the same macros (QT_TESTCASE_BUILDDIR is the folder), so one
# header serves one folder.
function(quelbor_pch_owner target)
  get_target_property(dir ${target} BINARY_DIR)
  set_property(GLOBAL PROPERTY QUELBOR_PCH_OWNER_${dir} ${target})
endfunction()

# quelbor_test_pch(<targets...>): each Qt test program reuses its folder's
# precompiled header, or else compiles one of its own. -Winvalid-pch reports a
# program that cannot use it (it then parses the headers itself and still
# builds). With ccache, the header and its users are cached only with the
# sloppiness that ccache asks for.
function(quelbor_test_pch)
  if(NOT QUELBOR_PCH)
    return()
  endif()
  set(owners)
  foreach(t IN LISTS ARGN)
    get_target_property(dir ${t} BINARY_DIR)
    get_property(owner GLOBAL PROPERTY QUELBOR_PCH_OWNER_${dir})
    if(owner STREQUAL t)
      continue()
    elseif(owner)
      target_precompile_headers(${t} REUSE_FROM ${owner})
      list(APPEND owners ${owner})
    else()
      target_precompile_headers(${t} PRIVATE ${QUELBOR_TEST_PCH_HEADERS})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES owners)
  foreach(o IN LISTS owners)
    target_precompile_headers(${o} PRIVATE ${QUELBOR_TEST_PCH_HEADERS})
  endforeach()
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE -Winvalid-pch)
    quelbor_pch_ccache(${t})
  endforeach()
endfunction()

# quelbor_unity_programs(<dir>): batch every program below <dir> that compiles
# more than one C++ source of its own.
function(quelbor_unity_programs dir)
  if(NOT QUELBOR_PROGRAM_UNITY_BATCH)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH srcs n)
    if(n GREATER 1)
      quelbor_unity(${t} BATCH ${QUELBOR_PROGRAM_UNITY_BATCH})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    quelbor_unity_programs("${d}")
  endforeach()
endfunction()

# Every executable below <dir> that links <library>.
function(quelbor_programs_linking dir library out)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(library IN_LIST libs)
        list(APPEND found ${t})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    quelbor_programs_linking("${d}" "${library}" sub)
    list(APPEND found ${sub})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
