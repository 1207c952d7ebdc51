// Tests of the picture decoders. Pictures are built here, byte by byte for
// BMP and ICO and with libjpeg's compressor for JPEG, so every expected pixel
// is known. Damaged inputs are always copied into a buffer of exactly their
// length, so that a read past the end shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Graphics.h"
#include "vcl/ImageCodecs.h"
#include "vcl/Resources.h"
#include "vcl/System.h"

// jpeglib.h needs <cstdio> first.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vcl::RawImage;

// Stores the low byte first and drops anything above bit 15, which lets Put32 pass its whole
// value. Access goes through at(), so an offset outside the buffer throws instead of writing
// beyond it. For example, v = 0x1234 at offset 10 puts 0x34 at 10 and 0x12 at 11.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
// Splits the value into two halves, low half first. Negative fields are passed as their two's
// complement: 0xFFFFFFFB is stored as FB FF FF FF, which a reader of signed values sees as -5.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
// The buffer has to grow before the write, because Put16 overwrites existing bytes and throws
// where there are none.
void Add16(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}
void Add32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Runs a decoder on a private copy of exactly `size` bytes of `data`.
using Decoder = RawImage (*)(const std::uint8_t*, std::size_t);
// `size` must not exceed data.size(), since the end iterator is computed from it without a check.
// A size of 0 is allowed and hands the decoder an empty range; the truncation tests start there.
RawImage DecodeCopy(Decoder decode, const Bytes& data, std::size_t size) {
    const Bytes copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    return decode(copy.data(), copy.size());
}

// The message of the EInvalidGraphic a call raises; anything else thrown
// fails the test on its own.
template <typename F>
std::string ErrorOf(F&& call) {
    // Catches EInvalidGraphic alone. Another exception type passes through to the test framework,
    // so a decoder that fails in an unplanned way cannot look like an orderly refusal.
    try {
        call();
    } catch (const vcl::EInvalidGraphic& e) {
        return e.what();
    }
    // A fixed text for success makes a missing error readable in EXPECT_ERROR's output. It also
    // lets two results be compared directly: when both calls succeed, both strings are equal.
    return "(no error)";
}

// Looks for the fragment anywhere in the message, so a case may quote just the part that matters
// to it. The call runs once, inside a lambda that sees the caller's locals by reference, and the
// cast to void lets the macro take both decoders that return a picture and loaders that return
// nothing.
#define EXPECT_ERROR(call, fragment)                                    \
    do {                                                                \
        const std::string message_ = ErrorOf([&] { (void)(call); });    \
        EXPECT_NE(message_.find(fragment), std::string::npos)           \
            << "message: " << message_ << "\nexpected: " << (fragment); \
    } while (0)

// Maps 0..max to 0..255 with rounding to the nearest value; max must not be 0. For a 5-bit
// channel, 16 of 31 gives 131.6 and so 132, and 31 gives exactly 255. With max = 255 the value
// comes back unchanged.
std::uint32_t Scale(std::uint32_t value, std::uint32_t max) {
    return static_cast<std::uint32_t>(std::lround(value * 255.0 / max));
}

// ---------------------------------------------------------------------------
// BMP

struct BmpLayout {
    // Both sides are kept positive here. The row order is carried by topDown, from which WriteBmp
    // derives the sign of the height field.
    int width = 4;
    int height = 3;
    bool topDown = false;
    int bitCount = 8;
    // The value goes into the file as it stands: 0 is uncompressed data with the standard channel
    // layout, 3 is bit fields, and 6 is bit fields with an alpha mask.
    std::uint32_t compression = 0;
    // At least 40, because WriteBmp resizes the finished header to this length and a smaller
    // number would cut off fields it has just written.
    std::uint32_t headerSize = 40;
    // Written as given and not derived from the palette. 0 stands for the full count the depth
    // allows, so a shorter palette needs its length set here too, or the reader will expect 256
    // entries at 8 bits.
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    std::vector<std::uint32_t> masks;    // written for compression 3 and 6
    // Must hold width * height entries: WriteBmp hands PackRow a pointer into this vector for each
    // row and does not check its length.
    std::vector<std::uint32_t> values;   // per pixel from the top: index or raw value
};

// Packs one row of pixel values the way a DIB stores them and pads it to 4
// bytes with junk, which a decoder must never look at.
Bytes PackRow(const std::uint32_t* values, int width, int bitCount) {
    // Rounds the row up to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) /
    // 32 = 4 words, or 16 bytes, of which 15 hold pixels. At 1 bit, 33 pixels need 2 words, or 8
    // bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    Bytes row(stride, 0);
    if (bitCount < 8) {
        std::fill(row.begin(), row.end(), 0xFF);  // junk in the unused low bits too
        for (int x = 0; x < width; ++x) {
            const int bit = x * bitCount;
            // The leftmost pixel takes the highest bits of a byte. At 4 bits, pixel 0 gets shift 4
            // and pixel 1 shift 0. At 1 bit, pixel 10 lies in byte 1 with shift 8 - 1 - 2 = 5.
            const int shift = 8 - bitCount - bit % 8;
            auto& byte = row[static_cast<std::size_t>(bit / 8)];
            // The field is cleared before the value is added because the row starts out as all
            // ones. The value must fit in bitCount bits, or it would spill into the pixel on its
            // left.
            byte = static_cast<std::uint8_t>((byte & ~(((1 << bitCount) - 1) << shift)) |
                                             values[x] << shift);
        }
        return row;
    }
    // From 8 bits on, a pixel fills whole bytes, lowest byte first. A 24-bit value 0xRRGGBB
    // therefore lands as blue, green, red, which is the order a DIB uses.
    const int bytes = bitCount / 8;
    for (int x = 0; x < width; ++x)
        for (int i = 0; i < bytes; ++i)
            row[static_cast<std::size_t>(x * bytes + i)] =
                static_cast<std::uint8_t>(values[x] >> (8 * i));
    // For a 24-bit row of five pixels this sets byte 15 alone. When the pixels fill the row
    // exactly, start and stride are equal and nothing is written.
    for (std::size_t i = static_cast<std::size_t>(width * bytes); i < stride; ++i) row[i] = 0xEE;
    return row;
}

// Collects header, masks and palette in one buffer and the pixel rows in another, and writes the
// 14-byte file header last, because its size and offset fields depend on the length of both. The
// result is consistent for the layout given; the damage tests then patch single fields of it.
Bytes WriteBmp(const BmpLayout& l) {
    Bytes info;
    Add32(info, l.headerSize);
    Add32(info, static_cast<std::uint32_t>(l.width));
    // A negative height marks rows stored from the top down. The conversion wraps, so a top-down
    // height of 3 is stored as 0xFFFFFFFD.
    Add32(info, static_cast<std::uint32_t>(l.topDown ? -l.height : l.height));
    Add16(info, 1);
    Add16(info, static_cast<std::uint32_t>(l.bitCount));
    Add32(info, l.compression);
    Add32(info, 0);  // image size, may be 0 for uncompressed data
    Add32(info, 2835);
    Add32(info, 2835);
    // Together with the field after it, this completes the 40 bytes that all header versions used
    // here have in common.
    Add32(info, l.colorsUsed);
    Add32(info, 0);
    // Later header versions: fields the decoder ignores get junk.
    info.resize(l.headerSize, 0xAB);
    // These two compression values alone put masks into the file. For the others l.masks is
    // ignored, even when it is filled.
    const bool withMasks = l.compression == 3 || l.compression == 6;
    if (withMasks) {
        // After a 40-byte header the masks are extra data, so the buffer must grow first: three
        // masks make it 52 bytes, four make it 56. In the 108- and 124-byte headers offset 40
        // already lies inside the header, and the masks replace the junk there.
        if (l.headerSize == 40) info.resize(40 + 4 * l.masks.size());
        for (std::size_t i = 0; i < l.masks.size(); ++i) Put32(info, 40 + 4 * i, l.masks[i]);
    }
    // Stored low byte first, 0xRRGGBB becomes blue, green, red and a zero byte, which is the
    // layout of a DIB palette entry.
    for (std::uint32_t c : l.palette) Add32(info, c);

    Bytes rows;
    for (int i = 0; i < l.height; ++i) {
        // Turns a position in the file into a picture row. With height 3 and bottom-up order, the
        // first row written (i = 0) is picture row 2.
        const int y = l.topDown ? i : l.height - 1 - i;
        const Bytes row =
            PackRow(&l.values[static_cast<std::size_t>(y * l.width)], l.width, l.bitCount);
        rows.insert(rows.end(), row.begin(), row.end());
    }

    Bytes file = {'B', 'M'};
    Add32(file, static_cast<std::uint32_t>(14 + info.size() + rows.size()));
    Add32(file, 0);
    // The pixel data begins right behind masks and palette. For a 40-byte header with four colours
    // that is 14 + 40 + 16 = 70.
    Add32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

RawImage DecodeBmpBytes(const Bytes& b) {
    return vcl::DecodeBmp(b.data(), b.size());
}

// Takes the expected pixels as 0xAARRGGBB, row by row from the top. The sizes are asserted before
// the loop because it indexes the picture by the length of `expected`. A fatal failure leaves just
// this helper, and the calling test goes on to its next step.
void ExpectPixels(const RawImage& image, int width, int height,
                  const std::vector<std::uint32_t>& expected) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.pixels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(image.pixels[i], expected[i])
            << std::hex << "at (" << std::dec << i % static_cast<std::size_t>(width) << ", "
            << i / static_cast<std::size_t>(width) << ")";
}

// Beyond the first bytes, the cases pin down how much evidence is needed: JPEG needs a third byte
// after FF D8, and an icon needs type 1 or 2 together with a picture count other than zero.
TEST(ImageCodecsSniff, RecognisesMagicBytes) {
    struct Case {
        Bytes data;
        vcl::GraphicFormat format;
    } cases[] = {
        {{'B', 'M', 0, 0}, vcl::GraphicFormat::Bmp},
        {{0xFF, 0xD8, 0xFF, 0xE0}, vcl::GraphicFormat::Jpeg},
        {{0, 0, 1, 0, 1, 0}, vcl::GraphicFormat::Ico},
        {{0, 0, 2, 0, 3, 0}, vcl::GraphicFormat::Ico},      // cursor
        {{0, 0, 1, 0, 0, 0}, vcl::GraphicFormat::Unknown},  // no entries
        {{0, 0, 3, 0, 1, 0}, vcl::GraphicFormat::Unknown},
        {{0xFF, 0xD8}, vcl::GraphicFormat::Unknown},
        {{'B'}, vcl::GraphicFormat::Unknown},
        {{0x89, 'P', 'N', 'G'}, vcl::GraphicFormat::Unknown},
        {{}, vcl::GraphicFormat::Unknown},
    };
    for (const Case& c : cases) {
        // The copy has exactly the length of the case, so one- and two-byte inputs also check that
        // sniffing looks at the length before it looks at the bytes.
        const Bytes copy = c.data;
        EXPECT_EQ(vcl::SniffGraphic(copy.data(), copy.size()), c.format)
            << "first byte " << (copy.empty() ? -1 : copy[0]);
    }
    // A null pointer must give Unknown even when the length claims there is data behind it.
    EXPECT_EQ(vcl::SniffGraphic(nullptr, 10), vcl::GraphicFormat::Unknown);
}

// Written by hand rather than with WriteBmp, so that a mistake shared by the
// writer and the decoder (row order, byte order) cannot hide.
TEST(ImageCodecsBmp, DecodesHandWrittenFile) {
    // The numbers hang together: two pixels of 3 bytes are padded to 8 per row, so the pixel data
    // takes 16 bytes, begins at 14 + 40 = 54 and ends at 70, the file size in the header. Channels
    // are stored blue first, so FF 00 00 is blue.
    const Bytes
        file =
            {
                'B', 'M', 70,   0,    0,    0,    0, 0, 0,    0,    54, 0, 0,    0,  // file header
                40,  0,   0,    0,    2,    0,    0, 0, 2,    0,    0,  0, 1,    0,    24,
                0,  // 2 x 2, 24 bits, bottom-up
                0,   0,   0,    0,    16,   0,    0, 0, 0x13, 0x0B, 0,  0, 0x13, 0x0B, 0,
                0,   0,   0,    0,    0,    0,    0, 0, 0,    0xFF, 0,  0, 0,    0xFF, 0,
                0,   0,                                  // bottom row: blue, green, padding
                0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0, 0,  // top row: red, white, padding
            };
    // Expected pixels are listed from the top, so the second row stored in the file comes first
    // here.
    ExpectPixels(DecodeBmpBytes(file), 2, 2, {0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00});
}

// Every direct-colour depth, in both row orders and all header versions. The
// channels are drawn at the precision of their masks and the expected 8-bit
// value is the rounded scale-up; unused bits carry junk.
TEST(ImageCodecsBmp, DecodesDirectColourDepths) {
    struct Case {
        const char* name;
        int bitCount;
        std::uint32_t compression;
        // For compression 0 these masks describe the fixed layout of the depth and serve just to
        // place the test's channels; they are not written to the file.
        std::vector<std::uint32_t> masks;  // red, green, blue; also for BI_RGB
        std::uint32_t junk;                // bits outside all masks
    } cases[] = {
        {"16 bits 5-5-5", 16, 0, {0x7C00, 0x03E0, 0x001F}, 0x8000},
        {"16 bits 5-6-5 fields", 16, 3, {0xF800, 0x07E0, 0x001F}, 0},
        {"16 bits 4-4-4 fields", 16, 3, {0x0F00, 0x00F0, 0x000F}, 0xF000},
        {"24 bits", 24, 0, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {"32 bits, fourth byte ignored", 32, 0, {0xFF0000, 0x00FF00, 0x0000FF}, 0x5A000000},
        {"32 bits standard fields", 32, 3, {0xFF0000, 0x00FF00, 0x0000FF}, 0x7F000000},
        {"32 bits fields in RGBA order", 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x11000000},
        {"32 bits 10-10-10 fields", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0xC0000000},
        {"32 bits alpha fields", 32, 6, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, 0x33000000},
    };
    // An odd width of 5 makes rows end in padding at 16 bits (10 bytes in 12) and at 24 bits (15
    // in 16), so a decoder that ignored the stride would go wrong from the second row on.
    const int width = 5, height = 3;
    for (const Case& c : cases) {
        std::vector<std::uint32_t> values, expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Junk goes into the odd columns alone, so that pixels with clean and with dirty
                // unused bits stand side by side and must come out by the same rule.
                std::uint32_t packed = (x % 2 != 0) ? c.junk : 0;
                // The expected pixel is opaque in all cases, also in the one with an alpha mask,
                // whose alpha bits hold 0 or 0x33. Decoding a BMP is expected to discard that
                // alpha.
                std::uint32_t argb = 0xFF000000;
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint32_t mask = c.masks[static_cast<std::size_t>(ch)];
                    // Finds the position of the mask's lowest bit; the result is undefined for a
                    // zero mask, so no case may have one for red, green or blue. The 5-6-5 green
                    // mask 0x07E0 gives shift 5, and shifting it down gives the largest channel
                    // value, 63.
                    const int shift = __builtin_ctz(mask);
                    const std::uint32_t max = mask >> shift;
                    // The remainder by max + 1 keeps the value inside the channel while the three
                    // factors make it differ by column, row and channel. Green of pixel (0, 0) at
                    // 5-6-5 is 29 + 7 = 36; it is stored as 36 << 5 and expected as 146 after
                    // scaling.
                    const std::uint32_t v =
                        static_cast<std::uint32_t>(x * 53 + y * 101 + ch * 29 + 7) % (max + 1);
                    packed |= v << shift;
                    argb |= Scale(v, max) << (16 - 8 * ch);
                }
                values.push_back(packed);
                expected.push_back(argb);
            }
        }
        for (std::uint32_t headerSize : {40u, 108u, 124u}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", header " + std::to_string(headerSize) +
                             (topDown ? ", top-down" : ", bottom-up"));
                BmpLayout l;
                l.width = width;
                l.height = height;
                l.topDown = topDown;
                l.bitCount = c.bitCount;
                l.compression = c.compression;
                l.headerSize = headerSize;
                // With compression 0 no masks are set, so the mask fields of the 108- and 124-byte
                // headers keep WriteBmp's junk. The decode comes out right only if those fields
                // are ignored.
                if (c.compression != 0) l.masks = c.masks;
                l.values = values;
                ExpectPixels(DecodeBmpBytes(WriteBmp(l)), width, height, expected);
            }
        }
    }
}

TEST(ImageCodecsBmp, DecodesPaletteDepths) {
    const int width = 5, height = 3;
    for (int bitCount : {1, 4, 8}) {
        // The number of entries a full palette has at this depth: 2, 16 or 256.
        const std::uint32_t colours = 1u << bitCount;
        std::vector<std::uint32_t> palette;
        for (std::uint32_t i = 0; i < colours; ++i)
            palette.push_back(0x123456 * (i + 1) & 0xFFFFFF);
        std::vector<std::uint32_t> values, expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The product x * y makes the rows more than shifted copies of one another, so a
                // mix-up of rows shows. At 4 bits, pixel (4, 2) gives 28 + 6 + 8 = 42, and 42 % 16
                // = 10.
                const std::uint32_t index =
                    static_cast<std::uint32_t>(x * 7 + y * 3 + y * x) % colours;
                values.push_back(index);
                expected.push_back(0xFF000000 | palette[index]);
            }
        }
        // The first round leaves colorsUsed at 0 and stores the full palette; the second states
        // the length explicitly. The pixels expected are the same in both.
        for (bool shortPalette : {false, true}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::to_string(bitCount) + " bits" +
                             (shortPalette ? ", palette length given" : "") +
                             (topDown ? ", top-down" : ", bottom-up"));
                BmpLayout l;
                l.width = width;
                l.height = height;
                l.topDown = topDown;
                l.bitCount = bitCount;
                l.palette = palette;
                l.values = values;
                if (shortPalette) {
                    // Only as many entries as the pixels use.
                    const std::uint32_t used = *std::max_element(values.begin(), values.end()) + 1;
                    // Palette and count must change together, since the pixel data follows
                    // directly after the entries written. At 8 bits the highest index is 42, which
                    // leaves 43 entries of 256. At 1 and 4 bits the pixels reach the last entry,
                    // so the count is merely spelled out.
                    l.palette.resize(used);
                    l.colorsUsed = used;
                }
                ExpectPixels(DecodeBmpBytes(WriteBmp(l)), width, height, expected);
            }
        }
    }
}

// The base of most BMP damage tests. Its file has 82 bytes: 14 of file header, 40 of bitmap
// header, 16 of palette and 12 of pixels from offset 70. The cases and their expected messages
// count on these numbers, so a change here means working them out again.
BmpLayout SmallPaletteBmp() {
    BmpLayout l;  // 4 x 3, 8 bits: rows of 4 bytes, so no padding anywhere
    l.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    l.colorsUsed = 4;
    // Three rows from the top, with all indices inside the four colours. Since the palette is far
    // shorter than 8 bits allow, a damaged index can point beyond it.
    l.values = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
    return l;
}

// Any depth other than 16 gets the 32-bit masks, so callers should pass 16 or 32. Rows of four
// pixels take 8 or 16 bytes and need no padding. With the 40-byte header the pixel data begins at
// 14 + 40 + 12 = 66.
BmpLayout SmallBitfieldBmp(int bitCount) {
    BmpLayout l;
    l.bitCount = bitCount;
    l.compression = 3;
    l.masks = bitCount == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                             : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF};
    // One value for all 4 x 3 pixels; 0x1234 fits both depths.
    l.values.assign(12, 0x1234);
    return l;
}

TEST(ImageCodecsBmp, LastRowMayLackItsPadding) {
    BmpLayout l;
    l.width = 5;  // 15 bytes a row, one byte of padding
    l.height = 2;
    l.bitCount = 24;
    // Small raw values end up in the blue byte alone, so the expected pixels are simply 0xFF000001
    // to 0xFF00000A.
    l.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes file = WriteBmp(l);
    ExpectPixels(DecodeCopy(vcl::DecodeBmp, file, file.size() - 1), 5, 2,
                 {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006,
                  0xFF000007, 0xFF000008, 0xFF000009, 0xFF00000A});
    // One byte more removes the red byte of the last pixel, (4, 1), and now the file must be
    // refused. The two checks together fix the limit exactly between padding and pixels.
    EXPECT_ERROR(DecodeCopy(vcl::DecodeBmp, file, file.size() - 2), "pixel data runs past");
}

TEST(ImageCodecsBmp, RejectsDamagedOrUnsupportedFiles) {
    // Offsets into a file written with a 40-byte header.
    constexpr std::size_t kOffBits = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22, kPlanes = 26,
                          kBitCount = 28, kCompression = 30, kColorsUsed = 46, kMasks = 54;
    // The messages count from the bitmap header at offset 14. A colour count of 0 asks for 256
    // entries, so 40 + 1024 = 1064 bytes are needed. The bad index is written 5 bytes before the
    // end, at offset 77: byte 7 of the pixels, the last of the second stored row, which is pixel
    // (3, 1).
    const Bytes palette8 = WriteBmp(SmallPaletteBmp());
    // Here three masks follow the 40-byte header, so 52 bytes are needed. Cut 6 bytes into the
    // masks, at file offset 60, the file has 60 - 14 = 46 left.
    const Bytes fields16 = WriteBmp(SmallBitfieldBmp(16));
    const Bytes fields32 = WriteBmp(SmallBitfieldBmp(32));
    struct Case {
        const char* name;
        // A reference to one of the three files above. It is copied before the damage is done, so
        // the cases can share a base and run in any order.
        const Bytes& base;
        std::function<void(Bytes&)> damage;
        std::string fragment;
    } cases[] = {
        {"empty", palette8, [](Bytes& b) { b.clear(); }, "BMP image is damaged: the data is empty"},
        {"wrong magic", palette8, [](Bytes& b) { b[0] = 'P'; }, "Not a BMP image"},
        {"a JPEG", palette8, [](Bytes& b) { b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}; },
         "Not a BMP image"},
        {"only the magic", palette8, [](Bytes& b) { b.resize(2); },
         "the file header runs past the end of the file (needs 14 bytes, has 2)"},
        {"width 0", palette8, [&](Bytes& b) { Put32(b, kWidth, 0); }, "invalid width of 0"},
        {"width negative", palette8, [&](Bytes& b) { Put32(b, kWidth, 0xFFFFFFFB); },
         "invalid width of -5"},
        {"width too large", palette8, [&](Bytes& b) { Put32(b, kWidth, 16385); },
         "invalid width of 16385 (must be 1..16384)"},
        {"height 0", palette8, [&](Bytes& b) { Put32(b, kHeight, 0); }, "invalid height of 0"},
        {"height most negative", palette8, [&](Bytes& b) { Put32(b, kHeight, 0x80000000); },
         "invalid height of 2147483648"},
        {"height too large top-down", palette8,
         [&](Bytes& b) { Put32(b, kHeight, static_cast<std::uint32_t>(-16385)); },
         "invalid height of 16385"},
        {"largest sides", palette8,
         [&](Bytes& b) {
             // Both sides are at the largest value allowed, so the checks of the single sides pass
             // and the limit on the product, 268435456 pixels here, has to refuse the picture.
             Put32(b, kWidth, 16384);
             Put32(b, kHeight, 16384);
         },
         "BMP image is too large: 16384 x 16384 pixels, more than 64000000"},
        {"just over the pixel limit", palette8,
         [&](Bytes& b) {
             // 16384 x 3907 is 64012288 pixels, the first height over the limit at this width;
             // 3906 rows would give 63995904 and pass.
             Put32(b, kWidth, 16384);
             Put32(b, kHeight, 3907);
         },
         "too large"},
        {"at the pixel limit, little data", palette8,
         [&](Bytes& b) {
             // Exactly 64000000 pixels, which the limit still allows. The refusal must then come
             // from comparing the size needed with the 12 bytes of pixels that are there.
             Put32(b, kWidth, 16000);
             Put32(b, kHeight, 4000);
         },
         "pixel data runs past the end of the file (needs 64000000 bytes, has 12)"},
        {"planes 2", palette8, [&](Bytes& b) { Put16(b, kPlanes, 2); }, "planes field is 2, not 1"},
        {"7 bits", palette8, [&](Bytes& b) { Put16(b, kBitCount, 7); },
         "BMP image has 7 bits per pixel, which is not supported"},
        {"0 bits", palette8, [&](Bytes& b) { Put16(b, kBitCount, 0); }, "0 bits per pixel"},
        {"RLE8", palette8, [&](Bytes& b) { Put32(b, kCompression, 1); },
         "BMP image uses RLE8 compression, which is not supported"},
        {"RLE4", palette8,
         [&](Bytes& b) {
             // RLE4 belongs to 4 bits per pixel, so the depth is changed with it and the
             // compression method is the one thing left to complain about.
             Put16(b, kBitCount, 4);
             Put32(b, kCompression, 2);
         },
         "uses RLE4 compression"},
        {"embedded JPEG", palette8, [&](Bytes& b) { Put32(b, kCompression, 4); },
         "holds an embedded JPEG"},
        {"embedded PNG", palette8, [&](Bytes& b) { Put32(b, kCompression, 5); },
         "holds an embedded PNG"},
        {"unknown compression", palette8, [&](Bytes& b) { Put32(b, kCompression, 99); },
         "compression field 99 is not a known method"},
        {"bit fields on 8 bits", palette8, [&](Bytes& b) { Put32(b, kCompression, 3); },
         "bit-field masks need 16 or 32 bits per pixel, not 8"},
        {"header size 41", palette8, [&](Bytes& b) { Put32(b, kHeaderSize, 41); },
         "has a bitmap header of 41 bytes, which is not supported"},
        {"OS/2 header", palette8, [&](Bytes& b) { Put32(b, kHeaderSize, 12); },
         "bitmap header of 12 bytes"},
        {"header size huge", palette8, [&](Bytes& b) { Put32(b, kHeaderSize, 0xFFFFFFFF); },
         "bitmap header of 4294967295 bytes"},
        {"header past the end", palette8,
         [&](Bytes& b) {
             // The header claims 124 bytes, a supported size, while the file is cut to 100. Behind
             // the 14-byte file header 86 remain, the number in the message.
             Put32(b, kHeaderSize, 124);
             b.resize(100);
         },
         "the bitmap header runs past the end of the file (needs 124 bytes, has 86)"},
        {"palette longer than the depth allows", palette8,
         [&](Bytes& b) { Put32(b, kColorsUsed, 257); },
         "the palette claims 257 colours, but 8 bits per pixel can use only 256"},
        {"palette count huge", palette8, [&](Bytes& b) { Put32(b, kColorsUsed, 0xFFFFFFFF); },
         "palette claims 4294967295 colours"},
        {"palette past the end", palette8, [&](Bytes& b) { Put32(b, kColorsUsed, 0); },
         "the palette runs past the end of the file (needs 1064 bytes"},
        {"index beyond the palette", palette8, [&](Bytes& b) { b[b.size() - 5] = 9; },
         "pixel (3, 1) uses colour 9, but the palette has only 4"},
        {"pixel offset in the header", palette8, [&](Bytes& b) { Put32(b, kOffBits, 20); },
         "pixel data offset 20 points into the header"},
        {"pixel offset before the palette end", palette8,
         [&](Bytes& b) { Put32(b, kOffBits, 14 + 40 + 15); }, "points into the header"},
        {"pixel offset past the end", palette8,
         [&](Bytes& b) { Put32(b, kOffBits, static_cast<std::uint32_t>(b.size() + 1)); },
         "is past the end of the file"},
        {"pixel offset huge", palette8, [&](Bytes& b) { Put32(b, kOffBits, 0xFFFFFFF0); },
         "pixel data offset 4294967280 is past the end of the file"},
        {"pixel data short", palette8,
         [&](Bytes& b) { Put32(b, kOffBits, static_cast<std::uint32_t>(b.size() - 4)); },
         "BMP image is damaged: pixel data runs past the end of the file (needs 12 bytes, has 4)"},
        {"pixel data cut", palette8, [](Bytes& b) { b.resize(b.size() - 1); },
         "pixel data runs past the end of the file (needs 12 bytes, has 11)"},
        {"masks cut off", fields16, [&](Bytes& b) { b.resize(kMasks + 6); },
         "the colour mask data runs past the end of the file (needs 52 bytes, has 46)"},
        {"pixel offset into the masks", fields16, [&](Bytes& b) { Put32(b, kOffBits, kMasks + 4); },
         "pixel data offset 58 points into the header"},
        {"mask with a gap", fields32, [&](Bytes& b) { Put32(b, kMasks, 0x00FF00FF); },
         "the red mask 0x00FF00FF is not one run of bits"},
        {"mask wider than 16 bits", fields16, [&](Bytes& b) { Put32(b, kMasks + 4, 0x1F800); },
         "the green mask 0x0001F800 is not one run of bits within the pixel"},
        {"all masks zero", fields32,
         [&](Bytes& b) {
             // The red, green and blue masks lie at offsets 54, 58 and 62. All three have to be
             // cleared to reach this error.
             for (int i = 0; i < 3; ++i) Put32(b, kMasks + 4 * static_cast<std::size_t>(i), 0);
         },
         "all colour masks are zero"},
        {"bit fields on 24 bits", fields32, [&](Bytes& b) { Put16(b, kBitCount, 24); }, "not 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage works on a fresh copy, which may also change its length or be replaced
        // altogether. The decoder is given the length after the damage.
        Bytes damaged = c.base;
        c.damage(damaged);
        EXPECT_ERROR(DecodeCopy(vcl::DecodeBmp, damaged, damaged.size()), c.fragment);
    }
}

// The layouts are chosen to have no row padding. A BMP may lack the padding of its last row and
// still decode, so with a padded file the longest truncations would rightly succeed and the test
// would fail.
TEST(ImageCodecsBmp, RejectsEveryTruncation) {
    BmpLayout onebit;
    onebit.width = 32;  // one 4-byte word a row: no padding
    onebit.height = 2;
    onebit.bitCount = 1;
    onebit.palette = {0, 0xFFFFFF};
    onebit.values.assign(64, 1);
    // With the 124-byte header the masks lie inside the header, so the cuts pass through the
    // longest header version as well.
    BmpLayout v5 = SmallBitfieldBmp(32);
    v5.headerSize = 124;
    BmpLayout rgb;
    rgb.bitCount = 24;
    rgb.values.assign(12, 0x808080);
    for (const BmpLayout& l : {onebit, SmallPaletteBmp(), v5, rgb}) {
        const Bytes file = WriteBmp(l);
        SCOPED_TRACE(std::to_string(l.bitCount) + " bits");
        // The whole file must decode first. Otherwise a file that is bad from the start would be
        // refused at all lengths and the loop would prove nothing.
        ASSERT_NO_THROW(DecodeCopy(vcl::DecodeBmp, file, file.size()));
        for (std::size_t size = 0; size < file.size(); ++size)
            EXPECT_THROW(DecodeCopy(vcl::DecodeBmp, file, size), vcl::EInvalidGraphic)
                << "cut to " << size << " bytes";
    }
}

// Every header byte set to a few telling values: each either decodes to a
// consistent picture or is refused cleanly, never reads out of bounds.
template <typename Check>
void ForEachByteMutation(const Bytes& file, std::size_t count, Decoder decode, Check check) {
    // `count` limits the changes to the first bytes of the file and may exceed its length, as the
    // second condition stops the loop there.
    for (std::size_t at = 0; at < count && at < file.size(); ++at) {
        // The values cover zero, one, the largest and smallest signed byte, and all bits set. In
        // the top byte of a field these turn sizes and offsets huge or negative.
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes mutated = file;
            mutated[at] = value;
            // Being refused with EInvalidGraphic counts as a good outcome, and `check` is then
            // skipped. Other exceptions are not caught here and fail the test.
            try {
                check(DecodeCopy(decode, mutated, mutated.size()));
            } catch (const vcl::EInvalidGraphic&) {
            }
        }
    }
}

// Checks the sides before the product, since a negative side converted to size_t would become a
// huge number and make the comparison meaningless.
void ExpectConsistent(const RawImage& image) {
    ASSERT_GE(image.width, 1);
    ASSERT_GE(image.height, 1);
    ASSERT_EQ(image.pixels.size(),
              static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
}

// The 108-byte header brings its masks inside the header, so mutations reach them too. The 16
// bytes counted beyond the headers are the whole palette of the first file and the first 16 of the
// second file's 24 pixel bytes.
TEST(ImageCodecsBmp, SurvivesHeaderMutations) {
    BmpLayout v4 = SmallBitfieldBmp(16);
    v4.headerSize = 108;
    for (const BmpLayout& l : {SmallPaletteBmp(), v4})
        ForEachByteMutation(WriteBmp(l), 14 + l.headerSize + 16, vcl::DecodeBmp, ExpectConsistent);
}

// ---------------------------------------------------------------------------
// ICO

struct IcoPicture {
    // The size of the picture itself. IcoDib doubles the height for its header field, and WriteIco
    // stores a side of 256 as 0 in the directory.
    int width = 8;
    int height = 8;
    int bitCount = 32;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB, for up to 8 bits
    // Needs width * height entries, as PackRow is given pointers into it. At 32 bits the top byte
    // of a value is its alpha.
    std::vector<std::uint32_t> values;   // per pixel from the top: index or raw value
    // May stay empty, which makes IcoDib write a mask that hides nothing. Otherwise it needs one
    // entry per pixel.
    std::vector<bool> mask;              // per pixel from the top, true = transparent
    // Replaces the body alone: WriteIco still fills the directory entry from width, height and
    // bitCount, and these decide how the entry ranks against others.
    Bytes png;                           // when set, the entry holds these bytes instead
};

// Builds the body of an icon entry: a 40-byte bitmap header without the BMP file header, the
// palette, the colour rows and then the mask rows, both bottom-up. An 8 x 8 picture at 8 bits with
// four colours takes 40 + 16 + 64 + 32 = 152 bytes.
Bytes IcoDib(const IcoPicture& p) {
    Bytes dib;
    Add32(dib, 40);
    Add32(dib, static_cast<std::uint32_t>(p.width));
    // The field counts colour rows and mask rows together, so an 8-row picture stores 16. The
    // decoder tests rely on odd or negative values being refused.
    Add32(dib, static_cast<std::uint32_t>(2 * p.height));
    Add16(dib, 1);
    Add16(dib, static_cast<std::uint32_t>(p.bitCount));
    Add32(dib, 0);
    Add32(dib, 0);
    Add32(dib, 0);
    Add32(dib, 0);
    // The true length of the palette, so that a picture with a single colour can be written at 8
    // bits. Without a palette it is 0.
    Add32(dib, static_cast<std::uint32_t>(p.palette.size()));
    Add32(dib, 0);
    for (std::uint32_t c : p.palette) Add32(dib, c);
    for (int y = p.height - 1; y >= 0; --y) {
        const Bytes row =
            PackRow(&p.values[static_cast<std::size_t>(y * p.width)], p.width, p.bitCount);
        dib.insert(dib.end(), row.begin(), row.end());
    }
    // The mask has 1 bit per pixel whatever the colour depth is, with rows padded to 4 bytes: 33
    // pixels take 8 bytes. It goes through PackRow, so its unused bits are junk ones, which must
    // not be taken for transparent pixels.
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<std::uint32_t> bits;
        for (int x = 0; x < p.width; ++x)
            bits.push_back(p.mask.empty() ? 0 : p.mask[static_cast<std::size_t>(y * p.width + x)]);
        Bytes row = PackRow(bits.data(), p.width, 1);
        dib.insert(dib.end(), row.begin(), row.end());
    }
    return dib;
}

// Builds the directory in `file` and the picture bodies in `data`, and joins them at the end. The
// bodies follow the directory in the order of the list, without gaps.
Bytes WriteIco(const std::vector<IcoPicture>& pictures) {
    Bytes file;
    Add16(file, 0);
    Add16(file, 1);
    Add16(file, static_cast<std::uint32_t>(pictures.size()));
    Bytes data;
    // Six bytes of header and 16 per entry: with two pictures the first body begins at 38.
    const std::size_t dataStart = 6 + 16 * pictures.size();
    for (const IcoPicture& p : pictures) {
        const Bytes body = p.png.empty() ? IcoDib(p) : p.png;
        // The field is a single byte, so 256 does not fit and is written as 0, the icon format's
        // sign for 256. The colour count two lines down does the same for a palette of 256.
        file.push_back(static_cast<std::uint8_t>(p.width >= 256 ? 0 : p.width));
        file.push_back(static_cast<std::uint8_t>(p.height >= 256 ? 0 : p.height));
        file.push_back(static_cast<std::uint8_t>(p.palette.size() < 256 ? p.palette.size() : 0));
        file.push_back(0);
        Add16(file, 1);
        Add16(file, static_cast<std::uint32_t>(p.bitCount));
        Add32(file, static_cast<std::uint32_t>(body.size()));
        // The offset has to be taken before the body is appended, while data.size() is still the
        // length of the earlier pictures. With 152 bytes of first picture, the second begins at 38
        // + 152 = 190.
        Add32(file, static_cast<std::uint32_t>(dataStart + data.size()));
        data.insert(data.end(), body.begin(), body.end());
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

RawImage DecodeIcoBytes(const Bytes& b) {
    return vcl::DecodeIco(b.data(), b.size());
}

// A picture of one colour, to tell which entry a decoder chose.
IcoPicture Solid(int width, int height, int bitCount, std::uint32_t rgb) {
    // The size goes into both header and values, and the mask stays empty, so the whole picture is
    // opaque. Up to 8 bits, `rgb` becomes the single palette entry and all pixels have index 0;
    // above that it is the raw pixel value.
    IcoPicture p;
    p.width = width;
    p.height = height;
    p.bitCount = bitCount;
    if (bitCount <= 8) {
        p.palette = {rgb};
        p.values.assign(static_cast<std::size_t>(width * height), 0);
    } else {
        // At 32 bits the alpha byte is set to 0xFF so that the picture is opaque through its own
        // alpha channel and does not depend on the mask.
        p.values.assign(static_cast<std::size_t>(width * height),
                        bitCount == 32 ? 0xFF000000 | rgb : rgb);
    }
    return p;
}

// Holds the PNG signature and the start of a header chunk but no picture data. An entry with these
// bytes can be recognised but not decoded, so a test that succeeds shows the entry was passed
// over.
const Bytes kPngHeader = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                          'R',  0,   0,   1,   0,    0,    0,    1,    0, 8, 6, 0,  0,   0};

TEST(ImageCodecsIco, DecodesHandWrittenFiles) {
    // The entry's 64 bytes are 40 of header, 16 of pixels and 8 of mask. The mask marks all four
    // pixels as transparent, which would blank the picture if it were applied.
    const Bytes withAlpha = {
        0, 0, 1, 0, 1, 0,                                   // directory, one picture
        2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 22, 0, 0, 0,  // 2 x 2,
                                                            // 32 bits,
                                                            // 64 bytes
                                                            // at 22
        40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0,   // header:
                                                            // height
                                                            // doubled
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
        0xFF, 0xFF, 0xFF,                    // bottom:
                                             // clear blue,
                                             // white
        0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0x80,  // top: red, half green
        0xC0, 0, 0, 0, 0xC0, 0, 0, 0,        // AND mask, unused with alpha
    };
    // A pixel with alpha 0 comes out as plain zero and loses its blue. The half-transparent green
    // keeps its full 0xFF beside alpha 0x80, so colours are not multiplied by alpha.
    ExpectPixels(DecodeIcoBytes(withAlpha), 2, 2, {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFFFFFFFF});

    // Again 64 bytes: 40 of header, 8 of palette, 8 of colour rows and 8 of mask. The bottom rows
    // come first, so 0x80 is the pair 1 0 of the lower row, and the mask's 0x40 hides the lower
    // right pixel.
    const Bytes withMask = {
        0,    0, 1, 0, 1,    0,                                          //
        2,    2, 2, 0, 1,    0, 1, 0, 64, 0, 0, 0, 22,   0,    0,    0,  // 2 x 2, 1 bit
        40,   0, 0, 0, 2,    0, 0, 0, 4,  0, 0, 0, 1,    0,    1,    0,  //
        0,    0, 0, 0, 0,    0, 0, 0, 0,  0, 0, 0, 0,    0,    0,    0,
        2,    0, 0, 0, 0,    0, 0, 0, 0,  0, 0, 0, 0xFF, 0xFF, 0xFF, 0,  // palette: black, white
        0x80, 0, 0, 0, 0x40, 0, 0, 0,                                    // XOR: bottom 1 0, top 0 1
        0x40, 0, 0, 0, 0x00, 0, 0, 0,                                    // AND: bottom right clear
    };
    ExpectPixels(DecodeIcoBytes(withMask), 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000});

    Bytes cursor = withMask;  // a cursor file differs only in the type field
    cursor[2] = 2;
    ExpectPixels(DecodeIcoBytes(cursor), 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000});
}

TEST(ImageCodecsIco, Uses32BitAlphaOrElseTheMask) {
    const int width = 33, height = 3;  // mask rows of 5 bytes: several bytes and padding
    IcoPicture p;
    p.width = width;
    p.height = height;
    std::vector<std::uint32_t> withAlpha, withMask;
    for (int i = 0; i < width * height; ++i) {
        // Gives neighbouring pixels different colours, and the mask with 24 bits leaves the top
        // byte free for alpha.
        const std::uint32_t rgb = static_cast<std::uint32_t>(i * 0x030507) & 0xFFFFFF;
        // Cycles through 0, 0x55, 0xAA and 0xFF, so that fully clear, partly clear and opaque
        // pixels all occur.
        const std::uint32_t alpha = static_cast<std::uint32_t>(i % 4) * 0x55;
        p.values.push_back(alpha << 24 | rgb);
        // The mask runs in steps of three and alpha in steps of four, so the two disagree. Pixel 3
        // is masked but has alpha 0xFF: it must be opaque as long as alpha counts and clear once
        // the mask decides.
        p.mask.push_back(i % 3 == 0);
        withAlpha.push_back(alpha == 0 ? 0 : (alpha << 24 | rgb));
        withMask.push_back(i % 3 == 0 ? 0 : (0xFF000000 | rgb));
    }
    {
        SCOPED_TRACE("alpha channel");
        ExpectPixels(DecodeIcoBytes(WriteIco({p})), width, height, withAlpha);
    }
    // Removes the alpha from all pixels in place, so this must come after the first decode. With
    // no alpha left anywhere, the decoder has to fall back on the mask.
    for (std::uint32_t& v : p.values) v &= 0xFFFFFF;
    {
        SCOPED_TRACE("alpha all zero");
        ExpectPixels(DecodeIcoBytes(WriteIco({p})), width, height, withMask);
    }
}

TEST(ImageCodecsIco, UsesTheMaskBelow32Bits) {
    const int width = 33, height = 3;
    // Includes the two depths without a palette, which read their colours directly but take
    // transparency from the mask like the others.
    for (int bitCount : {1, 4, 8, 16, 24}) {
        SCOPED_TRACE(std::to_string(bitCount) + " bits");
        IcoPicture p;
        p.width = width;
        p.height = height;
        p.bitCount = bitCount;
        if (bitCount <= 8)
            for (std::uint32_t c = 0; c < (1u << bitCount); ++c)
                p.palette.push_back(0x10E0F0 ^ (c * 0x010305));
        std::vector<std::uint32_t> expected;
        for (int i = 0; i < width * height; ++i) {
            std::uint32_t rgb;
            if (bitCount <= 8) {
                // Adding the row number shifts the pattern from row to row, so a wrong stride
                // shows. The remainder keeps the index inside the palette.
                const std::uint32_t index =
                    static_cast<std::uint32_t>(i * 5 + i / width) % (1u << bitCount);
                p.values.push_back(index);
                rgb = p.palette[index];
            } else if (bitCount == 16) {
                // Red and blue run in opposite directions and green stays full, so exchanging red
                // and blue shows. Pixel 0 has r = 0 and b = 31; it is stored as 0x03FF and
                // expected as 0x00FFFF.
                const std::uint32_t r = static_cast<std::uint32_t>(i) % 32, b = 31 - r;
                p.values.push_back(r << 10 | 31u << 5 | b);
                rgb = Scale(r, 31) << 16 | 0xFF00 | Scale(b, 31);
            } else {
                rgb = static_cast<std::uint32_t>(i * 0x0A0B0C) & 0xFFFFFF;
                p.values.push_back(rgb);
            }
            // Since 7 and 5 share no factor, this picks each fifth pixel. The width of 33 is no
            // multiple of 5, so the clear pixels move sideways between rows.
            const bool clear = (i * 7) % 5 == 0;
            p.mask.push_back(clear);
            // A masked pixel is expected as zero in all four bytes, with its colour gone as well.
            expected.push_back(clear ? 0 : 0xFF000000 | rgb);
        }
        ExpectPixels(DecodeIcoBytes(WriteIco({p})), width, height, expected);
    }
}

TEST(ImageCodecsIco, ChoosesDeepestThenLargestPicture) {
    // Listed as 256 x 256 at 32 bits, this entry would win on depth and on size if its contents
    // did not rule it out.
    IcoPicture png = Solid(256, 256, 32, 0);
    png.png = kPngHeader;
    struct Case {
        const char* name;
        std::vector<IcoPicture> pictures;
        // All pictures here are square, so this one number is compared with the height too.
        int width;
        std::uint32_t colour;
    } cases[] = {
        {"only one", {Solid(16, 16, 4, 0x111111)}, 16, 0xFF111111},
        {"largest 32-bit",
         {Solid(16, 16, 8, 0x111111), Solid(32, 32, 32, 0x222222), Solid(48, 48, 8, 0x333333),
          Solid(16, 16, 32, 0x444444)},
         32,
         0xFF222222},
        {"depth before size",
         {Solid(48, 48, 24, 0x111111), Solid(16, 16, 32, 0x222222)},
         16,
         0xFF222222},
        {"size at equal depth",
         {Solid(16, 16, 4, 0x111111), Solid(24, 24, 4, 0x222222)},
         24,
         0xFF222222},
        {"first on a tie",
         {Solid(24, 24, 8, 0x111111), Solid(24, 24, 8, 0x222222)},
         24,
         0xFF111111},
        {"PNG skipped", {png, Solid(16, 16, 8, 0x111111)}, 16, 0xFF111111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage image = DecodeIcoBytes(WriteIco(c.pictures));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.width);
        // Must be fatal, because front() and back() are undefined on an empty vector.
        ASSERT_FALSE(image.pixels.empty());
        // The picture has one colour, so its first and last pixels are enough to tell which entry
        // was decoded.
        EXPECT_EQ(image.pixels.front(), c.colour);
        EXPECT_EQ(image.pixels.back(), c.colour);
    }
}

TEST(ImageCodecsIco, RejectsDamagedOrUnsupportedFiles) {
    IcoPicture png = Solid(256, 256, 32, 0);
    png.png = kPngHeader;
    // Picture 1 (8 x 8, 8 bits, 4 colours) is the one decoded; picture 2 is smaller.
    IcoPicture first = Solid(8, 8, 8, 0x102030);
    // Four colours replace the single one from Solid. The body's offsets used below count on these
    // 16 bytes of palette.
    first.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    // Value 9 is pixel (1, 1) of the 8-pixel-wide picture. Index 3 is the last valid one, next to
    // the index 4 that a case below has refused.
    first.values[9] = 3;
    // Picture 1 takes 152 bytes from offset 38, picture 2 begins at 190. The decoder needs just
    // 149 of the 152: 40 + 16 + 64 for header, palette and colours, and 29 for the mask, whose
    // last row needs one byte without its three bytes of padding. Hence a length of 148 is the
    // first to fail.
    const Bytes base = WriteIco({first, Solid(4, 4, 8, 0x123456)});
    const Bytes pngOnly = WriteIco({png});
    // Offsets: entries at 6 and 22, picture 1 at 38, its header fields after that.
    constexpr std::size_t kCount = 4, kEntry1 = 6, kEntry2 = 22, kDib = 38;
    // Inside a 16-byte directory entry the data length is at 8 and the data offset at 12, both 32
    // bits wide.
    const std::size_t kEntry1Length = kEntry1 + 8, kEntry1Offset = kEntry1 + 12;
    // That is 38 + 40 + 16 = 94. Rows are stored bottom-up, so the top row of the 8 x 8 picture
    // begins 7 * 8 bytes later, and 2 more lead to pixel (2, 0), which a case below damages.
    const std::size_t kPixels1 = kDib + 40 + 16;  // after the 4-colour palette
    struct Case {
        const char* name;
        const Bytes& base;
        std::function<void(Bytes&)> damage;
        std::string fragment;
    } cases[] = {
        {"empty", base, [](Bytes& b) { b.clear(); }, "ICO image is damaged: the data is empty"},
        {"short directory", base, [](Bytes& b) { b.resize(5); },
         "the icon directory runs past the end of the file (needs 6 bytes, has 5)"},
        {"reserved field set", base, [](Bytes& b) { b[0] = 1; }, "Not an ICO image"},
        {"wrong type", base, [](Bytes& b) { b[2] = 3; }, "Not an ICO image"},
        {"a BMP", base, [](Bytes& b) { b = WriteBmp(SmallPaletteBmp()); }, "Not an ICO image"},
        {"no pictures", base, [&](Bytes& b) { Put16(b, kCount, 0); }, "lists no pictures"},
        {"directory past the end", base, [&](Bytes& b) { Put16(b, kCount, 1000); },
         "the directory of 1000 pictures runs past the end of the file (needs 16006 bytes"},
        {"data offset past the end", base,
         [&](Bytes& b) { Put32(b, kEntry1Offset, static_cast<std::uint32_t>(b.size())); },
         "ICO image (picture 1 of 2) is damaged: its"},
        {"data length past the end", base,
         [&](Bytes& b) { Put32(b, kEntry1Length, static_cast<std::uint32_t>(b.size())); },
         "run past the end of the file"},
        {"offset and length wrap around", base,
         [&](Bytes& b) {
             // In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a place inside
             // the file. The case passes only when the range check is not fooled by that.
             Put32(b, kEntry1Offset, 0xFFFFFFF0);
             Put32(b, kEntry1Length, 0x20);
         },
         "its 32 bytes at offset 4294967280 run past the end of the file"},
        {"offset into the directory", base, [&](Bytes& b) { Put32(b, kEntry2 + 12, 10); },
         "(picture 2 of 2) is damaged: its data offset 10 points into the directory"},
        {"length too small for a header", base, [&](Bytes& b) { Put32(b, kEntry1Length, 20); },
         "the bitmap header runs past the end of the picture (needs 40 bytes, has 20)"},
        {"odd height field", base, [&](Bytes& b) { Put32(b, kDib + 8, 15); },
         "height field 15 is not twice the picture height"},
        {"negative height field", base, [&](Bytes& b) { Put32(b, kDib + 8, 0xFFFFFFF0); },
         "height field -16"},
        {"width 0", base, [&](Bytes& b) { Put32(b, kDib + 4, 0); }, "invalid width of 0"},
        {"huge picture", base,
         [&](Bytes& b) {
             // The height field holds twice the picture height, so 2 * 16384 stands for 16384
             // rows. Both sides are allowed as such, and the pixel count is what must be refused.
             Put32(b, kDib + 4, 16384);
             Put32(b, kDib + 8, 2 * 16384);
         },
         "ICO image (picture 1 of 2) is too large"},
        {"7 bits", base, [&](Bytes& b) { Put16(b, kDib + 14, 7); }, "7 bits per pixel"},
        {"bit fields", base,
         [&](Bytes& b) {
             // Bit fields are valid at 32 bits in a BMP, so changing the depth as well makes sure
             // the compression field itself is refused for an icon.
             Put16(b, kDib + 14, 32);
             Put32(b, kDib + 16, 3);
         },
         "uses bit-field masks, which is not supported"},
        {"RLE8", base, [&](Bytes& b) { Put32(b, kDib + 16, 1); }, "RLE8 compression"},
        {"palette too long", base, [&](Bytes& b) { Put32(b, kDib + 32, 300); },
         "palette claims 300 colours"},
        {"index beyond the palette", base, [&](Bytes& b) { b[kPixels1 + 7 * 8 + 2] = 4; },
         "pixel (2, 0) uses colour 4, but the palette has only 4"},
        {"mask cut off", base, [&](Bytes& b) { Put32(b, kEntry1Length, 40 + 16 + 64 + 28); },
         "the pixel and mask data runs past the end of the picture (needs 149 bytes, has 148)"},
        {"pixels cut off", base, [&](Bytes& b) { Put32(b, kEntry1Length, 40 + 16 + 10); },
         "(needs 149 bytes, has 66)"},
        {"broken picture not chosen", base,
         [&](Bytes& b) {
             // Reads the low 16 bits of picture 2's data offset out of its directory entry, which
             // is enough for a file this small; here it is 190.
             const std::size_t dib2 = b[kEntry2 + 12] | std::size_t{b[kEntry2 + 13]} << 8;
             // Changes the depth in picture 2's own header, at 14 from its start. Picture 1 is the
             // one to be decoded, so the expected error shows that headers of pictures not chosen
             // are checked as well.
             Put16(b, dib2 + 14, 3);
         },
         "ICO image (picture 2 of 2) has 3 bits per pixel"},
        {"only PNG", pngOnly, [](Bytes&) {},
         "ICO image stores its pictures as PNG, which is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = c.base;
        c.damage(damaged);
        EXPECT_ERROR(DecodeCopy(vcl::DecodeIco, damaged, damaged.size()), c.fragment);
    }
}

TEST(ImageCodecsIco, RejectsEveryTruncation) {
    IcoPicture alpha = Solid(5, 3, 32, 0x00FF00);
    // One half-transparent pixel among opaque ones, so the file depends on its alpha channel.
    alpha.values[1] = 0x80112233;
    for (const Bytes& file :
         {WriteIco({Solid(8, 8, 4, 0x102030), Solid(5, 3, 1, 0xFFFFFF)}), WriteIco({alpha})}) {
        ASSERT_NO_THROW(DecodeCopy(vcl::DecodeIco, file, file.size()));
        // Unlike a BMP, an icon has to be refused even when just the padding of its last mask row
        // is gone: the directory states the length of each picture, and that length then runs past
        // the end of the file.
        for (std::size_t size = 0; size < file.size(); ++size)
            EXPECT_THROW(DecodeCopy(vcl::DecodeIco, file, size), vcl::EInvalidGraphic)
                << "cut to " << size << " bytes";
    }
}

TEST(ImageCodecsIco, SurvivesHeaderMutations) {
    const Bytes file = WriteIco({Solid(8, 8, 4, 0x102030), Solid(5, 3, 32, 0xFFFFFF)});
    // Covers the directory header, both 16-byte entries, the header of the first picture and 16
    // bytes after it, which are its single palette colour and the first 12 bytes of pixels.
    ForEachByteMutation(file, 6 + 32 + 40 + 16, vcl::DecodeIco, ExpectConsistent);
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegOptions {
    J_COLOR_SPACE colorSpace = JCS_RGB;  // of the samples handed to the compressor
    int components = 3;
    // The colour space inside the file, as opposed to that of the samples. JCS_YCCK, for instance,
    // makes the compressor convert CMYK samples before storing them.
    std::optional<J_COLOR_SPACE> stored =
        std::nullopt;  // libjpeg's default for the input when unset
    int quality = 95;
    // Sampling of the first component relative to the others. In a YCbCr file, 2 and 2 give 4:2:0
    // and 2 and 1 give 4:2:2, while the default of 1 and 1 keeps the chroma at full resolution.
    int hSamp = 1, vSamp = 1;  // of the first component
    bool progressive = false;
    bool arithmetic = false;
    bool jfif = true;
    // Density is stored in the JFIF marker, so these values are lost when jfif is false.
    int xDensity = 1, yDensity = 1, densityUnit = 0;
    // When not empty, replaces the scan script, including the one `progressive` would set. The
    // compressor is handed a pointer into this vector, so the options must outlive the
    // compression.
    std::vector<jpeg_scan_info> scans = {};
};

Bytes EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& samples,
                 const JpegOptions& o) {
    // libjpeg's standard error manager ends the process on a fatal error, so options the
    // compressor cannot accept stop the whole test program instead of failing one test.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output itself when given a null buffer. Address and length are final
    // after jpeg_finish_compress, and the memory has to be released with free().
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.colorSpace;
    // Depends on the input colour space and component count, so these must be set before. It also
    // resets density, sampling and coding options, so whatever the options change has to come
    // after it.
    jpeg_set_defaults(&cinfo);
    if (o.stored) jpeg_set_colorspace(&cinfo, *o.stored);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    // Must follow the choice of colour space, which fills in the sampling factors of all
    // components anew and gives the luminance of YCbCr a factor of 2 in both directions.
    cinfo.comp_info[0].h_samp_factor = o.hSamp;
    cinfo.comp_info[0].v_samp_factor = o.vSamp;
    // Builds a scan script that fits the number of components and the colour space chosen above. A
    // script from the options then takes its place.
    if (o.progressive) jpeg_simple_progression(&cinfo);
    if (!o.scans.empty()) {
        cinfo.scan_info = o.scans.data();
        cinfo.num_scans = static_cast<int>(o.scans.size());
    }
    cinfo.arith_code = o.arithmetic;
    if (!o.jfif) cinfo.write_JFIF_header = FALSE;
    cinfo.X_density = static_cast<UINT16>(o.xDensity);
    cinfo.Y_density = static_cast<UINT16>(o.yDensity);
    cinfo.density_unit = static_cast<UINT8>(o.densityUnit);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowSize = static_cast<std::size_t>(width * o.components);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop and selects
    // the next row of samples.
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, although the compressor just reads the samples; the
        // caller's vector stays unchanged.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * rowSize);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The result has to be copied out before the buffer is freed on the next line.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Blocks of flat colour, 16 x 16 so that even subsampled chroma is flat
// inside each; the middle of every block decodes close to the original.
std::uint32_t BlockColour(int x, int y) {
    static const std::uint32_t colours[] = {0xE02020, 0x20C040, 0x3050E0, 0xF0F0F0,
                                            0x101010, 0xE0C020, 0x8040A0, 0x40A0A0};
    // A step down moves three colours on, so blocks that touch along a side differ. In a 48 x 32
    // picture the top row has colours 0, 1, 2 and the lower row 3, 4, 5; block (1, 1) is 0x101010.
    return colours[(x / 16 + 3 * (y / 16)) % 8];
}
// Spreads the low (blue) byte over all three channels, because that is the byte Samples stores for
// a one-component picture. The block 0x3050E0 becomes 0xE0E0E0.
std::uint32_t BlockGrey(int x, int y) {
    return (BlockColour(x, y) & 0xFF) * 0x010101;
}
// CMYK blocks alternate between no black ink and half black ink.
std::uint32_t BlockCmykK(int x, int y) {
    // Uses the inverted scale in which 255 is no ink, in a chessboard pattern over the blocks.
    return (x / 16 + y / 16) % 2 == 0 ? 255 : 128;
}
// The RGB expected from a CMYK pixel: each channel is multiplied by the black value and divided by
// 255, rounded. A channel of 0xE0 under k = 128 gives (224 * 128 + 127) / 255 = 112. Where k is
// 255, the colour is unchanged.
std::uint32_t BlockCmykColour(int x, int y) {
    const std::uint32_t c = BlockColour(x, y), k = BlockCmykK(x, y);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((c >> shift) & 0xFF) * k + 127) / 255 << shift;
    return out;
}

// Returns interleaved samples, row by row from the top without padding, as EncodeJpeg expects. The
// kind of picture follows from the component count alone, and each count must match its colour
// function: BlockGrey for 1, BlockColour for 3, BlockCmykColour for 4.
std::vector<std::uint8_t> Samples(int width, int height, int components) {
    std::vector<std::uint8_t> s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = BlockColour(x, y);
            const std::uint8_t r = static_cast<std::uint8_t>(c >> 16),
                               g = static_cast<std::uint8_t>(c >> 8),
                               b = static_cast<std::uint8_t>(c);
            if (components == 1) s.push_back(b);
            if (components == 2) s.insert(s.end(), {r, g});
            if (components == 3) s.insert(s.end(), {r, g, b});
            // Adobe-style CMYK as libjpeg writes it: 255 means no ink.
            if (components == 4)
                s.insert(s.end(), {r, g, b, static_cast<std::uint8_t>(BlockCmykK(x, y))});
        }
    }
    return s;
}

// The default size holds three by two whole blocks and so shows six of the eight colours.
Bytes SampleJpeg(const JpegOptions& o = {}, int width = 48, int height = 32) {
    return EncodeJpeg(width, height, Samples(width, height, o.components), o);
}

// Returns the largest difference in any of red, green and blue; the top byte is not looked at,
// which is why opacity is tested separately. 0xFFE02020 against 0x00E0201C gives 4.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

RawImage DecodeJpegBytes(const Bytes& b) {
    return vcl::DecodeJpeg(b.data(), b.size());
}

// Loads the first `size` bytes as a form loads a picture, from a copy of
// exactly that length. The load decodes the whole picture, so it must
// refuse whatever DecodeJpeg refuses.
void LoadJpegImage(const Bytes& data, std::size_t size) {
    // Starts with an empty image for each call, so no earlier picture can influence the result. A
    // refusal passes through to the caller as an exception, and a picture that loads is dropped.
    const Bytes copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    vcl::TJPEGImage image;
    image.LoadFromData(copy.data(), copy.size());
}

// Every pixel must be opaque, and every pixel in the middle of a block close
// to the block's colour.
void ExpectBlocks(const RawImage& image, int width, int height, std::uint32_t (*colour)(int, int),
                  int tolerance) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width * height));
    int worst = 0, checked = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * width + x)];
            ASSERT_EQ(p >> 24, 0xFFu) << "at (" << x << ", " << y << ")";
            // Keeps columns and rows 4 to 11 of each 16 x 16 block. Closer to the edge,
            // quantisation and the smoothing of subsampled chroma let the neighbouring colours
            // bleed in.
            if (x % 16 < 4 || x % 16 >= 12 || y % 16 < 4 || y % 16 >= 12) continue;
            // Collects the worst difference and compares it once after the loop, so a wrong
            // conversion gives one failure instead of hundreds.
            worst = std::max(worst, ChannelDistance(p, colour(x, y)));
            ++checked;
        }
    }
    // In a picture with a side under 5 pixels the margin would skip everything, and the tolerance
    // check would pass without having compared a single pixel.
    EXPECT_GT(checked, 0);
    EXPECT_LE(worst, tolerance);
}

TEST(ImageCodecsJpeg, DecodesEveryKindOfPicture) {
    struct Case {
        const char* name;
        JpegOptions options;
        int width, height;
        // The colour the blocks should have after decoding. It depends on the number of
        // components, since grey and CMYK samples come out as other colours than the RGB ones.
        std::uint32_t (*colour)(int, int);
        // Largest difference allowed per channel. At quality 20 the coarser quantisation needs 24
        // instead of 4.
        int tolerance;
    } cases[] = {
        {"4:4:4", {}, 48, 32, BlockColour, 4},
        {"4:2:0", {.hSamp = 2, .vSamp = 2}, 48, 32, BlockColour, 4},
        {"4:2:2, odd size", {.hSamp = 2, .vSamp = 1}, 45, 37, BlockColour, 4},
        {"progressive", {.hSamp = 2, .vSamp = 2, .progressive = true}, 48, 32, BlockColour, 4},
        {"arithmetic coding", {.arithmetic = true}, 48, 32, BlockColour, 4},
        {"low quality", {.quality = 20}, 48, 32, BlockColour, 24},
        {"stored as RGB", {.stored = JCS_RGB, .jfif = false}, 48, 32, BlockColour, 4},
        {"grey", {.colorSpace = JCS_GRAYSCALE, .components = 1}, 48, 32, BlockGrey, 4},
        {"grey progressive",
         {.colorSpace = JCS_GRAYSCALE, .components = 1, .progressive = true},
         40,
         24,
         BlockGrey,
         4},
        {"CMYK", {.colorSpace = JCS_CMYK, .components = 4}, 48, 32, BlockCmykColour, 4},
        {"YCCK",
         {.colorSpace = JCS_CMYK, .components = 4, .stored = JCS_YCCK},
         48,
         32,
         BlockCmykColour,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same width and height go into the encoder and the check, so a size that is no
        // multiple of 16 must also come back without the filler JPEG adds to complete its blocks.
        ExpectBlocks(DecodeJpegBytes(SampleJpeg(c.options, c.width, c.height)), c.width, c.height,
                     c.colour, c.tolerance);
    }
}

TEST(ImageCodecsJpeg, ReadsFrameHeaderFacts) {
    struct Case {
        const char* name;
        JpegOptions options;
        int width, height;
        // Sampling factors are given for three components: a grey picture has zeros for the two it
        // lacks, and the fourth of a CMYK picture is not reported. Without a JFIF marker the
        // density is expected as 1, 1 and unit 0, although that case's options ask for 72.
        vcl::JpegInfo expected;
    } cases[] = {
        {"4:2:0 with density",
         {.hSamp = 2, .vSamp = 2, .xDensity = 72, .yDensity = 96, .densityUnit = 1},
         48,
         32,
         {48, 32, 3, false, 72, 96, 1, {2, 1, 1}, {2, 1, 1}}},
        {"4:2:2 progressive",
         {.hSamp = 2,
          .vSamp = 1,
          .progressive = true,
          .xDensity = 300,
          .yDensity = 300,
          .densityUnit = 2},
         33,
         17,
         {33, 17, 3, true, 300, 300, 2, {2, 1, 1}, {1, 1, 1}}},
        {"grey",
         {.colorSpace = JCS_GRAYSCALE, .components = 1},
         20,
         10,
         {20, 10, 1, false, 1, 1, 0, {1, 0, 0}, {1, 0, 0}}},
        {"no JFIF marker",
         {.jfif = false, .xDensity = 72, .yDensity = 72, .densityUnit = 1},
         8,
         8,
         {8, 8, 3, false, 1, 1, 0, {1, 1, 1}, {1, 1, 1}}},
        {"CMYK",
         {.colorSpace = JCS_CMYK, .components = 4},
         16,
         16,
         {16, 16, 4, false, 1, 1, 0, {1, 1, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = SampleJpeg(c.options, c.width, c.height);
        const vcl::JpegInfo info = vcl::ReadJpegInfo(jpeg.data(), jpeg.size());
        const vcl::JpegInfo& e = c.expected;
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.components, e.components);
        EXPECT_EQ(info.progressive, e.progressive);
        EXPECT_EQ(info.xDensity, e.xDensity);
        EXPECT_EQ(info.yDensity, e.yDensity);
        EXPECT_EQ(info.densityUnit, e.densityUnit);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(info.hSamp[i], e.hSamp[i]) << "component " << i;
            EXPECT_EQ(info.vSamp[i], e.vSamp[i]) << "component " << i;
        }
    }
}

// Offset of the first marker segment of the given type before the scan data,
// found by walking the segment lengths.
std::size_t FindSegment(const Bytes& jpeg, std::uint8_t marker) {
    // Begins behind the two-byte start marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        // Has to come before the test for 0xDA, so that the start-of-scan marker can itself be
        // searched for.
        if (jpeg[at + 1] == marker) return at;
        // Coded data without a length follows the scan header, so the walk cannot continue beyond
        // it.
        if (jpeg[at + 1] == 0xDA) break;
        // The length is big-endian and counts its own two bytes but not the marker. A segment at
        // offset 2 with length 16 is thus followed by the next one at 2 + 2 + 16 = 20.
        at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    // Marks the test as failed without stopping it. The caller goes on with offset 0, so failures
    // after this message may be mere consequences.
    ADD_FAILURE() << "no marker 0xFF" << std::hex << int{marker};
    return 0;
}
std::size_t ScanDataStart(const Bytes& jpeg) {
    const std::size_t sos = FindSegment(jpeg, 0xDA);
    // Skips the marker and the scan header by its length, which leads to the first byte of coded
    // data.
    return sos + 2 + (static_cast<std::size_t>(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
}

TEST(ImageCodecsJpeg, RejectsDamagedOrUnsupportedFiles) {
    const Bytes base = SampleJpeg({.hSamp = 2, .vSamp = 2});
    const Bytes progressive = SampleJpeg({.progressive = true});
    const Bytes twoComponents =
        SampleJpeg({.colorSpace = JCS_UNKNOWN, .components = 2, .jfif = false});
    // Positions count from the marker: two bytes of marker and two of length come before the
    // precision. Multi-byte JPEG fields are big-endian, so the cases that use Put16 pass swapped
    // values.
    const std::size_t sof = FindSegment(base, 0xC0);  // precision at +4, height +5, width +7
    struct Case {
        const char* name;
        const Bytes& base;
        std::function<void(Bytes&)> damage;
        std::string fragment;
    } cases[] = {
        {"empty", base, [](Bytes& b) { b.clear(); }, "JPEG image is damaged: the data is empty"},
        {"a BMP", base, [](Bytes& b) { b = WriteBmp(SmallPaletteBmp()); },
         "JPEG image is damaged: Not a JPEG file: starts with 0x42 0x4d"},
        {"only the start marker", base, [](Bytes& b) { b.resize(2); },
         "JPEG image is damaged: Premature end of JPEG file"},
        {"cut in half", base, [](Bytes& b) { b.resize(b.size() / 2); },
         "Premature end of JPEG file"},
        {"progressive cut in half", progressive, [](Bytes& b) { b.resize(b.size() / 2); },
         "Premature end of JPEG file"},
        {"end marker missing", base, [](Bytes& b) { b.resize(b.size() - 2); },
         "Premature end of JPEG file"},
        {"header only", base, [](Bytes& b) { b.resize(ScanDataStart(b)); },
         "Premature end of JPEG file"},
        {"tables only", base,
         [](Bytes& b) {
             // Puts one complete table segment between a start and an end marker. The stream is
             // well formed but has no frame, so the error is the absence of a picture, not a
             // premature end.
             const std::size_t dqt = FindSegment(b, 0xDB);
             const std::size_t end = dqt + 2 + (std::size_t{b[dqt + 2]} << 8 | b[dqt + 3]);
             Bytes tables = {0xFF, 0xD8};
             tables.insert(tables.end(), b.begin() + static_cast<std::ptrdiff_t>(dqt),
                           b.begin() + static_cast<std::ptrdiff_t>(end));
             tables.insert(tables.end(), {0xFF, 0xD9});
             b = tables;
         },
         "JPEG datastream contains no image"},
        {"width too large", base,
         [&](Bytes& b) {
             // 0x4001 is 16385, one more than the largest side allowed.
             b[sof + 7] = 0x40;  // big-endian 16385
             b[sof + 8] = 0x01;
         },
         "JPEG image has an invalid width of 16385 (must be 1..16384)"},
        {"too many pixels", base,
         [&](Bytes& b) {
             // Put16 writes the low byte first, so 0x0040 leaves the bytes 40 00, which JPEG reads
             // as 0x4000 = 16384. Each side is allowed, and the product is not.
             Put16(b, sof + 5, 0x0040);  // 16384, big-endian
             Put16(b, sof + 7, 0x0040);
         },
         "JPEG image is too large: 16384 x 16384 pixels"},
        {"height 0", base, [&](Bytes& b) { Put16(b, sof + 5, 0); }, "Empty JPEG image"},
        {"12-bit precision", base, [&](Bytes& b) { b[sof + 4] = 12; },
         "Unsupported JPEG data precision 12"},
        {"bad quantisation table index", base, [](Bytes& b) { b[FindSegment(b, 0xDB) + 4] = 9; },
         "Bogus DQT index 9"},
        {"bad Huffman table", base,
         [](Bytes& b) {
             // The 16 code counts begin behind the marker, the length and the table's class byte,
             // at offset 5. Setting each to 255 claims 4080 codes, far more than the 256 a table
             // can hold.
             const std::size_t dht = FindSegment(b, 0xC4);
             for (std::size_t i = 0; i < 16; ++i) b[dht + 5 + i] = 0xFF;
         },
         "Bogus Huffman table definition"},
        {"scan of a missing component", base, [](Bytes& b) { b[FindSegment(b, 0xDA) + 5] = 0x77; },
         "Invalid component ID 119 in SOS"},
        {"two components", twoComponents, [](Bytes&) {},
         "JPEG image has 2 colour components of an unknown kind, which is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = c.base;
        c.damage(damaged);
        EXPECT_ERROR(DecodeCopy(vcl::DecodeJpeg, damaged, damaged.size()), c.fragment);
        // Loading has to give the same error for the same damage, not just fail as well.
        EXPECT_ERROR(LoadJpegImage(damaged, damaged.size()), c.fragment);
    }
    // The header reader alone sees the header damage too.
    Bytes noHeader = base;
    // Keeps the marker and length of the frame header and cuts off all its fields, so the reader
    // knows where it is but runs out of data.
    noHeader.resize(FindSegment(base, 0xC0) + 4);
    EXPECT_ERROR(vcl::ReadJpegInfo(noHeader.data(), noHeader.size()), "Premature end of JPEG file");
}

// libjpeg only warns about these and would return a picture with grey
// filler; the decoder must report them.
TEST(ImageCodecsJpeg, RejectsCorruptScanData) {
    const Bytes base = SampleJpeg({.hSamp = 2, .vSamp = 2});
    const std::size_t data = ScanDataStart(base);
    // Halfway between the start of the coded data and the end marker, whose two bytes are
    // subtracted. The cases leave that final marker in place, so the input does not end early and
    // the corrupt data itself must be noticed.
    const std::size_t middle = (data + base.size() - 2) / 2;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string fragment;
    } cases[] = {
        {"end marker in the middle",
         [&](Bytes& b) {
             // The decoder meets a proper end marker while blocks are still missing.
             b[middle] = 0xFF;
             b[middle + 1] = 0xD9;
         },
         "Corrupt JPEG data"},
        {"restart marker without restart interval",
         [&](Bytes& b) {
             // Restart markers are valid in a scan just when an interval was declared, and
             // SampleJpeg declares none.
             b[middle] = 0xFF;
             b[middle + 1] = 0xD3;
         },
         "Corrupt JPEG data"},
        {"junk after the last scan", [&](Bytes& b) { b.insert(b.end() - 2, 64, 0x12); },
         "Corrupt JPEG data: "},
        {"scan data zeroed",
         [&](Bytes& b) {
             // Clears all coded data but keeps the headers and the end marker, so there is nothing
             // wrong with the file's structure.
             std::fill(b.begin() + static_cast<std::ptrdiff_t>(data), b.end() - 2, 0);
         },
         "Corrupt JPEG data"},
        {"scan data cut short",
         [&](Bytes& b) { b.erase(b.begin() + static_cast<std::ptrdiff_t>(middle), b.end() - 2); },
         "Corrupt JPEG data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = base;
        c.damage(damaged);
        EXPECT_ERROR(DecodeCopy(vcl::DecodeJpeg, damaged, damaged.size()), c.fragment);
        EXPECT_ERROR(LoadJpegImage(damaged, damaged.size()), c.fragment);
    }
}

TEST(ImageCodecsJpeg, RejectsEveryTruncation) {
    // A small picture, because the file is decoded and loaded once for each of its lengths. The
    // progressive file has several scans, so cuts can also fall between two complete ones, where a
    // picture could already be shown.
    for (const Bytes& jpeg : {SampleJpeg({.hSamp = 2, .vSamp = 2}, 24, 16),
                              SampleJpeg({.progressive = true}, 24, 16)}) {
        ASSERT_NO_THROW(DecodeCopy(vcl::DecodeJpeg, jpeg, jpeg.size()));
        ASSERT_NO_THROW(LoadJpegImage(jpeg, jpeg.size()));
        for (std::size_t size = 0; size < jpeg.size(); ++size) {
            EXPECT_THROW(DecodeCopy(vcl::DecodeJpeg, jpeg, size), vcl::EInvalidGraphic)
                << "cut to " << size << " bytes";
            EXPECT_THROW(LoadJpegImage(jpeg, size), vcl::EInvalidGraphic)
                << "loading, cut to " << size << " bytes";
        }
    }
}

// A valid progressive file that refines every coefficient bit by bit: 2090
// scans over an 8 x 8 picture. Each scan walks the whole picture, so a file
// like this declaring a large picture would take far too long.
TEST(ImageCodecsJpeg, RefusesExcessiveScanCounts) {
    std::vector<jpeg_scan_info> scans = {};
    // The fields are the component count, the component indices, the first and last coefficient,
    // and the previous and new bit position. This scan sends the DC values of all three components
    // without their lowest 10 bits.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 10});
    // Ten more scans each add one bit, from position 9 down to 0, which makes 11 for DC.
    for (int al = 9; al >= 0; --al) scans.push_back({3, {0, 1, 2, 0}, 0, 0, al + 1, al});
    for (int c = 0; c < 3; ++c) {
        // Coefficients 1 to 63 are sent singly, and an AC scan may hold just one component. With
        // 11 scans for each of 63 coefficients in three components that is 2079, and 2090 with DC.
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int al = 9; al >= 0; --al) scans.push_back({1, {c, 0, 0, 0}, k, k, al + 1, al});
        }
    }
    const Bytes jpeg = SampleJpeg({.scans = scans}, 8, 8);
    // The message names scan 1001 and not 2090, so the decoder must give up as soon as its limit
    // is passed instead of working through the file first.
    EXPECT_ERROR(DecodeJpegBytes(jpeg), "1001 scans, too many for a 8 x 8 picture");
    EXPECT_ERROR(LoadJpegImage(jpeg, jpeg.size()), "1001 scans, too many for a 8 x 8 picture");
    // Reading the header alone does not walk the scans.
    EXPECT_EQ(vcl::ReadJpegInfo(jpeg.data(), jpeg.size()).width, 8);
}

TEST(ImageCodecsJpeg, SurvivesByteMutations) {
    const Bytes jpeg = SampleJpeg({.hSamp = 2, .vSamp = 2}, 24, 16);
    // The count is the whole file, not just the headers, so coded data and the end marker are
    // changed as well.
    ForEachByteMutation(jpeg, jpeg.size(), vcl::DecodeJpeg, ExpectConsistent);
}

// ---------------------------------------------------------------------------
// TJPEGImage: the picture decoded once, at load, and kept

Bytes BackgroundJpeg() {
    const vcl::ResourceData res = vcl::GetResource("BACKGROUND");
    // Copied into a vector so that the picture can be used in the same ways as the encoded
    // samples.
    return Bytes(res.data, res.data + res.size);
}

// Where the two targets differ, as "(x, y)" of the first difference and a count.
std::string Differences(const vcl::TBitmap& expected, const vcl::TBitmap& actual) {
    // Returns an empty string when the pictures agree, so tests compare with "" and a failure
    // prints where the difference lies. Both bitmaps must have the same size: the loop and the
    // index use the size of `expected` alone.
    int count = 0;
    std::string first;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * expected.Width() + x;
            if (expected.Pixels()[at] == actual.Pixels()[at]) continue;
            // The counter goes up for each difference, but the position is kept for the first one
            // only.
            if (count++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, the first at " + first;
}

// The background is the same picture on every platform: its pixels, as
// Debian's libjpeg decodes them on Linux, summed up as a 64-bit FNV-1a digest
// of their bytes. A libjpeg built another way for Windows (another inverse DCT
// or upsampling) would change it; the other JPEG paths are checked against
// this whole decode elsewhere.
TEST(JpegImage, TheBackgroundDecodesToTheSamePixelsOnEveryPlatform) {
    const Bytes jpeg = BackgroundJpeg();
    const RawImage picture = DecodeJpegBytes(jpeg);
    // Checked before the digest, because a digest says nothing about what is wrong, while a size
    // does.
    ASSERT_EQ(picture.width, 378);
    ASSERT_EQ(picture.height, 481);
    std::uint64_t digest = 14695981039346656037ull;
    for (std::uint32_t pixel : picture.pixels)
        for (int i = 0; i < 4; ++i) {
            // Takes the bytes of a pixel from the lowest up by shifting, so the digest does not
            // depend on the byte order of the machine. In FNV-1a the exclusive-or comes before the
            // multiplication; exchanging the two gives another digest.
            digest ^= (pixel >> (8 * i)) & 0xFF;
            digest *= 1099511628211ull;
        }
    // Any change to the embedded background changes this number too, so replacing the picture
    // means setting size and digest anew.
    EXPECT_EQ(digest, 0x4a0e91c6c991d78eull) << "the background decodes to other pixels";
}

// Drawing the picture at any size shows, pixel for pixel, what stretching the
// whole decoded picture shows, the way the library stretches any bitmap,
// at every size in turn.
TEST(JpegImage, DrawsWhatStretchingTheWholePictureDraws) {
    struct Picture {
        const char* name;
        Bytes jpeg;
    } pictures[] = {
        {"4:2:0, odd size", SampleJpeg({.hSamp = 2, .vSamp = 2}, 45, 37)},
        {"progressive", SampleJpeg({.hSamp = 2, .vSamp = 2, .progressive = true}, 48, 32)},
        {"grey", SampleJpeg({.colorSpace = JCS_GRAYSCALE, .components = 1}, 40, 24)},
        {"CMYK", SampleJpeg({.colorSpace = JCS_CMYK, .components = 4}, 48, 32)},
        {"the window's background", BackgroundJpeg()},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        // The reference: the full decode, held in an ordinary bitmap and stretched by the same
        // StretchDraw call as the image under test.
        vcl::TBitmap whole;
        whole.Assign(DecodeJpegBytes(p.jpeg));
        vcl::TJPEGImage image;
        image.LoadFromData(p.jpeg.data(), p.jpeg.size());
        ASSERT_EQ(image.Width(), whole.Width());
        ASSERT_EQ(image.Height(), whole.Height());
        const int w = whole.Width(), h = whole.Height();
        // The rectangles are drawn in this order from one TJPEGImage. The first size returns at
        // the end, so anything remembered from drawings in between must not change the result.
        const vcl::TRect rects[] = {
            {0, 0, w, h},                      // its own size
            {3, 2, 3 + w * 2 / 3, 2 + h / 2},  // smaller, unevenly
            {-5, -4, 2 * w + 7, 3 * h},        // larger, over the target's edges
            {1, 5, 1 + 3 * w, 8},              // wide and flat
            {1, 0, 1 + 3 * w, 2 * h},          // as wide, and tall
            {2, 1, 3, 1 + 2 * h},              // one column
            {7, 7, 8, 8},                      // one pixel
            {0, 0, 390, 470},                  // the window's size
            {0, 0, w, h},                      // its own size again
        };
        for (const vcl::TRect& r : rects) {
            SCOPED_TRACE(std::to_string(r.Width()) + " x " + std::to_string(r.Height()) + " at " +
                         std::to_string(r.Left) + ", " + std::to_string(r.Top));
            vcl::TBitmap expected, actual;
            // The targets hold the window-sized rectangle completely, while the larger ones are
            // cut off at the edges, which has to happen alike for both sources.
            expected.SetSize(400, 480);
            actual.SetSize(400, 480);
            expected.Canvas()->StretchDraw(r, &whole);
            actual.Canvas()->StretchDraw(r, &image);
            // The whole targets are compared, not just the rectangle, so a pixel painted outside
            // it would count as a difference.
            EXPECT_EQ(Differences(expected, actual), "");
        }
    }
}

// Loading decodes the picture to keep it; it refuses exactly what decoding
// the whole picture refuses, with the same message.
TEST(JpegImage, LoadRefusesExactlyWhatDecodingRefuses) {
    for (const Bytes& jpeg :
         {SampleJpeg({.hSamp = 2, .vSamp = 2}, 24, 16), SampleJpeg({.progressive = true}, 24, 16),
          SampleJpeg({.arithmetic = true}, 24, 16),
          SampleJpeg({.colorSpace = JCS_CMYK, .components = 4}, 24, 16)}) {
        for (std::size_t at = 0; at < jpeg.size(); ++at)
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes mutated = jpeg;
                // Some bytes already have this value, which leaves the file intact. Both ways then
                // succeed and give the same "(no error)".
                mutated[at] = value;
                const std::string decoded =
                    ErrorOf([&] { (void)DecodeCopy(vcl::DecodeJpeg, mutated, mutated.size()); });
                const std::string loaded = ErrorOf([&] { LoadJpegImage(mutated, mutated.size()); });
                // Fatal, so the test stops at the first mismatch. Thousands of files are tried
                // here, and a general disagreement would otherwise flood the output.
                ASSERT_EQ(loaded, decoded) << "byte " << at << " set to " << int{value};
            }
    }
}

// A picture that fails to load leaves the one loaded before in place.
TEST(JpegImage, AFailedLoadKeepsThePicture) {
    const Bytes good = SampleJpeg({}, 48, 32);
    // Has another size than the good picture, so that the size checks below would notice if the
    // failed load had replaced even the dimensions.
    Bytes cut = SampleJpeg({}, 24, 16);
    cut.resize(cut.size() / 2);
    vcl::TJPEGImage image;
    image.LoadFromData(good.data(), good.size());
    // The exception must reach the caller, who otherwise could not tell that the old picture is
    // still the one in place.
    EXPECT_THROW(image.LoadFromData(cut.data(), cut.size()), vcl::EInvalidGraphic);
    EXPECT_EQ(image.Width(), 48);
    EXPECT_EQ(image.Height(), 32);
    // Size alone would not show that the pixels survived, so the picture is also drawn at its own
    // size and compared with a fresh decode of the good file.
    vcl::TBitmap whole, drawn;
    whole.Assign(DecodeJpegBytes(good));
    drawn.SetSize(48, 32);
    drawn.Canvas()->Draw(0, 0, &image);
    EXPECT_EQ(Differences(whole, drawn), "");
}

}  // namespace
