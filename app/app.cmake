# The application quelbor_dns: its QML module Quelbor.App (every QML file under
# core/, features/ and desktop/, plus QuelborApp.qml), the root view library and
# the executable. A QML file whose first lines hold "pragma Singleton" becomes
# a singleton type.
file(GLOB_RECURSE app_qml CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
     "${CMAKE_CURRENT_SOURCE_DIR}/core/*.qml"
     "${CMAKE_CURRENT_SOURCE_DIR}/features/*.qml"
     "${CMAKE_CURRENT_SOURCE_DIR}/desktop/*.qml")
# The desktop kit is a module of its own (Quelbor.Desk).
list(FILTER app_qml EXCLUDE REGEX "^desktop/widgets/")
list(APPEND app_qml QuelborApp.qml)
foreach(f IN LISTS app_qml)
  file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${f}" head LIMIT_COUNT 3)
  if(head MATCHES "pragma Singleton")
    set_source_files_properties("${f}" PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
endforeach()

# The root view and the start-up sequence, shared by the program and its tests,
# are the module's C++ (the root view's QuelborApp is a type the QML knows).
qt_add_library(quelbor_app STATIC quelbor_app.cpp quelbor_app.h startup.cpp startup.h
  quit_sequence.cpp quit_sequence.h)
qt_add_qml_module(quelbor_app
  URI Quelbor.App
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES ${app_qml}
  OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/Quelbor/App"
  DEPENDENCIES QtQuick Quelbor.Kit Quelbor.Desk Quelbor.Core Quelbor.Features)
target_include_directories(quelbor_app PUBLIC "${PROJECT_SOURCE_DIR}")
# The generated type registrations name the headers by file name alone.
target_include_directories(quelbor_app PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(quelbor_app PUBLIC
  quelbor_features quelbor_featuresplugin quelbor_core quelbor_coreplugin quelbor_net quelbor_platform
  quelbor_ui_kit_qml quelbor_desk_qml quelbor_appplugin
  Qt6::Widgets Qt6::Quick Qt6::Qml QCoro6::Core QCoro6::Qml)

qt_add_executable(quelbor_dns main.cpp)
target_link_libraries(quelbor_dns PRIVATE quelbor_app)
set_target_properties(quelbor_dns PROPERTIES WIN32_EXECUTABLE ON)
quelbor_windows_resources(quelbor_dns DESCRIPTION "Quelbor DNS")

if(QUELBOR_BUILD_TESTS)
  # The application's own tests, and the tests of the whole QML module that
  # stand beside what they test (*_app_test.cpp, left out of the areas).
  file(GLOB app_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB_RECURSE module_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/*_app_test.cpp")
  list(APPEND app_tests ${module_tests})
  if(app_tests)
    add_executable(quelbor_app_tests ${app_tests})
    target_link_libraries(quelbor_app_tests PRIVATE quelbor_app quelbor_qt_test_main Qt6::HttpServer)
    # The glyph names test reads the sources for the names they use.
    target_compile_definitions(quelbor_app_tests PRIVATE QUELBOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(quelbor_app_tests NO_PRETTY_VALUES PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  endif()
endif()

# The tray's three icons, at the paths the tray view names.
qt_add_resources(quelbor_app quelbor_tray_icons PREFIX "/" BASE "${PROJECT_SOURCE_DIR}"
  FILES "${PROJECT_SOURCE_DIR}/assets/tray/tray_connected.ico"
        "${PROJECT_SOURCE_DIR}/assets/tray/tray_failed.ico"
        "${PROJECT_SOURCE_DIR}/assets/tray/tray_off.ico")
