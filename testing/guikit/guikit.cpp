/*
 * Puts a parent window on the real desktop, sends it pointer and key input, reads its pixels back
 * from the screen and runs timers in a loop. Display hides a Win32 and an XCB backend, and each
 * platform also has its own RunLoop::pump and its own process counters. The drag, click and wheel
 * helpers send input through Display and then pump the loop, since the window under test handles
 * nothing until messages, timers or descriptors are served. Both pumps share entries_, where a
 * negative fd marks a timer.
 */
#include "testing/guikit/guikit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "testing/hostkit/hostkit.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#endif

namespace guikit {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A flag that takes a value matches only if another argument follows, so a trailing --scale ends
// in the last branch and gives false. Options read before that point stay set.
bool parseEditorOptions(int count, char* const* args, EditorOptions& options) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(args[i], "--process") == 0)
      options.process = true;
    else if (std::strcmp(args[i], "--scale") == 0 && i + 1 < count)
      options.scale = std::atof(args[++i]);
    else if (std::strcmp(args[i], "--cycles") == 0 && i + 1 < count)
      options.cycles = std::atoi(args[++i]);
    else
      return false;
  }
  return true;
}

// The thread keeps its own copy of block, and blocks_ goes up after the call returns, so it counts
// finished blocks.
void ProcessingThread::start(std::function<void()> block) {
  thread_ = std::thread([this, block] {
    while (!stop_.load()) {
      block();
      blocks_.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

// The join waits for a block in progress, so the thread runs nothing more once this returns.
// Without a started thread there is nothing to join.
void ProcessingThread::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Events can be added on one thread while another reads them. The methods of Heard below take the
// same lock and do not call one another, since this mutex must not be locked twice by one thread.
void Heard::add(char kind, uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({kind, id});
}

void Heard::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

size_t Heard::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

bool Heard::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !events_.empty() && events_.back().kind == 'e';
}

// Events of kind b and e, both with id 3, give "b3 e3"; no events give an empty string.
std::string Heard::kinds() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string s;
  for (const Event& e : events_) s += (s.empty() ? "" : " ") + std::string(1, e.kind) + std::to_string(e.id);
  return s;
}

// Needs a b first, an e last, at least one event between them and the same id throughout. For id
// 3, "b3 v3 e3" passes and "b3 e3" does not; the kind of the inner events is not looked at.
bool Heard::bracketed(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() < 3 || events_.front().kind != 'b' || events_.back().kind != 'e') return false;
  for (const Event& e : events_)
    if (e.id != id) return false;
  return true;
}

// Up to ten warm-up cycles run before the baseline is read, so what is allocated once on first use
// does not count as growth. With cycles at 100 there are 110 calls and the baseline is read before
// call 10; with 3 there are 6 and it is read before call 3.
void checkCycles(int cycles, RunLoop& loop, const std::function<bool(int)>& openAndClose) {
  long handles = -1, memory = -1;
  const int warm = std::min(10, cycles);
  for (int i = 0; i < cycles + warm; ++i) {
    if (i == warm) {
      handles = openHandles();
      memory = residentKilobytes();
    }
    if (!openAndClose(i)) {
      hostkit::expect(false, "cycle " + std::to_string(i) + " opens");
      break;
    }
  }
  // Gives work still pending after the last close a chance to run before the final readings.
  loop.pump(0.1);
  const long grownHandles = openHandles() - handles;
  const long grownMemory = residentKilobytes() - memory;
  std::printf("%d cycles: handles %+ld, resident memory %+ld kB\n", cycles, grownHandles, grownMemory);
  hostkit::expect(grownHandles == 0, "open and close leave no handle behind");
  // Handles must match exactly, but resident memory also moves with the allocator's caching, so
  // growth below 4096 kB passes.
  if (kMemoryGrowthMeaningful) hostkit::expect(grownMemory < 4096, "open and close leave no memory behind");
}

namespace {
void moveTo(Display& d, float x, float y) { d.move(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f)); }
}  // namespace

// Covers dy in five equal steps and pumps after each, so the window sees a moving pointer and not
// one jump: from y 100 with dy 50 it goes to 110, 120, 130, 140 and 150. With release false the
// button is still down on return, and letting it go is up to the caller.
void drag(Display& display, RunLoop& loop, float x, float y, float dy, bool release) {
  moveTo(display, x, y);
  loop.pump(0.05);
  display.button(1, true);
  loop.pump(0.05);
  for (int i = 1; i <= 5; ++i) {
    moveTo(display, x, y + dy * static_cast<float>(i) / 5.0f);
    loop.pump(0.03);
  }
  if (release) {
    display.button(1, false);
    loop.pump(0.1);
  }
}

void click(Display& display, RunLoop& loop, float x, float y) {
  moveTo(display, x, y);
  loop.pump(0.05);
  display.button(1, true);
  display.button(1, false);
  loop.pump(0.15);
}

// Buttons 4 and 5 are the X11 convention for wheel up and down. The Win32 display turns the press
// into a wheel event and ignores the release, so the pair makes one notch on both.
void wheel(Display& display, RunLoop& loop, float x, float y, bool up) {
  moveTo(display, x, y);
  loop.pump(0.05);
  display.button(up ? 4 : 5, true);
  display.button(up ? 4 : 5, false);
  loop.pump(0.15);
}

// Coordinates are relative to the window, with x1 and y1 exclusive, and are clipped to it: x from
// -5 to 3 yields three pixels a row. The result is row by row, and empty if the grab fails or
// nothing is left after clipping.
std::vector<uint32_t> pixelsOf(Display& display, Window window, int x0, int y0, int x1, int y1) {
  std::vector<uint32_t> all, part;
  Geometry g;
  if (!display.grab(window, all, g)) return part;
  for (int y = std::max(0, y0); y < y1 && y < g.height; ++y)
    for (int x = std::max(0, x0); x < x1 && x < g.width; ++x) part.push_back(all[static_cast<size_t>(y) * g.width + x]);
  return part;
}

int RunLoop::addDescriptor(int fd, Handler handler) {
  entries_.push_back({next_, fd, 0, 0.0, std::move(handler)});
  return next_++;
}

// A period under 1 ms is raised to 1, as a timer with period 0 would be due on every pass. The
// first call comes one full period from now; due is in seconds on the clock of now().
int RunLoop::addTimer(int milliseconds, Handler handler) {
  const int period = std::max(1, milliseconds);
  entries_.push_back({next_, -1, period, now() + period / 1000.0, std::move(handler)});
  return next_++;
}

void RunLoop::remove(int id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
                 entries_.end());
}

#if defined(_WIN32)

namespace {

// Paints the same grey as the X11 parent's background. Returning 1 tells Windows that the
// background is done.
LRESULT CALLBACK parentProcedure(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(RGB(0x50, 0x50, 0x50));
    FillRect(reinterpret_cast<HDC>(w), &r, b);
    DeleteObject(b);
    return 1;
  }
  return DefWindowProcW(h, m, w, l);
}

class Win32Display final : public Display {
 public:
  Win32Display() {
    WNDCLASSW c = {};
    c.lpfnWndProc = parentProcedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.lpszClassName = L"GuikitParent";
    RegisterClassW(&c);
  }

  // Topmost, because grab copies from the screen and would pick up a window lying over this one. A
  // bare popup has no frame, so its client area fills the whole window rectangle.
  Window createParent(int x, int y, int width, int height) override {
    HWND h = CreateWindowExW(WS_EX_TOPMOST, L"GuikitParent", L"host", WS_POPUP | WS_VISIBLE, x, y, width, height,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(h);
    return reinterpret_cast<Window>(h);
  }
  void destroy(Window w) override { DestroyWindow(reinterpret_cast<HWND>(w)); }
  void resize(Window w, int width, int height) override {
    SetWindowPos(reinterpret_cast<HWND>(w), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  Window firstChild(Window parent) override {
    return reinterpret_cast<Window>(GetWindow(reinterpret_cast<HWND>(parent), GW_CHILD));
  }
  bool geometry(Window w, Geometry& g) override {
    HWND h = reinterpret_cast<HWND>(w);
    RECT r;
    if (!IsWindow(h) || !GetWindowRect(h, &r)) return false;
    g = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    return true;
  }
  bool grab(Window w, std::vector<uint32_t>& pixels, Geometry& g) override {
    if (!geometry(w, g) || g.width <= 0 || g.height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = g.width;
    // A negative height makes the bitmap top-down, so row 0 is the top row, as pixelsOf expects.
    info.bmiHeader.biHeight = -g.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool ok = BitBlt(memory, 0, 0, g.width, g.height, screen, g.x, g.y, SRCCOPY) != 0;
    // GDI may batch its calls, so the copy has to be flushed before bits is read directly.
    GdiFlush();
    if (ok) {
      const uint32_t* p = static_cast<const uint32_t*>(bits);
      pixels.assign(p, p + static_cast<size_t>(g.width) * g.height);
      // The top byte carries no colour; clearing it leaves 0xRRGGBB, which can be compared
      // directly.
      for (uint32_t& v : pixels) v &= 0xFFFFFF;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
  }
  // SetCursorPos sets the exact pixel and SendInput adds a real mouse move event. The stored
  // position is what at() puts into later button events.
  void move(int x, int y) override {
    x_ = x;
    y_ = y;
    SetCursorPos(x, y);
    INPUT in = at(MOUSEEVENTF_MOVE);
    SendInput(1, &in, sizeof in);
  }
  // Every button event carries the pointer's place: the desktop may not have
  // caught up with the last move when it comes.
  void button(int button, bool down) override {
    INPUT in = at(MOUSEEVENTF_MOVE);
    if (button == 1) {
      in.mi.dwFlags |= down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    } else if (button == 4 || button == 5) {
      // The press alone stands for the whole notch; acting on the release too would scroll twice.
      if (!down) return;
      in.mi.dwFlags |= MOUSEEVENTF_WHEEL;
      in.mi.mouseData = static_cast<DWORD>(button == 4 ? WHEEL_DELTA : -WHEEL_DELTA);
    } else {
      return;
    }
    SendInput(1, &in, sizeof in);
  }
  // Characters go as Unicode input, which does not depend on the keyboard layout, while a newline
  // goes as the Return key so that the window sees a key press.
  void type(const std::string& text) override {
    for (char c : text) {
      INPUT in[2] = {};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      if (c == '\n') {
        in[0].ki.wVk = in[1].ki.wVk = VK_RETURN;
      } else {
        // Passing through unsigned char stops sign extension: byte 0xE9 stays 0x00E9 and does not
        // become 0xFFE9.
        in[0].ki.wScan = in[1].ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE;
      }
      in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
      SendInput(2, in, sizeof in[0]);
    }
  }
  void sync() override {}

 private:
  // Absolute mouse input spans 0 to 65535 across the primary screen, whatever its size. On a
  // screen 1920 wide, x 0 maps to 0 and x 1919 to 65535.
  INPUT at(DWORD flags) const {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>(x_ * 65535.0 / (GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
    in.mi.dy = static_cast<LONG>(y_ * 65535.0 / (GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    return in;
  }
  int x_ = 0, y_ = 0;
};

}  // namespace

std::unique_ptr<Display> Display::open(std::string&) { return std::make_unique<Win32Display>(); }

// Serves messages, then due timers, then tests until, so even with seconds at 0 one full pass is
// made.
void RunLoop::pump(double seconds, const std::function<bool()>& until) {
  const double end = now() + seconds;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    const double t = now();
    // Goes by index and rechecks the size, because a handler may add or remove entries and so
    // invalidate iterators.
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].fd < 0 && entries_[i].due <= t) {
        // Moved on before the handler runs, since afterwards index i may hold another entry.
        // Counting from t drops missed periods: a 10 ms timer served 35 ms late is next due 10 ms
        // from now, with no burst to catch up.
        entries_[i].due = t + entries_[i].period / 1000.0;
        Handler h = entries_[i].handler;  // may remove itself
        h();
      }
    if ((until && until()) || now() >= end) return;
    // Wakes early on input and otherwise after 5 ms, which bounds how late a timer or until is
    // noticed while the loop is idle.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

long residentKilobytes() {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  return K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? static_cast<long>(c.WorkingSetSize / 1024) : -1;
}

// Windows counts window and drawing objects apart from kernel handles, so the three are added to
// let a leak of any of them show.
long openHandles() {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return static_cast<long>(handles + GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) +
                           GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
}

#else

namespace {

constexpr uint32_t kEnterKeysym = 0xff0d, kShiftKeysym = 0xffe1;

class X11Display final : public Display {
 public:
  bool open(std::string& error) {
    c_ = xcb_connect(nullptr, nullptr);
    if (!c_ || xcb_connection_has_error(c_)) {
      error = "no X server (DISPLAY)";
      return false;
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    min_ = setup->min_keycode;
    // A missing reply is not an error: per_ stays 0, keycodeOf then finds nothing and type skips
    // its characters.
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    if (r) {
      per_ = r->keysyms_per_keycode;
      const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r);
      // The reply length is in units of four bytes, the size of one keysym, so it is also the
      // number of keysyms.
      keysyms_.assign(s, s + r->length);
      std::free(r);
    }
    return true;
  }
  // Also runs after a failed open, since xcb requires a connection in error to be disconnected
  // too.
  ~X11Display() override {
    if (c_) xcb_disconnect(c_);
  }

  Window createParent(int x, int y, int width, int height) override {
    const xcb_window_t w = xcb_generate_id(c_);
    // The values must stand in the order of their mask bits: background, override-redirect,
    // events. Override-redirect keeps a window manager from moving or framing the window.
    const uint32_t values[] = {0x505050, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, w);
    sync();
    return w;
  }
  void destroy(Window w) override {
    xcb_destroy_window(c_, static_cast<xcb_window_t>(w));
    sync();
  }
  void resize(Window w, int width, int height) override {
    const uint32_t v[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(c_, static_cast<xcb_window_t>(w), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    sync();
  }
  Window firstChild(Window parent) override {
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, static_cast<xcb_window_t>(parent)), nullptr);
    Window child = 0;
    if (r && xcb_query_tree_children_length(r) > 0) child = xcb_query_tree_children(r)[0];
    std::free(r);
    return child;
  }
  bool geometry(Window w, Geometry& g) override {
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, static_cast<xcb_window_t>(w)), nullptr);
    if (!r) return false;
    // The geometry reply is relative to the window's parent, so the origin is translated to root
    // coordinates, which grab needs to read from the root.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, static_cast<xcb_window_t>(w), screen_->root, 0, 0), nullptr);
    g = {t ? t->dst_x : r->x, t ? t->dst_y : r->y, r->width, r->height};
    std::free(t);
    std::free(r);
    return true;
  }
  bool grab(Window w, std::vector<uint32_t>& pixels, Geometry& g) override {
    if (!geometry(w, g)) return false;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(g.x),
                          static_cast<int16_t>(g.y), static_cast<uint16_t>(g.width), static_cast<uint16_t>(g.height), ~0u),
        nullptr);
    if (!r) return false;
    const uint32_t* p = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    const size_t n = static_cast<size_t>(g.width) * g.height;
    // With fewer than four bytes a pixel the data would be shorter than n values, and the copy
    // would read past its end.
    const bool ok = static_cast<size_t>(xcb_get_image_data_length(r)) >= n * 4;
    if (ok) {
      pixels.assign(p, p + n);
      for (uint32_t& v : pixels) v &= 0xFFFFFF;
    }
    std::free(r);
    return ok;
  }
  void move(int x, int y) override {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
  }
  void button(int button, bool down) override {
    xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
  }
  void type(const std::string& text) override {
    for (char ch : text) {
      // For printable Latin-1 characters the keysym equals the character code, so just the newline
      // needs a keysym of its own.
      const uint32_t sym = ch == '\n' ? kEnterKeysym : static_cast<unsigned char>(ch);
      bool shifted = false;
      const uint8_t code = keycodeOf(sym, shifted);
      if (!code) continue;
      // shifted has already been read here, so the second lookup may overwrite it.
      const uint8_t shift = shifted ? keycodeOf(kShiftKeysym, shifted) : 0;
      if (shift) key(shift, true);
      key(code, true);
      key(code, false);
      if (shift) key(shift, false);
    }
    sync();
  }
  // xcb buffers requests. Waiting for a reply, here to a cheap query, flushes them and returns
  // after the server has processed the earlier ones.
  void sync() override {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  void key(uint8_t code, bool down) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // The table holds per_ keysyms for each keycode; column 0 is the plain key, column 1 the shifted
  // one, and further columns are passed over. With min_ 8 and per_ 7, index 15 is column 1 of row
  // 2: keycode 10 with Shift. Returns 0, which is no valid keycode, if nothing matches.
  uint8_t keycodeOf(uint32_t keysym, bool& shifted) const {
    for (size_t i = 0; per_ && i < keysyms_.size(); ++i)
      if (keysyms_[i] == keysym && i % per_ < 2) {
        shifted = i % per_ == 1;
        return static_cast<uint8_t>(min_ + i / per_);
      }
    return 0;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  uint8_t min_ = 8, per_ = 0;
  std::vector<xcb_keysym_t> keysyms_;
};

}  // namespace

std::unique_ptr<Display> Display::open(std::string& error) {
  auto d = std::make_unique<X11Display>();
  if (!d->open(error)) return nullptr;
  return d;
}

// Sleeps in poll until a descriptor is ready, the earliest timer is due or the time is up, then
// serves descriptors before timers. The wait is capped at 50 ms so that until is tested regularly.
void RunLoop::pump(double seconds, const std::function<bool()>& until) {
  const double end = now() + seconds;
  std::vector<pollfd> fds;
  // Runs parallel to fds. Handlers may change entries_, so a ready descriptor is looked up again
  // by id, and one removed by an earlier handler is not called.
  std::vector<int> ids;
  for (;;) {
    double next = end;
    fds.clear();
    ids.clear();
    for (const Entry& e : entries_) {
      if (e.fd >= 0) {
        fds.push_back({e.fd, POLLIN, 0});
        ids.push_back(e.id);
      } else {
        next = std::min(next, e.due);
      }
    }
    // An overdue timer makes the difference negative, and poll takes a negative timeout as wait
    // forever, hence the floor of 0.
    const int timeout = std::max(0, static_cast<int>((next - now()) * 1000.0));
    if (poll(fds.data(), fds.size(), std::min(timeout, 50)) > 0)
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
          for (size_t k = 0; k < entries_.size(); ++k)
            if (entries_[k].id == ids[i]) {
              Handler h = entries_[k].handler;
              h();
              break;
            }
    const double t = now();
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].fd < 0 && entries_[i].due <= t) {
        // Set before the call, as the handler may remove this entry or shift the others.
        entries_[i].due = t + entries_[i].period / 1000.0;
        Handler h = entries_[i].handler;
        h();
      }
    if ((until && until()) || now() >= end) return;
  }
}

long residentKilobytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  // statm counts in pages: with 4096-byte pages, 500 resident pages give 2000 kB.
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long openHandles() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  // The count includes the two dot entries and the descriptor opendir itself holds. They are there
  // on each call, so they cancel out when two readings are subtracted.
  long n = 0;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

#endif

}  // namespace guikit
