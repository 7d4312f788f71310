# Cross-compiling the RISC-V 64 Linux plug-in (RV64GC, LP64D ABI) with
# Debian's cross compiler. Debian 12 has no riscv64 packages, so lilv and
# libsndfile are not found there.
set(VANTORELLE_CROSS_TRIPLE riscv64-linux-gnu)
set(VANTORELLE_CROSS_PROCESSOR riscv64)
set(VANTORELLE_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC 12 turns byte and halfword atomics into calls to libatomic on RISC-V:
# linked in statically, so that a module still needs only the C library.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-Wl,--push-state,-Bstatic -latomic -Wl,--pop-state")
