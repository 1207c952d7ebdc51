// Windows bitmap files: a file header in front of a device-independent bitmap.
#include "vcl/codecs/Dib.h"

namespace vcl {

using codecs::Bytes;
using codecs::DecodeDibPixels;
using codecs::Dib;
using codecs::ReadDibHeader;
using codecs::Str;
using codecs::Where;

// Checks the 14-byte file header, then hands the rest to the shared DIB code: ReadDibHeader parses
// the info header, and DecodeDibPixels gets that view plus a second one starting at the pixels.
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
    // Palette entries take 4 bytes each. With 8 bits, 256 entries and a color table at 40, pixels
    // can start no earlier than 14 + 40 + 1024 = 1078.
    const std::uint64_t palette = dib.bitCount <= 8 ? dib.colorTableEntries * 4 : 0;
    if (pixelOffset < kFileHeader + dib.colorTableOffset + palette)
        where.Damaged("pixel data offset " + Str(pixelOffset) +
                      " points into the header or palette");
    // An offset equal to the file size passes, leaving DecodeDibPixels no pixel bytes.
    if (pixelOffset > file.size())
        where.Damaged("pixel data offset " + Str(pixelOffset) + " is past the end of the file (" +
                      Str(std::uint64_t{file.size()}) + " bytes)");
    return DecodeDibPixels(dib, info, file.From(pixelOffset), where, false);
}

}  // namespace vcl
