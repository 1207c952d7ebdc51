// The SDL backend's window system on X11: windows decorated through the
// window manager's properties and placed with their frame kept on screen,
// the factor from Xft.dpi and the work area, the wait on the X connection
// and the Xlib handlers around SDL's end. The Xlib calls are in SdlX11.cpp.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"
#include "vcl/backend/sdl/SdlX11.h"

namespace vcl {

namespace {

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

// A hidden window of the description's kind with a client area of w x h,
// its frame's top-left corner at x, y (a window system places a new frame
// there; without a window manager the client area goes there).
SdlWindowPtr CreateHidden(const WindowDesc& desc, int x, int y, int w, int h) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable && !desc.isMessageBox) flags |= SDL_WINDOW_RESIZABLE;
    // A box belongs to its owner's button in the task bar, as on Windows.
    if (desc.isMessageBox) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SdlWindowPtr window(SDL_CreateWindow(desc.caption.c_str(), x, y, w, h, flags),
                        &SDL_DestroyWindow);
    if (!window) throw EOutOfResources(SdlError("Cannot create the window"));
    return window;
}

// What only X11 is told: the larger icons, the caption in UTF-8, the frame's
// commands and a box's dialog type.
void Decorate(SDL_Window* window, const WindowDesc& desc, const IconList& iconSizes) {
    if (desc.icon != nullptr && iconSizes.size > 0)
        SetIconList(window, *desc.icon, iconSizes.data, iconSizes.size);
    SetUtf8Title(window, desc.caption);
    SetFrameFunctions(window, desc.resizable && !desc.isMessageBox, desc.minimizable,
                      desc.maximizable);
    if (desc.isMessageBox) MarkAsDialog(window);
}

// The factor comes from the environment, the desktop's resolution (read
// through the window's connection) and the work area the window's frame must
// fit in; the window, made at factor 1, is then enlarged and moved to its
// place at the factor, which *x, *y become unless it is centred.
int SettleScale(SDL_Window* window, const WindowDesc& desc, const FrameExtents& frame, bool centred,
                int* x, int* y) {
    const std::optional<std::string> dpi = XftDpiOf(window);
    const int k = ChooseFirstScale(dpi ? dpi->c_str() : nullptr, WorkAreaAt(*x, *y), desc, frame);
    if (k == 1) return k;
    SDL_SetWindowSize(window, desc.clientWidth * k, desc.clientHeight * k);
    if (centred) return k;
    *x = desc.left * k;
    *y = desc.top * k;
    SDL_SetWindowPosition(window, *x, *y);
    return k;
}

class X11WindowSystem final : public SdlWindowSystem {
public:
    X11WindowSystem() { InstallX11IoHandler(); }
    ~X11WindowSystem() override {
        RestoreX11IoHandler();
        // SDL's connections report their last errors as they close, in SDL_Quit.
        SDL_Quit();
        RestoreX11ErrorHandler();
    }
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    SdlWindowPtr NewWindow(const SdlWindowRequest& request, int* scale) override {
        const WindowDesc& desc = request.desc;
        const int k = std::max(*scale, 1);
        int x = request.x, y = request.y;
        SdlWindowPtr window = CreateHidden(desc, x, y, desc.clientWidth * k, desc.clientHeight * k);
        if (request.icon != nullptr) SDL_SetWindowIcon(window.get(), request.icon);
        Decorate(window.get(), desc, request.iconSizes);
        // The frame the window manager adds, asked once its kind is known. (The
        // first window, which settles the factor, has no owner to centre on.)
        const FrameExtents frame = request.centred ? FrameExtents{} : ExpectedFrame(window.get());
        if (*scale == 0) *scale = SettleScale(window.get(), desc, frame, request.centred, &x, &y);
        if (!request.centred) KeepOnScreen(window.get(), x, y, frame);
        return window;
    }

    void DeleteWindow(SDL_Window* window) override { SDL_DestroyWindow(window); }

    // Raising asks the window manager to activate the window; without one,
    // SDL focuses a window itself when it maps it. Setting the focus directly
    // could race with a window manager still reparenting the window.
    void Show(SDL_Window* window, SDL_Window*, Millis) override {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    }

    void Hide(SDL_Window* window) override { SDL_HideWindow(window); }

    void SetCaption(SDL_Window* window, const std::string& caption) override {
        SDL_SetWindowTitle(window, caption.c_str());
        SetUtf8Title(window, caption);
    }

    // The window manager's title bar, which cannot be asked.
    unsigned Capabilities() const override { return 0; }
    std::optional<int> TitleBarWidth(const std::string&, int, int) const override {
        return std::nullopt;
    }

    // Raising asks a window manager to activate the window; without one
    // nobody does, so the focus is set as well.
    void Activate(SDL_Window* window) const override {
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }

    void OnWindowEvent(const SDL_WindowEvent&) override {}

    // SDL's own wait sends a wake-up message to its newest window over a
    // second connection, which draws BadWindow when that window is gone;
    // waiting on the connection sends nothing (WaitForX11Input).
    DisplayWait WaitOnDisplay(SDL_Window* window, std::optional<Millis> deadline,
                              Millis now) override {
        int timeout = -1;
        if (deadline) {
            if (now >= *deadline) return DisplayWait::Passed;
            timeout = static_cast<int>(std::min<Millis>(*deadline - now, INT_MAX));
        }
        if (!WaitForX11Input(window, timeout))
            throw Exception("Waiting for input failed: the display cannot be waited on");
        return DisplayWait::Woken;
    }

    std::optional<Millis> HousekeepingDue(Millis) const override { return std::nullopt; }
    void Housekeep(Millis) override {}
};

}  // namespace

std::unique_ptr<SdlWindowSystem> MakeX11WindowSystem() {
    return std::make_unique<X11WindowSystem>();
}

}  // namespace vcl
