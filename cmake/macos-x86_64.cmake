# The macOS plug-ins' Intel slice: x86-64, macOS 10.13 and later.
set(VANTORELLE_MACOS_ARCH x86_64)
set(VANTORELLE_MACOS_MINIMUM 10.13)
include(${CMAKE_CURRENT_LIST_DIR}/macos/toolchain.cmake)
