#pragma once
// Audio files through libsndfile, and output files that appear only complete:
// everything is written to a temporary file beside the target and renamed
// over it at the end; a failure or an interrupt removes the temporary file.
#include <sndfile.h>

#include <cstdint>
#include <string>

namespace render {

// A temporary file in the target's directory, removed unless committed.
class TempFile {
 public:
  explicit TempFile(const std::string& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  void commit();  // rename over the target

 private:
  std::string target_, path_;
  bool committed_ = false;
};

// Writes bytes to path with the temp-and-rename rule.
void writeFileAtomically(const std::string& path, const void* data, size_t size);

// Stereo samples, interleaved, from any file libsndfile reads. A mono file
// is read into both channels; more than two channels is an error.
class AudioReader {
 public:
  explicit AudioReader(const std::string& path);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  int rate() const { return info_.samplerate; }
  int64_t frames() const { return info_.frames; }
  // Reads up to n stereo frames; returns the number read, 0 at the end.
  int64_t read(float* stereo, int64_t n);
  int64_t read(double* stereo, int64_t n);

 private:
  template <typename Sample>
  int64_t readStereo(Sample* stereo, int64_t n);

  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

// A libsndfile format code for path: the container from its extension, the
// sample format named by sampleFormat ("pcm16", "pcm24", "float", "double",
// or empty for 32-bit float, or 24-bit PCM where the container has no float).
int outputFormat(const std::string& path, const std::string& sampleFormat);
std::string describeFormat(int format);  // "WAV float" and the like

// A stereo file written through a TempFile; commit() makes it appear.
class AudioWriter {
 public:
  AudioWriter(const std::string& path, int rate, int format);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  void write(const float* stereo, int64_t n);
  void write(const double* stereo, int64_t n);
  void commit();

 private:
  void check(sf_count_t written, int64_t n);

  std::string target_;
  TempFile temp_;
  SNDFILE* file_ = nullptr;
};

}  // namespace render
