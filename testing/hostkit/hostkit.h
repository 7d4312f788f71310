#pragma once
// What every test host shares, whatever the plug-in format: loading a
// binary, paths and whole files as the command line gives them, PARAM=VALUE
// arguments, the line a loaded value prints as, and for the conformance
// checks their tally and the facts they expect.
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

// Paths given on the command line are Unix paths; a Windows build running
// under wine reaches them through drive Z:.
std::string nativePath(const std::string& path);

// A loaded binary. It stays loaded for the life of the process: plug-ins
// may leave code behind (atexit handlers, thread-locals).
struct Binary {
  void* handle = nullptr;  // dlopen's handle, or the HMODULE
  explicit operator bool() const { return handle != nullptr; }
  void* symbol(const char* name) const;  // null when not exported
};
// dlopen / LoadLibrary; an empty Binary and a message in error on failure.
// A bare file name is taken from the current folder, not searched for.
Binary loadBinary(const std::string& path, std::string& error);

// Whole files, at their native paths.
bool readFile(const std::string& path, std::vector<unsigned char>& data);
bool writeFile(const std::string& path, const std::vector<unsigned char>& data);
// readFile for the loading commands: says "cannot read PATH" on stderr when
// it cannot.
bool readFileOrSay(const std::string& path, std::vector<unsigned char>& data);

uint32_t bitsOf(float f);

// The PARAM=VALUE arguments of the state-saving commands: the index as atoi
// reads it, the value as strtof does. False at the first one without '='.
struct Assignment {
  int32_t index;
  float value;
};
bool parseAssignments(int count, char* const* args, std::vector<Assignment>& out);

// One value of a loaded state, as the state-loading commands print it:
// "INDEX NAME 0xBITS VALUE".
void printValue(int32_t index, const std::string& name, float value);

// What Vantorelle's conformance checks expect in every format, written out
// here rather than read from the core they check: the seven parameters'
// names and defaults, and the chunk of seven values (each float
// little-endian, as every format saves it).
extern const float kDefaults[7];
extern const char* const kNames[7];
std::vector<unsigned char> chunkOf(const float (&values)[7]);
// Chunk loads that every format takes alike: values out of range clamped,
// NaN and -0.0 kept.
struct ChunkRestore {
  float in[7];
  float out[7];
  const char* what;
};
extern const ChunkRestore kChunkRestores[2];

// The tally of a conformance check run: each failed check prints
// "FAIL what".
void expect(bool ok, const std::string& what);
std::string quoted(const std::string& s);  // in double quotes, for messages
// Prints "<prefix>N checks, M failed"; the exit status, 1 when any failed.
int reportChecks(const char* prefix);

}  // namespace hostkit
