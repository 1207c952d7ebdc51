// A decoded picture: plain 32-bit pixels, the common currency between the
// picture decoders and TBitmap.
#pragma once

#include <cstdint>
#include <vector>

namespace vcl {

// Pixels are 0xAARRGGBB, row after row from the top, no padding.
struct RawImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

} // namespace vcl
