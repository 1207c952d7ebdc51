#include "vcl/ImageCodecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vcl/System.h"

// jpeglib.h needs <cstdio> included before it.
#include <jerror.h>
#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo is needed: the decoder has it write 32-bit pixels (JCS_EXT_BGRA)"
#endif

namespace vcl {

namespace {

std::string Str(std::uint64_t value) {
    return std::to_string(value);
}
std::string Str(std::int64_t value) {
    return std::to_string(value);
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Names the picture in messages ("BMP image", "ICO image (picture 2 of 3)")
// and the stretch of data whose end a read may run past ("file", "picture").
struct Where {
    std::string name;
    const char* region;

    [[noreturn]] void Damaged(const std::string& what) const {
        throw EInvalidGraphic(name + " is damaged: " + what);
    }
    [[noreturn]] void Unsupported(const std::string& what) const {
        throw EInvalidGraphic(name + " " + what + ", which is not supported");
    }
    [[noreturn]] void RunsPastEnd(const std::string& what, std::uint64_t needs,
                                  std::uint64_t has) const {
        Damaged(what + " runs past the end of the " + region + " (needs " + Str(needs) +
                " bytes, has " + Str(has) + ")");
    }
};

// A stretch of input. Has() is the one bounds check every read goes through;
// it works in 64 bits and subtracts instead of adding, so no offset from a
// header can wrap around.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(data != nullptr ? size : 0) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    Bytes From(std::uint64_t offset) const {
        Check(offset, 0);
        return Bytes(data_ + offset, size_ - offset);
    }
    Bytes Part(std::uint64_t offset, std::uint64_t length) const {
        Check(offset, length);
        return Bytes(data_ + offset, length);
    }
    std::uint8_t U8(std::uint64_t offset) const {
        Check(offset, 1);
        return data_[offset];
    }
    std::uint16_t U16(std::uint64_t offset) const {
        Check(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::uint32_t U32(std::uint64_t offset) const {
        Check(offset, 4);
        return static_cast<std::uint32_t>(data_[offset]) |
               static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(data_[offset + 3]) << 24;
    }
    std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

private:
    // Callers check sizes first so that they can say what is missing; this is
    // the backstop that keeps a slip in that from turning into a wild read.
    void Check(std::uint64_t offset, std::uint64_t length) const {
        if (!Has(offset, length))
            throw EInvalidGraphic("Picture data is damaged: read out of bounds");
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

void CheckDimensions(const Where& where, std::int64_t width, std::int64_t height) {
    const std::string range = " (must be 1.." + Str(std::int64_t{kMaxGraphicSide}) + ")";
    if (width < 1 || width > kMaxGraphicSide)
        throw EInvalidGraphic(where.name + " has an invalid width of " + Str(width) + range);
    if (height < 1 || height > kMaxGraphicSide)
        throw EInvalidGraphic(where.name + " has an invalid height of " + Str(height) + range);
    if (width * height > kMaxGraphicPixels)
        throw EInvalidGraphic(where.name + " is too large: " + Str(width) + " x " + Str(height) +
                              " pixels, more than " + Str(kMaxGraphicPixels));
}

// Dimensions must have passed CheckDimensions.
RawImage AllocateImage(int width, int height) {
    RawImage image;
    image.width = width;
    image.height = height;
    try {
        image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Not enough memory for a " + Str(std::int64_t{width}) + " x " +
                              Str(std::int64_t{height}) + " picture");
    }
    return image;
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

// ---------------------------------------------------------------------------
// Device-independent bitmaps, shared by BMP files and icons.

enum : std::uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    bool Contiguous() const { return (max & (max + 1)) == 0; }
    std::uint32_t Get(std::uint32_t pixel) const {
        if (mask == 0) return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        if (max == 0xFF) return value;
        return static_cast<std::uint32_t>((std::uint64_t{value} * 255 + max / 2) / max);
    }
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
        out.topDown = true;
        height = -height;  // 64 bits: INT32_MIN negates safely
    }
    CheckDimensions(where, width, height);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
}

void ReadDibPixelFormat(const Bytes& dib, const Where& where, bool icon, Dib& out) {
    const std::uint16_t planes = dib.U16(12);
    if (planes != 1) where.Damaged("planes field is " + Str(std::uint64_t{planes}) + ", not 1");
    out.bitCount = dib.U16(14);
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
    if ((out.masks[0] | out.masks[1] | out.masks[2]) == 0)
        where.Damaged("all colour masks are zero");
}

void ReadDibColorTable(const Bytes& dib, const Where& where, Dib& out) {
    const std::uint32_t colorsUsed = dib.U32(32);
    if (out.bitCount > 8) {
        // An optional table that only helps palette devices; its length still
        // matters where the pixels follow it directly, as in an icon.
        out.colorTableEntries = colorsUsed;
        return;
    }
    const std::uint32_t fit = 1u << out.bitCount;
    if (colorsUsed > fit)
        where.Damaged("the palette claims " + Str(std::uint64_t{colorsUsed}) + " colours, but " +
                      Str(std::int64_t{out.bitCount}) + " bits per pixel can use only " +
                      Str(std::uint64_t{fit}));
    out.colorTableEntries = colorsUsed != 0 ? colorsUsed : fit;
    if (!dib.Has(out.colorTableOffset, out.colorTableEntries * 4))
        where.RunsPastEnd("the palette", out.colorTableOffset + out.colorTableEntries * 4,
                          dib.size());
}

// Reads a BITMAPINFOHEADER (or a later version) at the start of `dib`, which
// runs to the end of the region the picture lives in.
Dib ReadDibHeader(const Bytes& dib, const Where& where, bool icon) {
    if (!dib.Has(0, 4)) where.RunsPastEnd("the bitmap header", 4, dib.size());
    const std::uint32_t headerSize = dib.U32(0);
    if (!IsKnownHeaderSize(headerSize))
        where.Unsupported("has a bitmap header of " + Str(std::uint64_t{headerSize}) + " bytes");
    if (!dib.Has(0, headerSize)) where.RunsPastEnd("the bitmap header", headerSize, dib.size());

    Dib out;
    ReadDibSize(dib, where, icon, out);
    ReadDibPixelFormat(dib, where, icon, out);
    ReadDibMasks(dib, where, headerSize, out);
    ReadDibColorTable(dib, where, out);
    return out;
}

// What one row of a DIB needs besides its bytes.
struct DibRowFormat {
    const Dib& dib;
    std::array<std::uint32_t, 256> palette{};
    Channel red, green, blue;
    bool keepAlpha;
};

// A row of palette indices, packed from the most significant bit.
void DecodeIndexedRow(const DibRowFormat& f, const std::uint8_t* row, std::uint32_t* out, int y,
                      const Where& where) {
    const unsigned bits = static_cast<unsigned>(f.dib.bitCount);
    const unsigned indexMask = (1u << (bits < 8 ? bits : 8)) - 1;
    for (std::size_t x = 0; x < static_cast<std::size_t>(f.dib.width); ++x) {
        const std::size_t bit = x * bits;
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & indexMask;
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
            const std::uint8_t* p = row + 3 * x;
            out[x] = kOpaque | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        } else {
            const std::uint8_t* q = row + 4 * x;
            const std::uint32_t p = q[0] | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16 |
                                    std::uint32_t{q[3]} << 24;
            if (f.dib.bitfields)
                out[x] = masked(p);
            else
                out[x] = f.keepAlpha ? p : (kOpaque | (p & 0x00FFFFFFu));
        }
    }
}

// Decodes the rows of `dib` from `pixels`, which starts at the first stored
// row. With `keepAlpha` the fourth byte of a 32-bit BI_RGB pixel is kept as
// alpha instead of being replaced by 0xFF.
RawImage DecodeDibPixels(const Dib& dib, const Bytes& header, const Bytes& pixels,
                         const Where& where, bool keepAlpha) {
    if (!pixels.Has(0, dib.BytesNeeded()))
        where.RunsPastEnd("pixel data", dib.BytesNeeded(), pixels.size());

    DibRowFormat format{
        dib, {}, Channel(dib.masks[0]), Channel(dib.masks[1]), Channel(dib.masks[2]), keepAlpha};
    if (dib.bitCount <= 8) {
        const Bytes table = header.Part(dib.colorTableOffset, dib.colorTableEntries * 4);
        for (std::size_t i = 0; i < dib.colorTableEntries; ++i) {
            format.palette[i] = kOpaque | std::uint32_t{table.U8(4 * i + 2)} << 16 |
                                std::uint32_t{table.U8(4 * i + 1)} << 8 | table.U8(4 * i);
        }
    }

    RawImage image = AllocateImage(dib.width, dib.height);
    const std::size_t width = static_cast<std::size_t>(dib.width);
    const std::size_t stride = static_cast<std::size_t>(dib.Stride());
    for (int y = 0; y < dib.height; ++y) {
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

// One picture of an icon file, as its directory entry places it.
struct IcoPicture {
    Bytes picture{nullptr, 0};
    Dib dib;
    Where where;
    bool found = false;
};

// The picture with the most colours, then the most pixels. Every entry is
// checked, not only the one chosen: a file with any broken entry is damaged
// and is reported as such.
IcoPicture ChooseIcoPicture(const Bytes& file, std::uint16_t count, std::uint64_t directoryEnd) {
    IcoPicture best;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t entry = 6 + 16 * std::uint64_t{i};
        const Where at{"ICO image (picture " + Str(std::uint64_t{i} + 1u) + " of " +
                           Str(std::uint64_t{count}) + ")",
                       "picture"};
        const std::uint64_t length = file.U32(entry + 8);
        const std::uint64_t offset = file.U32(entry + 12);
        if (offset < directoryEnd)
            at.Damaged("its data offset " + Str(offset) + " points into the directory");
        if (!file.Has(offset, length))
            at.Damaged("its " + Str(length) + " bytes at offset " + Str(offset) +
                       " run past the end of the file (" + Str(std::uint64_t{file.size()}) +
                       " bytes)");
        const Bytes picture = file.Part(offset, length);
        static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (picture.Has(0, 8) && std::memcmp(picture.data(), kPngSignature, 8) == 0) continue;

        const Dib dib = ReadDibHeader(picture, at, true);
        const std::int64_t pixels = std::int64_t{dib.width} * dib.height;
        const bool better = !best.found || dib.bitCount > best.dib.bitCount ||
                            (dib.bitCount == best.dib.bitCount &&
                             pixels > std::int64_t{best.dib.width} * best.dib.height);
        if (better) best = IcoPicture{picture, dib, at, true};
    }
    return best;
}

// The AND mask over the decoded picture: a set bit makes the pixel
// transparent. Rows are stored bottom-up.
void ApplyIcoMask(RawImage& image, const std::uint8_t* mask, std::uint64_t maskStride) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row =
            mask + static_cast<std::size_t>(image.height - 1 - y) * maskStride;
        std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
            out[x] = transparent ? 0u : (out[x] | kOpaque);
        }
    }
}

}  // namespace

GraphicFormat SniffGraphic(const std::uint8_t* data, std::size_t size) {
    const Bytes in(data, size);
    if (in.Has(0, 2) && in.U8(0) == 'B' && in.U8(1) == 'M') return GraphicFormat::Bmp;
    if (in.Has(0, 3) && in.U8(0) == 0xFF && in.U8(1) == 0xD8 && in.U8(2) == 0xFF)
        return GraphicFormat::Jpeg;
    // Icon or cursor directory with at least one entry.
    if (in.Has(0, 6) && in.U16(0) == 0 && (in.U16(2) == 1 || in.U16(2) == 2) && in.U16(4) != 0)
        return GraphicFormat::Ico;
    return GraphicFormat::Unknown;
}

RawImage DecodeBmp(const std::uint8_t* data, std::size_t size) {
    const Where where{"BMP image", "file"};
    const Bytes file(data, size);
    if (file.size() == 0) where.Damaged("the data is empty");
    if (!file.Has(0, 2) || file.U8(0) != 'B' || file.U8(1) != 'M')
        throw EInvalidGraphic("Not a BMP image: the data does not start with \"BM\"");
    constexpr std::uint64_t kFileHeader = 14;
    if (!file.Has(0, kFileHeader)) where.RunsPastEnd("the file header", kFileHeader, file.size());

    const Bytes info = file.From(kFileHeader);
    const Dib dib = ReadDibHeader(info, where, false);
    const std::uint64_t pixelOffset = file.U32(10);
    const std::uint64_t palette = dib.bitCount <= 8 ? dib.colorTableEntries * 4 : 0;
    if (pixelOffset < kFileHeader + dib.colorTableOffset + palette)
        where.Damaged("pixel data offset " + Str(pixelOffset) +
                      " points into the header or palette");
    if (pixelOffset > file.size())
        where.Damaged("pixel data offset " + Str(pixelOffset) + " is past the end of the file (" +
                      Str(std::uint64_t{file.size()}) + " bytes)");
    return DecodeDibPixels(dib, info, file.From(pixelOffset), where, false);
}

RawImage DecodeIco(const std::uint8_t* data, std::size_t size) {
    const Where where{"ICO image", "file"};
    const Bytes file(data, size);
    if (file.size() == 0) where.Damaged("the data is empty");
    if (!file.Has(0, 6)) where.RunsPastEnd("the icon directory", 6, file.size());
    const std::uint16_t type = file.U16(2);
    if (file.U16(0) != 0 || (type != 1 && type != 2))
        throw EInvalidGraphic("Not an ICO image: the data does not start with an icon directory");
    const std::uint16_t count = file.U16(4);
    if (count == 0) where.Damaged("the directory lists no pictures");
    const std::uint64_t directoryEnd = 6 + 16 * std::uint64_t{count};
    if (!file.Has(0, directoryEnd))
        where.RunsPastEnd("the directory of " + Str(std::uint64_t{count}) + " pictures",
                          directoryEnd, file.size());

    const IcoPicture best = ChooseIcoPicture(file, count, directoryEnd);
    if (!best.found) where.Unsupported("stores its pictures as PNG");

    const Dib& dib = best.dib;
    const std::uint64_t pixelOffset = dib.colorTableOffset + dib.colorTableEntries * 4;
    const std::uint64_t maskStride = (static_cast<std::uint64_t>(dib.width) + 31) / 32 * 4;
    const std::uint64_t maskOffset = pixelOffset + dib.Stride() * dib.height;
    const std::uint64_t maskNeeded =
        maskStride * (static_cast<std::uint64_t>(dib.height) - 1) + (dib.width + 7) / 8;
    if (!best.picture.Has(maskOffset, maskNeeded))
        best.where.RunsPastEnd("the pixel and mask data", maskOffset + maskNeeded,
                               best.picture.size());

    const bool withAlpha = dib.bitCount == 32;
    RawImage image =
        DecodeDibPixels(dib, best.picture, best.picture.From(pixelOffset), best.where, withAlpha);

    bool anyAlpha = false;
    if (withAlpha) {
        for (const std::uint32_t p : image.pixels) anyAlpha = anyAlpha || (p >> 24) != 0;
    }
    if (!anyAlpha) {
        ApplyIcoMask(image, best.picture.data() + maskOffset, maskStride);
        return image;
    }
    // The colour under a fully transparent pixel means nothing; make all of
    // them alike.
    for (std::uint32_t& p : image.pixels) {
        if ((p >> 24) == 0) p = 0;
    }
    return image;
}

// ---------------------------------------------------------------------------
// JPEG through libjpeg. libjpeg reports errors by calling error_exit, which
// must not return; ours longjmps back to the reader, which then throws from
// its own frame, so no C++ exception ever crosses libjpeg's C frames. The
// frames a longjmp skips (libjpeg's and the callbacks below) hold no C++
// objects with destructors.

namespace {

// Keeps a tiny progressive file that declares a large picture from costing
// seconds: every scan walks the whole picture, however little data it has.
constexpr int kMaxJpegScans = 1000;
constexpr std::uint64_t kMaxJpegScanPixels = 100 * static_cast<std::uint64_t>(kMaxGraphicPixels);

struct JpegErrors {
    jpeg_error_mgr pub;  // first: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool outOfMemory;  // the failure was a refused allocation, not bad data
};

JpegErrors* ErrorsOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void JpegBail(j_common_ptr cinfo) {
    JpegErrors* errors = ErrorsOf(cinfo);
    (*cinfo->err->format_message)(cinfo, errors->message);
    errors->outOfMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(errors->jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo) {
    JpegBail(cinfo);
}

// libjpeg only warns about damaged data (a truncated file, corrupt entropy
// codes) and goes on with grey filler; such a picture is reported as damaged
// rather than shown half grey. Warnings about metadata are let through.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    switch (cinfo->err->msg_code) {
        case JWRN_ADOBE_XFORM:
        case JWRN_JFIF_MAJOR:
        case JWRN_BOGUS_ICC:
            ++cinfo->err->num_warnings;
            return;
        default:
            JpegBail(cinfo);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const std::uint64_t scans = static_cast<std::uint64_t>(d->input_scan_number);
    const std::uint64_t pixels = std::uint64_t{d->image_width} * d->image_height;
    if (scans > kMaxJpegScans || scans * pixels > kMaxJpegScanPixels) {
        JpegErrors* errors = ErrorsOf(cinfo);
        std::snprintf(errors->message, sizeof errors->message,
                      "%llu scans, too many for a %u x %u picture",
                      static_cast<unsigned long long>(scans), d->image_width, d->image_height);
        errors->outOfMemory = false;
        std::longjmp(errors->jump, 1);
    }
}

// Where decoded rows go: width x height pixels, pitch pixels apart, the
// picture stretched to fill them. Without pixels nothing is kept.
struct StretchTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t pitch = 0;
};

class JpegReader {
public:
    JpegReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        cinfo_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = JpegErrorExit;
        errors_.pub.emit_message = JpegEmitMessage;
        progress_.progress_monitor = JpegProgress;
    }
    // Safe in every state: on a never-created object it does nothing.
    ~JpegReader() { jpeg_destroy_decompress(&cinfo_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the markers up to the first scan.
    void ReadHeader() {
        Guarded([this] {
            jpeg_create_decompress(&cinfo_);
            cinfo_.progress = &progress_;
            jpeg_mem_src(&cinfo_, data_, static_cast<unsigned long>(size_));
            jpeg_read_header(&cinfo_, TRUE);
        });
    }

    const jpeg_decompress_struct& Info() const { return cinfo_; }

    // The picture's size, checked against the limits, and the colour space
    // to decode to; both before any pixel memory is taken.
    void Prepare(const Where& where) {
        CheckDimensions(where, cinfo_.image_width, cinfo_.image_height);
        switch (cinfo_.jpeg_color_space) {
            case JCS_GRAYSCALE:
            case JCS_YCbCr:
            case JCS_RGB:
                // Pixels as TBitmap holds them, 0xAARRGGBB, alpha opaque;
                // the colours are those of JCS_RGB, byte for byte.
                cinfo_.out_color_space =
                    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
                break;
            case JCS_CMYK:
            case JCS_YCCK:
                cinfo_.out_color_space = JCS_CMYK;
                break;
            default:
                where.Unsupported("has " + Str(std::int64_t{cinfo_.num_components}) +
                                  " colour components of an unknown kind");
        }
    }

    // Decodes every row into the target, or only checks them when it has no
    // pixels. Prepare must have run.
    void Decode(const StretchTarget& target) {
        std::vector<JSAMPLE> row;
        std::vector<int> columns;
        try {
            row.resize(std::size_t{cinfo_.image_width} * 4);
            if (target.pixels != nullptr) {
                // Which source column each target column shows: the same
                // nearest-pixel mapping as TCanvas::BlitImage.
                columns.resize(static_cast<std::size_t>(target.width));
                const long long sw = cinfo_.image_width;
                for (int x = 0; x < target.width; ++x)
                    columns[static_cast<std::size_t>(x)] =
                        static_cast<int>(static_cast<long long>(x) * sw / target.width);
            }
        } catch (const std::bad_alloc&) {
            throw EOutOfResources("Not enough memory to decode a JPEG row");
        }
        if (target.pixels == nullptr) {
            // Only checking: every coefficient is still read, which is where
            // damage shows, but each block comes out as one pixel.
            cinfo_.scale_num = 1;
            cinfo_.scale_denom = 8;
            cinfo_.do_fancy_upsampling = FALSE;
        }
        Guarded([this, &target, &row, &columns] { DecodeRows(target, row.data(), columns); });
    }

private:
    // Runs libjpeg calls with error_exit landing here. Nothing in this frame
    // changes between setjmp and a longjmp, so nothing can be clobbered.
    template <typename Body>
    void Guarded(const Body& body) {
        if (setjmp(errors_.jump) != 0) {
            if (errors_.outOfMemory)
                throw EOutOfResources(std::string("Not enough memory to decode a JPEG image: ") +
                                      errors_.message);
            throw EInvalidGraphic(std::string("JPEG image is damaged: ") + errors_.message);
        }
        body();
    }

    void DecodeRows(const StretchTarget& target, JSAMPLE* row, const std::vector<int>& columns) {
        jpeg_start_decompress(&cinfo_);
        const bool cmyk = cinfo_.out_color_space == JCS_CMYK;
        const JDIMENSION scale = cinfo_.scale_denom / cinfo_.scale_num;
        if (cinfo_.output_width != (cinfo_.image_width + scale - 1) / scale ||
            cinfo_.output_height != (cinfo_.image_height + scale - 1) / scale ||
            cinfo_.output_components != 4)
            Bail("decoder output does not match the frame header");
        // Adobe's CMYK files store inverted values (0 = full ink); libjpeg
        // writes the Adobe marker on every CMYK file, so that is the common case.
        const bool inverted = cinfo_.saw_Adobe_marker;
        const long long sourceHeight = cinfo_.output_height;
        const std::size_t width = static_cast<std::size_t>(target.width);
        JSAMPROW rows[1] = {row};
        int next = 0;  // the first target row not yet written
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const long long sy = cinfo_.output_scanline;
            // A memory source never suspends, so 0 rows means something broke.
            if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) Bail("no scanline was decoded");
            if (target.pixels == nullptr) continue;
            // Target row y shows source row y * sourceHeight / height: this
            // source row goes to none, one or several target rows in a run.
            const int first = next;
            while (next < target.height &&
                   static_cast<long long>(next) * sourceHeight / target.height == sy)
                ++next;
            if (first == next) continue;
            std::uint32_t* out = target.pixels + static_cast<std::ptrdiff_t>(first) * target.pitch;
            if (!cmyk) {
                for (std::size_t x = 0; x < width; ++x) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(columns[x]), 4);
                    out[x] = pixel | kOpaque;
                }
            } else {
                for (std::size_t x = 0; x < width; ++x) {
                    const JSAMPLE* p = row + 4 * static_cast<std::size_t>(columns[x]);
                    std::uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
                    if (!inverted) {
                        c = 255 - c;
                        m = 255 - m;
                        y = 255 - y;
                        k = 255 - k;
                    }
                    const std::uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255,
                                        b = (y * k + 127) / 255;
                    out[x] = kOpaque | r << 16 | g << 8 | b;
                }
            }
            for (int y = first + 1; y < next; ++y)
                std::copy_n(out, width,
                            target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch);
        }
        jpeg_finish_decompress(&cinfo_);
    }

    // Reports a failure of our own from inside a guarded body, the same way
    // libjpeg reports its own.
    [[noreturn]] void Bail(const char* what) {
        std::snprintf(errors_.message, sizeof errors_.message, "%s", what);
        errors_.outOfMemory = false;
        std::longjmp(errors_.jump, 1);
    }

    jpeg_decompress_struct cinfo_{};
    JpegErrors errors_{};
    jpeg_progress_mgr progress_{};
    const std::uint8_t* data_;
    std::size_t size_;
};

void CheckJpegInput(const Where& where, const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) where.Damaged("the data is empty");
    if (size > ULONG_MAX) where.Damaged("the data is larger than libjpeg can take");
}

}  // namespace

RawImage DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    const Where where{"JPEG image", "file"};
    CheckJpegInput(where, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    reader.Prepare(where);
    const jpeg_decompress_struct& c = reader.Info();
    RawImage image =
        AllocateImage(static_cast<int>(c.image_width), static_cast<int>(c.image_height));
    reader.Decode({image.pixels.data(), image.width, image.height, image.width});
    return image;
}

GraphicSize CheckJpeg(const std::uint8_t* data, std::size_t size) {
    const Where where{"JPEG image", "file"};
    CheckJpegInput(where, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    reader.Prepare(where);
    reader.Decode({});
    return {static_cast<int>(reader.Info().image_width),
            static_cast<int>(reader.Info().image_height)};
}

void DecodeJpegStretched(const std::uint8_t* data, std::size_t size, std::uint32_t* pixels,
                         int width, int height, std::ptrdiff_t pitch) {
    const Where where{"JPEG image", "file"};
    if (pixels == nullptr || width < 1 || height < 1 || pitch < width)
        throw EInvalidGraphic("JPEG image cannot be stretched to " + Str(std::int64_t{width}) +
                              " x " + Str(std::int64_t{height}) + " pixels");
    CheckJpegInput(where, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    reader.Prepare(where);
    reader.Decode({pixels, width, height, pitch});
}

JpegInfo ReadJpegInfo(const std::uint8_t* data, std::size_t size) {
    CheckJpegInput(Where{"JPEG image", "file"}, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    const jpeg_decompress_struct& c = reader.Info();
    JpegInfo info;
    info.width = static_cast<int>(c.image_width);
    info.height = static_cast<int>(c.image_height);
    info.components = c.num_components;
    info.progressive = c.progressive_mode != 0;
    info.xDensity = c.X_density;
    info.yDensity = c.Y_density;
    info.densityUnit = c.density_unit;
    for (int i = 0; i < 3 && i < c.num_components; ++i) {
        info.hSamp[i] = c.comp_info[i].h_samp_factor;
        info.vSamp[i] = c.comp_info[i].v_samp_factor;
    }
    return info;
}

}  // namespace vcl
