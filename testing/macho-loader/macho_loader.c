/* Runs a macOS plug-in's machine code inside a Linux test host.

   Preloaded into a host (LD_PRELOAD), this library answers dlopen of a
   Mach-O file (thin, or universal with a slice for this CPU) itself: it maps
   the slice's segments, applies its rebases and binds with every import
   resolved to this process's C library and C++ run-time, protects the
   segments, runs the initialisers, and answers dlsym through the export
   trie. Any other file goes to the real dlopen. macOS on x86-64 follows the
   same calling convention and C++ ABI as Linux; on arm64 Apple's variant of
   AAPCS64 differs in ways the plug-ins' interfaces do not meet.

   A host looking up a Linux name is answered with the macOS name of the same
   entry point: ModuleEntry and ModuleExit with bundleEntry and bundleExit
   (VST 3), main with main_macho (VST 2.4).

   The module's rand is this process's. With MACHO_LOADER_RAND=darwin the
   process's rand and srand (the host's and the module's) follow macOS's C
   library instead: the "minimal standard" generator, state times 16807
   modulo 2^31 - 1, state 1 until srand, a state of 0 replaced by 123459876.

   Refused, with the reason in dlerror(): other file types and CPUs, chained
   fixups, thread-local variables, initialiser offsets, re-exported or
   resolver exports, libraries other than libSystem and libc++, flat or
   main-executable lookups, imports this process cannot resolve, and any
   table that points outside the file or its segments. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* ---- Mach-O layouts (64-bit, little-endian; the universal header is
   big-endian) ---- */

#define kFatMagic 0xcafebabeu
#define kMachMagic64 0xfeedfacfu
#define kCpuX86_64 0x01000007u
#define kCpuArm64 0x0100000cu
#define kFileDylib 6u
#define kFileBundle 8u

#define kCmdLoadDylib 0xcu
#define kCmdSegment 0x1u
#define kCmdSegment64 0x19u
#define kCmdLoadWeakDylib 0x80000018u
#define kCmdReexportDylib 0x8000001fu
#define kCmdLazyLoadDylib 0x20u
#define kCmdLoadUpwardDylib 0x80000023u
#define kCmdDyldInfo 0x22u
#define kCmdDyldInfoOnly 0x80000022u
#define kCmdDyldExportsTrie 0x80000033u
#define kCmdDyldChainedFixups 0x80000034u

#define kSectionTypeMask 0xffu
#define kSectionModInitFuncPointers 0x9u
#define kSectionThreadLocalFirst 0x11u
#define kSectionThreadLocalLast 0x15u
#define kSectionInitFuncOffsets 0x16u

#define kSegmentReadOnly 0x10u  /* SG_READ_ONLY: read-only after the fixups */

#if defined(__x86_64__)
#define HOST_CPU kCpuX86_64
#elif defined(__aarch64__)
#define HOST_CPU kCpuArm64
#else
#error "no Mach-O slice runs on this CPU"
#endif

struct MachHeader64 {
  uint32_t magic;
  int32_t cputype, cpusubtype;
  uint32_t filetype, ncmds, sizeofcmds, flags, reserved;
};
struct LoadCommand {
  uint32_t cmd, cmdsize;
};
struct SegmentCommand64 {
  uint32_t cmd, cmdsize;
  char segname[16];
  uint64_t vmaddr, vmsize, fileoff, filesize;
  int32_t maxprot, initprot;
  uint32_t nsects, flags;
};
struct Section64 {
  char sectname[16], segname[16];
  uint64_t addr, size;
  uint32_t offset, align, reloff, nreloc, flags, reserved1, reserved2, reserved3;
};
struct DyldInfoCommand {
  uint32_t cmd, cmdsize;
  uint32_t rebase_off, rebase_size, bind_off, bind_size, weak_bind_off, weak_bind_size,
      lazy_bind_off, lazy_bind_size, export_off, export_size;
};
struct LinkeditDataCommand {
  uint32_t cmd, cmdsize, dataoff, datasize;
};
struct DylibCommand {
  uint32_t cmd, cmdsize;
  uint32_t name_offset, timestamp, current_version, compatibility_version;
};

/* ---- State ---- */

enum { kMaxSegments = 16, kMaxLibraries = 8, kMaxImages = 16, kMaxInitialisers = 8 };

struct Segment {
  char name[17];
  uint64_t vmaddr, vmsize, fileoff, filesize;
  uint32_t flags;
  int prot;
};

struct Image {
  char path[4096];
  unsigned char* base;     /* where vmaddr minVmaddr landed */
  uint64_t minVmaddr, size; /* the span of the segments */
  struct Segment segments[kMaxSegments];
  int segmentCount;
  const unsigned char* slice; /* the file's slice, during loading only */
  uint64_t sliceSize;
  const unsigned char* exports; /* a copy of the export trie */
  uint64_t exportsSize;
  int libraryCount; /* LC_LOAD_DYLIB commands, for bind ordinals */
  struct {
    uint64_t vmaddr, size;
  } initialisers[kMaxInitialisers]; /* the initialiser pointer sections */
  int initialiserCount;
};

static struct Image* images[kMaxImages];
static int imageCount;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char errorText[4096 + 256];
static int errorPending;

/* The guard word that macOS code reads through its GOT (glibc keeps x86-64's
   in the thread block instead). */
static uintptr_t stackGuard = (uintptr_t)0x2f8a6b5cd3e47100ull;

/* macOS's rand, for MACHO_LOADER_RAND=darwin; long is 64 bits on both. */
static unsigned long darwinRandState = 1;

static int darwinRand(void) {
  if (darwinRandState == 0) darwinRandState = 123459876;
  const long hi = (long)(darwinRandState / 127773), lo = (long)(darwinRandState % 127773);
  long x = 16807 * lo - 2836 * hi;
  if (x < 0) x += 0x7fffffff;
  darwinRandState = (unsigned long)x;
  return (int)(darwinRandState % 0x80000000ul);
}

static void* (*realDlopen)(const char*, int);
static void* (*realDlsym)(void*, const char*);
static int (*realDlclose)(void*);
static char* (*realDlerror)(void);

static void findReal(void) {
  if (realDlsym) return;
  /* dlsym itself through its versioned name: our own dlsym is the default. */
  realDlsym = (void* (*)(void*, const char*))dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
  if (!realDlsym) {
    fprintf(stderr, "macho-loader: cannot find the C library's dlsym\n");
    abort();
  }
  realDlopen = (void* (*)(const char*, int))realDlsym(RTLD_NEXT, "dlopen");
  realDlclose = (int (*)(void*))realDlsym(RTLD_NEXT, "dlclose");
  realDlerror = (char* (*)(void))realDlsym(RTLD_NEXT, "dlerror");
}

static int fail(const struct Image* image, const char* format, ...) {
  int n = snprintf(errorText, sizeof errorText, "%s: not loaded as Mach-O: ",
                   image ? image->path : "?");
  if (n < 0 || (size_t)n >= sizeof errorText) n = 0;
  va_list args;
  va_start(args, format);
  vsnprintf(errorText + n, sizeof errorText - (size_t)n, format, args);
  va_end(args);
  errorPending = 1;
  return 0;
}

/* ---- Reading the slice ---- */

static uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t little32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* A ULEB128 or SLEB128 number from [*p, end); 0 and ok = 0 past the end or
   beyond 64 bits. */
static uint64_t readUleb(const unsigned char** p, const unsigned char* end, int* ok) {
  uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (*p >= end || shift >= 64) {
      *ok = 0;
      return 0;
    }
    const unsigned char byte = *(*p)++;
    value |= (uint64_t)(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
}

static int64_t readSleb(const unsigned char** p, const unsigned char* end, int* ok) {
  uint64_t value = 0;
  unsigned shift = 0;
  unsigned char byte;
  do {
    if (*p >= end || shift >= 64) {
      *ok = 0;
      return 0;
    }
    byte = *(*p)++;
    value |= (uint64_t)(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (shift < 64 && (byte & 0x40)) value |= ~(uint64_t)0 << shift;
  return (int64_t)value;
}

/* The slice of a thin or universal file for this CPU, or 0. */
static const unsigned char* findSlice(struct Image* image, const unsigned char* file,
                                      uint64_t size, uint64_t* sliceSize) {
  if (size >= 8 && bigEndian32(file) == kFatMagic) {
    const uint32_t count = bigEndian32(file + 4);
    if (count > 64 || 8 + (uint64_t)count * 20 > size) return fail(image, "bad universal header"), NULL;
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char* arch = file + 8 + 20 * i;
      if (bigEndian32(arch) != HOST_CPU) continue;
      const uint64_t offset = bigEndian32(arch + 8), length = bigEndian32(arch + 12);
      if (offset > size || length > size - offset) return fail(image, "slice outside the file"), NULL;
      *sliceSize = length;
      return file + offset;
    }
    return fail(image, "no slice for this CPU"), NULL;
  }
  *sliceSize = size;
  return file;
}

/* ---- Fixups ---- */

static struct Segment* segmentAt(struct Image* image, uint64_t index, uint64_t offset) {
  if (index >= (uint64_t)image->segmentCount) return NULL;
  struct Segment* s = &image->segments[index];
  if (offset > s->vmsize || s->vmsize - offset < 8) return NULL;
  return s;
}

static unsigned char* addressOf(struct Image* image, const struct Segment* s, uint64_t offset) {
  return image->base + (s->vmaddr - image->minVmaddr) + offset;
}

static int rebase(struct Image* image, const unsigned char* p, const unsigned char* end) {
  const uint64_t slide = (uint64_t)(uintptr_t)image->base - image->minVmaddr;
  uint64_t segment = 0, offset = 0;
  int ok = 1;
  while (p < end) {
    const unsigned op = *p & 0xf0, imm = *p & 0x0f;
    ++p;
    uint64_t count = 0, skip = 0;
    switch (op) {
      case 0x00: return 1; /* done */
      case 0x10:           /* type: pointers only */
        if (imm != 1) return fail(image, "rebase type %u", imm);
        continue;
      case 0x20:
        segment = imm;
        offset = readUleb(&p, end, &ok);
        break;
      case 0x30: offset += readUleb(&p, end, &ok); break;
      case 0x40: offset += (uint64_t)imm * 8; break;
      case 0x50: count = imm; break;
      case 0x60: count = readUleb(&p, end, &ok); break;
      case 0x70:
        count = 1;
        skip = readUleb(&p, end, &ok);
        break;
      case 0x80:
        count = readUleb(&p, end, &ok);
        skip = readUleb(&p, end, &ok);
        break;
      default: return fail(image, "rebase opcode 0x%02x", op);
    }
    if (!ok) return fail(image, "rebase table ends inside a number");
    for (uint64_t i = 0; i < count; ++i) {
      const struct Segment* s = segmentAt(image, segment, offset);
      if (!s) return fail(image, "rebase outside segment %llu", (unsigned long long)segment);
      uint64_t value;
      unsigned char* at = addressOf(image, s, offset);
      memcpy(&value, at, 8);
      value += slide;
      memcpy(at, &value, 8);
      offset += skip + 8;
    }
  }
  return 1;
}

static void stubBinder(void) {
  fprintf(stderr, "macho-loader: a lazy import was called unbound\n");
  abort();
}

/* The address of an imported name in this process, or 0. */
static void* resolve(const char* machoName) {
  if (strcmp(machoName, "dyld_stub_binder") == 0) return (void*)stubBinder;
  if (machoName[0] != '_') return NULL;
  const char* name = machoName + 1;
  if (strcmp(name, "__stack_chk_guard") == 0) return &stackGuard;
  if (strcmp(name, "__error") == 0) name = "__errno_location";
  if (strcmp(name, "__bzero") == 0) name = "bzero";
  return realDlsym(RTLD_DEFAULT, name);
}

/* One bind table: the eager one (lazy = 0) ends at its first "done"; in the
   lazy one "done" only separates the entries, all bound now. */
static int bind(struct Image* image, const unsigned char* p, const unsigned char* end, int lazy) {
  uint64_t segment = 0, offset = 0;
  int64_t ordinal = 0, addend = 0;
  const char* name = NULL;
  unsigned symbolFlags = 0;
  int ok = 1;
  while (p < end) {
    const unsigned op = *p & 0xf0, imm = *p & 0x0f;
    ++p;
    uint64_t count = 0, skip = 0;
    switch (op) {
      case 0x00:
        if (!lazy) return 1;
        continue;
      case 0x10: ordinal = imm; continue;
      case 0x20: ordinal = (int64_t)readUleb(&p, end, &ok); break;
      case 0x30: ordinal = imm ? (int64_t)(int8_t)(0xf0 | imm) : 0; continue;
      case 0x40:
        symbolFlags = imm;
        name = (const char*)p;
        while (p < end && *p) ++p;
        if (p == end) return fail(image, "bind table ends inside a name");
        ++p;
        continue;
      case 0x50:
        if (imm != 1) return fail(image, "bind type %u", imm);
        continue;
      case 0x60: addend = readSleb(&p, end, &ok); break;
      case 0x70:
        segment = imm;
        offset = readUleb(&p, end, &ok);
        break;
      case 0x80: offset += readUleb(&p, end, &ok); break;
      case 0x90: count = 1; break;
      case 0xa0:
        count = 1;
        skip = readUleb(&p, end, &ok);
        break;
      case 0xb0:
        count = 1;
        skip = (uint64_t)imm * 8;
        break;
      case 0xc0:
        count = readUleb(&p, end, &ok);
        skip = readUleb(&p, end, &ok);
        break;
      default: return fail(image, "bind opcode 0x%02x", op);
    }
    if (!ok) return fail(image, "bind table ends inside a number");
    if (count == 0) continue;
    if (!name) return fail(image, "bind without a name");
    if (ordinal < 1 || ordinal > image->libraryCount)
      return fail(image, "%s bound through ordinal %lld (only the listed libraries are allowed)",
                  name, (long long)ordinal);
    void* target = resolve(name);
    if (!target && !(symbolFlags & 0x1)) return fail(image, "%s is not in this process", name);
    for (uint64_t i = 0; i < count; ++i) {
      const struct Segment* s = segmentAt(image, segment, offset);
      if (!s) return fail(image, "bind of %s outside segment %llu", name, (unsigned long long)segment);
      const uint64_t value = target ? (uint64_t)(uintptr_t)target + (uint64_t)addend : 0;
      memcpy(addressOf(image, s, offset), &value, 8);
      offset += skip + 8;
    }
  }
  return 1;
}

/* ---- Exports ---- */

/* The address of an exported Mach-O name, or NULL. */
static void* findExport(const struct Image* image, const char* name) {
  const unsigned char* trie = image->exports;
  const unsigned char* end = trie + image->exportsSize;
  const unsigned char* node = trie;
  int ok = 1;
  for (int depth = 0; depth < 256 && node < end; ++depth) {
    const unsigned char* p = node;
    const uint64_t terminalSize = readUleb(&p, end, &ok);
    if (!ok || terminalSize > (uint64_t)(end - p)) return NULL;
    if (*name == 0) {
      if (terminalSize == 0) return NULL;
      const uint64_t flags = readUleb(&p, end, &ok);
      const uint64_t offset = readUleb(&p, end, &ok);
      /* Regular, non-thread-local, no re-export, no resolver. */
      if (!ok || (flags & 0x1f) != 0 || offset >= image->size) return NULL;
      return image->base + offset;
    }
    p += terminalSize;
    if (p >= end) return NULL;
    unsigned children = *p++;
    const unsigned char* next = NULL;
    while (children-- > 0 && !next) {
      const char* label = (const char*)p;
      while (p < end && *p) ++p;
      if (p == end) return NULL;
      ++p;
      const uint64_t childOffset = readUleb(&p, end, &ok);
      if (!ok) return NULL;
      const size_t length = strlen(label);
      if (strncmp(name, label, length) == 0) {
        if (childOffset >= image->exportsSize) return NULL;
        name += length;
        next = trie + childOffset;
      }
    }
    if (!next) return NULL;
    node = next;
  }
  return NULL;
}

/* ---- Loading ---- */

static int isMachO(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char magic[8];
  const ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  if (n < 8) return 0;
  if (little32(magic) == kMachMagic64) return 1;
  /* A Java class file starts the same way; a universal file lists few CPUs. */
  return bigEndian32(magic) == kFatMagic && bigEndian32(magic + 4) < 64;
}

static int readWholeFile(struct Image* image, unsigned char** data, uint64_t* size) {
  const int fd = open(image->path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    return fail(image, "cannot read (%s)", strerror(errno));
  }
  *size = (uint64_t)info.st_size;
  *data = malloc(*size ? *size : 1);
  uint64_t done = 0;
  while (*data && done < *size) {
    const ssize_t n = read(fd, *data + done, *size - done);
    if (n <= 0) break;
    done += (uint64_t)n;
  }
  close(fd);
  if (!*data || done != *size) return fail(image, "cannot read the whole file");
  return 1;
}

/* The load commands: segments, libraries, the fixup and export tables. */
static int readCommands(struct Image* image, const struct DyldInfoCommand** info,
                        const struct LinkeditDataCommand** exportsTrie) {
  const unsigned char* slice = image->slice;
  struct MachHeader64 header;
  if (image->sliceSize < sizeof header) return fail(image, "too short");
  memcpy(&header, slice, sizeof header);
  if (header.magic != kMachMagic64) return fail(image, "not a 64-bit little-endian file");
  if ((uint32_t)header.cputype != HOST_CPU) return fail(image, "built for another CPU");
  if (header.filetype != kFileBundle && header.filetype != kFileDylib)
    return fail(image, "file type %u is neither a bundle nor a library", header.filetype);
  if (header.sizeofcmds > image->sliceSize - sizeof header) return fail(image, "commands past the end");
  const unsigned char* p = slice + sizeof header;
  const unsigned char* end = p + header.sizeofcmds;
  image->minVmaddr = UINT64_MAX;
  uint64_t maxVmaddr = 0;
  for (uint32_t i = 0; i < header.ncmds; ++i) {
    struct LoadCommand lc;
    if ((size_t)(end - p) < sizeof lc) return fail(image, "command %u past the end", i);
    memcpy(&lc, p, sizeof lc);
    if (lc.cmdsize < sizeof lc || lc.cmdsize > (size_t)(end - p) || lc.cmdsize % 8)
      return fail(image, "command %u has size %u", i, lc.cmdsize);
    switch (lc.cmd) {
      case kCmdSegment64: {
        struct SegmentCommand64 seg;
        if (lc.cmdsize < sizeof seg) return fail(image, "short segment command");
        memcpy(&seg, p, sizeof seg);
        if ((uint64_t)seg.nsects * sizeof(struct Section64) > lc.cmdsize - sizeof seg)
          return fail(image, "sections past their command");
        if (image->segmentCount == kMaxSegments) return fail(image, "too many segments");
        struct Segment* s = &image->segments[image->segmentCount++];
        memcpy(s->name, seg.segname, 16);
        s->name[16] = 0;
        s->vmaddr = seg.vmaddr;
        s->vmsize = seg.vmsize;
        s->fileoff = seg.fileoff;
        s->filesize = seg.filesize;
        s->flags = seg.flags;
        s->prot = seg.initprot & (PROT_READ | PROT_WRITE | PROT_EXEC);
        if (seg.vmsize == 0) break;
        if (strcmp(s->name, "__PAGEZERO") == 0) return fail(image, "has a page zero (an executable?)");
        if (seg.filesize > seg.vmsize || seg.fileoff > image->sliceSize ||
            seg.filesize > image->sliceSize - seg.fileoff || seg.vmaddr > UINT64_MAX - seg.vmsize)
          return fail(image, "segment %s outside the file", s->name);
        if (seg.vmaddr < image->minVmaddr) image->minVmaddr = seg.vmaddr;
        if (seg.vmaddr + seg.vmsize > maxVmaddr) maxVmaddr = seg.vmaddr + seg.vmsize;
        for (uint32_t k = 0; k < seg.nsects; ++k) {
          struct Section64 sect;
          memcpy(&sect, p + sizeof seg + k * sizeof sect, sizeof sect);
          const uint32_t type = sect.flags & kSectionTypeMask;
          if (type >= kSectionThreadLocalFirst && type <= kSectionThreadLocalLast)
            return fail(image, "thread-local variables (%.16s)", sect.sectname);
          if (type == kSectionInitFuncOffsets) return fail(image, "initialiser offsets");
          if (sect.addr < seg.vmaddr || sect.size > seg.vmsize || sect.addr - seg.vmaddr > seg.vmsize - sect.size)
            return fail(image, "section %.16s outside its segment", sect.sectname);
          if (type == kSectionModInitFuncPointers) {
            if (image->initialiserCount == kMaxInitialisers) return fail(image, "too many initialiser sections");
            image->initialisers[image->initialiserCount].vmaddr = sect.addr;
            image->initialisers[image->initialiserCount++].size = sect.size;
          }
        }
        break;
      }
      case kCmdSegment: return fail(image, "32-bit segment");
      case kCmdLoadDylib: {
        struct DylibCommand dylib;
        if (lc.cmdsize < sizeof dylib) return fail(image, "short library command");
        memcpy(&dylib, p, sizeof dylib);
        if (dylib.name_offset >= lc.cmdsize) return fail(image, "library name outside its command");
        const char* name = (const char*)p + dylib.name_offset;
        if (!memchr(name, 0, lc.cmdsize - dylib.name_offset)) return fail(image, "unterminated library name");
        if (strcmp(name, "/usr/lib/libSystem.B.dylib") != 0 && strcmp(name, "/usr/lib/libc++.1.dylib") != 0)
          return fail(image, "imports from %s", name);
        if (image->libraryCount == kMaxLibraries) return fail(image, "too many libraries");
        ++image->libraryCount;
        break;
      }
      case kCmdLoadWeakDylib:
      case kCmdReexportDylib:
      case kCmdLazyLoadDylib:
      case kCmdLoadUpwardDylib: return fail(image, "library command 0x%x", lc.cmd);
      case kCmdDyldInfo:
      case kCmdDyldInfoOnly:
        if (lc.cmdsize < sizeof **info) return fail(image, "short fixup command");
        *info = (const struct DyldInfoCommand*)p;
        break;
      case kCmdDyldExportsTrie:
        if (lc.cmdsize < sizeof **exportsTrie) return fail(image, "short export command");
        *exportsTrie = (const struct LinkeditDataCommand*)p;
        break;
      case kCmdDyldChainedFixups: return fail(image, "chained fixups");
      default: break; /* symbols, UUID, versions, signature: nothing to do */
    }
    p += lc.cmdsize;
  }
  if (maxVmaddr == 0) return fail(image, "no segments");
  image->size = maxVmaddr - image->minVmaddr;
  if (!*info) return fail(image, "no fixup tables");
  return 1;
}

/* A table of the slice as [begin, end), or 0 when it lies outside. */
static int table(struct Image* image, uint32_t offset, uint32_t size, const unsigned char** begin,
                 const unsigned char** end, const char* what) {
  if ((uint64_t)offset + size > image->sliceSize) return fail(image, "%s table outside the file", what);
  *begin = image->slice + offset;
  *end = *begin + size;
  return 1;
}

static int mapSegments(struct Image* image) {
  const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  const uint64_t align = page > 16384 ? page : 16384; /* Apple Silicon's page */
  /* Reserve the span, aligned, then give back the slack. */
  const uint64_t reserve = image->size + align;
  unsigned char* area = mmap(NULL, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return fail(image, "cannot reserve %llu bytes", (unsigned long long)reserve);
  unsigned char* base = (unsigned char*)(((uintptr_t)area + align - 1) & ~(uintptr_t)(align - 1));
  if (base > area) munmap(area, (size_t)(base - area));
  const uint64_t tail = (uint64_t)(area + reserve - (base + image->size));
  if (tail) munmap(base + image->size, (size_t)tail);
  if (mprotect(base, image->size, PROT_READ | PROT_WRITE) != 0) return fail(image, "cannot map");
  image->base = base;
  for (int i = 0; i < image->segmentCount; ++i) {
    const struct Segment* s = &image->segments[i];
    if (s->vmsize == 0) continue;
    if ((s->vmaddr - image->minVmaddr) % page) return fail(image, "segment %s not on a page", s->name);
    memcpy(base + (s->vmaddr - image->minVmaddr), image->slice + s->fileoff, s->filesize);
  }
  return 1;
}

static int protectSegments(struct Image* image) {
  const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  for (int i = 0; i < image->segmentCount; ++i) {
    const struct Segment* s = &image->segments[i];
    if (s->vmsize == 0) continue;
    unsigned char* at = image->base + (s->vmaddr - image->minVmaddr);
    const uint64_t length = (s->vmsize + page - 1) / page * page;
    int prot = s->prot;
    if (s->flags & kSegmentReadOnly) prot &= ~PROT_WRITE;
    if (prot & PROT_EXEC) __builtin___clear_cache((char*)at, (char*)at + s->vmsize);
    if (mprotect(at, length, prot) != 0) return fail(image, "cannot protect %s", s->name);
  }
  return 1;
}

/* In order, after the fixups, as dyld runs them. */
static void runInitialisers(const struct Image* image) {
  for (int i = 0; i < image->initialiserCount; ++i) {
    const unsigned char* at = image->base + (image->initialisers[i].vmaddr - image->minVmaddr);
    for (uint64_t n = 0; n + 8 <= image->initialisers[i].size; n += 8) {
      void (*initialiser)(void);
      memcpy(&initialiser, at + n, sizeof initialiser);
      initialiser();
    }
  }
}

/* The image of a Mach-O file, loaded now or before; NULL on refusal. */
static struct Image* load(const char* path) {
  char real[4096];
  if (!realpath(path, real)) {
    fail(NULL, "%s: %s", path, strerror(errno));
    return NULL;
  }
  for (int i = 0; i < imageCount; ++i)
    if (strcmp(images[i]->path, real) == 0) return images[i];
  struct Image* image = calloc(1, sizeof *image);
  if (!image) return NULL;
  memcpy(image->path, real, sizeof real);
  unsigned char* file = NULL;
  uint64_t fileSize = 0;
  const struct DyldInfoCommand* info = NULL;
  const struct LinkeditDataCommand* exportsTrie = NULL;
  const unsigned char *b = NULL, *e = NULL;
  int ok = readWholeFile(image, &file, &fileSize) &&
           (image->slice = findSlice(image, file, fileSize, &image->sliceSize)) != NULL &&
           readCommands(image, &info, &exportsTrie) && mapSegments(image);
  ok = ok && table(image, info->rebase_off, info->rebase_size, &b, &e, "rebase") && rebase(image, b, e);
  ok = ok && table(image, info->bind_off, info->bind_size, &b, &e, "bind") && bind(image, b, e, 0);
  /* Weak binds pick among definitions in several images; here the image's
     own definitions, already in place, are the only ones. */
  ok = ok && table(image, info->lazy_bind_off, info->lazy_bind_size, &b, &e, "lazy bind") &&
       bind(image, b, e, 1);
  if (ok) {
    const uint32_t offset = exportsTrie ? exportsTrie->dataoff : info->export_off;
    const uint32_t size = exportsTrie ? exportsTrie->datasize : info->export_size;
    ok = table(image, offset, size, &b, &e, "export");
    unsigned char* copy = ok ? malloc(size ? size : 1) : NULL;
    if (copy) {
      memcpy(copy, b, size);
      image->exports = copy;
      image->exportsSize = size;
    }
    ok = ok && copy;
  }
  ok = ok && protectSegments(image);
  if (ok && imageCount == kMaxImages) ok = fail(image, "too many images");
  free(file);
  image->slice = NULL;
  if (!ok) {
    /* A refused image has run none of its code; its pages stay reserved. */
    free((void*)image->exports);
    free(image);
    return NULL;
  }
  images[imageCount++] = image;
  runInitialisers(image);
  return image;
}

static struct Image* imageOf(void* handle) {
  for (int i = 0; i < imageCount; ++i)
    if (images[i] == handle) return images[i];
  return NULL;
}

/* ---- The dl* entry points the host calls ---- */

void* dlopen(const char* path, int flags) {
  findReal();
  if (!path || !isMachO(path)) return realDlopen(path, flags);
  pthread_mutex_lock(&lock);
  void* handle = load(path);
  pthread_mutex_unlock(&lock);
  return handle;
}

void* dlsym(void* handle, const char* name) {
  findReal();
  pthread_mutex_lock(&lock);
  struct Image* image = imageOf(handle);
  pthread_mutex_unlock(&lock);
  if (!image) return realDlsym(handle, name);
  /* The Linux names of the entry points, answered with the macOS ones. */
  static const char* const kSameRole[][2] = {
      {"ModuleEntry", "bundleEntry"}, {"ModuleExit", "bundleExit"}, {"main", "main_macho"}};
  char machoName[512];
  snprintf(machoName, sizeof machoName, "_%s", name);
  void* found = findExport(image, machoName);
  for (size_t i = 0; !found && i < sizeof kSameRole / sizeof kSameRole[0]; ++i) {
    if (strcmp(name, kSameRole[i][0]) != 0) continue;
    snprintf(machoName, sizeof machoName, "_%s", kSameRole[i][1]);
    found = findExport(image, machoName);
  }
  if (!found) {
    snprintf(errorText, sizeof errorText, "%s: no export %s", image->path, name);
    errorPending = 1;
  }
  return found;
}

int dlclose(void* handle) {
  findReal();
  pthread_mutex_lock(&lock);
  struct Image* image = imageOf(handle);
  pthread_mutex_unlock(&lock);
  /* A loaded image stays, as with RTLD_NODELETE. */
  return image ? 0 : realDlclose(handle);
}

/* ---- rand and srand, as this process's or as macOS's ---- */

static int darwinRandMode(void) {
  static int mode = -1;
  if (mode < 0) {
    const char* setting = getenv("MACHO_LOADER_RAND");
    mode = setting && strcmp(setting, "darwin") == 0;
  }
  return mode;
}

int rand(void) {
  findReal();
  static int (*realRand)(void);
  if (!realRand) realRand = (int (*)(void))realDlsym(RTLD_NEXT, "rand");
  return darwinRandMode() ? darwinRand() : realRand();
}

void srand(unsigned seed) {
  findReal();
  static void (*realSrand)(unsigned);
  if (!realSrand) realSrand = (void (*)(unsigned))realDlsym(RTLD_NEXT, "srand");
  realSrand(seed);
  darwinRandState = seed;
}

char* dlerror(void) {
  findReal();
  if (errorPending) {
    errorPending = 0;
    return errorText;
  }
  return realDlerror();
}
