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

// The tile set: tile 0, the empty cell, is flat grey; tiles 1 to 7 are the
// blocks, each its base colour under one light pattern.
inline constexpr Rgb kEmptyTileColour{128, 128, 128};

struct BlockTile {
    int index;
    Rgb base;
};

inline constexpr BlockTile kBlockTiles[] = {
    {1, {0, 128, 0}},   {2, {128, 0, 128}}, {3, {0, 255, 255}}, {4, {0, 128, 255}},
    {5, {255, 255, 0}}, {6, {255, 0, 128}}, {7, {255, 0, 0}},
};

// A channel of a base colour under a light level: 0 black, 255 the colour
// itself, 510 white.
inline double Lit(int channel, int level) {
    if (level <= 255) return channel * level / 255.0;
    return channel + (255 - channel) * (level - 255) / 255.0;
}
