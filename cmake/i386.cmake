# Toolchain for the 32-bit i386 build on a 64-bit Debian host (g++-multilib).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
# 64-bit file offsets, inode numbers and times, as on the 64-bit build: without
# them readdir fails (EOVERFLOW) on file systems with 64-bit inode numbers, and
# stat on files of 2 GiB and more. glibc before 2.34 ignores _TIME_BITS.
set(FLT_I386_FLAGS "-m32 -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "${FLT_I386_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${FLT_I386_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
