// Checks the committed tile set against what the game's drawing code assumes:
// the file layout, where each tile sits, and the bevel light pattern.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Colours.h"

namespace {

constexpr int kTile = 15;

// Just enough of a BMP reader for an uncompressed 32-bit file; kept separate
// from the engine's decoder so a fault there cannot hide one here.
struct Bmp {
    std::vector<std::uint8_t> bytes;

    std::uint32_t U16(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

    int Width() const { return I32(18); }
    int Height() const { return I32(22); }

    // (x, y) counted from the top-left; the rows are stored bottom-up.
    const std::uint8_t* Pixel(int x, int y) const {
        const std::size_t row = static_cast<std::size_t>(Height() - 1 - y);
        return &bytes[U32(10) + (row * Width() + x) * 4];
    }
    Rgb At(int x, int y) const {
        const std::uint8_t* p = Pixel(x, y);
        return {p[2], p[1], p[0]};
    }
};

class TilesAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::ifstream in(std::string(KIRPAL_SOURCE_DIR) + "/resources/tiles.bmp", std::ios::binary);
        bmp_.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Every pixel check below needs the layout to be right first.
    void SetUp() override {
        ASSERT_EQ(bmp_.bytes.size(), 54u + 60 * 45 * 4);
        ASSERT_EQ(bmp_.Width(), 60);
        ASSERT_EQ(bmp_.Height(), 45);
        ASSERT_EQ(bmp_.U32(10), 54u);
    }

    static Rgb TilePixel(int tile, int x, int y) {
        return bmp_.At(kTile * (tile % 4) + x, kTile * (tile / 4) + y);
    }

    static Bmp bmp_;
};

Bmp TilesAsset::bmp_;

struct BlockTile {
    int index;
    Rgb base;
};

constexpr BlockTile kBlocks[] = {
    {1, {0, 128, 0}},   {2, {128, 0, 128}}, {3, {0, 255, 255}}, {4, {0, 128, 255}},
    {5, {255, 255, 0}}, {6, {255, 0, 128}}, {7, {255, 0, 0}},
};

double ShadeChannel(int c, int level) {
    if (level <= 255) return c * level / 255.0;
    return c + (255 - c) * (level - 255) / 255.0;
}

struct Level {
    int x, y, level;
};

// The light levels the pattern must hit exactly.
std::vector<Level> FixedLevels() {
    constexpr int kAcross[kTile] = {64,  64,  107, 165, 226, 255, 255, 255,
                                    255, 255, 283, 329, 363, 385, 398};
    constexpr int kDown[kTile] = {316, 315, 309, 295, 271, 255, 255, 255,
                                  255, 255, 238, 200, 161, 126, 96};
    std::vector<Level> levels = {{0, 0, 166}, {14, 0, 409}, {0, 14, 64}, {14, 14, 268}};
    for (int band = 5; band <= 9; ++band) {
        for (int i = 0; i < kTile; ++i) {
            levels.push_back({i, band, kAcross[i]});
            levels.push_back({band, i, kDown[i]});
        }
    }
    return levels;
}

TEST_F(TilesAsset, HeaderDescribesUncompressed32BitBottomUp) {
    EXPECT_EQ(bmp_.bytes[0], 'B');
    EXPECT_EQ(bmp_.bytes[1], 'M');
    EXPECT_EQ(bmp_.U32(2), bmp_.bytes.size());
    EXPECT_EQ(bmp_.U32(14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(bmp_.U16(26), 1u);   // planes
    EXPECT_EQ(bmp_.U16(28), 32u);  // bits per pixel
    EXPECT_EQ(bmp_.U32(30), 0u);   // BI_RGB
}

TEST_F(TilesAsset, FourthByteOfEveryPixelIsZero) {
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(bmp_.Pixel(x, y)[3], 0) << x << "," << y;
}

TEST_F(TilesAsset, EmptyCellTileIsFlatGrey) {
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            const Rgb px = TilePixel(0, x, y);
            ASSERT_TRUE(px.r == 128 && px.g == 128 && px.b == 128) << x << "," << y;
        }
    }
}

TEST_F(TilesAsset, PlacesAfterLastTileAreBlack) {
    for (int tile = 8; tile < 12; ++tile) {
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
                const Rgb px = TilePixel(tile, x, y);
                ASSERT_TRUE(px.r == 0 && px.g == 0 && px.b == 0)
                    << "place " << tile << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TilesAsset, BlockTilesHitFixedLevelsOfTheirColour) {
    const std::vector<Level> levels = FixedLevels();
    for (const BlockTile& block : kBlocks) {
        for (const Level& l : levels) {
            const Rgb px = TilePixel(block.index, l.x, l.y);
            const int got[3] = {px.r, px.g, px.b};
            const int base[3] = {block.base.r, block.base.g, block.base.b};
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[c], ShadeChannel(base[c], l.level), 1.0)
                    << "tile " << block.index << " at " << l.x << "," << l.y << " channel " << c
                    << " level " << l.level;
            }
        }
    }
}

// Dark bevel on the left (narrower near the top) and along the bottom, light
// on the top and right, the bottom and right parts meeting on the diagonal.
enum class Side { kFace, kDark, kLight };

Side ExpectedSide(int x, int y) {
    if (x >= 5 && x <= 9 && y >= 5 && y <= 9) return Side::kFace;
    if (y <= 9) {
        const int dark_width = y < 2 ? 3 : y < 4 ? 4 : 5;
        if (x < dark_width) return Side::kDark;
        return y <= 4 || x >= 10 ? Side::kLight : Side::kFace;
    }
    return x >= y ? Side::kLight : Side::kDark;
}

TEST_F(TilesAsset, BlockTilesFollowBevelLayoutWithinLevelRange) {
    for (const BlockTile& block : kBlocks) {
        const Rgb b = block.base;
        const int base_sum = b.r + b.g + b.b;
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
                const Rgb px = TilePixel(block.index, x, y);
                const int sum = px.r + px.g + px.b;
                switch (ExpectedSide(x, y)) {
                    case Side::kFace:
                        EXPECT_EQ(sum, base_sum) << block.index << " " << x << "," << y;
                        break;
                    case Side::kDark:
                        EXPECT_LT(sum, base_sum) << block.index << " " << x << "," << y;
                        break;
                    case Side::kLight:
                        EXPECT_GT(sum, base_sum) << block.index << " " << x << "," << y;
                        break;
                }
                const int got[3] = {px.r, px.g, px.b};
                const int base[3] = {b.r, b.g, b.b};
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(got[c], std::floor(ShadeChannel(base[c], 64)));
                    EXPECT_LE(got[c], std::ceil(ShadeChannel(base[c], 420)));
                }
            }
        }
    }
}

}  // namespace
