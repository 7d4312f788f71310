#pragma once
// One VST 2.4 plug-in instance driven the way a DAW drives it: load, open,
// set rate and block size, switch on, process blocks, switch off, close.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/vsthost/vsthost.h"

namespace render {

class Plugin {
 public:
  // Loads the binary, creates and opens the instance. Throws Error.
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  int numParams() const { return effect_->numParams; }
  int numPrograms() const { return effect_->numPrograms; }
  int32_t uniqueId() const { return effect_->uniqueID; }
  int32_t version() const { return effect_->version; }
  bool savesChunks() const;
  int numInputs() const { return effect_->numInputs; }
  int numOutputs() const { return effect_->numOutputs; }
  bool canDouble() const;
  std::string name(int index) const;
  std::string display(int index) const;  // with the label, if any
  float get(int index) const;
  void set(int index, float value);

  // The state as the plug-in saves it: the bank chunk a DAW stores with a
  // project, or with preset true the program chunk of a preset file.
  std::vector<uint8_t> chunk(bool preset = false) const;
  void setChunk(std::vector<uint8_t> bytes, bool preset = false);

  std::string programName() const;
  void setProgramName(const std::string& name);

  // Vantorelle only: its engine on the kernel path of that name
  // ("reference", ...); false where the plug-in does not take the request.
  bool selectKernel(const std::string& name);

  // Rate, block size, precision, then switched on and started.
  void start(double rate, int block, bool doublePrecision);
  void stop();  // stopped and switched off
  void process(float** in, float** out, int frames);
  void process(double** in, double** out, int frames);

 private:
  std::string path_;
  vsthost::Effect effect_;
  bool running_ = false;
};

}  // namespace render
