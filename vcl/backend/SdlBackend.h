// Real windows on SDL2: X11 (or Wayland) windows drawn from the library's
// framebuffers through each window's surface, input translated to the
// library's events with Windows virtual-key codes.
#pragma once

#include <cstdint>
#include <map>

#include "vcl/backend/Backend.h"

struct SDL_Window;
union SDL_Event;

namespace vcl {

class SdlBackend : public Backend {
public:
    // Opens the display. Throws Exception when there is no window system
    // (no DISPLAY, a display that does not answer, or only SDL's invisible
    // drivers) and EInvalidOperation while another SdlBackend exists: SDL
    // has one global state.
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    WindowId CreateWindow(const WindowDesc& desc) override;
    void DestroyWindow(WindowId id) override;
    void ShowWindow(WindowId id, bool visible) override;
    void SetCaption(WindowId id, const std::string& caption) override;
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override;
    Millis Now() override;
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override;

    // The SDL window behind an id, null for unknown ids; for tests and
    // diagnostics that need to look at the real window.
    SDL_Window* NativeWindow(WindowId id) const;

private:
    std::optional<InputEvent> Translate(const SDL_Event& event);
    WindowId FromSdl(std::uint32_t sdlWindowId) const;

    std::map<WindowId, SDL_Window*> windows_;
    std::map<std::uint32_t, WindowId> bySdlId_;
    std::map<WindowId, WindowId> owners_;  // the window each one is modal for
    WindowId nextId_ = 1;
    bool x11_ = false;
    // Mouse buttons down, as ShiftBits: kept from the button events
    // themselves so that a press reports its own button and a release
    // no longer does.
    unsigned buttons_ = 0;
};

}  // namespace vcl
