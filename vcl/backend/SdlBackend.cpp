#include "vcl/backend/SdlBackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vcl/System.h"

// Xlib's event-type macro would swallow InputKind::Expose below.
#undef Expose

#if defined(__SANITIZE_ADDRESS__)
// SDL's session-bus connection (for input methods) and Xlib's converter for
// the C locale, which SDL's window titles load, keep blocks that nothing
// frees, not even SDL_Quit; every program that opens windows would report
// them as its own leaks. Xlib has no frame pointers, so its blocks can only
// be told by the library's name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n";
}
#endif

namespace vcl {

namespace {

// Larger than any screen; stops absurd sizes before SDL allocates for them.
constexpr int kMaxWindowSide = 16384;

std::atomic<bool> g_alive{false};
XIOErrorHandler g_previousIoHandler = nullptr;

// Xlib calls this when the connection to the X server breaks (the server
// ended or the session was closed) and calls exit() as soon as it returns.
// exit() would run SDL's and other static clean-up, which talks to the dead
// connection again and can hang, so the handler ends the process itself.
int OnDisplayLost(Display*) {
    static const char kMessage[] = "Connection to the display was lost\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
        // Nothing else can be told.
    }
    _exit(1);
}

XErrorHandler g_previousErrorHandler = nullptr;

// SDL wakes its own wait by sending a message to the newest window over a
// second connection. When that window is destroyed just after (a message box
// its answer closes, the main window at exit), the server may take the
// destruction first; the message then fails with BadWindow, and Xlib's
// default handler would end the program with 1. A message to a window that
// is gone reaches nobody: ignore it.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    return g_previousErrorHandler != nullptr ? g_previousErrorHandler(display, error) : 0;
}

std::string SdlError(const std::string& what) {
    return what + ": " + SDL_GetError();
}

// Motif hints are the one window-manager-neutral way to drop the maximise
// and minimise commands from a frame; SDL only offers whole-border control.
void SetFrameFunctions(SDL_Window* window, bool resizable, bool minimizable, bool maximizable) {
    if (resizable && minimizable && maximizable) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    enum : long {
        kHintFunctions = 1L << 0,
        kHintDecorations = 1L << 1,
        kFuncResize = 1L << 1,
        kFuncMove = 1L << 2,
        kFuncMinimize = 1L << 3,
        kFuncMaximize = 1L << 4,
        kFuncClose = 1L << 5,
        kDecorAll = 1L << 0,
    };
    long functions = kFuncMove | kFuncClose;
    if (resizable) functions |= kFuncResize;
    if (minimizable) functions |= kFuncMinimize;
    if (maximizable) functions |= kFuncMaximize;
    // flags, functions, decorations, input mode, status. The decorations
    // stay as SDL set them for a bordered window.
    long hints[5] = {kHintFunctions | kHintDecorations, functions, kDecorAll, 0, 0};
    Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(display);
}

// SDL converts a title through the C library's locale, which stays "C" in
// a program that never calls setlocale, and then the window manager shows
// Cyrillic as mojibake or nothing. The UTF-8 properties are set here instead.
void SetUtf8Title(SDL_Window* window, const std::string& title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(std::min<std::size_t>(title.size(), INT_MAX));
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, name, False), utf8, 8,
                        PropModeReplace, bytes, length);
    XFlush(display);
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr IconSurface(const RawImage* icon) {
    if (icon == nullptr) return SurfacePtr(nullptr, &SDL_FreeSurface);
    if (icon->width <= 0 || icon->height <= 0 || icon->width > 1024 || icon->height > 1024 ||
        icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height)
        throw EInvalidGraphic("The window icon is " + std::to_string(icon->width) + "x" +
                              std::to_string(icon->height) + " but holds " +
                              std::to_string(icon->pixels.size()) + " pixels");
    // SDL only reads the pixels while it copies them into the window's icon.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
                           const_cast<std::uint32_t*>(icon->pixels.data()), icon->width,
                           icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888),
                       &SDL_FreeSurface);
    if (!surface) throw EOutOfResources(SdlError("Cannot make the window icon"));
    return surface;
}

struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

Borders BordersOf(SDL_Window* window) {
    Borders b;
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
    return b;
}

// The frame position that centres a client area of w x h over the owner's
// frame, kept on the owner's screen. The box's frame is taken to be as thick
// as the owner's: it is not known before the box is shown.
void CentreOver(SDL_Window* owner, int w, int h, int* x, int* y) {
    int ox = 0, oy = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(owner, &ox, &oy);
    SDL_GetWindowSize(owner, &ow, &oh);
    Borders b = BordersOf(owner);
    const int frameW = w + b.left + b.right, frameH = h + b.top + b.bottom;
    *x = ox - b.left + (ow + b.left + b.right - frameW) / 2;
    *y = oy - b.top + (oh + b.top + b.bottom - frameH) / 2;
    SDL_Rect screen;
    int display = SDL_GetWindowDisplayIndex(owner);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0) {
        *x = std::max(screen.x, std::min(*x, screen.x + screen.w - frameW));
        *y = std::max(screen.y, std::min(*y, screen.y + screen.h - frameH));
    }
}

// Windows virtual-key code of a key, 0 for keys the library has no use for.
// Letters and digits follow the layout where it is a Latin one and the key's
// place otherwise (a Cyrillic layout still gives 'A' for the key left of
// 'S'), as Windows does.
std::uint16_t VirtualKey(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return std::uint16_t('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return std::uint16_t('0' + (key.sym - SDLK_0));
    const SDL_Scancode sc = key.scancode;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return std::uint16_t('A' + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return std::uint16_t('1' + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return std::uint16_t(112 + (sc - SDL_SCANCODE_F1));
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    switch (sc) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_BACKSPACE:
            return 8;
        case SDL_SCANCODE_TAB:
            return 9;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 13;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return 16;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 17;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 18;
        case SDL_SCANCODE_ESCAPE:
            return 27;
        case SDL_SCANCODE_SPACE:
            return 32;
        case SDL_SCANCODE_PAGEUP:
            return 33;
        case SDL_SCANCODE_PAGEDOWN:
            return 34;
        case SDL_SCANCODE_END:
            return 35;
        case SDL_SCANCODE_HOME:
            return 36;
        case SDL_SCANCODE_LEFT:
            return 37;
        case SDL_SCANCODE_UP:
            return 38;
        case SDL_SCANCODE_RIGHT:
            return 39;
        case SDL_SCANCODE_DOWN:
            return 40;
        case SDL_SCANCODE_INSERT:
            return 45;
        case SDL_SCANCODE_DELETE:
            return 46;
        // The keypad: digits with Num Lock on, the cursor block without.
        case SDL_SCANCODE_KP_0:
            return numLock ? 96 : 45;
        case SDL_SCANCODE_KP_1:
            return numLock ? 97 : 35;
        case SDL_SCANCODE_KP_2:
            return numLock ? 98 : 40;
        case SDL_SCANCODE_KP_3:
            return numLock ? 99 : 34;
        case SDL_SCANCODE_KP_4:
            return numLock ? 100 : 37;
        case SDL_SCANCODE_KP_5:
            return numLock ? 101 : 12;
        case SDL_SCANCODE_KP_6:
            return numLock ? 102 : 39;
        case SDL_SCANCODE_KP_7:
            return numLock ? 103 : 36;
        case SDL_SCANCODE_KP_8:
            return numLock ? 104 : 38;
        case SDL_SCANCODE_KP_9:
            return numLock ? 105 : 33;
        case SDL_SCANCODE_KP_PERIOD:
            return numLock ? 110 : 46;
        default:
            return 0;
    }
}

unsigned KeyboardBits(Uint16 mod) {
    unsigned bits = 0;
    if (mod & KMOD_SHIFT) bits |= kShift;
    if (mod & KMOD_CTRL) bits |= kCtrl;
    if (mod & KMOD_ALT) bits |= kAlt;
    return bits;
}

unsigned ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return kLeftButton;
        case SDL_BUTTON_RIGHT:
            return kRightButton;
        case SDL_BUTTON_MIDDLE:
            return kMiddleButton;
        default:
            return 0;
    }
}

unsigned ButtonBitsOfState(Uint32 state) {
    unsigned bits = 0;
    if (state & SDL_BUTTON_LMASK) bits |= kLeftButton;
    if (state & SDL_BUTTON_RMASK) bits |= kRightButton;
    if (state & SDL_BUTTON_MMASK) bits |= kMiddleButton;
    return bits;
}

}  // namespace

SdlBackend::SdlBackend() {
    if (g_alive.exchange(true))
        throw EInvalidOperation("Only one SDL window system connection can be open at a time");
    struct Release {
        bool armed = true;
        ~Release() {
            if (armed) g_alive = false;
        }
    } release;

    // Without any of these SDL would pick its invisible or console drivers
    // and the program would run with no window anyone can see.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0) &&
        std::getenv("SDL_VIDEODRIVER") == nullptr)
        throw Exception("Cannot open the display: no window system (DISPLAY is not set)");

    // The first click on an inactive window is a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A puzzle game in a window has no business keeping the screen awake or
    // turning the compositor off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Closing a window is the window's own Close event, and Ctrl+C or
    // SIGTERM end the program as for any other; so SDL_QUIT is left to mean
    // only that the display went away.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would otherwise draw the window surface through (software) OpenGL:
    // ten times the memory and twenty times the cost of a small update. On
    // Wayland SDL has no other way to draw a window surface, so the hint is
    // taken back there below, before the first surface reads it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string message = SdlError("Cannot open the display");
        SDL_Quit();
        throw Exception(message);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "x11" && name != "wayland") {
        // SDL falls back to its invisible drivers when no window system
        // answers.
        SDL_Quit();
        std::string where = display != nullptr && *display != 0 ? std::string(" ") + display : "";
        throw Exception("Cannot open the display" + where +
                        ": no window system answered (SDL video driver \"" + name + "\")");
    }
    x11_ = name == "x11";
    if (!x11_) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (x11_) {
        g_previousIoHandler = XSetIOErrorHandler(&OnDisplayLost);
        g_previousErrorHandler = XSetErrorHandler(&OnXError);
    }

    // The library reads keys, not text; input methods and the events the
    // library has no use for would only wake the loop.
    SDL_StopTextInput();
    for (Uint32 type :
         {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEWHEEL, SDL_KEYMAPCHANGED, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_MULTIGESTURE, SDL_DOLLARGESTURE, SDL_DROPFILE,
          SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE, SDL_CLIPBOARDUPDATE, SDL_DISPLAYEVENT})
        SDL_EventState(type, SDL_IGNORE);
    release.armed = false;
}

SdlBackend::~SdlBackend() {
    for (auto& [id, window] : windows_) SDL_DestroyWindow(window);
    windows_.clear();
    bySdlId_.clear();
    if (x11_) XSetIOErrorHandler(g_previousIoHandler);
    // SDL's connections report their last errors as they close, in SDL_Quit.
    SDL_Quit();
    if (x11_) XSetErrorHandler(g_previousErrorHandler);
    g_alive = false;
}

WindowId SdlBackend::CreateWindow(const WindowDesc& desc) {
    const int w = desc.clientWidth, h = desc.clientHeight;
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide)
        throw Exception("Cannot create a window with a client area of " + std::to_string(w) + "x" +
                        std::to_string(h));
    SurfacePtr icon = IconSurface(desc.icon);

    SDL_Window* owner = NativeWindow(desc.modalFor);
    int x = desc.left, y = desc.top;
    if (owner != nullptr && desc.centerOnOwner) CentreOver(owner, w, h, &x, &y);
    const bool resizable = desc.resizable && !desc.isMessageBox;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;

    // A window system places a new frame's top-left corner at the requested
    // position, so this is where the frame lands; without a window manager
    // the client area does.
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window(
        SDL_CreateWindow(desc.caption.c_str(), x, y, w, h, flags), &SDL_DestroyWindow);
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    if (icon) SDL_SetWindowIcon(window.get(), icon.get());
    // Not every window system knows modal windows; the library keeps the
    // owner disabled itself, so a refusal here is not an error.
    if (owner != nullptr) SDL_SetWindowModalFor(window.get(), owner);
    if (x11_) {
        SetUtf8Title(window.get(), desc.caption);
        SetFrameFunctions(window.get(), resizable, desc.minimizable, desc.maximizable);
    }

    const WindowId id = nextId_;
    const Uint32 sdlId = SDL_GetWindowID(window.get());
    windows_.emplace(id, window.get());
    try {
        bySdlId_.emplace(sdlId, id);
    } catch (...) {
        windows_.erase(id);
        throw;
    }
    ++nextId_;
    window.release();
    if (owner != nullptr) owners_[id] = desc.modalFor;
    return id;
}

void SdlBackend::DestroyWindow(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    bySdlId_.erase(SDL_GetWindowID(it->second));
    SDL_DestroyWindow(it->second);
    windows_.erase(it);
    owners_.erase(id);
}

void SdlBackend::ShowWindow(WindowId id, bool visible) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    if (!visible) {
        // A box answered by the player hands the keyboard back to the window
        // it was modal for, as the system does for owned windows. Without a
        // window manager nobody else would: the focus would go to no window
        // and the keys with it.
        const bool focused = SDL_GetKeyboardFocus() == window;
        SDL_HideWindow(window);
        auto owner = owners_.find(id);
        SDL_Window* next = owner == owners_.end() ? nullptr : NativeWindow(owner->second);
        if (focused && next != nullptr && (SDL_GetWindowFlags(next) & SDL_WINDOW_SHOWN) != 0) {
            SDL_RaiseWindow(next);
            SDL_SetWindowInputFocus(next);
        }
        return;
    }
    // Raising asks the window manager to activate the window; without one,
    // SDL focuses a window itself when it maps it. Setting the focus directly
    // could race with a window manager still reparenting the window.
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

void SdlBackend::SetCaption(WindowId id, const std::string& caption) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    SDL_SetWindowTitle(window, caption.c_str());
    if (x11_) SetUtf8Title(window, caption);
}

void SdlBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width)
        throw Exception("Cannot present a framebuffer of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels with a pitch of " +
                        std::to_string(pitch));
    // SDL makes a new surface after the window was resized and returns the
    // same one otherwise.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw EOutOfResources(SdlError("Cannot draw the window"));

    const int maxW = std::min(width, surface->w), maxH = std::min(height, surface->h);
    std::vector<SDL_Rect> update;
    update.reserve(rects.size());
    for (const WinRect& r : rects) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int right = std::min(r.right, maxW), bottom = std::min(r.bottom, maxH);
        if (right > left && bottom > top) update.push_back({left, top, right - left, bottom - top});
    }
    if (update.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
    const Uint32 format = surface->format->format;
    // X servers at 24 or 32 bits take the framebuffer's pixels as they are.
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    for (const SDL_Rect& r : update) {
        const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.y) * pitch + r.x;
        auto* dst = static_cast<std::uint8_t*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(r.y) * surface->pitch + r.x * 4;
        if (sameLayout) {
            for (int row = 0; row < r.h; ++row)
                std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * surface->pitch,
                            src + static_cast<std::ptrdiff_t>(row) * pitch, r.w * 4u);
        } else {
            dst = static_cast<std::uint8_t*>(surface->pixels) +
                  static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                  r.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, src, pitch * 4, format, dst,
                              surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurfaceRects(window, update.data(), static_cast<int>(update.size())) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
}

Millis SdlBackend::Now() {
    return SDL_GetTicks64();
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<Millis> deadline) {
    // Peeking instead of SDL_PollEvent: a poll stops at the marker SDL
    // leaves where its last pump ended and can report nothing while events
    // wait behind it.
    auto take = [](SDL_Event* event) {
        return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    };
    SDL_Event event;
    for (;;) {
        bool got = take(&event);
        if (!got) {
            SDL_PumpEvents();
            got = take(&event);
        }
        if (!got) {
            if (!deadline) {
                // Blocks in the window system's own wait: an idle program
                // uses no processor time.
                if (SDL_WaitEvent(&event) == 0)
                    throw Exception(SdlError("Waiting for input failed"));
            } else {
                const Millis now = Now();
                if (now >= *deadline) return std::nullopt;
                const Millis left = std::min<Millis>(*deadline - now, INT_MAX);
                // Nothing arrived in time: the loop checks the clock again,
                // as the wait may end a tick early.
                if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) == 0) continue;
            }
        }
        if (std::optional<InputEvent> input = Translate(event)) return input;
    }
}

SDL_Window* SdlBackend::NativeWindow(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

WindowId SdlBackend::FromSdl(std::uint32_t sdlWindowId) const {
    auto it = bySdlId_.find(sdlWindowId);
    return it == bySdlId_.end() ? kNoWindow : it->second;
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& event) {
    InputEvent input;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_KeyboardEvent& key = event.key;
            input.window = FromSdl(key.windowID);
            if (input.window == kNoWindow) return std::nullopt;
            // Without a window manager nobody else turns Alt+F4 into a close
            // request; with one, it never gets here.
            if (key.keysym.scancode == SDL_SCANCODE_F4 && (key.keysym.mod & KMOD_ALT)) {
                if (event.type == SDL_KEYUP || key.repeat) return std::nullopt;
                input.kind = InputKind::Close;
                return input;
            }
            input.key = VirtualKey(key.keysym);
            if (input.key == 0) return std::nullopt;
            input.kind = event.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
            input.shift = KeyboardBits(key.keysym.mod) | buttons_;
            input.repeat = key.repeat != 0;
            return input;
        }
        case SDL_MOUSEMOTION:
            buttons_ = ButtonBitsOfState(event.motion.state);
            input.window = FromSdl(event.motion.windowID);
            if (input.window == kNoWindow) return std::nullopt;
            input.kind = InputKind::MouseMove;
            input.x = event.motion.x;
            input.y = event.motion.y;
            input.shift = KeyboardBits(SDL_GetModState()) | buttons_;
            return input;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& button = event.button;
            const unsigned bit = ButtonBit(button.button);
            if (bit == 0) return std::nullopt;
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                buttons_ |= bit;
            } else {
                buttons_ &= ~bit;
            }
            input.window = FromSdl(button.windowID);
            if (input.window == kNoWindow) return std::nullopt;
            input.kind =
                event.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
            input.x = button.x;
            input.y = button.y;
            input.button = bit == kLeftButton    ? MouseButton::Left
                           : bit == kRightButton ? MouseButton::Right
                                                 : MouseButton::Middle;
            input.shift = KeyboardBits(SDL_GetModState()) | buttons_;
            return input;
        }
        case SDL_WINDOWEVENT: {
            input.window = FromSdl(event.window.windowID);
            if (input.window == kNoWindow) return std::nullopt;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    input.kind = InputKind::Close;
                    return input;
                case SDL_WINDOWEVENT_LEAVE:
                    input.kind = InputKind::MouseLeave;
                    return input;
                case SDL_WINDOWEVENT_EXPOSED:
                    input.kind = InputKind::Expose;
                    return input;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    input.kind = InputKind::Resize;
                    input.x = event.window.data1;
                    input.y = event.window.data2;
                    return input;
                default:
                    return std::nullopt;
            }
        }
        case SDL_QUIT:
            // With the hints set in the constructor only a lost display
            // (Wayland reports it so) sends this.
            input.kind = InputKind::Quit;
            return input;
        default:
            return std::nullopt;
    }
}

}  // namespace vcl
