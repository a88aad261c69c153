# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
# scripts/build arm64. The tests run under qemu-user, with the cross
# toolchain's libraries as the guest's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVIKORUN_QEMU NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(TAVIKORUN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVIKORUN_QEMU} -L /usr/aarch64-linux-gnu)
endif()
