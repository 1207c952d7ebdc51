// The SDL backend's window system on Wayland: windows the compositor places,
// their title bars committed again after each configure and while they
// settle, windows kept hidden where SDL cannot destroy them safely, the
// factor from the outputs' scale and size, and libdecor's title bar
// measured. The calls of libwayland-client and libdecor are in
// SdlWayland.cpp; docs/ARCHITECTURE.md ("On a Wayland desktop") says why.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlWayland.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

namespace vcl {

namespace {

// libdecor's cairo plugin (Debian 12's 0.1.1), in the compositor's units:
// the title bar's height, its three buttons' width and the room it keeps
// either side of a caption. It centres the caption in the bar left of the
// buttons and fades out its last 64 units. Its caption font is measured
// (WaylandCaptionWidth); where it cannot be, the caption is taken to be
// twice as wide as in the library's caption font, wider than DejaVu Sans
// Bold (the widest common sans face, 8/5) makes it.
constexpr int kTitleBar = 24;
constexpr int kButtons = 3 * 32;
constexpr int kUnmeasuredPer5 = 10;
constexpr int kCaptionMargin = 64;
// How long after showing, and how often, a window is committed again.
constexpr Millis kSettleMs = 1500;
constexpr Millis kSettleStepMs = 50;

class WaylandWindowSystem final : public SdlWindowSystem {
public:
    explicit WaylandWindowSystem(const WaylandSession& session) : outputScale_(session.scale) {
        if (session.width > 0 && session.height > 0)
            outputArea_ = WinRect{0, 0, session.width, session.height};
    }
    ~WaylandWindowSystem() override {
        for (SDL_Window* window : parked_) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    WaylandWindowSystem(const WaylandWindowSystem&) = delete;
    WaylandWindowSystem& operator=(const WaylandWindowSystem&) = delete;

    SdlWindowPtr NewWindow(const SdlWindowRequest& request, int* scale) override;
    void DeleteWindow(SDL_Window* window) override;
    void Show(SDL_Window* window, SDL_Window* owner, Millis now) override;
    void Hide(SDL_Window* window) override;
    // SDL hands the title over as UTF-8 itself.
    void SetCaption(SDL_Window* window, const std::string& caption) override {
        SDL_SetWindowTitle(window, caption.c_str());
    }
    // libdecor's title bar, measured with its own font.
    unsigned Capabilities() const override { return kTitleBarWidth; }
    std::optional<int> TitleBarWidth(const std::string& caption, int captionWidth,
                                     int scale) const override;
    // Raising asks for the window's activation (xdg_activation_v1, where the
    // compositor has it); a client cannot take the keyboard itself.
    void Activate(SDL_Window* window) const override { SDL_RaiseWindow(window); }
    void OnWindowEvent(const SDL_WindowEvent& event) override;
    // SDL waits on the compositor's connection without harm.
    DisplayWait WaitOnDisplay(SDL_Window*, std::optional<Millis>, Millis) override {
        return DisplayWait::NotHere;
    }
    std::optional<Millis> HousekeepingDue(Millis now) const override;
    void Housekeep(Millis now) override;

private:
    int FirstScale(const WindowDesc& desc) const;
    SDL_Window* ReuseParked(const WindowDesc& desc, int scale);

    // The largest scale of the outputs. SDL makes a window of high
    // resolution that many times as large on screen as its surface, every
    // pixel a square (nearest scaling), so the factor the backend itself
    // applies is the one on screen divided by it.
    int outputScale_ = 1;
    // The output's size in pixels, which the factor must fit.
    std::optional<WinRect> outputArea_;
    // Windows shown lately, until when they are committed again every
    // kSettleStepMs (Housekeep).
    std::map<SDL_Window*, Millis> settling_;
    // Windows the library deleted, hidden until the backend ends
    // (DeleteWindow says why).
    std::vector<SDL_Window*> parked_;
};

// The compositor places every window and draws its title bar (through
// libdecor where it draws none itself). A window of fixed size offers no
// maximise there.
SdlWindowPtr WaylandWindowSystem::NewWindow(const SdlWindowRequest& request, int* scale) {
    const WindowDesc& desc = request.desc;
    if (*scale == 0) *scale = FirstScale(desc);
    SdlWindowPtr window(ReuseParked(desc, *scale), &SDL_DestroyWindow);
    if (!window) {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        if (desc.isMessageBox) flags |= SDL_WINDOW_SKIP_TASKBAR;
        window.reset(SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, desc.clientWidth * *scale,
                                      desc.clientHeight * *scale, flags));
    }
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    if (request.icon != nullptr) SDL_SetWindowIcon(window.get(), request.icon);
    return window;
}

// The factor on screen is chosen as on X11, from the output's scale (as 96
// dpi a step) and its size less the title bar libdecor's plugin adds above
// the client area; SDL enlarges a window of high resolution by the output's
// scale itself, the backend by the rest.
int WaylandWindowSystem::FirstScale(const WindowDesc& desc) const {
    const FrameExtents frame{0, 0, kTitleBar * outputScale_, 0};
    const std::string dpi = std::to_string(96 * outputScale_);
    return std::max(1, ChooseFirstScale(dpi.c_str(), outputArea_, desc, frame) / outputScale_);
}

// A window made takes a window the library deleted, when one is kept
// (DeleteWindow says why they are kept): without this every box answered
// would hold its window's memory until the game ends.
SDL_Window* WaylandWindowSystem::ReuseParked(const WindowDesc& desc, int scale) {
    if (parked_.empty()) return nullptr;
    SDL_Window* window = parked_.back();
    parked_.pop_back();
    SDL_SetWindowTitle(window, desc.caption.c_str());
    SDL_SetWindowSize(window, desc.clientWidth * scale, desc.clientHeight * scale);
    return window;
}

void WaylandWindowSystem::DeleteWindow(SDL_Window* window) {
    settling_.erase(window);
    SDL_HideWindow(window);
    if (ReleaseWaylandFrame(window)) {
        // The surface's end is what makes a compositor without
        // xdg_activation_v1 (weston) give the owner the keyboard back: a
        // hidden surface only loses it.
        SDL_DestroyWindow(window);
    } else {
        // SDL 2.26 leaves a hidden window's libdecor frame alive, and the
        // compositor may still configure it (as the owner is activated
        // again): SDL would then read the destroyed window's memory. When
        // the frame cannot be freed first, the window is kept hidden until
        // the end and takes that harmlessly.
        parked_.push_back(window);
    }
}

void WaylandWindowSystem::Show(SDL_Window* window, SDL_Window* owner, Millis now) {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    settling_[window] = now + kSettleMs;
    // SDL makes a window's toplevel as it shows it, and can only make it the
    // owner's child then.
    if (owner != nullptr) SDL_SetWindowModalFor(window, owner);
}

void WaylandWindowSystem::Hide(SDL_Window* window) {
    settling_.erase(window);
    SDL_HideWindow(window);
}

std::optional<int> WaylandWindowSystem::TitleBarWidth(const std::string& caption, int captionWidth,
                                                      int scale) const {
    // Where the caption cannot be measured, a width well above any sans
    // face's keeps it whole.
    const int text = WaylandCaptionWidth(caption).value_or(captionWidth * kUnmeasuredPer5 / 5);
    // The bar is drawn in the compositor's units, the window at the factor.
    const int units = text + kButtons + 2 * kCaptionMargin;
    return (units + scale - 1) / scale;
}

// libdecor draws the title bar into subsurfaces of the window, whose new
// pictures show only with the window's own next commit. It draws them as
// the compositor configures the window (shown, activated), which SDL
// reports with these events; a window with nothing new to draw would not
// commit again, and its title bar stayed missing until the first click. The
// surface is committed as it is, without SDL: SDL 2.26 crashed in a later
// libdecor callback after a box was drawn anew for its activation.
void WaylandWindowSystem::OnWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            break;
        default:
            return;
    }
    SDL_Window* shown = SDL_GetWindowFromID(event.windowID);
    if (shown != nullptr && (SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN) != 0)
        CommitWaylandSurface(shown);
}

// libdecor also draws a title bar anew when it learns the output's scale,
// which SDL reports with no event; so for a while after a window is shown,
// the wait ends every so often and the window is committed again.
std::optional<Millis> WaylandWindowSystem::HousekeepingDue(Millis now) const {
    if (settling_.empty()) return std::nullopt;
    return now + kSettleStepMs;
}

void WaylandWindowSystem::Housekeep(Millis now) {
    for (auto it = settling_.begin(); it != settling_.end();) {
        if (now >= it->second || (SDL_GetWindowFlags(it->first) & SDL_WINDOW_SHOWN) == 0) {
            it = settling_.erase(it);
            continue;
        }
        CommitWaylandSurface(it->first);
        ++it;
    }
}

}  // namespace

std::unique_ptr<SdlWindowSystem> MakeWaylandWindowSystem(const WaylandSession& session) {
    return std::make_unique<WaylandWindowSystem>(session);
}

}  // namespace vcl
