// The headless backend's presenting: rectangles of a window's framebuffer
// copied into the screen image it keeps, at a virtual cost in time.
#include <algorithm>

#include "vcl/backend/HeadlessBackend.h"

namespace vcl {

void HeadlessBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height,
                              int pitch, const std::vector<WinRect>& rects) {
    Window* w = Find(id);
    if (w == nullptr) return;
    RawImage& screen = w->screen;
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

}  // namespace vcl
