// Whole-number scaling of windows on large screens, the same for every
// backend. The class library draws every window at its designed size; a
// backend shows it k times as large, each designed pixel a k x k square, and
// maps the pointer back, so that forms never know the factor. A backend
// gathers what its window system says of the screen (the desktop's
// resolution, the work area, the frame its window manager adds) and asks
// ChooseScale once; then it enlarges with EnlargedRect and EnlargePixels and
// maps positions and sizes back with DesignedPosition and DesignedSize.
// No window system's header comes in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vcl/backend/Backend.h"

namespace vcl {

// Beyond 4 the designed window fits no screen made.
constexpr int kMaxScale = 4;

// The frame a window manager puts around a client area, in screen pixels.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// What the player and the desktop ask for. Each is the text as written, null
// when unset.
struct ScaleHints {
    const char* kirpalScale = nullptr;  // KIRPAL_SCALE: the player's own factor
    const char* gdkScale = nullptr;     // GDK_SCALE: the desktop's factor
    const char* dpi = nullptr;          // the screen's dots per inch (X11: Xft.dpi)
};

// KIRPAL_SCALE and GDK_SCALE from the environment, with the resolution the
// window system reports (null when it reports none).
ScaleHints ScaleHintsFromEnvironment(const char* dpi);

// The factor the hints ask for: KIRPAL_SCALE when set (1 to 4; anything else
// is reported on `warning` in one line and gives 1), else GDK_SCALE (clamped
// to 1..4; not a whole number: ignored), else the resolution rounded to the
// nearest multiple of 96 dpi, clamped to 1..4, else 1.
int PreferredScale(const ScaleHints& hints, std::string* warning);

// The largest factor from `preferred` down to 1 at which the whole frame (the
// client area k times enlarged, plus the frame) fits in the work area; 1 when
// even that does not.
int FittingScale(int preferred, const WinRect& workArea, int clientWidth, int clientHeight,
                 const FrameExtents& frame);

// The factor to show windows at: the preferred one, lowered until a window of
// the designed client size fits the work area (none known: not lowered).
// `warning` gets one line when KIRPAL_SCALE is no factor, or asks for one
// that does not fit, naming the factor asked and the one used.
int ChooseScale(const ScaleHints& hints, const std::optional<WinRect>& workArea, int clientWidth,
                int clientHeight, const FrameExtents& frame, std::string* warning);

// A page in a browser has no work area to fit but its viewport, which it can
// fill: the game is as large as the viewport lets it be, up to this factor
// (beyond it a surface of the window's size takes tens of megabytes).
constexpr int kMaxPageScale = 8;

// How a page shows a window of the designed client size: k device pixels a
// designed pixel, and the CSS pixels a designed pixel covers (k divided by
// the devicePixelRatio; less only where even k = 1 does not fit).
struct PageFit {
    int k = 1;
    double cssPerPixel = 1;
};

// The largest k (1 to kMaxPageScale) at which the client, k times enlarged,
// fits the viewport of viewWidth x viewHeight CSS pixels counted in device
// pixels (only their whole ones), so that each designed pixel is k x k device
// pixels. Where not even 1 fits, the client is shown whole at the largest
// size that fits, not crisp. No viewport known (0): k = 1, unshrunk. A ratio
// that is no positive number counts as 1.
PageFit FitToPage(double pixelRatio, double viewWidth, double viewHeight, int clientWidth,
                  int clientHeight);

// A position on screen in designed pixels: divided by k, rounding down (also
// left of or above the window).
inline int DesignedPosition(int onScreen, int k) {
    return onScreen >= 0 ? onScreen / k : -((-onScreen + k - 1) / k);
}
// A length on screen in the designed pixels that cover it: rounding up.
inline int DesignedSize(int onScreen, int k) {
    return onScreen > 0 ? (onScreen + k - 1) / k : 0;
}

// The part of a designed rectangle of a width x height framebuffer that a
// window surface of surfaceWidth x surfaceHeight screen pixels shows at k
// (a surface resized to no multiple of k shows part of its last pixels);
// empty when none.
WinRect ShownPart(const WinRect& r, int width, int height, int surfaceWidth, int surfaceHeight,
                  int k);
// The screen pixels of a designed rectangle at k, cut where the surface ends.
WinRect EnlargedRect(const WinRect& r, int k, int surfaceWidth, int surfaceHeight);

// Copies rectangle r of a framebuffer (0xAARRGGBB, pitch in pixels) to `dst`
// at k, every pixel a k x k square at k times its place, cut where `dst`
// ends (dstWidth x dstHeight pixels, dstPitch in bytes).
void EnlargePixels(const std::uint32_t* pixels, int pitch, const WinRect& r, int k,
                   std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight);

}  // namespace vcl
