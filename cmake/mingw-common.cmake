# The part of the Windows toolchains that both architectures share; the
# toolchain file sets CMAKE_SYSTEM_PROCESSOR first. Debian's mingw-w64 in its
# posix threads variant (for std::thread in the tests). Everything links
# statically (libgcc, libstdc++, winpthread), so the DLL and the programs need
# only KERNEL32.dll and msvcrt.dll; the programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(FLT_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${FLT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FLT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${FLT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()
