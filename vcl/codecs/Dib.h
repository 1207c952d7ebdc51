// Device-independent bitmaps, the pictures inside both BMP files and icons:
// their header and their rows. Internal to the decoders.
#pragma once

#include <array>
#include <cstdint>

#include "vcl/codecs/Decoding.h"

namespace vcl::codecs {

enum : std::uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

struct Dib {
    int width = 0;
    int height = 0;  // of the picture, without an icon's mask
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kBiRgb;
    bool bitfields = false;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
    // From the start of the header: the colour table follows the header and,
    // for a 40-byte header with bit fields, the masks.
    std::uint64_t colorTableOffset = 0;
    std::uint64_t colorTableEntries = 0;

    std::uint64_t Stride() const {
        return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    }
    // Rows are read top to bottom in the output; the last one read need not
    // carry its padding.
    std::uint64_t BytesNeeded() const {
        return Stride() * static_cast<std::uint64_t>(height - 1) +
               (static_cast<std::uint64_t>(width) * bitCount + 7) / 8;
    }
};

// Reads a BITMAPINFOHEADER (or a later version) at the start of `dib`, which
// runs to the end of the region the picture lives in. An icon's height
// counts its mask too, and an icon takes no bit-field masks.
Dib ReadDibHeader(const Bytes& dib, const Where& where, bool icon);

// Decodes the rows of `dib` from `pixels`, which starts at the first stored
// row; `header` holds the colour table. With `keepAlpha` the fourth byte of
// a 32-bit BI_RGB pixel is kept as alpha instead of being replaced by 0xFF.
RawImage DecodeDibPixels(const Dib& dib, const Bytes& header, const Bytes& pixels,
                         const Where& where, bool keepAlpha);

}  // namespace vcl::codecs
