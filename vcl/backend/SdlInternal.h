// What the SDL backend's files share among themselves; nothing outside
// vcl/backend/Sdl*.cpp includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/RawImage.h"

struct SDL_Window;

namespace vcl {

// The message with SDL's own reason appended.
std::string SdlError(const std::string& what);

// SdlX11.cpp: the X11 specifics, called only when SDL runs on X11 (the
// handlers are installed before SDL opens the display and do nothing elsewhere).
// Installs the lost-display and stray-BadWindow handlers; the two restores
// are separate because SDL_Quit still reports errors while it closes.
void InstallX11Handlers();
void RestoreX11IoHandler();
void RestoreX11ErrorHandler();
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
