// The SDL backend's owned windows (message boxes): placed centred over their
// owner, modal for it, and handing the keyboard back to it when they hide.
#include <SDL.h>

#include <algorithm>

#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

namespace vcl {

namespace {

struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

Borders BordersOf(SDL_Window* window) {
    Borders b;
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
    return b;
}

// The frame position that centres a client area of w x h over the owner's
// frame, kept on the owner's screen. The box's frame is taken to be as thick
// as the owner's: it is not known before the box is shown.
void CentreOver(SDL_Window* owner, int w, int h, int* x, int* y) {
    int ox = 0, oy = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(owner, &ox, &oy);
    SDL_GetWindowSize(owner, &ow, &oh);
    Borders b = BordersOf(owner);
    const int frameW = w + b.left + b.right, frameH = h + b.top + b.bottom;
    *x = ox - b.left + (ow + b.left + b.right - frameW) / 2;
    *y = oy - b.top + (oh + b.top + b.bottom - frameH) / 2;
    SDL_Rect screen;
    int display = SDL_GetWindowDisplayIndex(owner);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0) {
        *x = std::max(screen.x, std::min(*x, screen.x + screen.w - frameW));
        *y = std::max(screen.y, std::min(*y, screen.y + screen.h - frameH));
    }
}

}  // namespace

bool SdlBackend::PlaceOwned(const WindowDesc& desc, int k, int* x, int* y) const {
    SDL_Window* owner = NativeWindow(desc.modalFor);
    if (owner == nullptr || !desc.centerOnOwner) return false;
    CentreOver(owner, desc.clientWidth * k, desc.clientHeight * k, x, y);
    return true;
}

void SdlBackend::MakeOwned(WindowId id, SDL_Window* window, WindowId owner) {
    SDL_Window* ownerWindow = NativeWindow(owner);
    if (ownerWindow == nullptr) return;
    // Not every window system knows modal windows; the library keeps the
    // owner disabled itself, so a refusal here is not an error.
    SDL_SetWindowModalFor(window, ownerWindow);
    owners_[id] = owner;
}

// A box answered by the player hands the keyboard back to the window it was
// modal for, as the system does for owned windows. Without a window manager
// nobody else would: the focus would go to no window and the keys with it.
void SdlBackend::ReturnFocusToOwner(WindowId id) {
    auto owner = owners_.find(id);
    SDL_Window* next = owner == owners_.end() ? nullptr : NativeWindow(owner->second);
    if (next == nullptr || (SDL_GetWindowFlags(next) & SDL_WINDOW_SHOWN) == 0) return;
    system_->Activate(next);
}

SDL_Window* SdlBackend::ShownBoxOf(WindowId id) const {
    SDL_Window* box = nullptr;
    // The boxes of boxes come later: the last shown one found is innermost.
    for (WindowId at = id, found = kNoWindow;; at = found, found = kNoWindow) {
        for (const auto& [child, owner] : owners_) {
            SDL_Window* window = owner == at ? NativeWindow(child) : nullptr;
            if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0)
                found = child;
        }
        if (found == kNoWindow) return box;
        box = NativeWindow(found);
    }
}

// The box is modal for the window manager too (transient for its owner, in
// the modal state), and most then activate the box for a click on the
// owner; for those that still activate the owner, the box takes the
// keyboard back at once and is raised above it.
void SdlBackend::KeepKeyboardInBox(WindowId id) {
    if (SDL_Window* box = ShownBoxOf(id)) system_->Activate(box);
}

}  // namespace vcl
