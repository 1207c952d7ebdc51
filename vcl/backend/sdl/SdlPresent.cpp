// The SDL backend's presenting: rectangles of a window's framebuffer copied
// to its SDL window surface, enlarged by the window scale, and only those
// rectangles updated on screen. At factor 1 the library draws in the surface
// itself, and nothing is copied.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlInternal.h"

namespace vcl {

namespace {

// Copies a rectangle of the framebuffer (in its own pixels) to `dst`, every
// pixel a k x k square, cut where `dst` ends (dstW x dstH, pitch in bytes).
void Enlarge(const std::uint32_t* pixels, int pitch, const SDL_Rect& r, int k, std::uint8_t* dst,
             int dstPitch, int dstW, int dstH) {
    const int x0 = r.x * k, x1 = std::min((r.x + r.w) * k, dstW);
    for (int row = r.y; row < r.y + r.h; ++row) {
        const int y0 = row * k, y1 = std::min(y0 + k, dstH);
        if (y0 >= y1) break;
        const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(row) * pitch + r.x;
        auto* first =
            reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y0) * dstPitch);
        for (int x = x0; x < x1; x += k)
            std::fill_n(first + x, std::min(k, x1 - x), src[(x - x0) / k]);
        // The other rows of the squares are copies of the first.
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstPitch + x0 * 4u, first + x0,
                        (x1 - x0) * 4u);
    }
}

}  // namespace

void SdlBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) {
    SDL_Window* window = NativeWindow(id);
    if (window == nullptr) return;
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width)
        throw Exception("Cannot present a framebuffer of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels with a pitch of " +
                        std::to_string(pitch));
    // SDL makes a new surface after the window was resized and returns the
    // same one otherwise.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw EOutOfResources(SdlError("Cannot draw the window"));

    // The framebuffer's pixels that reach the surface: a window resized to
    // a size that is no multiple of the scale shows part of its last ones.
    const int k = std::max(scale_, 1);
    const int maxW = std::min(width, (surface->w + k - 1) / k);
    const int maxH = std::min(height, (surface->h + k - 1) / k);
    std::vector<SDL_Rect> update;
    update.reserve(rects.size());
    for (const WinRect& r : rects) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int right = std::min(r.right, maxW), bottom = std::min(r.bottom, maxH);
        if (right > left && bottom > top) update.push_back({left, top, right - left, bottom - top});
    }
    if (update.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
    const Uint32 format = surface->format->format;
    // X servers at 24 or 32 bits take the framebuffer's pixels as they are.
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    std::vector<std::uint32_t> enlarged;  // for other layouts, before conversion
    // Drawn in the surface itself (DrawingPixels): there is nothing to copy.
    const bool inPlace = pixels == surface->pixels;
    for (SDL_Rect& r : update) {
        if (inPlace) continue;
        if (k == 1 && sameLayout) {
            const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.y) * pitch + r.x;
            auto* dst = static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(r.y) * surface->pitch + r.x * 4;
            for (int row = 0; row < r.h; ++row)
                std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * surface->pitch,
                            src + static_cast<std::ptrdiff_t>(row) * pitch, r.w * 4u);
        } else if (sameLayout) {
            Enlarge(pixels, pitch, r, k, static_cast<std::uint8_t*>(surface->pixels),
                    surface->pitch, surface->w, surface->h);
        } else {
            // Enlarged first into a buffer of the rectangle's own, then
            // converted to the surface's layout.
            const SDL_Rect on = {r.x * k, r.y * k, std::min(r.w * k, surface->w - r.x * k),
                                 std::min(r.h * k, surface->h - r.y * k)};
            const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(r.y) * pitch + r.x;
            int srcPitch = pitch;
            if (k > 1) {
                enlarged.assign(static_cast<std::size_t>(on.w) * on.h, 0);
                Enlarge(src, pitch, {0, 0, r.w, r.h}, k,
                        reinterpret_cast<std::uint8_t*>(enlarged.data()), on.w * 4, on.w, on.h);
                src = enlarged.data();
                srcPitch = on.w;
            }
            auto* dst = static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(on.y) * surface->pitch +
                        on.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(on.w, on.h, SDL_PIXELFORMAT_ARGB8888, src, srcPitch * 4, format, dst,
                              surface->pitch);
        }
        if (k > 1) {
            r = {r.x * k, r.y * k, std::min(r.w * k, surface->w - r.x * k),
                 std::min(r.h * k, surface->h - r.y * k)};
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurfaceRects(window, update.data(), static_cast<int>(update.size())) != 0)
        throw EOutOfResources(SdlError("Cannot draw the window"));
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
    const Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return {};
    const bool fresh = handedOut_.insert(id).second;
    return {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, fresh};
}

}  // namespace vcl
