// Colours as the tests compare them: red, green and blue without the alpha
// byte, printed as "(r, g, b)" in failure messages.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "vcl/Graphics.h"
#include "vcl/RawImage.h"

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A 0xAARRGGBB pixel.
inline Rgb ToRgb(std::uint32_t pixel) {
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

inline Rgb PixelOf(const vcl::RawImage& image, int x, int y) {
    return ToRgb(image.pixels[static_cast<std::size_t>(y) * image.width + x]);
}

inline Rgb PixelOf(const vcl::TBitmap& bitmap, int x, int y) {
    return ToRgb(bitmap.Pixels()[static_cast<std::size_t>(y) * bitmap.Width() + x]);
}

// Every pixel of a bitmap, row after row.
inline std::vector<Rgb> Colours(const vcl::TBitmap& bitmap) {
    std::vector<Rgb> out;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) out.push_back(PixelOf(bitmap, x, y));
    return out;
}
