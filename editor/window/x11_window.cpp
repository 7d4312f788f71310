// The editor's X11 child window, through an xcb connection of its own:
// errors come back as values (a vanished parent cannot end the host, as
// Xlib's default error handler would), and libxcb is loaded only when the
// first editor opens, so the plug-in loads and processes where no X
// library exists.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/window/window.h"

namespace vantorelle::editor {
namespace {

// The libxcb functions the window uses.
struct Xcb {
// One list drives both the pointer fields and the dlsym calls below, so a function added here is
// declared and loaded together, and from then on the library must export it for loading to
// succeed.
#define VANTORELLE_XCB_FUNCTIONS(X)                                                                   \
  X(xcb_connect) X(xcb_disconnect) X(xcb_connection_has_error) X(xcb_get_file_descriptor)             \
  X(xcb_get_setup) X(xcb_setup_roots_iterator) X(xcb_screen_next) X(xcb_setup_pixmap_formats)         \
  X(xcb_setup_pixmap_formats_length) X(xcb_screen_allowed_depths_iterator) X(xcb_depth_next)           \
  X(xcb_depth_visuals_iterator) X(xcb_visualtype_next) X(xcb_generate_id) X(xcb_create_window_checked)  \
  X(xcb_change_property) X(xcb_map_window) X(xcb_unmap_window) X(xcb_configure_window) X(xcb_create_gc) X(xcb_put_image)   \
  X(xcb_poll_for_event) X(xcb_flush) X(xcb_request_check) X(xcb_intern_atom) X(xcb_intern_atom_reply)  \
  X(xcb_get_maximum_request_length) X(xcb_destroy_window) X(xcb_get_geometry) X(xcb_get_geometry_reply) \
  X(xcb_get_keyboard_mapping) X(xcb_get_keyboard_mapping_reply) X(xcb_get_keyboard_mapping_keysyms)     \
  X(xcb_set_input_focus) X(xcb_get_input_focus) X(xcb_get_input_focus_reply)
// decltype does not evaluate its operand, so the header supplies the exact function type without
// making the plug-in link against libxcb.
#define VANTORELLE_XCB_POINTER(name) decltype(&::name) name = nullptr;
  VANTORELLE_XCB_FUNCTIONS(VANTORELLE_XCB_POINTER)
#undef VANTORELLE_XCB_POINTER
};

// Loaded once and kept: the host's own toolkit holds the library anyway,
// and no function of it may vanish while a connection of ours lives.
const Xcb* loadXcb(std::string& error) {
  // The initialiser runs once, on the first call, and its result stays: a failed load is
  // remembered as null and not tried again.
  static const Xcb* const loaded = []() -> const Xcb* {
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Xcb x;
    bool complete = true;
// `complete` stays false after the first missing symbol, so one absent function rejects the whole
// library and no caller has to test single pointers.
#define VANTORELLE_XCB_LOAD(name)                                                  \
  x.name = reinterpret_cast<decltype(x.name)>(dlsym(library, #name));             \
  complete = complete && x.name != nullptr;
    VANTORELLE_XCB_FUNCTIONS(VANTORELLE_XCB_LOAD)
#undef VANTORELLE_XCB_LOAD
    return complete ? &x : nullptr;
  }();
  // Set outside the initialiser so that each failing call gets the reason, not just the first one.
  // A missing symbol gives the same text as a missing library.
  if (!loaded) error = "the X library libxcb.so.1 cannot be loaded";
  return loaded;
}

// Keysyms the editor understands.
constexpr uint32_t kBackSpace = 0xff08, kTab = 0xff09, kReturn = 0xff0d, kEscape = 0xff1b, kHome = 0xff50,
                   kLeft = 0xff51, kRight = 0xff53, kEnd = 0xff57, kKeypadEnter = 0xff8d, kKeypadHome = 0xff95,
                   kKeypadLeft = 0xff96, kKeypadRight = 0xff98, kKeypadEnd = 0xff9c, kKeypadDelete = 0xff9f,
                   kKeypadFirst = 0xff80, kKeypadLast = 0xffbd, kDelete = 0xffff;

// Turns a keysym into the editor's key. `character` is 0 for the named keys; on false `key` is
// left unwritten, so callers must test the result before they read it.
bool keyOf(uint32_t keysym, Key& key, uint32_t& character) {
  character = 0;
  switch (keysym) {
    case kBackSpace: key = Key::backspace; return true;
    case kDelete: case kKeypadDelete: key = Key::del; return true;
    case kReturn: case kKeypadEnter: key = Key::enter; return true;
    case kEscape: key = Key::escape; return true;
    case kLeft: case kKeypadLeft: key = Key::left; return true;
    case kRight: case kKeypadRight: key = Key::right; return true;
    case kHome: case kKeypadHome: key = Key::home; return true;
    case kEnd: case kKeypadEnd: key = Key::end; return true;
    case kTab: key = Key::tab; return true;
    default: break;
  }
  // For example keypad 5 is 0xffb5, and less 0xff80 that is 0x35, the ASCII '5'.
  if (keysym >= 0xffaa && keysym <= 0xffb9) {  // keypad * + , - . / 0-9: their ASCII less 0xff80
    key = Key::character;
    character = keysym - 0xff80;
    return true;
  }
  if (keysym >= 0x20 && keysym <= 0x7e) {  // Latin-1 keysyms are their characters
    key = Key::character;
    character = keysym;
    return true;
  }
  return false;
}

// The constructor only stores references: open() must return true before any other method is used,
// though the destructor copes with an open() that stopped at any point. Events and repaints merely
// mark areas in pending_, and idle() sends them. Once gone_ is set it stays set, and resize(),
// setVisible() and idle() then do nothing.
class X11Window final : public EditorWindow {
 public:
  X11Window(const Xcb& x, Editor& editor) : x_(x), editor_(editor) {}

  ~X11Window() override {
    if (!connection_) return;
    // Our window dies with the connection in any case; destroying it first
    // takes it off the host's window at once. An error (the window already
    // gone) comes back as a value.
    if (window_ && !gone_) x_.xcb_destroy_window(connection_, window_);
    // xcb buffers requests, so the destroy request must be flushed before the connection closes.
    x_.xcb_flush(connection_);
    x_.xcb_disconnect(connection_);
  }

  bool open(uint32_t parent, std::string& error) {
    connection_ = x_.xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through the state of the object it returns, so the error check
    // is what counts. The destructor still disconnects that object.
    if (!connection_ || x_.xcb_connection_has_error(connection_)) {
      error = "no X server answers (DISPLAY)";
      return false;
    }
    const xcb_setup_t* setup = x_.xcb_get_setup(connection_);
    // present() sends the canvas memory as it stands, with no byte swapping.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
      error = "the X server wants images in another byte order";
      return false;
    }
    // The parent must exist; its root tells the screen.
    xcb_generic_error_t* e = nullptr;
    xcb_get_geometry_reply_t* geometry =
        x_.xcb_get_geometry_reply(connection_, x_.xcb_get_geometry(connection_, parent), &e);
    // `e` is still null when the call succeeded, and freeing null is harmless. xcb hands over
    // replies and errors as malloc'd memory that the caller must free.
    std::free(e);
    if (!geometry) {
      error = "the host's window does not exist";
      return false;
    }
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_screen_t* screen = nullptr;
    for (xcb_screen_iterator_t it = x_.xcb_setup_roots_iterator(setup); it.rem; x_.xcb_screen_next(&it))
      if (it.data->root == root) screen = it.data;
    if (!screen || !trueColour(setup, screen)) {
      error = "the screen has no 24-bit TrueColor visual";
      return false;
    }

    window_ = x_.xcb_generate_id(connection_);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    // The values must follow the order of the mask bits, lowest first: back pixel, border pixel,
    // event mask, colormap. Border and colormap are given explicitly because their defaults come
    // from the parent, and the server refuses those when the parent's depth or visual differs.
    const uint32_t values[] = {
        0x16181D, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        screen->default_colormap};
    // The root's depth and visual, whatever the parent's (a toolkit's ARGB
    // window): our pixels are 24-bit RGB.
    e = x_.xcb_request_check(connection_, x_.xcb_create_window_checked(
        connection_, screen->root_depth, window_, parent, 0, 0, static_cast<uint16_t>(editor_.width()),
        static_cast<uint16_t>(editor_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values));
    // The id was generated before the window existed, so it is reset to 0 to keep the destructor
    // from destroying a window that was never made.
    if (e) {
      std::free(e);
      window_ = 0;
      error = "the child window cannot be made";
      return false;
    }
    depth_ = screen->root_depth;
    // XEmbed: version 0, mapped.
    const xcb_atom_t info = atom("_XEMBED_INFO");
    const uint32_t embed[] = {0, 1};
    if (info) x_.xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, info, info, 32, 2, embed);
    gc_ = x_.xcb_generate_id(connection_);
    x_.xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    loadKeyboard(setup);
    // The server's limit counts units of four bytes: 65535 units become 262140 bytes.
    maxRequestBytes_ = static_cast<size_t>(x_.xcb_get_maximum_request_length(connection_)) * 4;
    // Mapping makes the server send Expose events once the window is visible; those mark the first
    // area for idle() to send.
    x_.xcb_map_window(connection_, window_);
    x_.xcb_flush(connection_);
    return true;
  }

  // Expects the editor to have its new size already. The whole area is only marked here; the
  // pixels go out with the next idle().
  void resize() override {
    if (gone_) return;
    const uint32_t size[] = {static_cast<uint32_t>(editor_.width()), static_cast<uint32_t>(editor_.height())};
    x_.xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    show({0, 0, editor_.width(), editor_.height()});
    x_.xcb_flush(connection_);
  }

  // The server keeps no pixels for an unmapped window. Showing it again brings Expose events,
  // which resend the area from the canvas.
  void setVisible(bool visible) override {
    if (gone_) return;
    if (visible)
      x_.xcb_map_window(connection_, window_);
    else
      x_.xcb_unmap_window(connection_, window_);
    x_.xcb_flush(connection_);
  }

  void idle() override {
    if (gone_) return;
    // Polling never blocks, and it returns null for a broken connection as well as for an empty
    // queue, hence the error check after the loop.
    while (xcb_generic_event_t* event = x_.xcb_poll_for_event(connection_)) {
      handle(*event);
      std::free(event);
    }
    if (x_.xcb_connection_has_error(connection_)) {
      gone_ = true;
      editor_.cancelGestures();
      return;
    }
    // A DestroyNotify handled in the loop above may have set gone_; nothing may be drawn to the
    // window after that.
    if (gone_) return;
    editor_.tick(steadySeconds());
    if (editor_.needsPaint()) {
      editor_.paint();
      show(editor_.painted());
    }
    // Runs even when nothing was painted, because an Expose or a resize may have marked an area
    // that needs only resending.
    present();
    followKeyboardWish();
    x_.xcb_flush(connection_);
  }

  int fileDescriptor() const override { return x_.xcb_get_file_descriptor(connection_); }
  uintptr_t handle() const override { return window_; }
  bool gone() const override { return gone_; }

 private:
  // Accepts just the layout present() relies on: 32 bits per pixel, rows without padding beyond
  // width * 4 bytes, and red, green and blue in 0xRRGGBB order. A root depth other than 24 is
  // refused.
  bool trueColour(const xcb_setup_t* setup, const xcb_screen_t* screen) const {
    bool format = false;
    const xcb_format_t* formats = x_.xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < x_.xcb_setup_pixmap_formats_length(setup); ++i)
      if (formats[i].depth == 24) format = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad == 32;
    if (!format || screen->root_depth != 24) return false;
    for (xcb_depth_iterator_t d = x_.xcb_screen_allowed_depths_iterator(screen); d.rem; x_.xcb_depth_next(&d))
      for (xcb_visualtype_iterator_t v = x_.xcb_depth_visuals_iterator(d.data); v.rem; x_.xcb_visualtype_next(&v))
        if (v.data->visual_id == screen->root_visual)
          return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                 v.data->green_mask == 0x00FF00 && v.data->blue_mask == 0x0000FF;
    return false;
  }

  // Creates the atom if the server does not know it yet; 0 means the request failed.
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = x_.xcb_intern_atom_reply(
        connection_, x_.xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }

  // Reads the keyboard table once, when the window opens. If the request fails, perKeycode_ stays
  // 0 and keysymOf() answers 0 for each key, so typing does nothing but the window still works.
  void loadKeyboard(const xcb_setup_t* setup) {
    minKeycode_ = setup->min_keycode;
    xcb_get_keyboard_mapping_reply_t* r = x_.xcb_get_keyboard_mapping_reply(
        connection_,
        x_.xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                    static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (!r) return;
    perKeycode_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = x_.xcb_get_keyboard_mapping_keysyms(r);
    // The reply's length counts four-byte units and a keysym takes four bytes, so it is also the
    // number of keysyms.
    keysyms_.assign(syms, syms + r->length);
    std::free(r);
  }

  uint32_t keysymOf(uint8_t keycode, uint16_t state) const {
    // Each keycode owns a row of perKeycode_ keysyms: with a minimum of 8 and 7 per row, keycode
    // 38 starts at 210 and its shifted keysym is at 211. A keycode below the minimum wraps to a
    // huge index, which the next line rejects before use.
    const size_t at = static_cast<size_t>(keycode - minKeycode_) * perKeycode_;
    if (keycode < minKeycode_ || perKeycode_ == 0 || at >= keysyms_.size()) return 0;
    const uint32_t plain = keysyms_[at];
    // An empty second column falls back to the first, so a key with no shifted keysym still works
    // while Shift is held.
    const uint32_t shifted = perKeycode_ > 1 && at + 1 < keysyms_.size() && keysyms_[at + 1] ? keysyms_[at + 1] : plain;
    const bool shift = (state & XCB_MOD_MASK_SHIFT) != 0, numLock = (state & XCB_MOD_MASK_2) != 0;
    // Keypad digits sit in the second column. Num Lock selects it and Shift reverses the choice:
    // with Num Lock alone the key types 7, with both it is Home again.
    if (plain >= kKeypadFirst && plain <= kKeypadLast) return numLock != shift ? shifted : plain;
    return shift ? shifted : plain;
  }

  static uint32_t modifiers(uint16_t state) {
    return state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL) ? kFineModifier : 0;
  }

  void handle(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client; masking it off treats them like the
    // server's own.
    switch (event.response_type & 0x7F) {
      case 0:  // an error of an unchecked request: nothing to do
        break;
      // Turns position and size into corners with an exclusive end: x 10 and width 20 give 10 to
      // 30.
      case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        show({e.x, e.y, e.x + e.width, e.y + e.height});
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (e.detail == 1) editor_.mouseDown(e.event_x, e.event_y, modifiers(e.state), e.time);
        // X reports the wheel as buttons 4 (up) and 5 (down), one press for each notch.
        if (e.detail == 4 || e.detail == 5)
          editor_.wheel(e.event_x, e.event_y, e.detail == 4 ? 1 : -1, modifiers(e.state));
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (e.detail == 1) editor_.mouseUp(e.event_x, e.event_y, modifiers(e.state));
        break;
      }
      // While a button is held the server keeps sending motion here, even from outside the window,
      // so coordinates may be negative or beyond the editor's size.
      case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        editor_.mouseMove(e.event_x, e.event_y, modifiers(e.state));
        break;
      }
      case XCB_LEAVE_NOTIFY:
        editor_.mouseLeave();
        break;
      case XCB_KEY_PRESS: {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        Key key;
        uint32_t character;
        if (keyOf(keysymOf(e.detail, e.state), key, character)) editor_.key(key, character);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.window == window_) {
          gone_ = true;
          editor_.cancelGestures();
        }
        break;
      }
      default:
        break;
    }
  }

  // Marks a rectangle of the window to be sent again from the canvas.
  void show(const Canvas::Clip& r) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    // Testing x alone is enough: empty rectangles are turned away above, so pending_ is either all
    // zero or a real area.
    if (pending_.x1 <= pending_.x0) {
      pending_ = r;
      return;
    }
    // Keeps one bounding box: 0..10 and 50..60 on an axis become 0..60, and the gap is sent too.
    pending_ = {std::min(pending_.x0, r.x0), std::min(pending_.y0, r.y0), std::max(pending_.x1, r.x1),
                std::max(pending_.y1, r.y1)};
  }

  // Sends the pending rows in bands that fit one request.
  void present() {
    const Canvas& c = editor_.canvas();
    // Clipped to the canvas as it is now, since its height may have changed after the area was
    // marked. The x range is not used: full rows are sent, because their pixels lie contiguously
    // in the canvas.
    const int y0 = std::max(0, pending_.y0), y1 = std::min(c.height(), pending_.y1);
    pending_ = {0, 0, 0, 0};
    // A zero width must stop here, before the division by rowBytes.
    if (y0 >= y1 || c.width() == 0) return;
    const size_t rowBytes = static_cast<size_t>(c.width()) * 4;
    // The 64 bytes leave room for the request's header. At width 800 a row takes 3200 bytes, so a
    // limit of 262140 gives bands of 81 rows. The minimum of 1 keeps the loop advancing.
    const int band = static_cast<int>(std::max<size_t>(1, (maxRequestBytes_ - 64) / rowBytes));
    for (int y = y0; y < y1; y += band) {
      const int rows = std::min(band, y1 - y);
      x_.xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(c.width()),
                       static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth_,
                       static_cast<uint32_t>(rowBytes * rows),
                       reinterpret_cast<const uint8_t*>(c.pixels() + static_cast<size_t>(y) * c.width()));
    }
  }

  // Typing a value takes the keyboard; the end of it gives the keyboard
  // back to whoever had it.
  void followKeyboardWish() {
    const bool wants = editor_.wantsKeys();
    // Acts only when the wish changes, so the focus is neither requested again nor queried on each
    // idle().
    if (wants == haveKeys_) return;
    haveKeys_ = wants;
    if (wants) {
      xcb_get_input_focus_reply_t* r =
          x_.xcb_get_input_focus_reply(connection_, x_.xcb_get_input_focus(connection_), nullptr);
      // Without a reply there is nobody to give the keyboard back to, and XCB_NONE makes the later
      // branch skip that.
      previousFocus_ = r ? r->focus : XCB_NONE;
      std::free(r);
      x_.xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    } else if (previousFocus_ != XCB_NONE && previousFocus_ != window_) {
      x_.xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, previousFocus_, XCB_CURRENT_TIME);
    }
  }

  const Xcb& x_;
  Editor& editor_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  uint8_t depth_ = 24;
  bool gone_ = false;
  size_t maxRequestBytes_ = 262144;
  // Area waiting for present(), with x1 and y1 exclusive; all zero means nothing waits.
  Canvas::Clip pending_{0, 0, 0, 0};
  uint8_t minKeycode_ = 8;
  uint8_t perKeycode_ = 0;
  std::vector<xcb_keysym_t> keysyms_;
  bool haveKeys_ = false;
  xcb_window_t previousFocus_ = XCB_NONE;
};

}  // namespace

std::unique_ptr<EditorWindow> openEditorWindow(uintptr_t parent, Editor& editor, std::string& error) {
  // X ids have 32 bits, so this check makes the narrowing cast below lossless.
  if (parent == 0 || parent > 0xFFFFFFFFu) {
    error = "no host window";
    return nullptr;
  }
  const Xcb* x = loadXcb(error);
  if (!x) return nullptr;
  auto window = std::make_unique<X11Window>(*x, editor);
  // On failure the unique_ptr destroys the half-opened window, whose destructor closes whatever
  // open() had reached.
  if (!window->open(static_cast<uint32_t>(parent), error)) return nullptr;
  return window;
}

// The clock's starting point is arbitrary, so only differences between two results mean anything.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double systemScale(uintptr_t /*parent*/) { return 1.0; }

}  // namespace vantorelle::editor
