#pragma once
// What the test hosts need to show a plug-in's editor the way a DAW does:
// a parent window on the test display (X11: a top-level window of the host's
// own xcb connection, under Xvfb; Windows: a top-level window, under wine's
// virtual desktop), a run loop that plays the host's (descriptors and timers
// on Linux, the message loop on Windows), the pointer and keyboard driven as
// a user drives them (XTest; SendInput), and the pixels read back from the
// screen. One thread: the host's UI thread. Besides, what the hosts' editor
// checks share: their options, a processing thread, what the host heard
// from the editor (both thread-safe), and the open-and-close cycles.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace guikit {

using Window = uintptr_t;  // an X11 Window id or an HWND

struct Geometry {
  int x = 0, y = 0;  // on the screen
  int width = 0, height = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // $DISPLAY on Linux; the desktop on Windows. Null and a message if none.
  static std::unique_ptr<Display> open(std::string& error);

  // A top-level window at (x, y) on the screen, its inside width x height.
  virtual Window createParent(int x, int y, int width, int height) = 0;
  virtual void destroy(Window window) = 0;
  virtual void resize(Window window, int width, int height) = 0;
  // The first child of a window (the plug-in's), 0 if none.
  virtual Window firstChild(Window parent) = 0;
  virtual bool geometry(Window window, Geometry& g) = 0;  // false if it does not exist
  // What the screen shows of a window, 0x00RRGGBB, rows top to bottom.
  virtual bool grab(Window window, std::vector<uint32_t>& pixels, Geometry& g) = 0;

  // The pointer at (x, y) of the screen; buttons 1 (left), 4 and 5 (wheel).
  virtual void move(int x, int y) = 0;
  virtual void button(int button, bool down) = 0;
  // Types ASCII text, '\n' as Enter.
  virtual void type(const std::string& text) = 0;
  // Everything sent has reached the server (X11) or the queue (Windows).
  virtual void sync() = 0;
};

// The host's run loop: descriptors the plug-in asked to be told about, and
// timers. Handlers run on the thread that calls pump.
class RunLoop {
 public:
  using Handler = std::function<void()>;
  int addDescriptor(int fd, Handler handler);  // Linux: called while fd is readable
  int addTimer(int milliseconds, Handler handler);
  void remove(int id);                         // a descriptor or a timer; safe inside a handler
  size_t count() const { return entries_.size(); }
  // Runs handlers (and on Windows dispatches the thread's messages) for
  // `seconds`, or until `until` answers true.
  void pump(double seconds, const std::function<bool()>& until = nullptr);

 private:
  struct Entry {
    int id;
    int fd;  // -1 for a timer
    int period;
    double due;
    Handler handler;
  };
  std::vector<Entry> entries_;
  int next_ = 1;
};

double now();

// A user's gestures on the screen, the run loop pumped between the steps as
// the host's would be: a vertical drag in five moves (the button held at the
// end when release is false), a click, a wheel notch (up: button 4).
void drag(Display& display, RunLoop& loop, float x, float y, float dy, bool release = true);
void click(Display& display, RunLoop& loop, float x, float y);
void wheel(Display& display, RunLoop& loop, float x, float y, bool up);

// The pixels of a rectangle of a window (in the window's coordinates), as
// the screen shows them; empty if the window cannot be read.
std::vector<uint32_t> pixelsOf(Display& display, Window window, int x0, int y0, int x1, int y1);

// The process's resident memory in kB and its open descriptors (Linux) or
// handles (Windows), for growth checks.
long residentKilobytes();
long openHandles();

// A sanitizer's own bookkeeping grows with every thread and allocation:
// memory growth says nothing in such a build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryGrowthMeaningful = false;
#else
inline constexpr bool kMemoryGrowthMeaningful = true;
#endif

// The options of the hosts' `gui` command.
struct EditorOptions {
  double scale = 0.0;    // 0: the host sets none
  int cycles = 0;        // open and close this often at the end, half of them with the parent destroyed first
  bool process = false;  // a thread processes all the while (what processing is, is the format's)
};
// --process, --scale S and --cycles N, in any order; false at anything else.
bool parseEditorOptions(int count, char* const* args, EditorOptions& options);

// The host's audio thread: `block` every 2 ms until stopped.
class ProcessingThread {
 public:
  ~ProcessingThread() { stop(); }
  void start(std::function<void()> block);
  void stop();
  long blocks() const { return blocks_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> blocks_{0};
};

// What the host heard from the editor, in order, from any thread: 'b' a
// gesture's begin, 'e' its end, the format's letter for a value; each of a
// parameter (or port).
class Heard {
 public:
  void add(char kind, uint32_t id);
  void clear();
  size_t size();
  bool ended();  // the last is an end
  // "b5 v5 e5": begin, value, end of parameter 5.
  std::string kinds();
  // A begin, at least one more, an end, all of `id`.
  bool bracketed(uint32_t id);

 private:
  struct Event {
    char kind;
    uint32_t id;
  };
  std::mutex mutex_;
  std::vector<Event> events_;
};

// Opens and closes the editor `cycles` times after up to ten to warm up
// (openAndClose(i) is one cycle, false when the editor did not open), then
// checks that no handle and no memory stayed behind.
void checkCycles(int cycles, RunLoop& loop, const std::function<bool(int)>& openAndClose);

}  // namespace guikit
