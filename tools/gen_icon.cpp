// Writes the program icon: an L of four green blocks on a transparent 32x32
// square, as a Windows .ico (the window icon), as a PNG and as an SVG of the
// same drawing (the desktop icon theme, at 32x32 and at any other size).
//
//   gen_icon <output.ico> <output.png> <output.svg>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kBlock = 10;
// Three rows by two columns of blocks, centred.
constexpr int kLeft = (kSize - 2 * kBlock) / 2;
constexpr int kTop = (kSize - 3 * kBlock) / 2;

struct Rgba {
    std::uint8_t r, g, b, a;
};

using Image = std::array<Rgba, kSize * kSize>;  // row 0 at the top

// Block positions in (column, row): a column of three and one to the right
// of the lowest.
constexpr int kCells[4][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}};

constexpr Rgba kOutline{0, 56, 0, 255};
constexpr Rgba kTopShade{0, 110, 0, 255};
constexpr Rgba kBottomShade{128, 224, 128, 255};

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, int t, int span) {
    return static_cast<std::uint8_t>((a * (span - t) + b * t + span / 2) / span);
}

Image Draw() {
    Image image{};  // all transparent black
    for (const auto& cell : kCells) {
        const int ox = kLeft + cell[0] * kBlock;
        const int oy = kTop + cell[1] * kBlock;
        for (int y = 0; y < kBlock; ++y) {
            for (int x = 0; x < kBlock; ++x) {
                Rgba px = kOutline;
                const bool edge = x == 0 || y == 0 || x == kBlock - 1 || y == kBlock - 1;
                if (!edge) {
                    // Dark along the top, light along the bottom.
                    const int t = y - 1, span = kBlock - 3;
                    px = {Mix(kTopShade.r, kBottomShade.r, t, span),
                          Mix(kTopShade.g, kBottomShade.g, t, span),
                          Mix(kTopShade.b, kBottomShade.b, t, span), 255};
                }
                image[(oy + y) * kSize + ox + x] = px;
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

std::string Ico(const Image& image) {
    constexpr std::uint32_t kXorBytes = kSize * kSize * 4;
    constexpr std::uint32_t kMaskRow = (kSize + 31) / 32 * 4;  // 1 bit a pixel, 32-bit aligned
    constexpr std::uint32_t kImageBytes = 40 + kXorBytes + kMaskRow * kSize;
    std::string out;
    // ICONDIR with one entry.
    Put16(out, 0);
    Put16(out, 1);  // icon, not cursor
    Put16(out, 1);
    out += static_cast<char>(kSize);
    out += static_cast<char>(kSize);
    out += '\0';    // no palette
    out += '\0';    // reserved
    Put16(out, 1);  // planes
    Put16(out, 32);
    Put32(out, kImageBytes);
    Put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the XOR and AND bitmaps together.
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, 2 * kSize);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // BI_RGB
    Put32(out, kImageBytes - 40);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const Rgba& px = image[y * kSize + x];
            out += static_cast<char>(px.b);
            out += static_cast<char>(px.g);
            out += static_cast<char>(px.r);
            out += static_cast<char>(px.a);
        }
    }
    // AND mask: set where transparent, for readers that ignore the alpha.
    for (int y = kSize - 1; y >= 0; --y) {
        for (std::uint32_t byte = 0; byte < kMaskRow; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = static_cast<int>(byte) * 8 + bit;
                if (x < kSize && image[y * kSize + x].a == 0) bits |= 0x80u >> bit;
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

// The scanlines go into stored (uncompressed) deflate blocks: the picture is
// tiny, and this needs no compression library.
std::string Png(const Image& image) {
    std::string raw;
    for (int y = 0; y < kSize; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < kSize; ++x) {
            const Rgba& px = image[y * kSize + x];
            raw += static_cast<char>(px.r);
            raw += static_cast<char>(px.g);
            raw += static_cast<char>(px.b);
            raw += static_cast<char>(px.a);
        }
    }
    std::string zlib = "\x78\x01";  // deflate, 32K window, no preset dictionary
    for (std::size_t at = 0; at < raw.size(); at += 0xFFFF) {
        const std::size_t len = std::min<std::size_t>(raw.size() - at, 0xFFFF);
        zlib += static_cast<char>(at + len == raw.size() ? 1 : 0);  // final flag, stored type
        Put16(zlib, static_cast<unsigned>(len));
        Put16(zlib, static_cast<unsigned>(~len & 0xFFFF));
        zlib.append(raw, at, len);
    }
    PutBig32(zlib, Adler32(raw));

    std::string header;
    PutBig32(header, kSize);
    PutBig32(header, kSize);
    header += '\x08';                // bits per channel
    header += '\x06';                // RGBA
    header += std::string(3, '\0');  // deflate, adaptive filtering, not interlaced

    std::string out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", "");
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
    const int inside = kBlock - 2;
    char stops[160];
    std::snprintf(stops, sizeof stops,
                  "<stop offset=\"%g\" stop-color=\"%s\"/><stop offset=\"%g\" stop-color=\"%s\"/>",
                  0.5 / inside, Hex(kTopShade).c_str(), (inside - 0.5) / inside,
                  Hex(kBottomShade).c_str());
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kSize) + "\" height=\"" + std::to_string(kSize) +
                      "\" viewBox=\"0 0 " + std::to_string(kSize) + " " + std::to_string(kSize) +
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

bool Write(const char* path, const std::string& data) {
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::perror(path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output.ico> <output.png> <output.svg>\n", argv[0]);
        return 2;
    }
    const Image image = Draw();
    if (!Write(argv[1], Ico(image)) || !Write(argv[2], Png(image)) || !Write(argv[3], Svg()))
        return 1;
    return 0;
}
