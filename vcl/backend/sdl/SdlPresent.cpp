// The SDL backend's presenting: rectangles of a window's framebuffer copied
// to its SDL window surface, enlarged by the window scale, and only those
// rectangles updated on screen. At factor 1 the library draws in the surface
// itself, and nothing is copied.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "vcl/System.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlInternal.h"

namespace vcl {

namespace {

SDL_Rect ToSdl(const WinRect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

WinRect ToWin(const SDL_Rect& r) {
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

void CheckFramebuffer(const std::uint32_t* pixels, int width, int height, int pitch) {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width)
        throw Exception("Cannot present a framebuffer of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels with a pitch of " +
                        std::to_string(pitch));
}

// X servers at 24 or 32 bits take the framebuffer's pixels as they are.
bool SameLayout(const SDL_Surface* surface) {
    const Uint32 format = surface->format->format;
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

std::uint8_t* SurfaceAt(SDL_Surface* surface, int x, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) +
           static_cast<std::ptrdiff_t>(y) * surface->pitch + x * surface->format->BytesPerPixel;
}

// Rectangle r of the framebuffer to the same place on a surface of its layout.
void CopyRect(const std::uint32_t* pixels, int pitch, const WinRect& r, SDL_Surface* surface) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.top) * pitch + r.left;
    std::uint8_t* dst = SurfaceAt(surface, r.left, r.top);
    for (int row = 0; row < r.Height(); ++row)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * surface->pitch,
                    src + static_cast<std::ptrdiff_t>(row) * pitch, r.Width() * 4u);
}

// Rectangle r of the framebuffer to a surface of another layout at k:
// enlarged first into `enlarged`, a buffer of the rectangle's own, then
// converted to the surface's layout.
void ConvertRect(const std::uint32_t* pixels, int pitch, const WinRect& r, int k,
                 SDL_Surface* surface, std::vector<std::uint32_t>* enlarged) {
    const WinRect on = EnlargedRect(r, k, surface->w, surface->h);
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.top) * pitch + r.left;
    int srcPitch = pitch;
    if (k > 1) {
        enlarged->assign(static_cast<std::size_t>(on.Width()) * on.Height(), 0);
        EnlargePixels(src, pitch, {0, 0, r.Width(), r.Height()}, k,
                      reinterpret_cast<std::uint8_t*>(enlarged->data()), on.Width() * 4, on.Width(),
                      on.Height());
        src = enlarged->data();
        srcPitch = on.Width();
    }
    SDL_ConvertPixels(on.Width(), on.Height(), SDL_PIXELFORMAT_ARGB8888, src, srcPitch * 4,
                      surface->format->format, SurfaceAt(surface, on.left, on.top), surface->pitch);
}

// The framebuffer's rectangles (in its own pixels) to the surface at k.
void CopyToSurface(const std::uint32_t* pixels, int pitch, int k, SDL_Surface* surface,
                   const std::vector<SDL_Rect>& rects) {
    const bool sameLayout = SameLayout(surface);
    std::vector<std::uint32_t> enlarged;  // for other layouts, before conversion
    for (const SDL_Rect& sdl : rects) {
        const WinRect r = ToWin(sdl);
        if (k == 1 && sameLayout) {
            CopyRect(pixels, pitch, r, surface);
        } else if (sameLayout) {
            EnlargePixels(pixels, pitch, r, k, static_cast<std::uint8_t*>(surface->pixels),
                          surface->pitch, surface->w, surface->h);
        } else {
            ConvertRect(pixels, pitch, r, k, surface, &enlarged);
        }
    }
}

}  // namespace

void SdlBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    CheckFramebuffer(pixels, width, height, pitch);
    // SDL makes a new surface after the window was resized and returns the
    // same one otherwise.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw EOutOfResources(SdlError("Cannot draw the window"));
    const int k = Scale1();
    std::vector<SDL_Rect> update;
    update.reserve(rects.size());
    for (const WinRect& r : rects) {
        const WinRect shown = ShownPart(r, width, height, surface->w, surface->h, k);
        if (!shown.Empty()) update.push_back(ToSdl(shown));
    }
    if (update.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
    // Drawn in the surface itself (DrawingPixels): there is nothing to copy.
    if (pixels != surface->pixels) CopyToSurface(pixels, pitch, k, surface, update);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (k > 1)
        for (SDL_Rect& r : update) r = ToSdl(EnlargedRect(ToWin(r), k, surface->w, surface->h));
    if (SDL_UpdateWindowSurfaceRects(window, update.data(), static_cast<int>(update.size())) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
    presented_ = true;  // the pads may start at the next wait
}

WindowPixels SdlBackend::DrawingPixels(WindowId id, int width, int height) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr || Scale1() != 1) return {};
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    // A surface of another size is a resize on its way: the form will hear
    // of it and ask again.
    if (surface == nullptr || surface->w != width || surface->h != height ||
        SDL_MUSTLOCK(surface) || surface->pitch % 4 != 0)
        return {};
    if (!SameLayout(surface)) return {};
    const bool fresh = handedOut_.insert(id).second;
    return {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, fresh};
}

}  // namespace vcl
