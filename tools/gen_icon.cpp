// Writes the program icon: an L of four green blocks on a transparent square.
// The 32x32 picture goes into a Windows .ico (the window icon) and a PNG; the
// other sizes of the desktop icon theme are PNGs of the same piece drawn for
// their size, each with whole-pixel edges and its own run of shades.
//
//   gen_icon <output.ico> <output.png> [<name.svg>] [<name-N.png>...] [<name.argb>]
//
// The .ico and the first PNG are 32x32; a PNG named with "-N" before ".png"
// is N x N, for N of 16 to 512; an .svg is the 32x32 drawing as shapes, for
// the theme's scalable size. A .argb file holds the sizes a window offers
// its desktop beside the 32x32 icon, as X11's _NET_WM_ICON lists them: for
// each, width, height and the pixels as 0xAARRGGBB, row after row, every
// number a little-endian 32-bit word.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct Image {
    int size = 0;
    std::vector<Rgba> pixels;  // row 0 at the top
    const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * size + x]; }
};

// Block positions in (column, row): a column of three and one to the right
// of the lowest.
constexpr int kCells[4][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}};

constexpr Rgba kOutline{0, 56, 0, 255};
constexpr Rgba kTopShade{0, 110, 0, 255};
constexpr Rgba kBottomShade{128, 224, 128, 255};

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, int t, int span) {
    return static_cast<std::uint8_t>((a * (span - t) + b * t + span / 2) / span);
}

// At 32 pixels a block is 10 wide with a 1-pixel outline; other sizes keep
// those proportions, rounded to whole pixels, and the piece stays centred.
Image Draw(int size) {
    const int block = (size * 10 + 16) / 32;
    const int outline = std::max(1, (size + 16) / 32);
    const int left = (size - 2 * block) / 2, top = (size - 3 * block) / 2;
    Image image{size, std::vector<Rgba>(static_cast<std::size_t>(size) * size, Rgba{0, 0, 0, 0})};
    for (const auto& cell : kCells) {
        const int ox = left + cell[0] * block;
        const int oy = top + cell[1] * block;
        for (int y = 0; y < block; ++y) {
            for (int x = 0; x < block; ++x) {
                Rgba px = kOutline;
                const bool edge =
                    x < outline || y < outline || x >= block - outline || y >= block - outline;
                if (!edge) {
                    // Dark along the top, light along the bottom.
                    const int t = y - outline, span = block - 2 * outline - 1;
                    px = {Mix(kTopShade.r, kBottomShade.r, t, span),
                          Mix(kTopShade.g, kBottomShade.g, t, span),
                          Mix(kTopShade.b, kBottomShade.b, t, span), 255};
                }
                image.pixels[static_cast<std::size_t>(oy + y) * size + ox + x] = px;
            }
        }
    }
    return image;
}

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The window icon: one 32-bit image with its 1-bit mask.
std::string Ico(const Image& image) {
    const int size = image.size;
    const std::uint32_t xorBytes = static_cast<std::uint32_t>(size * size * 4);
    const std::uint32_t maskRow = (size + 31) / 32 * 4;  // 1 bit a pixel, 32-bit aligned
    const std::uint32_t imageBytes = 40 + xorBytes + maskRow * size;
    std::string out;
    // ICONDIR with one entry.
    Put16(out, 0);
    Put16(out, 1);  // icon, not cursor
    Put16(out, 1);
    out += static_cast<char>(size);
    out += static_cast<char>(size);
    out += '\0';    // no palette
    out += '\0';    // reserved
    Put16(out, 1);  // planes
    Put16(out, 32);
    Put32(out, imageBytes);
    Put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the XOR and AND bitmaps together.
    Put32(out, 40);
    Put32(out, size);
    Put32(out, 2 * size);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // BI_RGB
    Put32(out, imageBytes - 40);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& px = image.At(x, y);
            out += static_cast<char>(px.b);
            out += static_cast<char>(px.g);
            out += static_cast<char>(px.r);
            out += static_cast<char>(px.a);
        }
    }
    // AND mask: set where transparent, for readers that ignore the alpha.
    for (int y = size - 1; y >= 0; --y) {
        for (std::uint32_t byte = 0; byte < maskRow; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = static_cast<int>(byte) * 8 + bit;
                if (x < size && image.At(x, y).a == 0) bits |= 0x80u >> bit;
            }
            out += static_cast<char>(bits);
        }
    }
    return out;
}

std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Adler32(const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    PutBig32(out, Crc32(body));
}

// Deflate with the fixed Huffman codes, where the only repeats looked for
// are runs of the previous byte: after the Sub filter the picture's runs of
// one colour are runs of zeros. Small, and the same bytes on every machine,
// which a compression library's version would not promise.
class Deflater {
public:
    std::string Compress(const std::string& data) {
        Bits(1, 1);  // the final block
        Bits(1, 2);  // fixed Huffman codes
        for (std::size_t i = 0; i < data.size();) {
            std::size_t run = 0;
            while (i > 0 && run < 258 && i + run < data.size() && data[i + run] == data[i - 1])
                ++run;
            if (run >= 3) {
                Length(static_cast<int>(run));
                Code(0, 5);  // distance 1
                i += run;
            } else {
                Symbol(static_cast<unsigned char>(data[i++]));
            }
        }
        Symbol(256);  // end of block
        if (count_ > 0) out_ += static_cast<char>(acc_ & 0xFF);
        return out_;
    }

private:
    // Plain values go least significant bit first, as deflate reads them.
    void Bits(unsigned value, int n) {
        for (int k = 0; k < n; ++k) {
            acc_ |= ((value >> k) & 1u) << count_;
            if (++count_ == 8) {
                out_ += static_cast<char>(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    // Huffman codes go most significant bit first.
    void Code(unsigned code, int n) {
        for (int k = n - 1; k >= 0; --k) Bits((code >> k) & 1u, 1);
    }
    void Symbol(int sym) {
        if (sym < 144) {
            Code(0x30 + sym, 8);
        } else if (sym < 256) {
            Code(0x190 + sym - 144, 9);
        } else if (sym < 280) {
            Code(sym - 256, 7);
        } else {
            Code(0xC0 + sym - 280, 8);
        }
    }
    void Length(int length) {
        static constexpr int kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int code = 28;
        while (kBase[code] > length) --code;
        Symbol(257 + code);
        Bits(static_cast<unsigned>(length - kBase[code]), kExtra[code]);
    }

    std::string out_;
    unsigned acc_ = 0;
    int count_ = 0;
};

std::string Png(const Image& image) {
    const int size = image.size;
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\1';  // filter: Sub, each byte less the one a pixel to its left
        for (int x = 0; x < size; ++x) {
            const Rgba& px = image.At(x, y);
            const Rgba left = x > 0 ? image.At(x - 1, y) : Rgba{0, 0, 0, 0};
            raw += static_cast<char>(px.r - left.r);
            raw += static_cast<char>(px.g - left.g);
            raw += static_cast<char>(px.b - left.b);
            raw += static_cast<char>(px.a - left.a);
        }
    }
    std::string zlib = "\x78\x01";  // deflate, 32K window, no preset dictionary
    zlib += Deflater().Compress(raw);
    PutBig32(zlib, Adler32(raw));

    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(size));
    PutBig32(header, static_cast<std::uint32_t>(size));
    header += '\x08';                // bits per channel
    header += '\x06';                // RGBA
    header += std::string(3, '\0');  // deflate, adaptive filtering, not interlaced

    std::string out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", "");
    return out;
}

bool Write(const char* path, const std::string& data) {
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::perror(path);
    return ok;
}

// The window's larger icons; 256 is left to the desktop's icon theme, which
// has it, as it would make the window's property half a megabyte.
constexpr int kWindowSizes[] = {16, 24, 48, 64, 128};

std::string Argb(const std::vector<int>& sizes) {
    std::string out;
    for (int size : sizes) {
        const Image image = Draw(size);
        Put32(out, static_cast<std::uint32_t>(size));
        Put32(out, static_cast<std::uint32_t>(size));
        for (const Rgba& px : image.pixels)
            Put32(out, static_cast<std::uint32_t>(px.a) << 24 | px.r << 16 | px.g << 8 | px.b);
    }
    return out;
}

std::string Hex(const Rgba& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The blocks of Draw as shapes: the outline, then the inside with the shade
// at the centres of its first and last pixel rows, as in the bitmap.
std::string Svg() {
    constexpr int kSize = 32, kBlock = (kSize * 10 + 16) / 32;
    constexpr int kLeft = (kSize - 2 * kBlock) / 2, kTop = (kSize - 3 * kBlock) / 2;
    const int inside = kBlock - 2;
    char stops[160];
    std::snprintf(stops, sizeof stops,
                  "<stop offset=\"%g\" stop-color=\"%s\"/><stop offset=\"%g\" stop-color=\"%s\"/>",
                  0.5 / inside, Hex(kTopShade).c_str(), (inside - 0.5) / inside,
                  Hex(kBottomShade).c_str());
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(kSize) + "\" height=\"" + std::to_string(kSize) + "\" viewBox=\"0 0 " +
        std::to_string(kSize) + " " + std::to_string(kSize) +
        "\">\n"
        "  <linearGradient id=\"shade\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">" +
        stops + "</linearGradient>\n";
    for (const auto& cell : kCells) {
        const std::string x = std::to_string(kLeft + cell[0] * kBlock);
        const std::string y = std::to_string(kTop + cell[1] * kBlock);
        const std::string x1 = std::to_string(kLeft + cell[0] * kBlock + 1);
        const std::string y1 = std::to_string(kTop + cell[1] * kBlock + 1);
        out += "  <rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + std::to_string(kBlock) +
               "\" height=\"" + std::to_string(kBlock) + "\" fill=\"" + Hex(kOutline) + "\"/>\n";
        out += "  <rect x=\"" + x1 + "\" y=\"" + y1 + "\" width=\"" + std::to_string(inside) +
               "\" height=\"" + std::to_string(inside) + "\" fill=\"url(#shade)\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The size a PNG's name asks for: "-N" before ".png", else 32.
int SizeOf(const std::string& path) {
    const std::size_t dot = path.rfind(".png"), dash = path.rfind('-');
    if (dot == std::string::npos || dash == std::string::npos || dash > dot) return 32;
    const std::string digits = path.substr(dash + 1, dot - dash - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 32;
    return std::atoi(digits.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s <output.ico> <output.png> [<name.svg>] [<name-N.png>...] [<name.argb>]\n",
            argv[0]);
        return 2;
    }
    if (!Write(argv[1], Ico(Draw(32))) || !Write(argv[2], Png(Draw(32)))) return 1;
    for (int i = 3; i < argc; ++i) {
        if (EndsWith(argv[i], ".svg")) {
            if (!Write(argv[i], Svg())) return 1;
            continue;
        }
        if (EndsWith(argv[i], ".argb")) {
            if (!Write(argv[i], Argb({std::begin(kWindowSizes), std::end(kWindowSizes)}))) return 1;
            continue;
        }
        const int size = SizeOf(argv[i]);
        if (size < 16 || size > 512) {
            std::fprintf(stderr, "%s: no size from 16 to 512 in the name\n", argv[i]);
            return 2;
        }
        if (!Write(argv[i], Png(Draw(size)))) return 1;
    }
    return 0;
}
