// Writes the playfield background: a 378x481 baseline JPEG of dark rough
// stone. A tileable height map of layered value noise is lit from the top
// left; everything is integer arithmetic from a fixed seed, so the same build
// always writes the same bytes.
//
//   gen_background <output.jpg>

// jpeglib.h uses FILE and size_t without declaring them, so it must follow.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 378;
constexpr int kHeight = 481;
constexpr int kPeriod = 128;  // the texture repeats every kPeriod pixels both ways
constexpr int kQuality = 76;  // chosen for a file of about 26 KB

// xorshift32: small, and its sequence is fixed by the seed alone.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

// Smoothstep on a 0..256 fixed-point fraction.
int Ease(int t) {
    return t * t * (3 * 256 - 2 * t) / (256 * 256);
}

// One octave of value noise: random values on a lattice of `cell`-pixel
// squares, wrapping at kPeriod, eased in between. Returns 0..255.
class Octave {
public:
    Octave(int cell, Random& random) : cell_(cell), cells_(kPeriod / cell) {
        values_.resize(cells_ * cells_);
        for (int& v : values_) v = static_cast<int>(random.Next() >> 24);
    }

    int At(int x, int y) const {
        const int ix = x / cell_, iy = y / cell_;
        const int tx = Ease((x % cell_) * 256 / cell_);
        const int ty = Ease((y % cell_) * 256 / cell_);
        const int ix1 = (ix + 1) % cells_, iy1 = (iy + 1) % cells_;
        const int top = Lerp(Value(ix, iy), Value(ix1, iy), tx);
        const int bottom = Lerp(Value(ix, iy1), Value(ix1, iy1), tx);
        return Lerp(top, bottom, ty);
    }

private:
    static int Lerp(int a, int b, int t) { return a + (b - a) * t / 256; }
    int Value(int ix, int iy) const { return values_[iy * cells_ + ix]; }

    int cell_;
    int cells_;
    std::vector<int> values_;
};

// Height of the stone surface over one period, 0..255 scaled by the weights.
std::vector<int> HeightMap() {
    struct Layer {
        int cell;
        int weight;
    };
    // Broad lumps for the stone, most weight in the fine grain.
    constexpr std::array<Layer, 6> kLayers{{
        {32, 2},
        {16, 3},
        {8, 4},
        {4, 4},
        {2, 3},
        {1, 2},
    }};
    Random random(0x4B495250u);
    std::vector<Octave> octaves;
    int total = 0;
    for (const Layer& layer : kLayers) {
        octaves.emplace_back(layer.cell, random);
        total += layer.weight;
    }
    std::vector<int> height(kPeriod * kPeriod);
    for (int y = 0; y < kPeriod; ++y) {
        for (int x = 0; x < kPeriod; ++x) {
            int sum = 0;
            for (std::size_t i = 0; i < kLayers.size(); ++i)
                sum += kLayers[i].weight * octaves[i].At(x, y);
            height[y * kPeriod + x] = sum / total;
        }
    }
    return height;
}

// Grey level of each pixel: a dark base, raised where the surface faces the
// light in the top left and lowered where it faces away.
std::vector<std::uint8_t> Render(const std::vector<int>& height) {
    auto h = [&](int x, int y) {
        x = (x + kPeriod) % kPeriod;
        y = (y + kPeriod) % kPeriod;
        return height[y * kPeriod + x];
    };
    constexpr int kBase = 28;
    std::vector<std::uint8_t> grey(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int px = x % kPeriod, py = y % kPeriod;
            const int slope = h(px + 1, py + 1) - h(px - 1, py - 1);
            int v = kBase + slope / 3 + (h(px, py) - 128) / 8;
            if (v < 0) v = 0;
            if (v > 255) v = 255;
            grey[y * kWidth + x] = static_cast<std::uint8_t>(v);
        }
    }
    return grey;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.jpg>\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> grey = Render(HeightMap());

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);  // reports and exits on failure
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);  // YCbCr, chroma halved both ways, JFIF header
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;  // integer DCT: identical output everywhere
    cinfo.density_unit = 1;         // dots per inch
    cinfo.X_density = 96;
    cinfo.Y_density = 96;

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(kWidth * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = &grey[cinfo.next_scanline * kWidth];
        for (int x = 0; x < kWidth; ++x) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = src[x];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    std::FILE* f = std::fopen(argv[1], "wb");
    bool ok = f && std::fwrite(buffer, 1, size, f) == size;
    if (f && std::fclose(f) != 0) ok = false;
    std::free(buffer);
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
