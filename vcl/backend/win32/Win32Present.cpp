// The Win32 backend's drawing: each window's DIB section, which the library
// draws in (at factor 1) or which presents enlarge into, copied to the
// screen with GDI by rectangles, and WM_PAINT served from it.
#include <algorithm>

#include "vcl/System.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

void Win32Backend::MakeSurface(Window& window) {
    FreeSurface(window);
    const int width = window.desc.clientWidth * window.scale;
    const int height = window.desc.clientHeight * window.scale;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the library's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window.hwnd);
    window.surfaceDc = CreateCompatibleDC(screen);
    window.surface = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window.hwnd, screen);
    if (window.surfaceDc == nullptr || window.surface == nullptr) {
        FreeSurface(window);
        throw EOutOfResources(SystemError("Cannot make the window's pixels"));
    }
    window.previousBitmap = SelectObject(window.surfaceDc, window.surface);
    window.bits = static_cast<std::uint32_t*>(bits);
    window.surfaceWidth = width;
    window.surfaceHeight = height;
    window.fresh = true;
}

void Win32Backend::FreeSurface(Window& window) {
    if (window.surfaceDc != nullptr && window.previousBitmap != nullptr)
        SelectObject(window.surfaceDc, window.previousBitmap);
    if (window.surface != nullptr) DeleteObject(window.surface);
    if (window.surfaceDc != nullptr) DeleteDC(window.surfaceDc);
    window.surface = nullptr;
    window.surfaceDc = nullptr;
    window.previousBitmap = nullptr;
    window.bits = nullptr;
    window.surfaceWidth = window.surfaceHeight = 0;
}

WindowPixels Win32Backend::DrawingPixels(WindowId id, int width, int height) {
    Window* window = Find(id);
    if (window == nullptr || window->scale != 1 || window->bits == nullptr ||
        window->surfaceWidth != width || window->surfaceHeight != height)
        return {};
    WindowPixels lent{window->bits, window->surfaceWidth, window->fresh};
    window->fresh = false;
    return lent;
}

void Win32Backend::Present(WindowId id, const std::uint32_t* pixels, int width, int height,
                           int pitch, const std::vector<WinRect>& rects) {
    Window* window = Find(id);
    if (window == nullptr || window->bits == nullptr || pixels == nullptr) return;
    const int k = window->scale;
    const bool inPlace = pixels == window->bits;
    HDC dc = GetDC(window->hwnd);
    for (const WinRect& asked : rects) {
        const WinRect r =
            ShownPart(asked, width, height, window->surfaceWidth, window->surfaceHeight, k);
        if (r.Empty()) continue;
        // Drawn in place at factor 1; otherwise each library pixel becomes a
        // k x k square of the surface.
        if (!inPlace)
            EnlargePixels(pixels, pitch, r, k, reinterpret_cast<std::uint8_t*>(window->bits),
                          static_cast<std::ptrdiff_t>(window->surfaceWidth) * 4,
                          window->surfaceWidth, window->surfaceHeight);
        const WinRect s = EnlargedRect(r, k, window->surfaceWidth, window->surfaceHeight);
        BitBlt(dc, s.left, s.top, s.Width(), s.Height(), window->surfaceDc, s.left, s.top, SRCCOPY);
    }
    ReleaseDC(window->hwnd, dc);
}

// Whatever Windows lost of the window comes from the surface, without the
// library: it holds what was last presented.
void Win32Backend::PaintFromSurface(Window& window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window.hwnd, &paint);
    if (window.surfaceDc != nullptr) {
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, window.surfaceDc, r.left,
               r.top, SRCCOPY);
    }
    EndPaint(window.hwnd, &paint);
}

}  // namespace vcl
