/*
 * Gives the test hosts their shared plumbing: native paths, plug-in binaries opened through the
 * platform's loader, whole-file reads and writes, and byte or text forms of float values. The file
 * functions and the Windows loader pass their path through nativePath, so callers hand over the
 * command line's path unchanged. For conformance checks, expect adds to a tally kept here and
 * reportChecks turns it into a summary line and an exit status, so it belongs after the last
 * expect.
 */
#include "testing/hostkit/hostkit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostkit {

std::string nativePath(const std::string& path) {
#if defined(_WIN32)
  // Only an absolute Unix path is rewritten: "/tmp/a" becomes "Z:/tmp/a", while relative paths and
  // drive-letter paths pass through.
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

Binary loadBinary(const std::string& path, std::string& error) {
  Binary binary;
#if defined(_WIN32)
  binary.handle = reinterpret_cast<void*>(LoadLibraryA(nativePath(path).c_str()));
  if (!binary.handle)
    error = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
  // A bare file name would make dlopen search the library path instead.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  binary.handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!binary.handle) error = dlerror();
#endif
  return binary;
}

void* Binary::symbol(const char* name) const {
#if defined(_WIN32)
  // FARPROC to a plain pointer, through void* (GetProcAddress's convention).
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

bool readFile(const std::string& path, std::vector<unsigned char>& data) {
  std::ifstream f(nativePath(path), std::ios::binary);
  if (!f) return false;
  // Replaces whatever data held. An empty file still counts as read and leaves data empty.
  data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& data) {
  std::ofstream f(nativePath(path), std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

bool readFileOrSay(const std::string& path, std::vector<unsigned char>& data) {
  if (readFile(path, data)) return true;
  std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return false;
}

uint32_t bitsOf(float f) {
  uint32_t b;
  // Copying the bytes avoids the undefined behaviour of reading a float through an integer
  // pointer.
  std::memcpy(&b, &f, sizeof b);
  return b;
}

bool parseAssignments(int count, char* const* args, std::vector<Assignment>& out) {
  for (int i = 0; i < count; ++i) {
    const char* eq = std::strchr(args[i], '=');
    if (!eq) return false;
    // atoi stops at the '=', so "4=0.25" gives index 4 and value 0.25. Assignments parsed before a
    // bad argument stay in out.
    out.push_back({std::atoi(args[i]), std::strtof(eq + 1, nullptr)});
  }
  return true;
}

void printValue(int32_t index, const std::string& name, float value) {
  // Nine significant digits identify a float exactly; the bits also tell NaN payloads apart.
  std::printf("%d %-8s 0x%08x %.9g\n", index, name.c_str(), bitsOf(value), value);
}

const float kDefaults[7] = {0.65f, 0.75f, 0.75f, 0.75f, 0.54f, 0.5f, 0.0f};
const char* const kNames[7] = {"RT60", "Furnish", "SolidWl", "ReflcWl", "Predlay", "Dry/Wet",
                               "Distnce"};

std::vector<unsigned char> chunkOf(const float (&values)[7]) {
  // Shifting takes the low byte first on a machine of either byte order: 0.5f is 0x3f000000 and
  // goes out as 00 00 00 3f. Seven values make 28 bytes.
  std::vector<unsigned char> out;
  for (float v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(bitsOf(v) >> (8 * i)));
  return out;
}

const ChunkRestore kChunkRestores[2] = {
    {{-0.25f, 2.0f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, {0.0f, 1.0f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
     "clamping"},
    {{NAN, -0.0f, 1.0f, 0.0f, 1e30f, -1e30f, 0.999f}, {NAN, -0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.999f},
     "NaN and -0.0 unchanged"},
};

namespace {
int checks = 0;
int failures = 0;
}  // namespace

void expect(bool ok, const std::string& what) {
  ++checks;
  if (!ok) {
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
  }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

int reportChecks(const char* prefix) {
  std::printf("%s%d checks, %d failed\n", prefix, checks, failures);
  return failures ? 1 : 0;
}

}  // namespace hostkit
