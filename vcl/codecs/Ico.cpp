// Icon and cursor files: a directory of pictures, each a device-independent
// bitmap with an AND mask below it, or a PNG.
#include <cstring>

#include "vcl/codecs/Dib.h"

namespace vcl {

using codecs::Bytes;
using codecs::DecodeDibPixels;
using codecs::Dib;
using codecs::kOpaque;
using codecs::ReadDibHeader;
using codecs::Str;
using codecs::Where;

namespace {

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

}  // namespace vcl
