// readdir for 32-bit programs under qemu-user: lilv (Debian 12's armhf
// build, without large-file support) reads LV2 folders with the 32-bit
// readdir, which fails with EOVERFLOW on ext4 under qemu-user, because the
// emulator hands on the 64-bit directory positions that the host kernel
// gives a 64-bit process (a 32-bit kernel, or a 64-bit one serving a 32-bit
// process, gives 32-bit ones). Defined in the program, this readdir is the
// one lilv calls: it reads with readdir64 and narrows the entry.
// Linked into the lilv test programs of 32-bit Linux trees only.
#if defined(_FILE_OFFSET_BITS) && _FILE_OFFSET_BITS == 64
#error "build this file with the 32-bit struct dirent"
#endif
#include <dirent.h>
#include <sys/types.h>

#include <cstring>

extern "C" struct dirent* readdir(DIR* dir) {
  static thread_local struct dirent narrow;
  const struct dirent64* wide = readdir64(dir);
  if (!wide) return nullptr;
  narrow.d_ino = static_cast<ino_t>(wide->d_ino);  // only compared, never looked up
  narrow.d_off = static_cast<off_t>(wide->d_off);  // a cookie for seekdir, which lilv never calls
  narrow.d_reclen = sizeof narrow;
  narrow.d_type = wide->d_type;
  std::strncpy(narrow.d_name, wide->d_name, sizeof narrow.d_name - 1);
  narrow.d_name[sizeof narrow.d_name - 1] = '\0';
  return &narrow;
}
