// What the SDL backend's files share among themselves; nothing outside
// vcl/backend/sdl/Sdl*.cpp includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/RawImage.h"
#include "vcl/backend/Scaling.h"

struct SDL_Window;

namespace vcl {

// The message with SDL's own reason appended.
std::string SdlError(const std::string& what);

// SdlX11.cpp: the X11 specifics, called only when SDL runs on X11.
// The handler of stray BadWindow errors goes in before SDL opens its two
// connections and comes out after SDL_Quit has closed them: SDL puts back
// the handler it found at start just before it closes them, and errors
// still waiting on a connection are reported as it closes.
void InstallX11ErrorHandler();
void RestoreX11ErrorHandler();
// While one lives, libX11 finds an empty compose table (XCOMPOSEFILE names
// /dev/null); the environment is put back as it was when it ends. SDL opens
// an input method as it starts, and the method reads the locale's whole
// table of compose sequences (thousands: some 10 ms and half a megabyte)
// for text input; the library reads keys and never takes text.
class EmptyComposeTable {
public:
    EmptyComposeTable();
    ~EmptyComposeTable();
    EmptyComposeTable(const EmptyComposeTable&) = delete;
    EmptyComposeTable& operator=(const EmptyComposeTable&) = delete;

private:
    std::optional<std::string> previous_;
};
// The handler that ends the program when the display is lost.
void InstallX11IoHandler();
void RestoreX11IoHandler();
// Waits until the X connection of the window has input or timeoutMs pass
// (negative: no limit). Returns false when the connection cannot be had.
bool WaitForX11Input(SDL_Window* window, int timeoutMs);
// Marks a window as a dialog for the window manager (before it is mapped).
void MarkAsDialog(SDL_Window* window);
// The frame the window manager will put around a window that is not mapped
// yet, asked of it; all zero without a window manager.
FrameExtents ExpectedFrame(SDL_Window* window);
// Moves a window that is not mapped yet; its frame lands there when shown.
void MoveUnmapped(SDL_Window* window, int x, int y);
void SetUtf8Title(SDL_Window* window, const std::string& title);
// Drops the frame commands a window must not offer (Motif hints).
void SetFrameFunctions(SDL_Window* window, bool resizable, bool minimizable, bool maximizable);
// _NET_WM_ICON: the window's own icon, then the larger sizes (a list in the
// property's own layout).
void SetIconList(SDL_Window* window, const RawImage& icon, const std::uint8_t* more,
                 std::size_t size);
// The X resource Xft.dpi of the window's display, as written; none when the
// desktop set none.
std::optional<std::string> XftDpiOf(SDL_Window* window);

// SdlWayland.cpp: what the Wayland compositor at `name` offers, asked over a
// connection of its own that is closed again before SDL starts.
struct WaylandSession {
    // Why a window cannot be had there (in a few words), empty when it can.
    std::string problem;
    // The largest scale of its outputs, and that output's size in pixels
    // (0 when it told none).
    int scale = 1, width = 0, height = 0;
};
WaylandSession AskCompositor(const std::string& name);
// Commits the window's surface again as it is, which brings what its
// subsurfaces (libdecor's title bar) were given since.
void CommitWaylandSurface(SDL_Window* window);
// Frees the libdecor frame of a hidden window that is about to be
// destroyed, which SDL 2.26 leaves alive (with its toplevel, which the
// compositor may still configure, calling into the freed window); true when
// it did, and the window may then be destroyed.
bool ReleaseWaylandFrame(SDL_Window* window);
// The width of a caption in libdecor's title bar, in the compositor's
// units: measured with Pango, in the font libdecor's cairo plugin asks
// for (sans, bold, 14 points) as the desktop's fontconfig resolves it.
// None when Pango cannot be had.
std::optional<int> WaylandCaptionWidth(const std::string& caption);

}  // namespace vcl
