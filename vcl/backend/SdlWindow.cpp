// The SDL backend's connection to the display, and its windows with their
// properties: creation, destruction, showing, caption and icon.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vcl/System.h"
#include "vcl/backend/SdlBackend.h"
#include "vcl/backend/SdlGamepad.h"
#include "vcl/backend/SdlInternal.h"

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
// The largest icon the backend hands on; a window system shows 16 to 256.
constexpr int kMaxIconSide = 1024;
// Whole-number scales of the windows; beyond 4 the designed window would not
// fit any screen.
constexpr int kMaxScale = 4;
constexpr double kDesignedDpi = 96;

// A whole number written in full, or nothing.
std::optional<long> WholeNumber(const char* text) {
    if (text == nullptr || *text == 0) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != 0) return std::nullopt;
    return value;
}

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

}  // namespace

int SdlBackend::ChooseScale(const char* kirpalScale, const char* gdkScale, const char* xftDpi,
                            std::string* warning) {
    if (kirpalScale != nullptr) {
        const std::optional<long> k = WholeNumber(kirpalScale);
        if (k && *k >= 1 && *k <= kMaxScale) return static_cast<int>(*k);
        if (warning != nullptr)
            *warning = std::string("KIRPAL_SCALE=\"") + kirpalScale +
                       "\" is not a whole number from 1 to 4; the windows are drawn at scale 1";
        return 1;
    }
    if (const std::optional<long> k = WholeNumber(gdkScale); k && *k >= 1)
        return static_cast<int>(std::min<long>(*k, kMaxScale));
    if (xftDpi != nullptr) {
        char* end = nullptr;
        const double dpi = std::strtod(xftDpi, &end);
        if (end != xftDpi && *end == 0 && dpi > 0 && std::isfinite(dpi))
            return static_cast<int>(
                std::clamp(std::lround(dpi / kDesignedDpi), 1L, long{kMaxScale}));
    }
    return 1;
}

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

    // Xlib's error handler is set before SDL opens the display: SDL keeps the
    // handler it finds and puts it back in SDL_Quit before it closes its
    // connections, whose last errors must then still meet ours.
    InstallX11Handlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string message = SdlError("Cannot open the display");
        SDL_Quit();
        RestoreX11IoHandler();
        RestoreX11ErrorHandler();
        throw Exception(message);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "x11" && name != "wayland") {
        // SDL falls back to its invisible drivers when no window system
        // answers.
        SDL_Quit();
        RestoreX11IoHandler();
        RestoreX11ErrorHandler();
        std::string where = display != nullptr && *display != 0 ? std::string(" ") + display : "";
        throw Exception("Cannot open the display" + where +
                        ": no window system answered (SDL video driver \"" + name + "\")");
    }
    x11_ = name == "x11";
    if (!x11_) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);

    // The library reads keys, not text; input methods and the events the
    // library has no use for would only wake the loop.
    SDL_StopTextInput();
    for (Uint32 type :
         {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEWHEEL, SDL_KEYMAPCHANGED, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_MULTIGESTURE, SDL_DOLLARGESTURE, SDL_DROPFILE,
          SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE, SDL_CLIPBOARDUPDATE, SDL_DISPLAYEVENT})
        SDL_EventState(type, SDL_IGNORE);
    gamepads_ = std::make_unique<SdlGamepads>();
    release.armed = false;
}

SdlBackend::~SdlBackend() {
    gamepads_.reset();
    for (auto& [id, window] : windows_) SDL_DestroyWindow(window);
    windows_.clear();
    bySdlId_.clear();
    RestoreX11IoHandler();
    // SDL's connections report their last errors as they close, in SDL_Quit.
    SDL_Quit();
    RestoreX11ErrorHandler();
    g_alive = false;
}

WindowId SdlBackend::CreateWindow(const WindowDesc& desc) {
    const int w = desc.clientWidth, h = desc.clientHeight;
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide)
        throw Exception("Cannot create a window with a client area of " + std::to_string(w) + "x" +
                        std::to_string(h));
    SurfacePtr icon = IconSurface(desc.icon);

    // On screen the window is `k` times its designed size, at `k` times its
    // designed place. The first window settles the factor once it exists,
    // as the X resources are read through its connection.
    const int k = scale_ == 0 ? 1 : scale_;
    WindowDesc onScreen = desc;
    onScreen.clientWidth = w * k;
    onScreen.clientHeight = h * k;
    onScreen.left = desc.left * k;
    onScreen.top = desc.top * k;
    int x = onScreen.left, y = onScreen.top;
    PlaceOwned(onScreen, &x, &y);
    const bool resizable = desc.resizable && !desc.isMessageBox;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;

    // A window system places a new frame's top-left corner at the requested
    // position, so this is where the frame lands; without a window manager
    // the client area does.
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window(
        SDL_CreateWindow(desc.caption.c_str(), x, y, w * k, h * k, flags), &SDL_DestroyWindow);
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    if (scale_ == 0) {
        const std::optional<std::string> dpi = x11_ ? XftDpiOf(window.get()) : std::nullopt;
        std::string warning;
        scale_ = ChooseScale(std::getenv("KIRPAL_SCALE"), std::getenv("GDK_SCALE"),
                             dpi ? dpi->c_str() : nullptr, &warning);
        if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
        if (scale_ != 1) {
            SDL_SetWindowSize(window.get(), w * scale_, h * scale_);
            if (!(desc.centerOnOwner && NativeWindow(desc.modalFor) != nullptr))
                SDL_SetWindowPosition(window.get(), desc.left * scale_, desc.top * scale_);
        }
    }
    if (icon) SDL_SetWindowIcon(window.get(), icon.get());
    if (icon && x11_ && iconSizes_.size > 0)
        SetIconList(window.get(), *desc.icon, iconSizes_.data, iconSizes_.size);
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
    MakeOwned(id, window.release(), desc.modalFor);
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
}

void SdlBackend::SetCaption(WindowId id, const std::string& caption) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    SDL_SetWindowTitle(window, caption.c_str());
    if (x11_) SetUtf8Title(window, caption);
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
