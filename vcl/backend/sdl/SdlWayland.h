// What only Wayland needs, for the files of the Wayland half (SdlWayland.cpp,
// the calls of libwayland-client and libdecor; SdlWaylandWindow.cpp, the
// window system built on them) and for the start of SDL's video
// (SdlDrivers.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace vcl {

class SdlWindowSystem;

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

// SdlWaylandWindow.cpp: the window system for SDL running on Wayland, with
// the outputs the compositor told of.
std::unique_ptr<SdlWindowSystem> MakeWaylandWindowSystem(const WaylandSession& session);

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
