# Cross-building the Windows programs with Debian's mingw-w64 (the POSIX
# thread model, for the C++ library's threads), as static executables
# that need no DLL beside them. Tests run under wine (cmake/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DIZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DIZ_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DIZ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
