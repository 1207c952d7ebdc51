// Whole-number scaling shared by the backends: the factor chosen from the
// hints and fitted to the work area, and the enlarging of presented pixels.
#include "vcl/backend/Scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vcl {

namespace {

// The designed window was drawn for screens of 96 dpi.
constexpr double kDesignedDpi = 96;

// A whole number written in full, or nothing.
std::optional<long> WholeNumber(const char* text) {
    if (text == nullptr || *text == 0) return std::nullopt;
    char* end = nullptr;
    // A number too large for long comes back as the nearest limit of long, which the callers'
    // range checks then refuse or clamp. In "2x" the end stops at the x, so the text is refused.
    const long value = std::strtol(text, &end, 10);
    if (*end != 0) return std::nullopt;
    return value;
}

}  // namespace

ScaleHints ScaleHintsFromEnvironment(const char* dpi) {
    // The pointers lead into the environment itself: they are not to be freed, and a later change
    // to these variables may invalidate them.
    return {std::getenv("KIRPAL_SCALE"), std::getenv("GDK_SCALE"), dpi};
}

int PreferredScale(const ScaleHints& hints, std::string* warning) {
    // Once set, even to an empty text, this hint decides alone: a bad value gives 1 and does not
    // fall through to the desktop's hints.
    if (hints.kirpalScale != nullptr) {
        const std::optional<long> k = WholeNumber(hints.kirpalScale);
        if (k && *k >= 1 && *k <= kMaxScale) return static_cast<int>(*k);
        if (warning != nullptr)
            *warning = std::string("KIRPAL_SCALE=\"") + hints.kirpalScale +
                       "\" is not a whole number from 1 to 4; the windows are drawn at scale 1";
        return 1;
    }
    // Zero and negative numbers fall through to the resolution, while 6 is taken as 4. The minimum
    // is taken as a long, before the value is narrowed to int.
    if (const std::optional<long> k = WholeNumber(hints.gdkScale); k && *k >= 1)
        return static_cast<int>(std::min<long>(*k, kMaxScale));
    if (hints.dpi != nullptr) {
        char* end = nullptr;
        const double dpi = std::strtod(hints.dpi, &end);
        // The first test refuses text with no number at all, the second trailing characters;
        // strtod also reads "inf" and "nan", which the last one stops. Halves round up: 144 dpi is
        // 1.5 and gives 2, 120 dpi is 1.25 and gives 1.
        if (end != hints.dpi && *end == 0 && dpi > 0 && std::isfinite(dpi))
            return static_cast<int>(
                std::clamp(std::lround(dpi / kDesignedDpi), 1L, long{kMaxScale}));
    }
    return 1;
}

int FittingScale(int preferred, const WinRect& workArea, int clientWidth, int clientHeight,
                 const FrameExtents& frame) {
    // A 400 x 300 client with 10 pixels of frame across and 30 down, in a work area of 1280 x
    // 1000, needs 1610 across at 4 but 1210 x 930 at 3, so 3 is used. Factor 1 is never tested,
    // being the answer when nothing fits.
    int k = std::clamp(preferred, 1, kMaxScale);
    // 64-bit sums: a client of absurd size must not wrap round into fitting.
    const auto fits = [&](int factor) {
        return std::int64_t{clientWidth} * factor + frame.left + frame.right <= workArea.Width() &&
               std::int64_t{clientHeight} * factor + frame.top + frame.bottom <= workArea.Height();
    };
    while (k > 1 && !fits(k)) --k;
    return k;
}

int ChooseScale(const ScaleHints& hints, const std::optional<WinRect>& workArea, int clientWidth,
                int clientHeight, const FrameExtents& frame, std::string* warning) {
    // Collected here even when the caller wants no warning; text in it means that KIRPAL_SCALE was
    // refused. The factor is then 1 and cannot be lowered, so the two warnings below exclude each
    // other.
    std::string refused;
    const int preferred = PreferredScale(hints, &refused);
    const int k =
        workArea ? FittingScale(preferred, *workArea, clientWidth, clientHeight, frame) : preferred;
    if (warning != nullptr) {
        if (!refused.empty()) {
            *warning = refused;
        } else if (hints.kirpalScale != nullptr && k != preferred) {
            // The player asked for it, so says why it is not so; a desktop's
            // hint lowered is just the fitting.
            *warning = "KIRPAL_SCALE=" + std::to_string(preferred) +
                       ": the window does not fit the screen at scale " +
                       std::to_string(preferred) + "; it is drawn at scale " + std::to_string(k);
        }
    }
    return k;
}

PageFit FitToPage(double pixelRatio, double viewWidth, double viewHeight, int clientWidth,
                  int clientHeight) {
    const double ratio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0;
    PageFit fit;
    fit.cssPerPixel = 1 / ratio;
    const auto known = [](double css) { return std::isfinite(css) && css > 0; };
    // Without a usable viewport or client size the divisions below would mean nothing, so k stays
    // 1 at one device pixel a designed pixel.
    if (!known(viewWidth) || !known(viewHeight) || clientWidth <= 0 || clientHeight <= 0)
        return fit;
    // A hair of slack: 390 CSS pixels at 1.1 are 429.00000000000006.
    const auto device = [ratio](double css) { return std::floor(css * ratio + 1e-6); };
    const double across = device(viewWidth) / clientWidth, down = device(viewHeight) / clientHeight;
    // A 300 x 400 client in a 390 x 800 viewport at ratio 2 has 780 x 1600 device pixels: 2.6
    // across and 4 down, so k is 2 and a designed pixel covers 1 CSS pixel.
    const double whole = std::floor(std::min(across, down));
    if (whole >= 1) {
        // Capped while still a double, so that a huge quotient cannot overflow the int.
        fit.k = static_cast<int>(std::min<double>(whole, kMaxPageScale));
        fit.cssPerPixel = fit.k / ratio;
    } else {
        // k stays 1 and the page shrinks the picture: the same client in a view 240 CSS pixels
        // wide at ratio 1 gets at most 0.8 CSS pixels a designed pixel.
        fit.cssPerPixel = std::min(viewWidth / clientWidth, viewHeight / clientHeight);
    }
    return fit;
}

WinRect ShownPart(const WinRect& r, int width, int height, int surfaceWidth, int surfaceHeight,
                  int k) {
    // Rounded up, so that a designed pixel cut by the edge still counts: a surface 805 wide at 2
    // shows 403 columns.
    const int right = std::min(width, DesignedSize(surfaceWidth, k));
    const int bottom = std::min(height, DesignedSize(surfaceHeight, k));
    WinRect part{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, right),
                 std::min(r.bottom, bottom)};
    return part.Empty() ? WinRect{} : part;
}

WinRect EnlargedRect(const WinRect& r, int k, int surfaceWidth, int surfaceHeight) {
    // Only the right and bottom edges are cut. The left and top must already lie on the surface,
    // as they do in a part from ShownPart.
    return {r.left * k, r.top * k, std::min(r.right * k, surfaceWidth),
            std::min(r.bottom * k, surfaceHeight)};
}

void EnlargePixels(const std::uint32_t* pixels, int pitch, const WinRect& r, int k,
                   std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight) {
    const int x0 = r.left * k, x1 = std::min(r.right * k, dstWidth);
    for (int row = r.top; row < r.bottom; ++row) {
        const int y0 = row * k, y1 = std::min(y0 + k, dstHeight);
        // Rows only go further down, so once one starts past the end of `dst` the rest do too; an
        // empty width is the same for every row.
        if (y0 >= y1 || x0 >= x1) break;
        const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(row) * pitch + r.left;
        auto* first = reinterpret_cast<std::uint32_t*>(dst + y0 * dstPitch);
        // The last square may be narrower: three pixels from column 0 at 3, cut at a width of 8,
        // fill 3, 3 and 2. `first` is the start of the whole row in `dst`, so x counts from its
        // column 0, while `src` starts at r.left.
        for (int x = x0; x < x1; x += k)
            std::fill_n(first + x, std::min(k, x1 - x), src[(x - x0) / k]);
        // The other rows of the squares are copies of the first.
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(dst + y * dstPitch + x0 * 4, first + x0,
                        static_cast<std::size_t>(x1 - x0) * 4);
    }
}

}  // namespace vcl
