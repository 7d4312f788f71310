// The editor's Win32 child window, through user32 and gdi32 only: a window
// class of this module's own (its name carries the module's address, so two
// copies or formats of the plug-in never share one), registered when the
// first editor opens and unregistered when the last closes; a timer of the
// window (no timer callback that could outlive the module).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "editor/window/window.h"

namespace vantorelle::editor {
namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 33;

// The function's own address identifies the module that contains it, whichever program loaded it.
// The reference count is left alone, so the handle needs no release and does not keep the module
// loaded.
HINSTANCE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &module);
  return module;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

// The class, shared by this module's open editors.
class WindowClass {
 public:
  // Counts a user only on success, so a failed call must not be paired with release(). The lock
  // makes the check, the registration and the count one step.
  bool acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ == 0) {
      swprintf(name_, sizeof name_ / sizeof name_[0], L"VantorelleEditor_%p", static_cast<void*>(thisModule()));
      WNDCLASSEXW c = {};
      c.cbSize = sizeof c;
      c.lpfnWndProc = windowProcedure;
      c.hInstance = thisModule();
      c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      c.lpszClassName = name_;
      if (!RegisterClassExW(&c)) return false;
    }
    ++users_;
    return true;
  }
  // Once the last window of the class is gone.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ > 0 && --users_ == 0) UnregisterClassW(name_, thisModule());
  }
  const wchar_t* name() const { return name_; }

 private:
  std::mutex mutex_;
  int users_ = 0;
  wchar_t name_[64] = {};
};

WindowClass& windowClass() {
  static WindowClass c;
  return c;
}

// Shift and Control mean the same here.
uint32_t modifiers(WPARAM wp) { return wp & (MK_SHIFT | MK_CONTROL) ? kFineModifier : 0; }

class Win32Window final : public EditorWindow {
 public:
  explicit Win32Window(Editor& editor) : editor_(editor) {}

  // The window has to go before the class, as Windows refuses to unregister a class that still has
  // windows. DestroyWindow calls back into message(), which uses editor_, so the editor must
  // outlive this object. If the host's window took ours with it, hwnd_ is already null and only
  // the class is released.
  ~Win32Window() override {
    if (hwnd_) {
      KillTimer(hwnd_, kTimer);
      DestroyWindow(hwnd_);  // WM_NCDESTROY clears hwnd_
    }
    if (registered_) windowClass().release();
  }

  bool open(HWND parent, std::string& error) {
    if (!IsWindow(parent)) {
      error = "the host's window does not exist";
      return false;
    }
    if (!windowClass().acquire()) {
      error = "the window class cannot be registered";
      return false;
    }
    // Set before the window is created, so that the destructor gives the class back even if
    // creation fails.
    registered_ = true;
    // The last argument, this, reaches windowProcedure in WM_NCCREATE.
    hwnd_ = CreateWindowExW(0, windowClass().name(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                            editor_.width(), editor_.height(), parent, nullptr, thisModule(), this);
    if (!hwnd_) {
      error = "the child window cannot be made";
      return false;
    }
    // Without a callback the timer arrives as WM_TIMER in the window procedure, about 30 times a
    // second.
    SetTimer(hwnd_, kTimer, kTimerMs, nullptr);
    return true;
  }

  void resize() override {
    if (!hwnd_) return;
    SetWindowPos(hwnd_, nullptr, 0, 0, editor_.width(), editor_.height(), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  void setVisible(bool visible) override {
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }

  // Advances the editor, repaints the canvas if needed and invalidates only the painted part;
  // WM_PAINT then copies it. The timer calls this, and so do clicks and keys, to show their effect
  // without waiting for the next tick.
  void idle() override {
    if (!hwnd_) return;
    editor_.tick(steadySeconds());
    if (editor_.needsPaint()) {
      editor_.paint();
      const Canvas::Clip r = editor_.painted();
      const RECT rect = {r.x0, r.y0, r.x1, r.y1};
      InvalidateRect(hwnd_, &rect, FALSE);
    }
    const bool wants = editor_.wantsKeys();
    // Focus moves only when the wish for keys changes, so the host keeps its keyboard the rest of
    // the time.
    if (wants != haveKeys_) {
      haveKeys_ = wants;
      if (wants) {
        previousFocus_ = SetFocus(hwnd_);
      } else if (GetFocus() == hwnd_) {
        // Handed back only while this window still holds it, so a focus the user has moved
        // elsewhere is left alone. If the earlier window is gone the parent gets it.
        SetFocus(previousFocus_ && IsWindow(previousFocus_) ? previousFocus_ : GetParent(hwnd_));
      }
    }
  }

  int fileDescriptor() const override { return -1; }
  uintptr_t handle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }
  bool gone() const override { return hwnd_ == nullptr; }

  LRESULT message(UINT message, WPARAM wp, LPARAM lp) {
    // The casts to short keep the sign: with the mouse captured, positions left of or above the
    // window are negative, so 0xFFFB must read as -5.
    const float x = static_cast<float>(static_cast<short>(LOWORD(lp)));
    const float y = static_cast<float>(static_cast<short>(HIWORD(lp)));
    switch (message) {
      case WM_TIMER:
        if (wp == kTimer) idle();
        return 0;
      case WM_ERASEBKGND:
        // Claims the background is erased, which avoids a flash before the canvas is copied over
        // it.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        const Canvas& c = editor_.canvas();
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = c.width();
        info.bmiHeader.biHeight = -c.height();  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, c.width(), c.height(), 0, 0, 0, c.height(), c.pixels(), &info, DIB_RGB_COLORS);
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_LBUTTONDOWN:
        // Capture keeps the moves and the release coming when a drag leaves the window.
        SetCapture(hwnd_);
        editor_.mouseDown(x, y, modifiers(wp), static_cast<uint32_t>(GetMessageTime()));
        idle();
        return 0;
      case WM_LBUTTONUP:
        // Has to precede ReleaseCapture, which sends WM_CAPTURECHANGED at once and would cancel
        // the gesture before it could end normally.
        editor_.mouseUp(x, y, modifiers(wp));
        if (GetCapture() == hwnd_) ReleaseCapture();
        idle();
        return 0;
      case WM_CAPTURECHANGED:
        editor_.cancelGestures();
        return 0;
      case WM_MOUSEMOVE:
        if (!tracking_) {
          TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd_, 0};
          // A request covers one leave only, so WM_MOUSELEAVE clears the flag and the next move
          // asks again.
          tracking_ = TrackMouseEvent(&t) != 0;
        }
        editor_.mouseMove(x, y, modifiers(wp));
        return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        editor_.mouseLeave();
        return 0;
      case WM_MOUSEWHEEL: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};  // screen coordinates
        ScreenToClient(hwnd_, &p);
        // Fine wheels send parts of a notch, which are saved up: with a WHEEL_DELTA of 120, three
        // steps of 50 make one notch and leave 30. Division truncates towards zero, so both
        // directions behave alike.
        wheelDelta_ += GET_WHEEL_DELTA_WPARAM(wp);
        const int notches = wheelDelta_ / WHEEL_DELTA;
        wheelDelta_ -= notches * WHEEL_DELTA;
        if (notches) editor_.wheel(static_cast<float>(p.x), static_cast<float>(p.y), notches, modifiers(GET_KEYSTATE_WPARAM(wp)));
        return 0;
      }
      case WM_KEYDOWN: {
        Key key;
        switch (wp) {
          case VK_BACK: key = Key::backspace; break;
          case VK_DELETE: key = Key::del; break;
          case VK_RETURN: key = Key::enter; break;
          case VK_ESCAPE: key = Key::escape; break;
          case VK_LEFT: key = Key::left; break;
          case VK_RIGHT: key = Key::right; break;
          case VK_HOME: key = Key::home; break;
          case VK_END: key = Key::end; break;
          case VK_TAB: key = Key::tab; break;
          default: return DefWindowProcW(hwnd_, message, wp, lp);  // characters come as WM_CHAR
        }
        editor_.key(key);
        idle();
        return 0;
      }
      case WM_CHAR:
        // Control characters are dropped; Backspace, Enter, Escape and Tab were already handled in
        // WM_KEYDOWN.
        if (wp >= 0x20 && wp != 0x7F) {
          editor_.key(Key::character, static_cast<uint32_t>(wp));
          idle();
        }
        return 0;
      case WM_NCDESTROY:
        // With the host's window, or by us: no message reaches us after this.
        editor_.cancelGestures();
        // Clearing the pointer sends later messages to the default procedure, and the null hwnd_
        // makes gone() true and the other methods do nothing.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wp, lp);
    }
  }

  HWND hwnd_ = nullptr;

 private:
  Editor& editor_;
  bool registered_ = false;
  bool tracking_ = false;
  bool haveKeys_ = false;
  HWND previousFocus_ = nullptr;
  int wheelDelta_ = 0;
};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto* w = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    // Stored here because messages arrive before CreateWindowExW returns, and message() needs the
    // handle. Messages before WM_NCCREATE find no pointer and take the default path.
    w->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  auto* w = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return w ? w->message(message, wp, lp) : DefWindowProcW(hwnd, message, wp, lp);
}

}  // namespace

std::unique_ptr<EditorWindow> openEditorWindow(uintptr_t parent, Editor& editor, std::string& error) {
  if (parent == 0) {
    error = "no host window";
    return nullptr;
  }
  auto window = std::make_unique<Win32Window>(editor);
  // On failure the unique_ptr's destructor undoes whatever open() had achieved, and error holds
  // the reason.
  if (!window->open(reinterpret_cast<HWND>(parent), error)) return nullptr;
  return window;
}

// The starting point is arbitrary; only differences between two calls mean anything.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double systemScale(uintptr_t parent) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up at run time, since older Windows lacks the function and a direct import would keep
  // the module from loading there.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto getDpi = user32 ? reinterpret_cast<GetDpiForWindowFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                             : nullptr;
  UINT dpi = 0;
  if (getDpi && parent) dpi = getDpi(reinterpret_cast<HWND>(parent));
  // Reached without the function, without a parent or when it returns 0; the screen's resolution
  // serves instead. 96 dpi is scale 1, so 144 gives 1.5.
  if (!dpi) {
    HDC dc = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(nullptr, dc);
  }
  return dpi ? dpi / 96.0 : 1.0;
}

}  // namespace vantorelle::editor
