// Checks the committed tile set against what the game's drawing code assumes:
// the file layout, where each tile sits, and what a block tile looks like.

#include <gtest/gtest.h>

#include <algorithm>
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

// The light level (0 black, 255 the colour itself, 510 white) that shades
// `base` into `px`, and how far the nearest shade is off in its worst channel.
struct Shade {
    int level;
    double error;
};
Shade ShadeOf(const Rgb& base, const Rgb& px) {
    const int b[3] = {base.r, base.g, base.b};
    const int p[3] = {px.r, px.g, px.b};
    Shade best{0, 1e9};
    for (int level = 0; level <= 510; ++level) {
        double worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(p[c] - Lit(b[c], level)));
        if (worst < best.error) best = {level, worst};
    }
    return best;
}

int Brightness(const Rgb& px) {
    return px.r + px.g + px.b;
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
            ASSERT_EQ(TilePixel(0, x, y), kEmptyTileColour) << x << "," << y;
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

// Every block tile is its colour under one light pattern: each pixel a shade
// of the colour, and the same shade at the same place in every tile.
TEST_F(TilesAsset, EveryBlockTileIsOneLightPatternOverItsColour) {
    std::vector<int> pattern;
    for (const BlockTile& block : kBlockTiles) {
        std::vector<int> levels;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const Shade shade = ShadeOf(block.base, TilePixel(block.index, x, y));
                EXPECT_LE(shade.error, 1.0) << "tile " << block.index << " at " << x << "," << y
                                            << " is no shade of its colour";
                levels.push_back(shade.level);
            }
        if (pattern.empty()) {
            pattern = levels;
            continue;
        }
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels[i], pattern[i], 4)
                << "tile " << block.index << " at " << i % kTile << "," << i / kTile
                << " is lit unlike tile " << kBlockTiles[0].index;
    }
}

// A raised block lit from the top right: a flat face of the colour itself in
// the middle, lighter towards the top and right edges, darker towards the
// left and bottom ones, and never lighter further into the shadow.
TEST_F(TilesAsset, BlockTilesAreRaisedAndLitFromTheTopRight) {
    for (const BlockTile& block : kBlockTiles) {
        SCOPED_TRACE("tile " + std::to_string(block.index));
        const int face = Brightness(block.base);
        for (int y = 5; y <= 9; ++y)
            for (int x = 5; x <= 9; ++x)
                EXPECT_EQ(Brightness(TilePixel(block.index, x, y)), face) << x << "," << y;
        const int middle = kTile / 2;
        for (int i = 0; i + 1 < kTile; ++i) {
            EXPECT_LE(Brightness(TilePixel(block.index, i, middle)),
                      Brightness(TilePixel(block.index, i + 1, middle)))
                << "across the middle row at " << i;
            EXPECT_GE(Brightness(TilePixel(block.index, middle, i)),
                      Brightness(TilePixel(block.index, middle, i + 1)))
                << "down the middle column at " << i;
        }
        EXPECT_LT(Brightness(TilePixel(block.index, 0, middle)), face) << "left edge";
        EXPECT_GT(Brightness(TilePixel(block.index, kTile - 1, middle)), face) << "right edge";
        EXPECT_GT(Brightness(TilePixel(block.index, middle, 0)), face) << "top edge";
        EXPECT_LT(Brightness(TilePixel(block.index, middle, kTile - 1)), face) << "bottom edge";
    }
}

}  // namespace
