// Whole-number scaling shared by the backends (vcl/backend/Scaling.h): the
// factor asked for by the player and the desktop, lowered until the window
// fits the screen; presented pixels enlarged to squares; the pointer mapped
// back. No window system: the backends' own tests show them applied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/backend/Scaling.h"

namespace {

using vcl::FrameExtents;
using vcl::ScaleHints;
using vcl::WinRect;

std::string Text(const char* s) {
    return s ? std::string("\"") + s + "\"" : "-";
}

TEST(ScaleFactor, PreferredFromTheEnvironmentAndTheScreensResolution) {
    struct Case {
        const char *kirpal, *gdk, *dpi;
        int scale;
        bool warned;
    } cases[] = {
        {nullptr, nullptr, nullptr, 1, false},
        {"1", "3", "288", 1, false},  // KIRPAL_SCALE first
        {"2", nullptr, nullptr, 2, false},
        {"4", nullptr, nullptr, 4, false},
        {"0", "2", "192", 1, true},  // out of range: scale 1, not what follows
        {"5", nullptr, nullptr, 1, true},
        {"2x", nullptr, nullptr, 1, true},
        {"", nullptr, nullptr, 1, true},
        {nullptr, "2", "288", 2, false},  // then GDK_SCALE
        {nullptr, "7", nullptr, 4, false},
        {nullptr, "0", "192", 2, false},  // not a scale: on to the resolution
        {nullptr, "big", "192", 2, false},
        {nullptr, nullptr, "96", 1, false},
        {nullptr, nullptr, "192", 2, false},
        {nullptr, nullptr, "288", 3, false},
        {nullptr, nullptr, "143", 1, false},  // to the nearest whole factor
        {nullptr, nullptr, "144", 2, false},
        {nullptr, nullptr, "200.5", 2, false},
        {nullptr, nullptr, "30", 1, false},
        {nullptr, nullptr, "960", 4, false},
        {nullptr, nullptr, "dpi", 1, false},
        {nullptr, nullptr, "-192", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.kirpal) + " " + Text(c.gdk) + " " + Text(c.dpi));
        std::string warning;
        EXPECT_EQ(vcl::PreferredScale({c.kirpal, c.gdk, c.dpi}, &warning), c.scale);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        if (c.warned) {
            EXPECT_NE(warning.find("KIRPAL_SCALE"), std::string::npos) << warning;
            EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";
        }
    }
}

// The designed main window and a window manager's frame around it.
constexpr int kClientW = 390, kClientH = 470;
constexpr FrameExtents kFrame{2, 2, 25, 4};

WinRect Screen(int w, int h) {
    return {0, 0, w, h};
}

TEST(ScaleFactor, LoweredUntilTheWholeFrameFitsTheWorkArea) {
    struct Case {
        const char* what;
        std::optional<WinRect> area;
        ScaleHints hints;
        int scale;
        const char* asked;  // how the one line names what was asked; null: no line
    } cases[] = {
        // A laptop's 144 dpi asks for 2, which would put the lower rows off
        // the screen.
        {"laptop", Screen(1366, 768), {nullptr, nullptr, "144"}, 1, nullptr},
        {"large", Screen(2560, 1600), {nullptr, nullptr, "144"}, 2, nullptr},
        {"4K at 288", Screen(3840, 2160), {nullptr, nullptr, "288"}, 3, nullptr},
        {"4K at 384", Screen(3840, 2160), {nullptr, nullptr, "384"}, 4, nullptr},
        {"GDK_SCALE", Screen(1366, 768), {nullptr, "2", nullptr}, 1, nullptr},
        // Exactly as high as the frame at 2, then one pixel less; the
        // width counts its frame too.
        {"just fits", Screen(2000, 940 + 29), {nullptr, nullptr, "192"}, 2, nullptr},
        {"one short", Screen(2000, 940 + 28), {nullptr, nullptr, "192"}, 1, nullptr},
        {"too narrow", Screen(780 + 3, 2000), {nullptr, nullptr, "192"}, 1, nullptr},
        // A work area away from the origin (a panel above) has its size.
        {"panel", WinRect{0, 200, 1920, 1080}, {nullptr, nullptr, "192"}, 1, nullptr},
        {"no panel", WinRect{0, 0, 1920, 1080}, {nullptr, nullptr, "192"}, 2, nullptr},
        // The player's own factor, lowered: said in one line.
        {"asked 3", Screen(1366, 768), {"3", nullptr, nullptr}, 1, "KIRPAL_SCALE=3"},
        {"asked 4", Screen(2560, 1600), {"4", nullptr, nullptr}, 3, "KIRPAL_SCALE=4"},
        {"asked 2", Screen(2560, 1600), {"2", nullptr, nullptr}, 2, nullptr},
        {"asked 1", Screen(320, 240), {"1", nullptr, nullptr}, 1, nullptr},
        {"asked nonsense", Screen(2560, 1600), {"9", nullptr, "192"}, 1, "KIRPAL_SCALE=\"9\""},
        // Nothing fits: the smallest factor still, and no complaint.
        {"tiny", Screen(320, 240), {nullptr, nullptr, "384"}, 1, nullptr},
        {"no work area known", std::nullopt, {"3", nullptr, nullptr}, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string warning;
        EXPECT_EQ(vcl::ChooseScale(c.hints, c.area, kClientW, kClientH, kFrame, &warning), c.scale);
        if (c.asked == nullptr) {
            EXPECT_EQ(warning, "");
            continue;
        }
        EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line: " << warning;
        EXPECT_NE(warning.find(c.asked), std::string::npos) << warning;
        const std::string used = "scale " + std::to_string(c.scale);
        EXPECT_NE(warning.find(used), std::string::npos) << "says " << used << ": " << warning;
    }
}

// At every factor, a work area exactly as wide (or as tall) as the frame
// keeps it, and one pixel less lowers it by one: the boundary belongs to the
// fit.
TEST(ScaleFactor, AnExactFitKeepsTheFactorOnePixelLessLowersIt) {
    const int frameW = kFrame.left + kFrame.right, frameH = kFrame.top + kFrame.bottom;
    for (int k = 2; k <= vcl::kMaxScale; ++k) {
        const int w = kClientW * k + frameW, h = kClientH * k + frameH;
        struct Case {
            const char* what;
            int width, height, scale;
        } cases[] = {
            {"exact", w, h, k},
            {"a pixel too narrow", w - 1, h, k - 1},
            {"a pixel too short", w, h - 1, k - 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(k));
            EXPECT_EQ(vcl::FittingScale(vcl::kMaxScale, Screen(c.width, c.height), kClientW,
                                        kClientH, kFrame),
                      c.scale);
        }
    }
}

// Where a frame goes in the work area: as designed when it fits whole there,
// touching an edge included; else moved just enough; a frame larger than the
// area keeps its top-left corner in the area's.
TEST(FramePlacement, KeptInTheWorkAreaAtItsExactEdges) {
    const WinRect area{0, 30, 800, 600};  // a panel of 30 above
    struct Case {
        const char* what;
        int width, height, left, top;  // the frame, where designed
        int placedLeft, placedTop;
    } cases[] = {
        {"inside", 392, 495, 289, 105, 289, 105},
        {"touching the right and bottom edges", 392, 495, 408, 105, 408, 105},
        {"a pixel past the right edge", 392, 495, 409, 105, 408, 105},
        {"a pixel past the bottom edge", 392, 495, 289, 106, 289, 105},
        {"above the area, under the panel", 392, 495, 289, 0, 289, 30},
        {"left of the area", 392, 495, -5, 105, 0, 105},
        {"exactly as tall as the area", 392, 570, 289, 124, 289, 30},
        {"exactly as wide as the area", 800, 495, 289, 105, 0, 105},
        {"a pixel taller than the area", 392, 571, 289, 124, 289, 30},
        {"a pixel wider than the area", 801, 495, 289, 105, 0, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int left = c.left, top = c.top;
        vcl::FitFrame(area, c.width, c.height, &left, &top);
        EXPECT_EQ(left, c.placedLeft);
        EXPECT_EQ(top, c.placedTop);
    }
}

// A page: the largest whole factor at which the window, counted in device
// pixels, fits the viewport; where not even 1 fits, the window shrunk whole.
TEST(ScaleFactor, APageIsFittedToItsViewportInDevicePixels) {
    struct Case {
        const char* what;
        double ratio, viewW, viewH;
        int k;
        double cssW, cssH;  // the window's size on the page, in CSS pixels
    } cases[] = {
        // The player's screens.
        {"a desktop window at 1", 1, 1280, 900, 1, 390, 470},
        {"a full-HD window at 1", 1, 1920, 1080, 2, 780, 940},
        {"800 x 500 at 1: the height holds 1", 1, 800, 500, 1, 390, 470},
        {"at 1.25 in 1280 x 900", 1.25, 1280, 900, 2, 624, 752},
        {"at 1.5 in 1280 x 900", 1.5, 1280, 900, 2, 520, 626.666667},
        {"at 2 in 1280 x 900", 2, 1280, 900, 3, 585, 705},
        {"at 2.5 in 1280 x 900", 2.5, 1280, 900, 4, 624, 752},
        {"at 3 in 1280 x 900", 3, 1280, 900, 5, 650, 783.333333},
        {"a phone at 3", 3, 390, 844, 3, 390, 470},
        {"a 389-wide phone at 3", 3, 389, 844, 2, 260, 313.333333},
        // Exactly at the edges.
        {"exactly the window at 2", 2, 390, 470, 2, 390, 470},
        {"a device pixel short at 2", 2, 390, 469.5, 1, 195, 235},
        {"zoomed to 110 %: 429 device pixels wide", 1.1, 390, 1000, 1, 354.545455, 427.272727},
        {"beyond the largest factor", 1, 10000, 10000, vcl::kMaxPageScale, 3120, 3760},
        // Not even 1 fits: shrunk whole, by the narrower way.
        {"500 x 400 at 1", 1, 500, 400, 1, 331.914894, 400},
        {"390 x 300 at 1", 1, 390, 300, 1, 248.936170, 300},
        {"200 wide and tall at 1", 1, 200, 1000, 1, 200, 241.025641},
        // Nothing usable known.
        {"no ratio", 0, 1280, 900, 1, 390, 470},
        {"a ratio that is no number", std::nan(""), 1280, 900, 1, 390, 470},
        {"no view", 2, 0, 0, 1, 195, 235},
        {"a view that is no number", 1, std::nan(""), 900, 1, 390, 470},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vcl::PageFit fit = vcl::FitToPage(c.ratio, c.viewW, c.viewH, kClientW, kClientH);
        EXPECT_EQ(fit.k, c.k);
        EXPECT_NEAR(kClientW * fit.cssPerPixel, c.cssW, 1e-5);
        EXPECT_NEAR(kClientH * fit.cssPerPixel, c.cssH, 1e-5);
        // It never spills out of a known view.
        if (c.viewW > 0 && c.viewH > 0) {
            EXPECT_LE(kClientW * fit.cssPerPixel, c.viewW + 1e-9);
            EXPECT_LE(kClientH * fit.cssPerPixel, c.viewH + 1e-9);
        }
    }
}

// A framebuffer whose every pixel differs, with a pitch wider than it is.
struct Framebuffer {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Framebuffer(int w, int h) : width(w), height(h), pitch(w + 3), pixels(pitch * h, 0xDEAD) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[y * pitch + x] = 0xFF000000u | y << 8 | x;
    }
    std::uint32_t At(int x, int y) const { return pixels[y * pitch + x]; }
};

TEST(ScalePixels, EachPresentedPixelBecomesASquareCutWhereTheSurfaceEnds) {
    constexpr std::uint32_t kUntouched = 0x12345678;
    struct Case {
        int k;
        WinRect r;
        int dstW, dstH;  // the surface, in screen pixels
    } cases[] = {
        {1, {2, 3, 9, 7}, 12, 10},                                 // a plain copy
        {2, {0, 0, 12, 10}, 24, 20},                               // all of it
        {2, {3, 1, 8, 6}, 24, 20},   {3, {5, 4, 12, 10}, 34, 29},  // the last squares cut short
        {4, {0, 0, 12, 10}, 10, 7},  // a surface smaller than one row of squares
    };
    const Framebuffer fb(12, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE("k " + std::to_string(c.k) + " into " + std::to_string(c.dstW) + "x" +
                     std::to_string(c.dstH));
        const int dstPitch = c.dstW + 5;
        std::vector<std::uint32_t> dst(dstPitch * c.dstH, kUntouched);
        vcl::EnlargePixels(fb.pixels.data(), fb.pitch, c.r, c.k,
                           reinterpret_cast<std::uint8_t*>(dst.data()), dstPitch * 4, c.dstW,
                           c.dstH);
        int wrong = 0;
        for (int y = 0; y < c.dstH; ++y)
            for (int x = 0; x < dstPitch; ++x) {
                const bool inside = x < c.dstW && x >= c.r.left * c.k && x < c.r.right * c.k &&
                                    y >= c.r.top * c.k && y < c.r.bottom * c.k;
                const std::uint32_t want = inside ? fb.At(x / c.k, y / c.k) : kUntouched;
                if (dst[y * dstPitch + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << dst[y * dstPitch + x] << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ScalePixels, TheRectanglesShownAndUpdated) {
    struct Case {
        int k;
        WinRect asked;
        int surfaceW, surfaceH;
        WinRect shown, onScreen;  // in framebuffer pixels, in screen pixels
    } cases[] = {
        // A 40 x 30 framebuffer.
        {1, {5, 6, 20, 21}, 40, 30, {5, 6, 20, 21}, {5, 6, 20, 21}},
        {1, {-5, -6, 50, 60}, 40, 30, {0, 0, 40, 30}, {0, 0, 40, 30}},
        {2, {5, 6, 20, 21}, 80, 60, {5, 6, 20, 21}, {10, 12, 40, 42}},
        // A surface resized to no multiple of the factor shows part of the
        // last pixels, which are updated as far as it reaches.
        {3, {30, 20, 40, 30}, 97, 70, {30, 20, 33, 24}, {90, 60, 97, 70}},
        // A surface larger than the framebuffer enlarged: the framebuffer ends.
        {2, {0, 0, 99, 99}, 200, 200, {0, 0, 40, 30}, {0, 0, 80, 60}},
        {2, {10, 10, 10, 20}, 80, 60, {}, {}},  // empty
        {2, {45, 0, 50, 10}, 80, 60, {}, {}},   // beyond the framebuffer
        {2, {30, 0, 35, 10}, 50, 60, {}, {}},   // beyond the surface
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("k " + std::to_string(c.k) + " rect " + std::to_string(c.asked.left) + "," +
                     std::to_string(c.asked.top));
        const WinRect shown = vcl::ShownPart(c.asked, 40, 30, c.surfaceW, c.surfaceH, c.k);
        EXPECT_EQ(shown.Empty(), c.shown.Empty());
        if (shown.Empty() || c.shown.Empty()) continue;
        EXPECT_EQ((std::vector{shown.left, shown.top, shown.right, shown.bottom}),
                  (std::vector{c.shown.left, c.shown.top, c.shown.right, c.shown.bottom}));
        const WinRect on = vcl::EnlargedRect(shown, c.k, c.surfaceW, c.surfaceH);
        EXPECT_EQ(
            (std::vector{on.left, on.top, on.right, on.bottom}),
            (std::vector{c.onScreen.left, c.onScreen.top, c.onScreen.right, c.onScreen.bottom}));
    }
}

TEST(ScalePointer, PositionsRoundDownAndSizesRoundUp) {
    struct Case {
        int onScreen, k, position, size;
    } cases[] = {
        {0, 1, 0, 0},     {7, 1, 7, 7},     {-7, 1, -7, 0},      {0, 2, 0, 0},   {1, 2, 0, 1},
        {2, 2, 1, 1},     {127, 2, 63, 64}, {-1, 2, -1, 0},      {-2, 2, -1, 0}, {-3, 2, -2, 0},
        {151, 3, 50, 51}, {-4, 3, -2, 0},   {1559, 4, 389, 390},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.onScreen) + " at " + std::to_string(c.k));
        EXPECT_EQ(vcl::DesignedPosition(c.onScreen, c.k), c.position);
        EXPECT_EQ(vcl::DesignedSize(c.onScreen, c.k), c.size);
    }
}

}  // namespace
