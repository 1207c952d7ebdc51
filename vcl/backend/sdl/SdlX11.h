// What only X11 needs, for the files of the X11 half (SdlX11.cpp, the Xlib
// calls; SdlX11Window.cpp, the window system built on them) and for the
// start of SDL's video (SdlDrivers.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vcl/RawImage.h"
#include "vcl/backend/Scaling.h"

struct SDL_Window;

namespace vcl {

class SdlWindowSystem;

// SdlX11Window.cpp: the window system for SDL running on X11; from its
// making until it ends the handler that ends the program when the display
// is lost is in effect, and its end takes out the BadWindow handler too.
std::unique_ptr<SdlWindowSystem> MakeX11WindowSystem();

// SdlX11.cpp: the Xlib calls, made only when SDL runs on X11.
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

}  // namespace vcl
