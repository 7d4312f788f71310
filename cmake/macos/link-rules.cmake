# Loaded after CMake's Darwin platform rules: a module is linked by ld64.lld
# directly (the compiler driver would look for Apple's linker and SDK).
list(JOIN VANTORELLE_MACOS_STUBS " " stubs)
set(CMAKE_CXX_CREATE_SHARED_MODULE
    "${VANTORELLE_MACOS_LINK} <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${stubs}")
