# lwIP for the Linux build: Debian's source package of lwIP 2.1.3, unpacked at
# the first configure into <build>/lwip-source through a private apt
# configuration (cmake/windows/fetch_sources.sh: the machine's own lists stay
# untouched), compiled with the options of the Windows build (include/).
# Defines the target kestrivon_lwip. Build folders of one clone can share the
# unpacked source (QUELBOR_LWIP_SOURCE, scripts/sanitize passes the main build's).
set(QUELBOR_LWIP_SOURCE "${CMAKE_BINARY_DIR}/lwip-source" CACHE PATH "Where Debian's lwIP source is unpacked")
set(_lwip_state "${QUELBOR_LWIP_SOURCE}")
file(GLOB _lwip_dir "${_lwip_state}/src/lwip-*/src/Filelists.cmake")
if(NOT _lwip_dir)
  message(STATUS "Fetching Debian's lwIP source package")
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/windows/fetch_sources.sh" "${_lwip_state}/apt" "${_lwip_state}/src" lwip
    RESULT_VARIABLE _rc)
  file(GLOB _lwip_dir "${_lwip_state}/src/lwip-*/src/Filelists.cmake")
  if(NOT _rc EQUAL 0 OR NOT _lwip_dir)
    message(FATAL_ERROR "lwIP's source package could not be fetched (see ${_lwip_state}/apt); "
                        "-DQUELBOR_SYSTEM_LWIP=ON builds against Debian's liblwip-dev instead")
  endif()
endif()
list(GET _lwip_dir 0 _lwip_dir)
get_filename_component(LWIP_DIR "${_lwip_dir}" DIRECTORY)
get_filename_component(LWIP_DIR "${LWIP_DIR}" DIRECTORY)
include("${LWIP_DIR}/src/Filelists.cmake")
add_library(kestrivon_lwip STATIC ${lwipcore_SRCS} ${lwipcore4_SRCS} ${lwipcore6_SRCS}
                                  "${CMAKE_CURRENT_LIST_DIR}/port.c")
target_include_directories(kestrivon_lwip SYSTEM PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include" "${LWIP_DIR}/src/include")
target_compile_options(kestrivon_lwip PRIVATE -O2 -w)
