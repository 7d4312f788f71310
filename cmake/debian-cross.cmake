# The common part of the toolchain files for Debian's Linux cross compilers.
# The including file sets VANTORELLE_CROSS_TRIPLE (the compilers' prefix),
# VANTORELLE_CROSS_PROCESSOR (`uname -m` of such a machine, which also names
# the VST 3 bundle's folder) and VANTORELLE_CROSS_QEMU (the qemu-user
# program). Programs built in the tree run under qemu-user with the target's
# libraries (ctest does that itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VANTORELLE_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${VANTORELLE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTORELLE_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VANTORELLE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTORELLE_CROSS_QEMU} -L /usr/${VANTORELLE_CROSS_TRIPLE})
# pkg-config looks at the target's libraries only (and the arch-independent
# ones), never the build machine's: a package without the target's files is
# then not found, instead of found and failing at link time.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VANTORELLE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
