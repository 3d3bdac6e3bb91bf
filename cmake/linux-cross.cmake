# Shared part of the Linux cross builds with Debian's cross g++: the including
# toolchain file sets CROSS_TRIPLET (the compiler prefix and the directory of
# the target's libraries), the system processor (qemu-user's name for it) and
# optionally CROSS_QEMU_CPU, the CPU qemu emulates. The tests run through
# qemu-user, told where the target's loader and libraries are.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_PROGRAM qemu-${CMAKE_SYSTEM_PROCESSOR})
if(QEMU_PROGRAM)
  # The library path keeps the loader and the C library of one package: with
  # the target's own libc6 installed (multiarch, for dpkg-shlibdeps) the
  # loader would otherwise find that one through the host's ld.so.cache, and
  # a loader and a C library of two builds crash in fork().
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "${QEMU_PROGRAM};-L;/usr/${CROSS_TRIPLET};-E;LD_LIBRARY_PATH=/usr/${CROSS_TRIPLET}/lib")
  if(CROSS_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${CROSS_QEMU_CPU})
  endif()
endif()
