# The web build: Debian's emscripten, WebAssembly with 128-bit SIMD (the
# engine's generic vector kernel). The engine keeps the flags of every build
# (no contraction, no fast-math); the target has no fused multiply-add to
# contract into anyway.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128")
