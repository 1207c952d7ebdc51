// Real windows on SDL2: X11 (or Wayland) windows drawn from the library's
// framebuffers through each window's surface, input translated to the
// library's events with the system's virtual-key codes.
//
// This backend is a library of its own (vcl_sdl), the only one that links
// SDL and X11, and the only code that includes their headers; the class
// library never creates it. The program gets it from OpenProgramBackend
// (SdlProgram.cpp).
//
// What it can do beyond every backend (Backend::Capabilities, in
// SdlProgram.cpp): close requests and drawing in the window's surface on
// every window system, a title bar to measure where the window system says
// so (SdlWindowSystem::Capabilities: Wayland's libdecor).
//
// Its files split by concern, as every backend's do. Shared by every
// window system, which they never ask after:
//   SdlWindow.cpp        the connection to the display; windows and their
//                        properties (create, destroy, show, caption, icon)
//   SdlInput.cpp         SDL's events translated to the library's, with the
//                        key table
//   SdlLoop.cpp          the clock and waiting
//   SdlGamepad.cpp       gamepads as the arrow keys of the focused window
//   SdlPresent.cpp       framebuffer rectangles copied to a window's surface
//   SdlMessageBoxes.cpp  owned windows: centred over their owner, modal, the
//                        keyboard handed back when they hide
//   SdlProgram.cpp       the program's backend, its capabilities and icon
// What differs between window systems, behind one interface:
//   SdlWindowSystem.h    the interface the shared files call
//   SdlDrivers.cpp       the drivers SDL may try, its settings and its
//                        start, which chooses the window system
//   SdlX11Window.cpp     the window system on X11 (below), over the Xlib
//                        calls of SdlX11.cpp
//   SdlWaylandWindow.cpp the window system on Wayland (below), over the
//                        calls of SdlWayland.cpp
//
// Large screens: every window may be presented at a whole-number scale k of
// 1 to 4, chosen and applied by the shared code of vcl/backend/Scaling.h.
// This backend hands it KIRPAL_SCALE, GDK_SCALE and the X resource Xft.dpi,
// the work area and the frame the window manager adds, then makes each
// window k times as large on screen, enlarges every presented pixel to a
// k x k square and divides pointer positions and sizes by k, so that the
// library never knows.
//
// X11 only: the UTF-8 title properties (SDL converts a title through the C
// library's locale, which is "C" here), the Motif hints that drop maximise
// and minimise from a fixed frame, the dialog type of message boxes, the
// frame kept in the work area at its first showing, the wait on the X
// connection, the handler that ends the program when the display is lost,
// one that ignores SDL's stray BadWindow, and the empty compose table that
// spares libX11 reading the locale's (keys are read, never text).
// Wayland only (docs/ARCHITECTURE.md, "On a Wayland desktop"): the
// compositor is asked what it offers before SDL starts; SDL hands the title
// over as UTF-8 itself; the compositor places every window and libdecor (or
// the compositor) draws the title bar, which the backend commits again after
// each configure; windows are of high resolution and SDL enlarges them by
// the output's scale; SDL waits for events; a lost display comes as
// SDL_QUIT, which becomes InputKind::Quit and ends the loop; and the window
// surface is drawn through OpenGL, as SDL has no other way there.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vcl/backend/Backend.h"
#include "vcl/backend/Scaling.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;
struct SDL_KeyboardEvent;
struct SDL_MouseButtonEvent;
struct SDL_WindowEvent;

namespace vcl {

class SdlGamepads;
class SdlWindowSystem;

// A list of icons in _NET_WM_ICON's layout, as little-endian 32-bit words.
struct IconList {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class SdlBackend : public Backend {
public:
    // Opens the display. Throws Exception, whose one line names what failed,
    // when there is no window system (neither DISPLAY nor WAYLAND_DISPLAY, a
    // display that does not answer, or an SDL_VIDEODRIVER that cannot start
    // or shows no windows), and EInvalidOperation while another SdlBackend
    // exists: SDL has one global state.
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // SdlProgram.cpp
    unsigned Capabilities() const override;
    // The larger sizes (SetIconSizes); the icon file is each window's own.
    void SetProgramIcon(const ResourceData& ico, const ResourceData& sizes) override;

    // SdlWindow.cpp
    WindowId NewWindow(const WindowDesc& desc) override;
    void DeleteWindow(WindowId id) override;
    void SetWindowVisible(WindowId id, bool visible) override;
    void SetCaption(WindowId id, const std::string& caption) override;
    // On Wayland, libdecor's title bar: its buttons, and the caption
    // measured in the face the desktop's fontconfig gives for its font
    // (SdlWaylandWindow.cpp); on X11 the window manager's, which cannot be
    // asked.
    std::optional<int> TitleBarWidth(const std::string& caption, int captionWidth) const override;
    // Larger sizes of the windows' icon, which desktops show in task bars
    // and switchers: a list as X11's _NET_WM_ICON holds it (width, height,
    // then the pixels as 0xAARRGGBB, row after row; little-endian 32-bit
    // words), offered after each window's own icon. The bytes are not
    // copied: they must outlast the backend, as built-in resources do.
    // Throws EInvalidGraphic when the list does not add up; other window
    // systems take one icon.
    void SetIconSizes(const std::uint8_t* data, std::size_t size);
    // The SDL window behind an id, null for unknown ids; for tests and
    // diagnostics that need to look at the real window.
    SDL_Window* NativeWindow(WindowId id) const;

    // The factor in use (ChooseScale in vcl/backend/Scaling.h); 0 until the
    // first window is made, which settles it.
    int Scale() const { return scale_; }

    // SdlPresent.cpp
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override;
    // The window surface itself, when the window is shown at factor 1 on a
    // display of 24 or 32 bits and the surface has the asked size.
    WindowPixels DrawingPixels(WindowId id, int width, int height) override;

    // SdlLoop.cpp
    Millis Now() override;
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override;

private:
    // SdlWindow.cpp
    // Takes a new window in under the next id, modal for `owner` if any.
    WindowId Register(std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window, WindowId owner);

    // SdlInput.cpp
    std::optional<InputEvent> Translate(const SDL_Event& event);
    std::optional<InputEvent> TranslateKey(const SDL_KeyboardEvent& key);
    std::optional<InputEvent> TranslateMouseButton(const SDL_MouseButtonEvent& button);
    std::optional<InputEvent> TranslateWindowEvent(const SDL_WindowEvent& window);
    // Pad events become key events of the window that has the keyboard.
    std::optional<InputEvent> TranslatePad(const SDL_Event& event);
    // SDL's wait, used when nothing is queued and the window system does
    // not wait itself; returns false once the deadline has passed, true when
    // there may be something to take (an event, in *event when *got says so).
    bool WaitInSdl(std::optional<Millis> deadline, SDL_Event* event, bool* got);
    // A position and a length on screen in the library's (designed) pixels.
    int Scale1() const { return scale_ > 0 ? scale_ : 1; }
    int Designed(int onScreen) const { return DesignedPosition(onScreen, Scale1()); }
    int DesignedLength(int onScreen) const { return DesignedSize(onScreen, Scale1()); }
    WindowId FromSdl(std::uint32_t sdlWindowId) const;

    // SdlMessageBoxes.cpp
    // Where a window modal for desc.modalFor goes at factor k: true, with
    // *x, *y its frame's place, when it is centred over its owner; else
    // false, and *x, *y stay as they were.
    bool PlaceOwned(const WindowDesc& desc, int k, int* x, int* y) const;
    void MakeOwned(WindowId id, SDL_Window* window, WindowId owner);
    // After a box was hidden: the keyboard back to its owner.
    void ReturnFocusToOwner(WindowId id);
    // A window with a box open for it that took the keyboard (a window
    // manager that activates a clicked owner) hands it on to the box.
    void KeepKeyboardInBox(WindowId id);
    // The innermost shown window modal for `id`; none without one.
    SDL_Window* ShownBoxOf(WindowId id) const;

    // The window system SDL runs on (SdlWindowSystem.h), chosen as SDL's
    // video started; SDL ends with it.
    std::unique_ptr<SdlWindowSystem> system_;
    std::map<WindowId, SDL_Window*> windows_;
    std::map<std::uint32_t, WindowId> bySdlId_;
    std::map<WindowId, WindowId> owners_;  // the window each one is modal for
    WindowId nextId_ = 1;
    IconList iconSizes_;  // SetIconSizes' list
    int scale_ = 0;       // settled with the first window
    // Windows whose surface DrawingPixels handed out and SDL has not made
    // anew since (it does after each resize).
    std::set<WindowId> handedOut_;
    // Started at the first wait after the first frame was presented (or at
    // the first wait that waits, if none ever is): SDL's game controllers
    // and their device monitor cost milliseconds that the window's start
    // should not wait for. Pads plugged in before are reported as soon as
    // they start.
    std::unique_ptr<SdlGamepads> gamepads_;
    bool presented_ = false;
    // Key events of the pads not yet handed out: one control can make two.
    std::deque<InputEvent> pending_;
    // Mouse buttons down, as ShiftBits: kept from the button events
    // themselves so that a press reports its own button and a release
    // no longer does.
    unsigned buttons_ = 0;
};

}  // namespace vcl
