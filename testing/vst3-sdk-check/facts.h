#pragma once
// One fact of the VST 3 binary interface as a set of declarations states it:
// an ID's bytes, a size, an offset, a result code, a constant.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sdkcheck {

struct Fact {
  std::string name;
  std::string value;
};

// An ID's 16 bytes as 32 hex digits, in memory order: the value of an ID
// fact on both sides.
inline std::string idBytes(const char* id) {
  std::string s;
  char d[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(d, sizeof d, "%02X", static_cast<unsigned char>(id[i]));
    s += d;
  }
  return s;
}

std::vector<Fact> ourFacts();  // from formats/vst3/abi.h
std::vector<Fact> sdkFacts();  // from the SDK's headers

// Loads a module through the SDK's declarations and drives the effect in it.
// Prints one line per failed check; returns the number of failures.
int driveWithSdkDeclarations(const std::string& bundleOrModule, int& checks);

}  // namespace sdkcheck
