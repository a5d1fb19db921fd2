# Cross-building for 64-bit Windows with Debian's MinGW-w64 tool chain, in its POSIX
# threads form (std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KRV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KRV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KRV_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KRV_MINGW_TRIPLE})
# Programs from the build machine; libraries and headers from the target's tree and the
# folders named in CMAKE_PREFIX_PATH only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No link time in the programs' and DLLs' headers, so one commit gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
