# Cross-compiling one slice of the macOS plug-ins with Debian's LLVM 14: clang
# emits Mach-O, libc++ 14's headers stand in for the system's C++ headers,
# our own C headers (include/) for the C library's, and ld64.lld links the
# bundle against text stubs of the two system libraries (stubs/), signing it
# ad hoc. No Apple SDK is involved. The including file sets
# VANTORELLE_MACOS_ARCH and VANTORELLE_MACOS_MINIMUM.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${VANTORELLE_MACOS_ARCH})
set(VANTORELLE_LLVM_BIN /usr/lib/llvm-14/bin)
set(CMAKE_CXX_COMPILER ${VANTORELLE_LLVM_BIN}/clang++)
set(CMAKE_CXX_COMPILER_TARGET ${VANTORELLE_MACOS_ARCH}-apple-macos${VANTORELLE_MACOS_MINIMUM})
set(CMAKE_AR ${VANTORELLE_LLVM_BIN}/llvm-ar)
set(CMAKE_RANLIB ${VANTORELLE_LLVM_BIN}/llvm-ranlib)
# Nothing links here but the bundles, so the compiler checks stop at objects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(macos ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -nostdinc++ -isystem /usr/lib/llvm-14/include/c++/v1 \
-isystem /usr/lib/llvm-14/lib/clang/14.0.6/include -isystem ${macos}/include")

# The bundle link: ld64.lld itself, so that every flag is in view. The SDK
# version recorded is 11.0 for both slices.
set(VANTORELLE_MACOS_LINK "${VANTORELLE_LLVM_BIN}/ld64.lld -arch ${VANTORELLE_MACOS_ARCH} \
-platform_version macos ${VANTORELLE_MACOS_MINIMUM} 11.0 -bundle -dead_strip -adhoc_codesign")
set(VANTORELLE_MACOS_STUBS ${macos}/stubs/libSystem.tbd ${macos}/stubs/libc++.tbd)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${macos}/link-rules.cmake)
