/*
 * Turns a device-independent bitmap into 32-bit pixels in two stages. ReadDibHeader checks the
 * header and fills a Dib; its masks and colour table are read last because they depend on the bit
 * count and compression found before them. DecodeDibPixels then takes that Dib with the same
 * header bytes, prepares the palette and the channel scaling, and converts row by row. Data that
 * breaks a rule ends in an exception that names the picture.
 */
#include "vcl/codecs/Dib.h"

#include <bit>
#include <string>

namespace vcl::codecs {

namespace {

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    // The largest value the channel holds once shifted down: mask 0x7C00 gives shift 10 and max
    // 0x1F.
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        // countr_zero(0) is 32, and shifting a 32-bit value that far is undefined, so an empty
        // mask keeps shift and max at 0.
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    // Adding 1 to an unbroken run of ones carries past all of them: 0x1F & 0x20 is 0, while a
    // gapped 0x1B & 0x1C leaves 0x18. An empty mask passes too.
    bool Contiguous() const { return (max & (max + 1)) == 0; }
    std::uint32_t Get(std::uint32_t pixel) const {
        // An empty mask has max 0, which would be the divisor below.
        if (mask == 0) return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        if (max == 0xFF) return value;
        // Scales with rounding to the nearest: 16 of 31 becomes (4080 + 15) / 31 = 132. The
        // product needs 64 bits because a wide mask can yield values that overflow 32 when
        // multiplied by 255.
        return static_cast<std::uint32_t>((std::uint64_t{value} * 255 + max / 2) / max);
    }
};

// The smallest accepted size is 40, so once the whole header is known to be present, the fixed
// fields up to the colour count at offset 32 can be read.
bool IsKnownHeaderSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The picture's size and row order; an icon's height counts its mask too.
void ReadDibSize(const Bytes& dib, const Where& where, bool icon, Dib& out) {
    const std::int64_t width = dib.I32(4);
    std::int64_t height = dib.I32(8);
    if (icon) {
        // An icon stores the picture and its AND mask as one bitmap of twice the height.
        if (height <= 0 || height % 2 != 0)
            where.Damaged("height field " + Str(height) +
                          " is not twice the picture height (picture and mask)");
        height /= 2;
    } else if (height < 0) {
        // A negative height marks rows stored top first; otherwise the bottom row comes first.
        out.topDown = true;
        height = -height;  // 64 bits: INT32_MIN negates safely
    }
    // Refusing a zero height here matters later: BytesNeeded uses height - 1 and would wrap
    // around.
    CheckDimensions(where, width, height);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
}

void ReadDibPixelFormat(const Bytes& dib, const Where& where, bool icon, Dib& out) {
    const std::uint16_t planes = dib.U16(12);
    if (planes != 1) where.Damaged("planes field is " + Str(std::uint64_t{planes}) + ", not 1");
    out.bitCount = dib.U16(14);
    // Later code relies on this list: up to 8 bits means palette indices, and DecodeDirectRow
    // treats whatever is neither 16 nor 24 as 32.
    switch (out.bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            where.Unsupported("has " + Str(std::int64_t{out.bitCount}) + " bits per pixel");
    }

    out.compression = dib.U32(16);
    switch (out.compression) {
        case kBiRgb:
            break;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (icon) where.Unsupported("uses bit-field masks");
            out.bitfields = true;
            break;
        case kBiRle8:
            where.Unsupported("uses RLE8 compression");
        case kBiRle4:
            where.Unsupported("uses RLE4 compression");
        case kBiJpeg:
            where.Unsupported("holds an embedded JPEG");
        case kBiPng:
            where.Unsupported("holds an embedded PNG");
        default:
            where.Damaged("compression field " + Str(std::uint64_t{out.compression}) +
                          " is not a known method");
    }
}

// The colour masks of 16- and 32-bit pixels, given or the defaults; given
// ones after a 40-byte header push the colour table back.
void ReadDibMasks(const Bytes& dib, const Where& where, std::uint32_t headerSize, Dib& out) {
    // Right for headers that contain their masks or have none; moved below when masks follow a
    // 40-byte header.
    out.colorTableOffset = headerSize;
    if (!out.bitfields) {
        if (out.bitCount == 16) out.masks = {0x7C00u, 0x03E0u, 0x001Fu};
        if (out.bitCount == 32) out.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
        return;
    }
    if (out.bitCount != 16 && out.bitCount != 32)
        where.Damaged("bit-field masks need 16 or 32 bits per pixel, not " +
                      Str(std::int64_t{out.bitCount}));
    // Masks sit at offset 40 either way: inside a V2+ header, or right
    // after a 40-byte one.
    const std::uint64_t maskBytes = out.compression == kBiAlphaBitfields ? 16 : 12;
    if (!dib.Has(40, maskBytes))
        where.RunsPastEnd("the colour mask data", 40 + maskBytes, dib.size());
    // With a 40-byte header the table thus starts at 52, or at 56 when a fourth mask is present.
    // That mask is counted but its value is not read. A 108-byte header keeps its table at 108.
    if (headerSize == 40) out.colorTableOffset += maskBytes;
    const std::uint32_t limit = out.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    static const char* const names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = dib.U32(40 + 4 * i);
        if (!Channel(mask).Contiguous() || mask > limit)
            where.Damaged(std::string("the ") + names[i] + " mask " + Hex(mask) +
                          " is not one run of bits within the pixel");
        out.masks[i] = mask;
    }
    // One or two empty masks are accepted and their channels decode as 0; with three, each pixel
    // would come out black.
    if ((out.masks[0] | out.masks[1] | out.masks[2]) == 0)
        where.Damaged("all colour masks are zero");
}

void ReadDibColorTable(const Bytes& dib, const Where& where, Dib& out) {
    const std::uint32_t colorsUsed = dib.U32(32);
    if (out.bitCount > 8) {
        // An optional table that only helps palette devices; its length still
        // matters where the pixels follow it directly, as in an icon.
        out.colorTableEntries = colorsUsed;
        // No bounds check is made, as these colours are never read. DecodeIco adds the table's
        // length to find the pixels and checks the resulting range itself.
        return;
    }
    const std::uint32_t fit = 1u << out.bitCount;
    if (colorsUsed > fit)
        where.Damaged("the palette claims " + Str(std::uint64_t{colorsUsed}) + " colours, but " +
                      Str(std::int64_t{out.bitCount}) + " bits per pixel can use only " +
                      Str(std::uint64_t{fit}));
    // A count of 0 stands for a full table, so 4 bits per pixel gives 16 entries. The result is at
    // most 256, the size of the palette array in DibRowFormat.
    out.colorTableEntries = colorsUsed != 0 ? colorsUsed : fit;
    if (!dib.Has(out.colorTableOffset, out.colorTableEntries * 4))
        where.RunsPastEnd("the palette", out.colorTableOffset + out.colorTableEntries * 4,
                          dib.size());
}

// What one row of a DIB needs besides its bytes.
struct DibRowFormat {
    // Held by reference, so the Dib must outlive this struct.
    const Dib& dib;
    std::array<std::uint32_t, 256> palette{};
    Channel red, green, blue;
    // Matters only for 32-bit pixels without bit fields; other formats come out opaque.
    bool keepAlpha;
};

// A row of palette indices, packed from the most significant bit.
void DecodeIndexedRow(const DibRowFormat& f, const std::uint8_t* row, std::uint32_t* out, int y,
                      const Where& where) {
    const unsigned bits = static_cast<unsigned>(f.dib.bitCount);
    const unsigned indexMask = (1u << (bits < 8 ? bits : 8)) - 1;
    for (std::size_t x = 0; x < static_cast<std::size_t>(f.dib.width); ++x) {
        const std::size_t bit = x * bits;
        // At 4 bits, pixel 2 starts at bit 8 and takes byte 1 shifted right by 4, the high half;
        // pixel 3 starts at bit 12 and takes the same byte shifted by 0.
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & indexMask;
        // The table may be shorter than the bit depth allows: with 10 colours at 8 bits, index 10
        // is already refused.
        if (index >= f.dib.colorTableEntries)
            where.Damaged("pixel (" + Str(std::uint64_t{x}) + ", " + Str(std::int64_t{y}) +
                          ") uses colour " + Str(std::uint64_t{index}) +
                          ", but the palette has only " + Str(f.dib.colorTableEntries));
        out[x] = f.palette[index];
    }
}

// A row of 16, 24 or 32-bit pixels.
void DecodeDirectRow(const DibRowFormat& f, const std::uint8_t* row, std::uint32_t* out) {
    const std::size_t width = static_cast<std::size_t>(f.dib.width);
    auto masked = [&f](std::uint32_t p) {
        return kOpaque | f.red.Get(p) << 16 | f.green.Get(p) << 8 | f.blue.Get(p);
    };
    for (std::size_t x = 0; x < width; ++x) {
        if (f.dib.bitCount == 16) {
            out[x] = masked(row[2 * x] | std::uint32_t{row[2 * x + 1]} << 8);
        } else if (f.dib.bitCount == 24) {
            // Bytes are stored blue, green, red.
            const std::uint8_t* p = row + 3 * x;
            out[x] = kOpaque | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        } else {
            const std::uint8_t* q = row + 4 * x;
            // Assembled byte by byte, so neither the machine's byte order nor the row's alignment
            // matters.
            const std::uint32_t p = q[0] | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16 |
                                    std::uint32_t{q[3]} << 24;
            if (f.dib.bitfields)
                out[x] = masked(p);
            else
                out[x] = f.keepAlpha ? p : (kOpaque | (p & 0x00FFFFFFu));
        }
    }
}

}  // namespace

Dib ReadDibHeader(const Bytes& dib, const Where& where, bool icon) {
    // The size field is checked alone first, since it tells how long the rest of the header must
    // be.
    if (!dib.Has(0, 4)) where.RunsPastEnd("the bitmap header", 4, dib.size());
    const std::uint32_t headerSize = dib.U32(0);
    if (!IsKnownHeaderSize(headerSize))
        where.Unsupported("has a bitmap header of " + Str(std::uint64_t{headerSize}) + " bytes");
    if (!dib.Has(0, headerSize)) where.RunsPastEnd("the bitmap header", headerSize, dib.size());

    Dib out;
    ReadDibSize(dib, where, icon, out);
    ReadDibPixelFormat(dib, where, icon, out);
    // Must run before ReadDibColorTable, which checks the palette at the offset set here.
    ReadDibMasks(dib, where, headerSize, out);
    ReadDibColorTable(dib, where, out);
    return out;
}

RawImage DecodeDibPixels(const Dib& dib, const Bytes& header, const Bytes& pixels,
                         const Where& where, bool keepAlpha) {
    // The row decoders use raw pointers without bounds checks and depend on this one. A 3 x 2
    // picture at 24 bits has a stride of 12 and needs 12 + 9 = 21 bytes, the last row going
    // without padding.
    if (!pixels.Has(0, dib.BytesNeeded()))
        where.RunsPastEnd("pixel data", dib.BytesNeeded(), pixels.size());

    DibRowFormat format{
        dib, {}, Channel(dib.masks[0]), Channel(dib.masks[1]), Channel(dib.masks[2]), keepAlpha};
    if (dib.bitCount <= 8) {
        // The offset counts from the start of the header, so `header` must begin where it did for
        // ReadDibHeader.
        const Bytes table = header.Part(dib.colorTableOffset, dib.colorTableEntries * 4);
        for (std::size_t i = 0; i < dib.colorTableEntries; ++i) {
            // Entries are blue, green, red and a fourth byte that is ignored; alpha is set opaque.
            format.palette[i] = kOpaque | std::uint32_t{table.U8(4 * i + 2)} << 16 |
                                std::uint32_t{table.U8(4 * i + 1)} << 8 | table.U8(4 * i);
        }
    }

    // Comes after the length check, so a short file that declares a large picture fails before
    // pixel memory is taken.
    RawImage image = AllocateImage(dib.width, dib.height);
    const std::size_t width = static_cast<std::size_t>(dib.width);
    const std::size_t stride = static_cast<std::size_t>(dib.Stride());
    for (int y = 0; y < dib.height; ++y) {
        // Output row 0 of a 3-row bottom-up picture is stored row 2.
        const int stored = dib.topDown ? y : dib.height - 1 - y;
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(stored) * stride;
        std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
        if (dib.bitCount <= 8)
            DecodeIndexedRow(format, row, out, y, where);
        else
            DecodeDirectRow(format, row, out);
    }
    return image;
}

}  // namespace vcl::codecs
