// The SDL backend's presenting: rectangles of a window's framebuffer copied
// to its SDL window surface, and only those rectangles updated on screen.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "vcl/System.h"
#include "vcl/backend/SdlBackend.h"
#include "vcl/backend/SdlInternal.h"

namespace vcl {

// Clips each requested rectangle, copies it into the window's surface in that surface's pixel
// format, then updates all of them on screen with one call. `pitch` counts pixels, not bytes;
// right and bottom edges are exclusive.
void SdlBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) {
    SDL_Window* window = NativeWindow(id);
    // An unknown id is ignored before the framebuffer arguments are checked.
    if (window == nullptr) return;
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width)
        throw Exception("Cannot present a framebuffer of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels with a pitch of " +
                        std::to_string(pitch));
    // SDL makes a new surface after the window was resized and returns the
    // same one otherwise.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw EOutOfResources(SdlError("Cannot draw the window"));

    // The surface and the framebuffer can differ in size after a resize, so the smaller extent
    // bounds both reads and writes.
    const int maxW = std::min(width, surface->w), maxH = std::min(height, surface->h);
    std::vector<SDL_Rect> update;
    update.reserve(rects.size());
    for (const WinRect& r : rects) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int right = std::min(r.right, maxW), bottom = std::min(r.bottom, maxH);
        // With maxW 640, a span from -5 to 20 becomes x 0, width 20; one from 700 to 720 gets
        // right 640, below its left, and is dropped.
        if (right > left && bottom > top) update.push_back({left, top, right - left, bottom - top});
    }
    if (update.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
    const Uint32 format = surface->format->format;
    // X servers at 24 or 32 bits take the framebuffer's pixels as they are.
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    for (const SDL_Rect& r : update) {
        // Source rows step in 32-bit pixels, surface rows in bytes: for r.y = 2 and a pitch of
        // 100, src advances 200 pixels, which is 800 bytes.
        const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.y) * pitch + r.x;
        auto* dst = static_cast<std::uint8_t*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(r.y) * surface->pitch + r.x * 4;
        if (sameLayout) {
            for (int row = 0; row < r.h; ++row)
                std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * surface->pitch,
                            src + static_cast<std::ptrdiff_t>(row) * pitch, r.w * 4u);
        } else {
            // Other formats may not take four bytes a pixel, so the column offset is worked out
            // again: r.x = 10 is 20 bytes at 16 bits, not 40.
            dst = static_cast<std::uint8_t*>(surface->pixels) +
                  static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                  r.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, src, pitch * 4, format, dst,
                              surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurfaceRects(window, update.data(), static_cast<int>(update.size())) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
}

}  // namespace vcl
