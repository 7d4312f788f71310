// The facts as our own declarations state them.
#include <cstddef>

#include "formats/vst3/abi.h"
#include "testing/vst3-sdk-check/facts.h"

namespace sdkcheck {

std::vector<Fact> ourFacts() {
  using namespace vst3;
  std::vector<Fact> f;
  auto n = [&f](const char* name, long long v) { f.push_back({name, std::to_string(v)}); };
  auto id = [&f](const char* name, const Uid& uid) { f.push_back({name, idBytes(uid.bytes)}); };
// The included list is expanded with these macros here and with another set in sdkFacts(). One
// shared list gives both vectors the same order, which lets main() compare them index by index.
// CONSTANT uses only its ours argument here.
#define ID(ns, name) id(#name, name::iid);
#define SIZE(ns, type) n("sizeof " #type, sizeof(type));
#define OFFSET(ns, type, field) n("offsetof " #type "::" #field, offsetof(type, field));
#define CODE(code) n(#code, code);
#define CONSTANT(label, ours, sdk) n(label, static_cast<long long>(ours));
#include "testing/vst3-sdk-check/fact_list.h"
  return f;
}

}  // namespace sdkcheck
