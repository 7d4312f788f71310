# The macOS plug-ins' Apple Silicon slice: arm64, macOS 11.0 and later.
set(VANTORELLE_MACOS_ARCH arm64)
set(VANTORELLE_MACOS_MINIMUM 11.0)
include(${CMAKE_CURRENT_LIST_DIR}/macos/toolchain.cmake)
