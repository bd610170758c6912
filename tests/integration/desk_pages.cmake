# The desktop pages signed in with the development service's demo account:
# rendered to PNG in both palettes at the default and the smallest window
# (scripts/render_pages), and their layout checked from the items' bounds.
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(desk_pages_render "${CMAKE_CURRENT_LIST_DIR}/desk_pages_render.cpp")
  target_link_libraries(desk_pages_render PRIVATE quelbor_app quelbor_devservice_lib)
  add_test(NAME desk_pages_layout
           COMMAND desk_pages_render "${CMAKE_CURRENT_BINARY_DIR}/desk_pages_screens" --check)
  set_tests_properties(desk_pages_layout PROPERTIES LABELS integration TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
