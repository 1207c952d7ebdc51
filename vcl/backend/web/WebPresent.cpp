// The web backend's drawing: each window's surface at device pixels, which
// presents enlarge into with the shared scaling code, and the presented
// rectangles handed to the canvas as RGBA with putImageData.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "vcl/backend/Scaling.h"
#include "vcl/backend/web/WebBackend.h"

// clang-format off
EM_JS(void, kirpal_web_put, (int id, const unsigned char* rgba, int x, int y, int width,
                             int height), {
    KirpalPage.put(id, new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), x, y,
                   width, height);
});
// clang-format on

namespace vcl {

void WebBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) {
    Window* window = Find(id);
    if (window == nullptr || pixels == nullptr) return;
    const int k = window->scale;
    for (const WinRect& asked : rects) {
        const WinRect r =
            ShownPart(asked, width, height, window->surfaceWidth, window->surfaceHeight, k);
        if (r.Empty()) continue;
        EnlargePixels(pixels, pitch, r, k, reinterpret_cast<std::uint8_t*>(window->surface.data()),
                      static_cast<std::ptrdiff_t>(window->surfaceWidth) * 4, window->surfaceWidth,
                      window->surfaceHeight);
        const WinRect s = EnlargedRect(r, k, window->surfaceWidth, window->surfaceHeight);
        // The canvas takes bytes R, G, B, A, opaque.
        window->rgba.resize(static_cast<std::size_t>(s.Width()) * s.Height() * 4);
        std::uint8_t* out = window->rgba.data();
        for (int y = s.top; y < s.bottom; ++y) {
            const std::uint32_t* row =
                window->surface.data() + static_cast<std::size_t>(y) * window->surfaceWidth;
            for (int x = s.left; x < s.right; ++x) {
                const std::uint32_t p = row[x];
                *out++ = static_cast<std::uint8_t>(p >> 16);
                *out++ = static_cast<std::uint8_t>(p >> 8);
                *out++ = static_cast<std::uint8_t>(p);
                *out++ = 0xFF;
            }
        }
        kirpal_web_put(id, window->rgba.data(), s.left, s.top, s.Width(), s.Height());
    }
}

}  // namespace vcl
