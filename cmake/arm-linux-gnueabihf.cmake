# Cross-compiling the 32-bit ARM Linux plug-in (armhf: ARMv7-A, hard-float
# ABI) with Debian's cross compiler.
set(VANTORELLE_CROSS_TRIPLE arm-linux-gnueabihf)
set(VANTORELLE_CROSS_PROCESSOR armv7l)
set(VANTORELLE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# VFP without NEON: NEON's float arithmetic flushes subnormals to zero
# whatever the FPSCR says, VFP follows IEEE 754. The vector code of the
# engine then compiles to scalar VFP instructions.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
