// The SDL backend's windows and their properties: creation, destruction,
// showing, caption and icon, as every window system has them; what differs
// between them is asked of the window system (SdlWindowSystem.h).
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlGamepad.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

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

}  // namespace

std::string SdlError(const std::string& what) {
    return what + ": " + SDL_GetError();
}

int ChooseFirstScale(const char* dpi, const std::optional<WinRect>& workArea,
                     const WindowDesc& desc, const FrameExtents& frame) {
    std::string warning;
    const int k = ChooseScale(ScaleHintsFromEnvironment(dpi), workArea, desc.clientWidth,
                              desc.clientHeight, frame, &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    return k;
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
    system_ = StartWindowSystem();
    IgnoreUnusedInput();
    release.armed = false;
}

SdlBackend::~SdlBackend() {
    gamepads_.reset();
    for (auto& [id, window] : windows_) SDL_DestroyWindow(window);
    windows_.clear();
    bySdlId_.clear();
    system_.reset();  // SDL ends with it
    g_alive = false;
}

WindowId SdlBackend::NewWindow(const WindowDesc& desc) {
    CheckClientSize(desc);
    SurfacePtr icon = IconSurface(desc.icon);
    // On screen the window is k times its designed size, at k times its
    // designed place or centred over its owner at its enlarged size. The
    // first window settles the factor (SdlWindowSystem::NewWindow).
    const int k = Scale1();
    SdlWindowRequest request{desc, icon.get(), iconSizes_};
    request.x = desc.left * k;
    request.y = desc.top * k;
    request.centred = PlaceOwned(desc, k, &request.x, &request.y);
    return Register(system_->NewWindow(request, &scale_), desc.modalFor);
}

WindowId SdlBackend::Register(SdlWindowPtr window, WindowId owner) {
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
    system_->DeleteWindow(it->second);
    windows_.erase(it);
    owners_.erase(id);
    handedOut_.erase(id);
}

void SdlBackend::SetWindowVisible(WindowId id, bool visible) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    if (visible) {
        auto owner = owners_.find(id);
        system_->Show(window, owner == owners_.end() ? nullptr : NativeWindow(owner->second),
                      Now());
        return;
    }
    const bool focused = SDL_GetKeyboardFocus() == window;
    system_->Hide(window);
    if (focused) ReturnFocusToOwner(id);
}

void SdlBackend::SetCaption(WindowId id, const std::string& caption) {
    if (SDL_Window* window = NativeWindow(id)) system_->SetCaption(window, caption);
}

std::optional<int> SdlBackend::TitleBarWidth(const std::string& caption, int captionWidth) const {
    return system_->TitleBarWidth(caption, captionWidth, Scale1());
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
