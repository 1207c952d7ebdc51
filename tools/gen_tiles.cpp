// Writes the tile set: a 60x45 32-bit BMP strip of eight 15x15 tiles, four per
// row. Tile 0 is the flat grey of an empty cell; tiles 1..7 are the block
// colours, all drawn with one shared bevel light pattern.
//
//   gen_tiles <output.bmp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTile = 15;
constexpr int kPerRow = 4;
constexpr int kStripRows = 3;  // twelve places; those after the last tile stay black
constexpr int kTiles = 8;
constexpr int kWidth = kTile * kPerRow;
constexpr int kHeight = kTile * kStripRows;
static_assert(kTiles <= kPerRow * kStripRows);

struct Rgb {
    int r, g, b;
};

constexpr Rgb kEmpty{128, 128, 128};
constexpr std::array<Rgb, 7> kBlockColours{{
    {0, 128, 0},
    {128, 0, 128},
    {0, 255, 255},
    {0, 128, 255},
    {255, 255, 0},
    {255, 0, 128},
    {255, 0, 0},
}};

// Light level of each tile pixel, row 0 at the top. 255 is the base colour,
// lower darkens toward black, higher lightens toward white. A bevel lit from
// the top right: dark left and bottom edges, light top and right edges, with
// the light fading toward the bottom right and the top left corners.
// clang-format off
constexpr int kLevels[kTile][kTile] = {
    {166, 166, 209, 304, 310, 316, 316, 316, 316, 316, 332, 350, 370, 390, 409},
    {146, 146, 189, 303, 309, 315, 315, 315, 315, 315, 330, 349, 369, 392, 420},
    {125, 125, 168, 226, 303, 309, 309, 309, 309, 309, 324, 344, 367, 390, 414},
    {105, 105, 148, 206, 289, 295, 295, 295, 295, 295, 314, 338, 363, 386, 407},
    { 84,  84, 127, 185, 246, 271, 271, 271, 271, 271, 300, 332, 360, 383, 401},
    { 64,  64, 107, 165, 226, 255, 255, 255, 255, 255, 283, 329, 363, 385, 398},
    { 64,  64, 107, 165, 226, 255, 255, 255, 255, 255, 283, 329, 363, 385, 398},
    { 64,  64, 107, 165, 226, 255, 255, 255, 255, 255, 283, 329, 363, 385, 398},
    { 64,  64, 107, 165, 226, 255, 255, 255, 255, 255, 283, 329, 363, 385, 398},
    { 64,  64, 107, 165, 226, 255, 255, 255, 255, 255, 283, 329, 363, 385, 398},
    { 64,  64, 107, 165, 226, 238, 238, 238, 238, 238, 278, 316, 343, 361, 372},
    { 64,  64, 107, 165, 200, 200, 200, 200, 200, 200, 200, 302, 324, 338, 346},
    { 64,  64, 107, 161, 161, 161, 161, 161, 161, 161, 161, 161, 304, 314, 320},
    { 64,  64, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 290, 294},
    { 64,  96,  96,  96,  96,  96,  96,  96,  96,  96,  96,  96,  96,  96, 268},
};
// clang-format on

// Rounded to nearest; the divisor is odd, so there are no ties.
int Shade(int c, int level) {
    if (level <= 255) return (c * level + 127) / 255;
    return c + ((255 - c) * (level - 255) + 127) / 255;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bmp>\n", argv[0]);
        return 2;
    }

    // Top-down RGB picture; places with no tile stay black.
    std::vector<Rgb> image(kWidth * kHeight, Rgb{0, 0, 0});
    for (int i = 0; i < kTiles; ++i) {
        const int ox = kTile * (i % kPerRow);
        const int oy = kTile * (i / kPerRow);
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
                Rgb px = kEmpty;
                if (i > 0) {
                    const Rgb& base = kBlockColours[i - 1];
                    const int level = kLevels[y][x];
                    px = {Shade(base.r, level), Shade(base.g, level), Shade(base.b, level)};
                }
                image[(oy + y) * kWidth + ox + x] = px;
            }
        }
    }

    constexpr std::uint32_t kHeaders = 14 + 40;
    constexpr std::uint32_t kPixelBytes = kWidth * kHeight * 4;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaders + kPixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, kHeaders + kPixelBytes);
    Put32(out, 0);  // reserved
    Put32(out, kHeaders);
    Put32(out, 40);
    Put32(out, kWidth);
    Put32(out, kHeight);  // positive: rows stored bottom-up
    Put16(out, 1);        // planes
    Put16(out, 32);       // bits per pixel
    Put32(out, 0);        // BI_RGB
    Put32(out, kPixelBytes);
    Put32(out, 0);  // no preferred resolution
    Put32(out, 0);
    Put32(out, 0);  // colours used
    Put32(out, 0);  // colours important
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& px = image[y * kWidth + x];
            out.push_back(static_cast<std::uint8_t>(px.b));
            out.push_back(static_cast<std::uint8_t>(px.g));
            out.push_back(static_cast<std::uint8_t>(px.r));
            out.push_back(0);
        }
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
