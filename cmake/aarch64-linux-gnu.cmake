# Cross-compiling the ARM64 Linux plug-in with Debian's aarch64 cross
# compiler.
set(VANTORELLE_CROSS_TRIPLE aarch64-linux-gnu)
set(VANTORELLE_CROSS_PROCESSOR aarch64)
set(VANTORELLE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
