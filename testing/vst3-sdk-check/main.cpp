// vst3-sdk-check BUNDLE: our VST 3 declarations against the SDK's headers
// (the SDK that Debian's JUCE modules bundle), in the build this binary was
// made for: every ID, size, offset, result code and constant we declare,
// then the bundle driven by a host written against the SDK's declarations.
#include <cstdio>
#include <map>

#include "testing/vst3-sdk-check/facts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3-sdk-check BUNDLE\n");
    return 2;
  }
  const std::vector<sdkcheck::Fact> ours = sdkcheck::ourFacts(), sdk = sdkcheck::sdkFacts();
  int mismatches = ours.size() == sdk.size() ? 0 : 1;
  for (size_t i = 0; i < ours.size() && i < sdk.size(); ++i)
    if (ours[i].name != sdk[i].name || ours[i].value != sdk[i].value) {
      std::printf("FAIL %s: ours %s, the SDK's %s\n", ours[i].name.c_str(), ours[i].value.c_str(),
                  sdk[i].value.c_str());
      ++mismatches;
    }
  std::printf("%zu facts compared, %d mismatches\n", ours.size(), mismatches);
  int checks = 0;
  const int failed = sdkcheck::driveWithSdkDeclarations(argv[1], checks);
  std::printf("driven through the SDK's declarations: %d checks, %d failed\n", checks, failed);
  return mismatches || failed ? 1 : 0;
}
