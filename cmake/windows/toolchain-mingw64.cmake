# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, so std::thread and std::mutex work). Libraries built for Windows are
# looked up under QUELBOR_WIN_PREFIX only, never on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(QUELBOR_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUELBOR_WIN_PREFIX}")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUELBOR_WIN_PREFIX)
  # Header-only libraries live there too.
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${QUELBOR_WIN_PREFIX}/include")
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${QUELBOR_WIN_PREFIX}/include")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One file to ship: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
