# Cross build for 32-bit ARM Linux (Debian's armhf: ARMv7 with hardware
# floating point; 32-bit pointers and size_t), tests under qemu-arm on an
# ARMv7 CPU, the oldest the build targets.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_QEMU_CPU cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
