// Picture decoders for the formats the program ships or loads: Windows
// bitmaps, JPEG (through libjpeg) and icons. Each takes the whole file in
// memory and returns plain 32-bit pixels. Any data they cannot decode, whether
// damaged, truncated or of an unsupported kind, raises EInvalidGraphic with a
// message that says what is wrong; a refused allocation raises EOutOfResources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "vcl/RawImage.h"

namespace vcl {

// Limits on a decoded picture, checked before any pixel memory is taken, so a
// few bytes of header cannot make the program allocate gigabytes.
inline constexpr int kMaxGraphicSide = 16384;
inline constexpr std::int64_t kMaxGraphicPixels = 64'000'000;

enum class GraphicFormat { Unknown, Bmp, Jpeg, Ico };

// Guesses the format from the first bytes only; the decoder still checks the rest.
GraphicFormat SniffGraphic(const std::uint8_t* data, std::size_t size);

// BITMAPINFOHEADER and its V2 to V5 extensions: 1, 4 and 8 bits per pixel with
// a palette, 16, 24 and 32 bits uncompressed or with bit-field masks, stored
// bottom-up or top-down. RLE compression is rejected. Alpha is always 0xFF.
RawImage DecodeBmp(const std::uint8_t* data, std::size_t size);

// Baseline and progressive JPEG in grayscale, YCbCr, RGB, CMYK or YCCK, all
// converted to opaque RGB. Data that libjpeg only warns about (a truncated
// file, corrupt entropy data) is rejected too.
RawImage DecodeJpeg(const std::uint8_t* data, std::size_t size);

// Decodes as DecodeJpeg does, into width x height pixels (a row every width
// pixels) that allocate gives once the header has been read and its size
// checked, so that a caller decodes straight into the picture it keeps.
void DecodeJpegInto(const std::uint8_t* data, std::size_t size,
                    const std::function<std::uint32_t*(int width, int height)>& allocate);

// Frame header facts of a JPEG, read without decoding the pixels. Sampling
// factors of components the picture does not have are 0; without a JFIF
// marker the density is libjpeg's default of 1 x 1, unit 0.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    int xDensity = 0;
    int yDensity = 0;
    int densityUnit = 0;
    int hSamp[3] = {0, 0, 0};
    int vSamp[3] = {0, 0, 0};
};
JpegInfo ReadJpegInfo(const std::uint8_t* data, std::size_t size);

// An icon (or cursor) file: decodes one picture, the one with the highest bit
// depth and, among those, the most pixels (the first on a tie). 32-bit
// pictures use their alpha channel, unless it is all zero, and the others the
// AND mask; transparent pixels come out as 0x00000000. PNG-compressed
// pictures are skipped, and a file holding nothing else is rejected.
RawImage DecodeIco(const std::uint8_t* data, std::size_t size);

}  // namespace vcl
