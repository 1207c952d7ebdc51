// The headless backend's presenting: rectangles of a window's framebuffer
// copied into the screen image it keeps, at a virtual cost in time; or,
// when asked, the screen image lent to draw in.
#include <algorithm>

#include "vcl/backend/headless/HeadlessBackend.h"

namespace vcl {

void HeadlessBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height,
                              int pitch, const std::vector<WinRect>& rects) {
    Window* w = Find(id);
    if (w == nullptr) return;
    RawImage& screen = w->screen;
    // Drawn in the screen image itself (DrawingPixels).
    if (pixels == screen.pixels.data() && pitch == screen.width) {
        ++w->presents;
        now_ += presentCost_;
        return;
    }
    if (screen.width != width || screen.height != height) {
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    }
    for (const WinRect& r : rects) {
        const int l = std::max(r.left, 0), t = std::max(r.top, 0);
        const int rr = std::min(r.right, width), b = std::min(r.bottom, height);
        for (int y = t; y < b && rr > l; ++y)
            std::copy_n(pixels + static_cast<std::size_t>(y) * pitch + l, rr - l,
                        screen.pixels.data() + static_cast<std::size_t>(y) * width + l);
    }
    ++w->presents;
    now_ += presentCost_;
}

WindowPixels HeadlessBackend::DrawingPixels(WindowId id, int width, int height) {
    Window* w = Find(id);
    if (!lendPixels || w == nullptr || width <= 0 || height <= 0) return {};
    RawImage& screen = w->screen;
    if (screen.width != width || screen.height != height) {
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        w->lent = false;
    }
    const bool fresh = !w->lent;
    w->lent = true;
    return {screen.pixels.data(), width, fresh};
}

void HeadlessBackend::RenewPixels(WindowId id) {
    Window* w = Find(id);
    if (w == nullptr) return;
    std::fill(w->screen.pixels.begin(), w->screen.pixels.end(), 0xFF123456u);
    w->lent = false;
}

}  // namespace vcl
