/*
 * Reads sound files as interleaved stereo and writes output through a temporary file that is
 * renamed over its target. AudioWriter and writeFileAtomically each own a TempFile: data goes to
 * its path, the file is closed, then commit() renames it, while leaving early through an exception
 * lets the destructor delete it. Temporary paths also sit in a static table shared with a signal
 * handler, so an interrupt can remove them. outputFormat picks the libsndfile code that
 * AudioWriter takes.
 */
#include "tools/render/audio_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/render/error.h"

namespace render {
namespace {

// Temporary files open right now, for the interrupt handler to remove. The
// tool has at most two at a time (a chunk and an audio file).
constexpr int kMaxTemps = 4;
// Plain static arrays, since the handler may interrupt code in the middle of an allocation and
// must not touch a std::string.
char tempPaths[kMaxTemps][4096];
volatile std::sig_atomic_t tempUsed[kMaxTemps];

extern "C" void removeTempsAndExit(int sig) {
  for (int i = 0; i < kMaxTemps; ++i)
    if (tempUsed[i]) unlink(tempPaths[i]);
  // With the default action restored, the raised signal ends the process, and the parent sees a
  // death by that signal, not a normal exit.
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void installInterruptHandlers() {
  static bool installed = false;
  if (installed) return;
  for (int sig : kInterrupts) std::signal(sig, removeTempsAndExit);
  installed = true;
}

// Holds the interrupts back for its lifetime, so that none lands between a
// file's creation and its registration (the handler would not know of it).
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kInterrupts) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  // Puts back the mask found on entry instead of unblocking, so a signal the caller had blocked
  // stays blocked.
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

int registerTemp(const std::string& path) {
  for (int i = 0; i < kMaxTemps; ++i) {
    if (!tempUsed[i] && path.size() < sizeof tempPaths[i]) {
      // The terminator is copied too, hence the strict size test: 4095 characters fit. The flag
      // follows the path, so a marked slot holds a whole name.
      std::memcpy(tempPaths[i], path.c_str(), path.size() + 1);
      tempUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

TempFile::TempFile(const std::string& target) : target_(target) {
  const std::string dir = directoryOf(target);
  // For demo/wet.wav this is demo/.wet.wav.tmp-XXXXXX, whose six X mkstemp overwrites in place.
  // Sharing the directory keeps the later rename within one directory.
  std::string pattern = dir + "/." + baseName(target) + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  installInterruptHandlers();
  int fd;
  int error;
  {
    const InterruptsHeld held;
    fd = mkstemp(name.data());
    // Saved at once, because the calls up to the end of the block may change errno before the
    // message is built.
    error = errno;
    if (fd >= 0) registerTemp(name.data());
  }
  if (fd < 0) throw Error("cannot write " + target + ": " + std::strerror(error));
  path_ = name.data();
  // mkstemp makes the file private; the output gets the usual permissions.
  const mode_t mask = umask(0);
  // The mask can be read just by setting it, so the old value goes straight back. A mask of 022
  // gives 0666 & ~022 = 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
}

TempFile::~TempFile() {
  // Unlinked before its slot is freed: an interrupt in between finds the name already gone, while
  // the other order could leave the file behind.
  if (!committed_) unlink(path_.c_str());
  for (int i = 0; i < kMaxTemps; ++i)
    if (tempUsed[i] && path_ == tempPaths[i]) tempUsed[i] = 0;
}

void TempFile::commit() {
  if (std::rename(path_.c_str(), target_.c_str()) != 0)
    throw Error("cannot write " + target_ + ": " + std::strerror(errno));
  committed_ = true;
}

void writeFileAtomically(const std::string& path, const void* data, size_t size) {
  TempFile temp(path);
  FILE* f = std::fopen(temp.path().c_str(), "wb");
  const bool ok = f && std::fwrite(data, 1, size, f) == size;
  // Buffered bytes may go out as late as fclose, so its result counts as part of the write.
  if (f && std::fclose(f) != 0) throw Error("cannot write " + path + ": " + std::strerror(errno));
  if (!ok) throw Error("cannot write " + path + ": " + std::strerror(errno));
  temp.commit();
}

AudioReader::AudioReader(const std::string& path) : path_(path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Error("cannot read " + path + ": is a directory");
  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (!file_) {
    if (access(path.c_str(), R_OK) != 0)
      throw Error("cannot read " + path + ": " + std::strerror(errno));
    throw Error(path + " is not an audio file libsndfile reads (" + sf_strerror(nullptr) + ")");
  }
  if (info_.channels > 2) {
    // The destructor does not run when the constructor throws, so the handle is closed here.
    sf_close(file_);
    throw Error(path + " has " + std::to_string(info_.channels) +
                " channels; only mono and stereo files are supported");
  }
}

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
}

// The buffer needs room for 2n samples even for a mono file. With mono frames a b c, the loop
// writes c to 4 and 5, b to 2 and 3, then a to 0 and 1; going forward would overwrite b before
// reading it.
template <typename Sample>
int64_t AudioReader::readStereo(Sample* stereo, int64_t n) {
  sf_count_t got;
  if constexpr (std::is_same_v<Sample, float>)
    got = sf_readf_float(file_, stereo, n);
  else
    got = sf_readf_double(file_, stereo, n);
  // A short count is normal at the end of the file; it is a failure when libsndfile also reports
  // an error.
  if (got < n && sf_error(file_) != SF_ERR_NO_ERROR)
    throw Error("cannot read " + path_ + ": " + sf_strerror(file_));
  if (info_.channels == 1) {
    // Spread in place from the back: frame i moves from i to 2i, 2i+1.
    for (int64_t i = got - 1; i >= 0; --i) stereo[2 * i] = stereo[2 * i + 1] = stereo[i];
  }
  return got;
}

int64_t AudioReader::read(float* stereo, int64_t n) { return readStereo(stereo, n); }
int64_t AudioReader::read(double* stereo, int64_t n) { return readStereo(stereo, n); }

int outputFormat(const std::string& path, const std::string& sampleFormat) {
  const std::string name = baseName(path);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));

  // The container: the major format whose extension libsndfile names.
  int major = 0;
  std::string known;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count && !major; ++i) {
    SF_FORMAT_INFO info{};
    // An index on the way in, the container's format code on the way out.
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    const std::string e = info.extension ? info.extension : "";
    if (e == ext || (ext == "aif" && e == "aiff")) major = info.format;
    // Several containers share an extension (wav, mat): each is listed once.
    if (!e.empty() && (", " + known + ", ").find(", " + e + ", ") == std::string::npos)
      known += (known.empty() ? "" : ", ") + e;
  }
  if (!major)
    throw Error("cannot tell the output format from the name " + path +
                " (known extensions: " + known + ")");

  struct Choice {
    std::string_view name;
    int subtype;
  };
  static constexpr Choice choices[] = {{"pcm16", SF_FORMAT_PCM_16},
                                       {"pcm24", SF_FORMAT_PCM_24},
                                       {"float", SF_FORMAT_FLOAT},
                                       {"double", SF_FORMAT_DOUBLE}};
  SF_INFO probe{};
  probe.samplerate = 48000;
  probe.channels = 2;
  if (sampleFormat.empty()) {
    probe.format = major | SF_FORMAT_FLOAT;
    if (sf_format_check(&probe)) return probe.format;
    return major | SF_FORMAT_PCM_24;
  }
  for (const Choice& c : choices) {
    if (c.name != sampleFormat) continue;
    probe.format = major | c.subtype;
    if (!sf_format_check(&probe))
      throw Error("the ." + ext + " format cannot hold " + sampleFormat + " samples");
    return probe.format;
  }
  throw Error("unknown sample format '" + sampleFormat +
              "' (choose pcm16, pcm24, float or double)");
}

std::string describeFormat(int format) {
  SF_FORMAT_INFO major{}, sub{};
  major.format = format & SF_FORMAT_TYPEMASK;
  sub.format = format & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
  std::string text = major.extension ? lower(major.extension) : "?";
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return text + " pcm16";
    case SF_FORMAT_PCM_24: return text + " pcm24";
    case SF_FORMAT_FLOAT: return text + " float";
    case SF_FORMAT_DOUBLE: return text + " double";
    default: return text + " " + (sub.name ? sub.name : "?");
  }
}

AudioWriter::AudioWriter(const std::string& path, int rate, int format)
    : target_(path), temp_(path) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format;
  // If this fails, the throw still destroys temp_, which is already built, and the temporary file
  // goes with it.
  file_ = sf_open(temp_.path().c_str(), SFM_WRITE, &info);
  if (!file_) throw Error("cannot write " + path + ": " + sf_strerror(nullptr));
  // Integer formats clip instead of wrapping around.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() {
  if (file_) sf_close(file_);
}

void AudioWriter::check(sf_count_t written, int64_t n) {
  if (written != n) throw Error("cannot write " + target_ + ": " + sf_strerror(file_));
}

void AudioWriter::write(const float* stereo, int64_t n) { check(sf_writef_float(file_, stereo, n), n); }
void AudioWriter::write(const double* stereo, int64_t n) {
  check(sf_writef_double(file_, stereo, n), n);
}

void AudioWriter::commit() {
  const int status = sf_close(file_);
  // Cleared before the status is looked at, so that the destructor does not close the handle a
  // second time when the next line throws.
  file_ = nullptr;
  if (status != 0) throw Error("cannot write " + target_ + ": " + sf_error_number(status));
  temp_.commit();
}

}  // namespace render
