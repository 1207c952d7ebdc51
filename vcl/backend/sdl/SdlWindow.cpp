// The SDL backend's connection to the display, and its windows with their
// properties: creation, destruction, showing, caption and icon.
#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlGamepad.h"
#include "vcl/backend/sdl/SdlInternal.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's session-bus connection (for input methods), Xlib's converter for
// the C locale, which SDL's window titles load, and fontconfig's caches
// (libdecor's captions on Wayland) keep blocks that nothing frees, not even
// SDL_Quit; every program that opens windows would report
// them as its own leaks. Xlib has no frame pointers, so its blocks can only
// be told by the library's name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libfontconfig.so\n";
}
// Nor is a table of the suppressions used printed at every exit: a program
// that ends well says nothing.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace vcl {

namespace {

// Larger than any screen; stops absurd sizes before SDL allocates for them.
constexpr int kMaxWindowSide = 16384;
// The largest icon the backend hands on; a window system shows 16 to 256.
constexpr int kMaxIconSide = 1024;
// libdecor's cairo plugin (Debian 12's 0.1.1), in the compositor's units:
// the title bar's height, its three buttons' width and the room it keeps
// either side of a caption. It centres the caption in the bar left of the
// buttons and fades out its last 64 units. Its caption font is measured
// (WaylandCaptionWidth); where it cannot be, the caption is taken to be
// twice as wide as in the library's caption font, wider than DejaVu Sans
// Bold (the widest common sans face, 8/5) makes it.
constexpr int kWaylandTitleBar = 24;
constexpr int kWaylandButtons = 3 * 32;
constexpr int kWaylandUnmeasuredPer5 = 10;
constexpr int kWaylandCaptionMargin = 64;
std::atomic<bool> g_alive{false};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr IconSurface(const RawImage* icon) {
    if (icon == nullptr) return SurfacePtr(nullptr, &SDL_FreeSurface);
    if (icon->width <= 0 || icon->height <= 0 || icon->width > kMaxIconSide ||
        icon->height > kMaxIconSide ||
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

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Why no Wayland compositor answers at the display name, as libwayland would
// look for it; empty when one does. Asking first keeps libwayland from
// printing complaints of its own (about XDG_RUNTIME_DIR, say) on the way.
std::string WaylandProblem(const std::string& name) {
    std::string path = name.empty() ? "wayland-0" : name;
    if (path[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "its socket's path is too long";
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "no socket can be made";
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered ? "" : "no compositor answered";
}

// Why a Wayland window cannot be had at the display name: no compositor, or
// one that lacks what the window needs (asked before SDL, which would crash
// on a compositor without a seat); empty when it can. *session gets what the
// compositor told.
std::string WaylandUnusable(const std::string& name, WaylandSession* session) {
    std::string problem = WaylandProblem(name);
    if (!problem.empty()) return problem;
    *session = AskCompositor(name);
    return session->problem;
}

// The video drivers SDL may try, and what to say when none starts.
struct Drivers {
    std::string list;  // for SDL_HINT_VIDEODRIVER; empty: none can start
    std::string failure;
    // Chosen by SDL_VIDEODRIVER: why the drivers it names did not start.
    std::vector<std::string> reasons;
    std::string x11Reason;     // when it names x11
    bool namesOthers = false;  // drivers whose failure only SDL can tell
    // What the Wayland compositor told, when it is in the list.
    WaylandSession wayland;

    std::string Failure(const std::string& sdlReason) const {
        std::vector<std::string> all = reasons;
        if (!x11Reason.empty()) all.push_back(x11Reason);
        if (namesOthers) all.push_back(sdlReason);
        std::string message = failure;
        for (std::size_t i = 0; i < all.size(); ++i)
            message += (i == 0 ? " (" : "; ") + all[i] + (i + 1 == all.size() ? ")" : "");
        return message;
    }
    bool X11First() const { return list.rfind("x11", 0) == 0; }
    bool HasX11() const { return list.find("x11") != std::string::npos; }
};

// The player's choice through SDL_VIDEODRIVER, less a Wayland driver whose
// compositor cannot serve a window.
Drivers DriversNamed(const std::string& setting) {
    Drivers d;
    const std::string x11 = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    d.failure = "Cannot open the display: SDL_VIDEODRIVER=" + setting +
                " names no video driver that can start here";
    std::size_t start = 0;
    while (start <= setting.size()) {
        std::size_t end = setting.find(',', start);
        if (end == std::string::npos) end = setting.size();
        const std::string one = setting.substr(start, end - start);
        start = end + 1;
        if (one.empty()) continue;
        if (SDL_strcasecmp(one.c_str(), "wayland") == 0) {
            const std::string problem = WaylandUnusable(wayland, &d.wayland);
            if (!problem.empty()) {
                d.reasons.push_back("the Wayland display \"" +
                                    (wayland.empty() ? "wayland-0" : wayland) + "\": " + problem);
                continue;
            }
        } else if (SDL_strcasecmp(one.c_str(), "x11") == 0) {
            d.x11Reason = x11.empty() ? "DISPLAY is not set"
                                      : "the X display \"" + x11 + "\": no X server answered";
        } else {
            d.namesOthers = true;
        }
        d.list += (d.list.empty() ? "" : ",") + one;
    }
    if (d.list.empty()) d.failure = d.Failure("");
    return d;
}

// The window system of the session: its Wayland compositor where one answers
// and serves windows, else its X server (Xwayland on a Wayland desktop).
// KIRPAL_VIDEO names one of the two to use it alone. The default socket
// (wayland-0) is tried only where no display is named at all, so that a
// private X display is used even on a Wayland desktop.
Drivers DriversOfSession() {
    Drivers d;
    const std::string choice = Env("KIRPAL_VIDEO");
    if (!choice.empty() && choice != "x11" && choice != "wayland") {
        d.failure = "Cannot open the display: KIRPAL_VIDEO=" + choice +
                    " names no window system this program knows (x11 or wayland)";
        return d;
    }
    const std::string x11 = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    const bool tryWayland =
        choice == "wayland" || (choice.empty() && (!wayland.empty() || x11.empty()));
    const bool tryX11 = choice != "wayland" && !x11.empty();
    struct Named {
        std::string what, why;
    };
    std::vector<Named> named;
    if (tryWayland) {
        const std::string name = wayland.empty() ? "wayland-0" : wayland;
        const std::string problem = WaylandUnusable(name, &d.wayland);
        if (problem.empty()) d.list = "wayland";
        if (!wayland.empty() || choice == "wayland" || problem.empty())
            named.push_back({"the Wayland display \"" + name + "\"",
                             problem.empty() ? "its compositor did not let SDL in" : problem});
    }
    if (tryX11) {
        // Tried after Wayland, but named first, as ever.
        d.list += d.list.empty() ? "x11" : ",x11";
        named.insert(named.begin(), {"the X display \"" + x11 + "\"", "no X server answered"});
    }
    if (named.empty()) {
        d.failure = choice == "x11"
                        ? "Cannot open the display: KIRPAL_VIDEO=x11 but DISPLAY is not set"
                        : "Cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        d.failure = named.size() == 1 ? "Cannot open " + named[0].what + ": " + named[0].why
                                      : "Cannot open " + named[0].what + " (" + named[0].why +
                                            ") nor " + named[1].what + " (" + named[1].why + ")";
    }
    return d;
}

Drivers ChooseDrivers() {
    const std::string setting = Env("SDL_VIDEODRIVER");
    return setting.empty() ? DriversOfSession() : DriversNamed(setting);
}

// The work area (the screen less the desktop's panels, or the whole screen
// without a window manager) of the display around a point; none when SDL
// cannot tell.
std::optional<WinRect> WorkAreaAt(int x, int y) {
    const SDL_Point at{x, y};
    const int display = std::max(SDL_GetPointDisplayIndex(&at), 0);
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(display, &area) != 0) return std::nullopt;
    return WinRect{area.x, area.y, area.x + area.w, area.y + area.h};
}

// The designed place holds while the whole frame fits in the work area
// there; elsewhere the window moves just enough (FitFrame).
void KeepOnScreen(SDL_Window* window, int x, int y, const FrameExtents& frame) {
    const std::optional<WinRect> area = WorkAreaAt(x, y);
    if (!area) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    int left = x, top = y;
    FitFrame(*area, w + frame.left + frame.right, h + frame.top + frame.bottom, &left, &top);
    if (left != x || top != y) MoveUnmapped(window, left, top);
}

// SDL's settings, made before it starts. SDL is let try only the video
// drivers in `drivers` (those the environment names), so that it never falls
// back to its invisible or console drivers, and so that a failed start says
// which display did not answer.
void SetSdlHints(const std::string& drivers) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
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
    // taken back there (StartVideo), before the first surface reads it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Where SDL draws the window surface through a renderer (Wayland), it
    // enlarges it to an output of high resolution: pixels stay squares.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

// An environment variable set for a while, then put back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) previous_ = was;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// SDL_Init on the drivers, with each window system's own settings made
// only where that system will be tried: libX11's empty compose table would
// make xkbcommon complain on Wayland. SDL 2.26 takes the Wayland app id
// from the environment only; it must match the desktop entry's name for
// docks to show the program's icon.
int InitVideo(const Drivers& drivers) {
    std::optional<EmptyComposeTable> keysNotText;
    if (drivers.X11First()) keysNotText.emplace();
    std::optional<ScopedEnv> appId;
    if (!drivers.X11First() && std::getenv("SDL_VIDEO_WAYLAND_WMCLASS") == nullptr)
        appId.emplace("SDL_VIDEO_WAYLAND_WMCLASS", "kirpal");
    return SDL_Init(SDL_INIT_VIDEO);
}

// Starts SDL's video on one of the drivers and returns whether it runs on
// X11 (else on Wayland). Throws Exception naming what failed, with SDL and
// the X11 error handler taken back out.
bool StartVideo(const Drivers& drivers) {
    if (drivers.HasX11()) InstallX11ErrorHandler();
    if (InitVideo(drivers) != 0) {
        // SDL says only "x11 not available"; the failure names the display
        // that did not answer.
        const std::string reason = SDL_GetError();
        SDL_Quit();
        if (drivers.HasX11()) RestoreX11ErrorHandler();
        throw Exception(drivers.Failure(reason));
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "x11" && name != "wayland") {
        // Only SDL_VIDEODRIVER can bring SDL's invisible drivers here.
        SDL_Quit();
        if (drivers.HasX11()) RestoreX11ErrorHandler();
        throw Exception("Cannot open the display: SDL_VIDEODRIVER=" + Env("SDL_VIDEODRIVER") +
                        " names a video driver without windows anyone can see");
    }
    if (name == "x11") {
        InstallX11IoHandler();
        return true;
    }
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (drivers.HasX11()) RestoreX11ErrorHandler();
    return false;
}

// The library reads keys, not text; input methods and the events the
// library has no use for would only wake the loop.
void IgnoreUnusedInput() {
    SDL_StopTextInput();
    for (Uint32 type :
         {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEWHEEL, SDL_KEYMAPCHANGED, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_MULTIGESTURE, SDL_DOLLARGESTURE, SDL_DROPFILE,
          SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE, SDL_CLIPBOARDUPDATE, SDL_DISPLAYEVENT})
        SDL_EventState(type, SDL_IGNORE);
}

void CheckClientSize(const WindowDesc& desc) {
    const int w = desc.clientWidth, h = desc.clientHeight;
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide)
        throw Exception("Cannot create a window with a client area of " + std::to_string(w) + "x" +
                        std::to_string(h));
}

using WindowPtr = std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)>;

// A hidden window of the description's kind with a client area of w x h,
// its frame's top-left corner at x, y (a window system places a new frame
// there; without a window manager the client area goes there).
WindowPtr CreateHidden(const WindowDesc& desc, int x, int y, int w, int h) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable && !desc.isMessageBox) flags |= SDL_WINDOW_RESIZABLE;
    // A box belongs to its owner's button in the task bar, as on Windows.
    if (desc.isMessageBox) flags |= SDL_WINDOW_SKIP_TASKBAR;
    WindowPtr window(SDL_CreateWindow(desc.caption.c_str(), x, y, w, h, flags), &SDL_DestroyWindow);
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    return window;
}

}  // namespace

std::string SdlError(const std::string& what) {
    return what + ": " + SDL_GetError();
}

SdlBackend::SdlBackend() {
    if (g_alive.exchange(true))
        throw EInvalidOperation("Only one SDL window system connection can be open at a time");
    struct Release {
        bool armed = true;
        ~Release() {
            if (armed) g_alive = false;
        }
    } release;
    const Drivers drivers = ChooseDrivers();
    if (drivers.list.empty()) throw Exception(drivers.failure);
    SetSdlHints(drivers.list);
    x11_ = StartVideo(drivers);
    if (!x11_) {
        outputScale_ = drivers.wayland.scale;
        if (drivers.wayland.width > 0 && drivers.wayland.height > 0)
            outputArea_ = WinRect{0, 0, drivers.wayland.width, drivers.wayland.height};
    }
    IgnoreUnusedInput();
    gamepads_ = std::make_unique<SdlGamepads>();
    release.armed = false;
}

SdlBackend::~SdlBackend() {
    gamepads_.reset();
    for (auto& [id, window] : windows_) SDL_DestroyWindow(window);
    for (SDL_Window* window : parked_) SDL_DestroyWindow(window);
    parked_.clear();
    windows_.clear();
    bySdlId_.clear();
    if (x11_) RestoreX11IoHandler();
    // SDL's connections report their last errors as they close, in SDL_Quit.
    SDL_Quit();
    if (x11_) RestoreX11ErrorHandler();
    g_alive = false;
}

WindowId SdlBackend::NewWindow(const WindowDesc& desc) {
    CheckClientSize(desc);
    SurfacePtr icon = IconSurface(desc.icon);
    if (!x11_) return NewWaylandWindow(desc, icon.get());

    // On screen the window is `k` times its designed size, at `k` times its
    // designed place. The first window settles the factor once it exists
    // (SettleScale), made at factor 1 until then.
    const int k = Scale1();
    WindowDesc onScreen = desc;
    onScreen.clientWidth = desc.clientWidth * k;
    onScreen.clientHeight = desc.clientHeight * k;
    onScreen.left = desc.left * k;
    onScreen.top = desc.top * k;
    int x = onScreen.left, y = onScreen.top;
    PlaceOwned(onScreen, &x, &y);
    const bool centred = desc.centerOnOwner && NativeWindow(desc.modalFor) != nullptr;
    WindowPtr window = CreateHidden(desc, x, y, onScreen.clientWidth, onScreen.clientHeight);
    if (icon) SDL_SetWindowIcon(window.get(), icon.get());
    if (x11_) DecorateX11(window.get(), desc);
    // The frame the window manager adds, asked once its kind is known. (The
    // first window, which settles the factor, has no owner to centre on.)
    const FrameExtents frame = x11_ && !centred ? ExpectedFrame(window.get()) : FrameExtents{};
    if (scale_ == 0) SettleScale(window.get(), desc, frame, centred, &x, &y);
    if (x11_ && !centred) KeepOnScreen(window.get(), x, y, frame);
    return Register(std::move(window), desc.modalFor);
}

// What only X11 is told by the backend: the larger icons, the caption in
// UTF-8, the frame's commands and a box's dialog type.
void SdlBackend::DecorateX11(SDL_Window* window, const WindowDesc& desc) {
    if (desc.icon != nullptr && iconSizes_.size > 0)
        SetIconList(window, *desc.icon, iconSizes_.data, iconSizes_.size);
    SetUtf8Title(window, desc.caption);
    SetFrameFunctions(window, desc.resizable && !desc.isMessageBox, desc.minimizable,
                      desc.maximizable);
    if (desc.isMessageBox) MarkAsDialog(window);
}

// The factor comes from the environment, the desktop's resolution (read
// through the window's connection) and the work area the window's frame must
// fit in; the window, made at factor 1, is then enlarged and moved to its
// place at the factor.
void SdlBackend::SettleScale(SDL_Window* window, const WindowDesc& desc, const FrameExtents& frame,
                             bool centred, int* x, int* y) {
    const std::optional<std::string> dpi = x11_ ? XftDpiOf(window) : std::nullopt;
    std::string warning;
    scale_ = ChooseScale(ScaleHintsFromEnvironment(dpi ? dpi->c_str() : nullptr),
                         WorkAreaAt(*x, *y), desc.clientWidth, desc.clientHeight, frame, &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    if (scale_ == 1) return;
    SDL_SetWindowSize(window, desc.clientWidth * scale_, desc.clientHeight * scale_);
    if (centred) return;
    *x = desc.left * scale_;
    *y = desc.top * scale_;
    SDL_SetWindowPosition(window, *x, *y);
}

// On Wayland the compositor places every window and draws its title bar
// (through libdecor where it draws none itself). A window of fixed size
// offers no maximise there. The factor on screen is chosen as on X11, from
// the output's scale (as 96 dpi a step) and its size; SDL enlarges a window
// of high resolution by the output's scale itself, the backend by the rest.
WindowId SdlBackend::NewWaylandWindow(const WindowDesc& desc, SDL_Surface* icon) {
    if (scale_ == 0) {
        // The title bar libdecor's plugin adds above the client area.
        const FrameExtents frame{0, 0, kWaylandTitleBar * outputScale_, 0};
        const std::string dpi = std::to_string(96 * outputScale_);
        std::string warning;
        const int k = ChooseScale(ScaleHintsFromEnvironment(dpi.c_str()), outputArea_,
                                  desc.clientWidth, desc.clientHeight, frame, &warning);
        if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
        scale_ = std::max(1, k / outputScale_);
    }
    WindowPtr window(ReuseParked(desc), &SDL_DestroyWindow);
    if (!window) {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        if (desc.isMessageBox) flags |= SDL_WINDOW_SKIP_TASKBAR;
        window.reset(SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, desc.clientWidth * scale_,
                                      desc.clientHeight * scale_, flags));
    }
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    if (icon != nullptr) SDL_SetWindowIcon(window.get(), icon);
    return Register(std::move(window), desc.modalFor);
}

// A window made on Wayland takes a window the library deleted, when one is kept
// (DeleteWindow says why they are kept): without this every box answered
// would hold its window's memory until the game ends.
SDL_Window* SdlBackend::ReuseParked(const WindowDesc& desc) {
    if (parked_.empty()) return nullptr;
    SDL_Window* window = parked_.back();
    parked_.pop_back();
    const int w = desc.clientWidth * scale_, h = desc.clientHeight * scale_;
    SDL_SetWindowTitle(window, desc.caption.c_str());
    SDL_SetWindowSize(window, w, h);
    return window;
}

WindowId SdlBackend::Register(std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window,
                              WindowId owner) {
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
    MakeOwned(id, window.release(), owner);
    return id;
}

void SdlBackend::DeleteWindow(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    bySdlId_.erase(SDL_GetWindowID(it->second));
    if (!x11_) SDL_HideWindow(it->second);
    if (x11_ || ReleaseWaylandFrame(it->second)) {
        // On Wayland the surface's end is what makes a compositor without
        // xdg_activation_v1 (weston) give the owner the keyboard back: a
        // hidden surface only loses it.
        SDL_DestroyWindow(it->second);
    } else {
        // SDL 2.26 leaves a hidden window's libdecor frame alive, and the
        // compositor may still configure it (as the owner is activated
        // again): SDL would then read the destroyed window's memory. When
        // the frame cannot be freed first, the window is kept hidden until
        // the end and takes that harmlessly.
        parked_.push_back(it->second);
    }
    windows_.erase(it);
    owners_.erase(id);
    handedOut_.erase(id);
    settling_.erase(id);
}

void SdlBackend::SetWindowVisible(WindowId id, bool visible) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    if (!visible) {
        settling_.erase(id);
        const bool focused = SDL_GetKeyboardFocus() == window;
        SDL_HideWindow(window);
        if (focused) ReturnFocusToOwner(id);
        return;
    }
    // Raising asks the window manager to activate the window; without one,
    // SDL focuses a window itself when it maps it. Setting the focus directly
    // could race with a window manager still reparenting the window.
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    if (!x11_) settling_[id] = Now() + kSettleMs;
    // SDL makes a window's Wayland toplevel as it shows it, and can only make
    // it the owner's child then.
    if (!x11_)
        if (auto owner = owners_.find(id); owner != owners_.end())
            if (SDL_Window* ownerWindow = NativeWindow(owner->second))
                SDL_SetWindowModalFor(window, ownerWindow);
}

void SdlBackend::SetCaption(WindowId id, const std::string& caption) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    SDL_SetWindowTitle(window, caption.c_str());
    if (x11_) SetUtf8Title(window, caption);
}

std::optional<int> SdlBackend::TitleBarWidth(const std::string& caption, int captionWidth) const {
    if (x11_) return std::nullopt;
    // Where the caption cannot be measured, a width well above any sans
    // face's keeps it whole.
    const int text =
        WaylandCaptionWidth(caption).value_or(captionWidth * kWaylandUnmeasuredPer5 / 5);
    // The bar is drawn in the compositor's units, the window at the factor.
    const int units = text + kWaylandButtons + 2 * kWaylandCaptionMargin;
    return (units + Scale1() - 1) / Scale1();
}

void SdlBackend::SetIconSizes(const std::uint8_t* data, std::size_t size) {
    if (size % 4 != 0) throw EInvalidGraphic("The window icon's sizes are not 32-bit words");
    const auto word = [data](std::size_t i) {
        return static_cast<std::size_t>(data[4 * i]) |
               static_cast<std::size_t>(data[4 * i + 1]) << 8 |
               static_cast<std::size_t>(data[4 * i + 2]) << 16 |
               static_cast<std::size_t>(data[4 * i + 3]) << 24;
    };
    const std::size_t words = size / 4;
    for (std::size_t at = 0; at < words;) {
        const std::size_t w = word(at), h = at + 1 < words ? word(at + 1) : 0;
        if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide || words - at - 2 < w * h)
            throw EInvalidGraphic("The window icon's sizes do not add up at word " +
                                  std::to_string(at));
        at += 2 + w * h;
    }
    iconSizes_ = {data, size};
}

SDL_Window* SdlBackend::NativeWindow(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

}  // namespace vcl
