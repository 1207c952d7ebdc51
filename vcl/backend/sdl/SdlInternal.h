// What all of the SDL backend's files share among themselves; nothing
// outside vcl/backend/sdl/Sdl*.cpp includes this. What only one window
// system needs is in SdlX11.h and SdlWayland.h.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace vcl {

// The message with SDL's own reason appended.
std::string SdlError(const std::string& what);

// A window the backend owns until it hands it to the window system to delete.
using SdlWindowPtr = std::unique_ptr<SDL_Window, void (*)(SDL_Window*)>;

}  // namespace vcl
