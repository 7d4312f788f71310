# Cross-compiling the RISC-V 64 Linux plug-in (RV64GC, LP64D ABI) with
# Debian's cross compiler; programs built here run under qemu-user (ctest
# does that itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/riscv64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64 -L /usr/riscv64-linux-gnu)
# pkg-config looks at the target's libraries only (and the arch-independent
# ones), never the build machine's: Debian 12 has no riscv64 packages, so
# lilv and libsndfile are not found there.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/riscv64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# GCC 12 turns byte and halfword atomics into calls to libatomic on RISC-V:
# linked in statically, so that a module still needs only the C library.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-Wl,--push-state,-Bstatic -latomic -Wl,--pop-state")
