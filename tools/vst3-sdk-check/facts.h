#pragma once
// One fact of the VST 3 binary interface as a set of declarations states it:
// an ID's bytes, a size, an offset, a result code, a constant.
#include <cstdint>
#include <string>
#include <vector>

namespace sdkcheck {

struct Fact {
  std::string name;
  std::string value;
};

std::vector<Fact> ourFacts();  // from vst3/abi.h
std::vector<Fact> sdkFacts();  // from the SDK's headers

// Loads a module through the SDK's declarations and drives the effect in it.
// Prints one line per failed check; returns the number of failures.
int driveWithSdkDeclarations(const std::string& bundleOrModule, int& checks);

}  // namespace sdkcheck
