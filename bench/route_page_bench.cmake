# The route page's grid: a click among 300 applications (needs the application
# and the development service).
if(TARGET quelbor_app AND TARGET quelbor_devservice_lib)
  add_executable(route_page_bench "${CMAKE_CURRENT_LIST_DIR}/route_page_bench.cpp")
  target_link_libraries(route_page_bench PRIVATE quelbor_app quelbor_devservice_lib benchmark::benchmark
    Qt6::Test)
endif()
