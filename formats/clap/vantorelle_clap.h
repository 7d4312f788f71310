#pragma once
// The CLAP shell: translates a CLAP host's calls into the reverb engine's,
// reading the shared plug-in core for parameters, texts, seeds and the
// state chunk. No signal processing of its own.
//
// Lifecycle as this shell runs it:
//   - create_plugin draws the generator seeds (as the VST build does at
//     construction) and calls nothing of the host's;
//   - activate sets the sample rate; deactivate and activate again keep the
//     reverb's tail, as switching the VST build off and on does;
//   - reset clears the reverb back to its state at creation (the generators
//     at their seeds) and keeps the parameters;
//   - parameter events apply at their frame: the block is split there.

#include "formats/clap/abi.h"

namespace vantorelle::clap {

extern const clap_plugin_descriptor kDescriptor;
extern const clap_plugin_factory kFactory;

inline constexpr const char* kPluginId = "com.fenwhistle.vantorelle";

}  // namespace vantorelle::clap
