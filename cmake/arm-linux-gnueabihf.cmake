# Cross-compiling the 32-bit ARM Linux plug-in (armhf: ARMv7-A, hard-float
# ABI) with Debian's cross compiler; programs built here run under
# qemu-user (ctest does that itself).
set(CMAKE_SYSTEM_NAME Linux)
# The VST 3 bundle's folder is `uname -m` of such a machine + "-linux".
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# VFP without NEON: NEON's float arithmetic flushes subnormals to zero
# whatever the FPSCR says, VFP follows IEEE 754. The vector code of the
# engine then compiles to scalar VFP instructions.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
# pkg-config looks at the target's libraries only (and the arch-independent
# ones), never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
