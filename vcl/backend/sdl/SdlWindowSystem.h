// What the SDL backend does differently on each window system SDL runs on,
// behind one interface: X11 (SdlX11Window.cpp) and Wayland
// (SdlWaylandWindow.cpp). One is chosen as SDL's video starts
// (StartWindowSystem, SdlDrivers.cpp); the shared files call only this and
// never ask which one it is.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vcl/backend/Backend.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlInternal.h"

struct SDL_Surface;
struct SDL_WindowEvent;

namespace vcl {

// A window to make, as the shared code has prepared it.
struct SdlWindowRequest {
    const WindowDesc& desc;  // its client size is in designed pixels
    SDL_Surface* icon;       // the window's own icon; null without one
    IconList iconSizes;      // SdlBackend::SetIconSizes' larger icons
    // Where its frame goes on screen at the factor in use (the first window
    // is made at factor 1), and whether that place centres it over its owner.
    int x = 0, y = 0;
    bool centred = false;
};

// How a wait on the display's own connection ended.
enum class DisplayWait {
    NotHere,  // the window system leaves the waiting to SDL
    Passed,   // the deadline passed
    Woken,    // input may be there to take
};

class SdlWindowSystem {
public:
    // Ends SDL (SDL_Quit) with whatever the window system must undo around it.
    virtual ~SdlWindowSystem() = default;

    // A hidden window for the request, decorated for the window system, at
    // *scale times its designed size. The first window (*scale 0) settles
    // the factor: from what the window system tells of the desktop's
    // resolution, the work area and the frame it adds (ChooseFirstScale).
    // Throws the library's Exception when the window system refuses.
    virtual SdlWindowPtr NewWindow(const SdlWindowRequest& request, int* scale) = 0;
    // The library is done with the window: it goes, or is kept hidden where
    // it cannot go safely yet.
    virtual void DeleteWindow(SDL_Window* window) = 0;
    // Shows and raises a window; `owner` is the one it is modal for, if any.
    virtual void Show(SDL_Window* window, SDL_Window* owner, Millis now) = 0;
    virtual void Hide(SDL_Window* window) = 0;
    virtual void SetCaption(SDL_Window* window, const std::string& caption) = 0;
    // What the window system adds to the backend's capabilities
    // (Backend::Capabilities): kTitleBarWidth where its title bar can be
    // measured.
    virtual unsigned Capabilities() const = 0;
    // As Backend::TitleBarWidth, for windows shown at `scale`.
    virtual std::optional<int> TitleBarWidth(const std::string& caption, int captionWidth,
                                             int scale) const = 0;
    // Raises a window and gives it the keyboard.
    virtual void Activate(SDL_Window* window) const = 0;
    // Each of SDL's window events, before the backend translates it.
    virtual void OnWindowEvent(const SDL_WindowEvent& event) = 0;
    // Waits for input on the display's own connection, which `window`
    // names, until the deadline; called only while no pad needs SDL's wait.
    virtual DisplayWait WaitOnDisplay(SDL_Window* window, std::optional<Millis> deadline,
                                      Millis now) = 0;
    // When the window system next wants Housekeep called, however quiet
    // the input; none while it wants nothing.
    virtual std::optional<Millis> HousekeepingDue(Millis now) const = 0;
    virtual void Housekeep(Millis now) = 0;
};

// Starts SDL's video on a window system the environment names, with the
// settings the backend needs. Throws Exception, in one line naming what
// failed, when none starts (SdlDrivers.cpp).
std::unique_ptr<SdlWindowSystem> StartWindowSystem();

// The factor for the first window from the desktop's resolution (as
// written, null when unknown), the work area and the frame its window system
// adds; KIRPAL_SCALE's complaints go to standard error (SdlWindow.cpp).
int ChooseFirstScale(const char* dpi, const std::optional<WinRect>& workArea,
                     const WindowDesc& desc, const FrameExtents& frame);

}  // namespace vcl
