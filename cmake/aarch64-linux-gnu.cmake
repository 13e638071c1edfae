# Cross build for ARM64 Linux with Debian's g++-aarch64-linux-gnu; the tests
# run under qemu-aarch64 (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUORJET_QEMU qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(QUORJET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORJET_QEMU})
endif()

# Linked statically: the program runs on any ARM64 Linux, whatever its C
# and C++ libraries, and under qemu without a library root.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
