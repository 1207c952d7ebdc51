// Renders the glyphs the game draws its text with into the glyph atlas (layout
// in vcl/Text.h), so that the game itself needs no font renderer. Each face is
// rendered as GDI shows it: 72 dpi, so that a size in points is the em in
// pixels; normal hinting; anti-aliased coverage; each weight from its own cut.
//
//   gen_glyphs <atlas> <sans.ttf> <sans-bold.ttf> <comic.ttf> <comic-bold.ttf>
//
// The same fonts and renderer give the same atlas, byte for byte.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/Text.h"

namespace {

namespace atlas = vcl::glyph_atlas;

// Forms ask for -11 and -13, and -22 for the message box sign; a few sizes
// around them serve forms edited later.
constexpr int kMinEm = 8;
constexpr int kMaxEm = 24;

std::vector<std::uint32_t> CodePoints() {
    std::vector<std::uint32_t> points;
    auto range = [&points](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t c = first; c <= last; ++c) points.push_back(c);
    };
    range(0x20, 0x7E);    // ASCII
    range(0xA0, 0xFF);    // Latin-1, with « » ×
    range(0x400, 0x45F);  // Cyrillic
    // Dashes, quotes, bullet, ellipsis and the numero sign of Russian text.
    for (std::uint32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2116})
        points.push_back(c);
    return points;
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::string TtfFail(const std::string& what) {
    return what + ": " + TTF_GetError();
}

using FontPtr = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;
using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

FontPtr Open(const std::string& path, int em, int style) {
    FontPtr font(TTF_OpenFont(path.c_str(), em), &TTF_CloseFont);
    if (!font) Fail(TtfFail("Cannot open " + path));
    TTF_SetFontStyle(font.get(), style);
    TTF_SetFontHinting(font.get(), TTF_HINTING_NORMAL);
    return font;
}

std::string Utf8(std::uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The coverage of a rendered surface, row after row.
struct Coverage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
    int At(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
};

Coverage Render(TTF_Font* font, const std::string& text) {
    SurfacePtr surface(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}),
                       &SDL_FreeSurface);
    if (!surface) Fail(TtfFail("Cannot render \"" + text + "\""));
    const SDL_PixelFormat* format = surface->format;
    if (format->BytesPerPixel != 4 || format->Amask == 0) Fail("Rendered pixels have no alpha");
    if (SDL_MUSTLOCK(surface.get()) && SDL_LockSurface(surface.get()) != 0)
        Fail(std::string("Cannot read rendered pixels: ") + SDL_GetError());
    Coverage out{surface->w, surface->h, {}};
    out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
    const auto* base = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + y * surface->pitch);
        for (int x = 0; x < out.width; ++x)
            out.alpha[static_cast<std::size_t>(y) * out.width + x] = static_cast<std::uint8_t>(
                ((row[x] & format->Amask) >> format->Ashift) << format->Aloss);
    }
    if (SDL_MUSTLOCK(surface.get())) SDL_UnlockSurface(surface.get());
    return out;
}

struct Glyph {
    std::uint32_t code = 0;
    int advance = 0, left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
};

struct Font {
    int face = 0, bold = 0, em = 0, flags = 0;
    int lineHeight = 0, ascent = 0, underlineTop = 0, underlineThickness = 0;
    std::vector<Glyph> glyphs;
};

// The glyph's box is where the renderer places its bitmap in a line and what
// it measures lines by; the coverage is cut from a line of the glyph alone,
// so that it is exactly what that line shows.
Glyph RenderGlyph(TTF_Font* font, std::uint32_t code) {
    Glyph g;
    g.code = code;
    int minx = 0, maxx = 0, miny = 0, maxy = 0;
    if (TTF_GlyphMetrics32(font, code, &minx, &maxx, &miny, &maxy, &g.advance) != 0)
        Fail(TtfFail("No metrics for U+" + std::to_string(code)));
    g.left = minx;
    g.top = TTF_FontAscent(font) - maxy;
    g.width = maxx - minx;
    g.height = maxy - miny;
    if (g.width < 0 || g.width > 255 || g.height < 0 || g.height > 255)
        Fail("Glyph U+" + std::to_string(code) + " is too large for the atlas");

    // A line of the glyph alone is as wide as its box and the pen's travel
    // make it, which checks the advance against the shaper's.
    int lineWidth = 0, lineHeight = 0;
    if (TTF_SizeUTF8(font, Utf8(code).c_str(), &lineWidth, &lineHeight) != 0)
        Fail(TtfFail("Cannot measure U+" + std::to_string(code)));
    if (lineWidth != std::max(g.left + g.width, g.advance) - std::min(0, g.left))
        Fail("Glyph U+" + std::to_string(code) + " is spaced apart from its line");

    g.alpha.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    if (g.width == 0 || g.height == 0) return g;

    const Coverage line = Render(font, Utf8(code));
    const int x0 = std::max(0, -g.left) + g.left, y0 = std::max(0, -g.top) + g.top;
    if (x0 + g.width > line.width || y0 + g.height > line.height)
        Fail("Glyph U+" + std::to_string(code) + " is outside its line");
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x) {
            const bool inside = x >= x0 && x < x0 + g.width && y >= y0 && y < y0 + g.height;
            if (inside) {
                g.alpha[static_cast<std::size_t>(y - y0) * g.width + (x - x0)] =
                    static_cast<std::uint8_t>(line.At(x, y));
            } else if (line.At(x, y) != 0) {
                Fail("Glyph U+" + std::to_string(code) + " inks outside its box");
            }
        }
    return g;
}

Font RenderFont(const std::string& path, int face, bool bold, int em) {
    FontPtr font = Open(path, em, TTF_STYLE_NORMAL);

    Font out;
    out.face = face;
    out.bold = bold ? 1 : 0;
    // A face that slants already is left as it is by italic.
    if (TTF_GetFontStyle(font.get()) & TTF_STYLE_ITALIC) out.flags |= atlas::kSlanted;
    out.em = em;
    out.lineHeight = TTF_FontHeight(font.get());
    out.ascent = TTF_FontAscent(font.get());

    // The underline is what an underlined space draws.
    FontPtr underlined = Open(path, em, TTF_STYLE_UNDERLINE);
    const Coverage line = Render(underlined.get(), " ");
    for (int y = 0; y < line.height; ++y) {
        if (line.At(0, y) == 0) continue;
        if (out.underlineThickness == 0) out.underlineTop = y;
        ++out.underlineThickness;
    }
    if (out.underlineThickness == 0) Fail("No underline in " + path);

    for (std::uint32_t code : CodePoints()) {
        if (code == 0xAD) {
            // The shaper hides the soft hyphen, the one default-ignorable
            // character here: it takes no room and draws nothing.
            out.glyphs.push_back(Glyph{code, 0, 0, 0, 0, 0, {}});
        } else if (TTF_GlyphIsProvided32(font.get(), code)) {
            out.glyphs.push_back(RenderGlyph(font.get(), code));
        } else if (code == 0xA0) {
            // A face without the no-break space spaces it as a space.
            Glyph space = RenderGlyph(font.get(), ' ');
            space.code = code;
            out.glyphs.push_back(space);
        }
        // Any other character the face lacks is left out; the game draws '?'.
    }
    const bool hasQuestion = std::any_of(out.glyphs.begin(), out.glyphs.end(),
                                         [](const Glyph& g) { return g.code == '?'; });
    if (!hasQuestion) Fail(path + " has no '?'");
    return out;
}

class Writer {
public:
    void U8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void I16(int v) {
        if (v < -32768 || v > 32767) Fail("Value out of range: " + std::to_string(v));
        U16(static_cast<unsigned>(v) & 0xFFFF);
    }
    void U32(std::size_t v) {
        if (v > 0xFFFFFFFFu) Fail("The atlas is too large");
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Serialize(const std::vector<Font>& fonts) {
    Writer w;
    for (char c : atlas::kMagic) w.U8(static_cast<unsigned char>(c));
    w.U16(atlas::kVersion);
    w.U16(static_cast<unsigned>(fonts.size()));

    std::size_t offset = atlas::kHeaderSize + fonts.size() * atlas::kFontSize;
    for (const Font& f : fonts) {
        std::size_t pixels = 0;
        for (const Glyph& g : f.glyphs) pixels += g.alpha.size();
        const std::size_t table = offset;
        offset += f.glyphs.size() * atlas::kGlyphSize;
        w.U8(static_cast<unsigned>(f.face));
        w.U8(static_cast<unsigned>(f.bold));
        w.U8(static_cast<unsigned>(f.em));
        w.U8(static_cast<unsigned>(f.flags));
        w.I16(f.lineHeight);
        w.I16(f.ascent);
        w.I16(f.underlineTop);
        w.I16(f.underlineThickness);
        w.U32(f.glyphs.size());
        w.U32(table);
        w.U32(offset);
        w.U32(pixels);
        w.U32(0);
        offset += pixels;
    }
    for (const Font& f : fonts) {
        std::size_t pixel = 0;
        for (const Glyph& g : f.glyphs) {
            w.U32(g.code);
            w.I16(g.advance);
            w.I16(g.left);
            w.I16(g.top);
            w.U8(static_cast<unsigned>(g.width));
            w.U8(static_cast<unsigned>(g.height));
            w.U32(pixel);
            pixel += g.alpha.size();
        }
        for (const Glyph& g : f.glyphs)
            w.bytes.insert(w.bytes.end(), g.alpha.begin(), g.alpha.end());
    }
    if (w.bytes.size() != offset) Fail("Atlas layout mismatch");
    return std::move(w.bytes);
}

// Written beside the target and renamed over it, so that a failed run leaves
// no half atlas for the build to take as up to date.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) Fail("Cannot create " + temp);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(temp.c_str());
        Fail("Cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        Fail("Cannot rename " + temp + " to " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <atlas> <sans.ttf> <sans-bold.ttf> <comic.ttf> <comic-bold.ttf>\n",
                     argv[0]);
        return 2;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "gen_glyphs: %s\n", TtfFail("Cannot start the renderer").c_str());
        return 1;
    }
    int status = 0;
    try {
        struct Variant {
            const char* path;
            int face;
            bool bold;
        } variants[] = {
            {argv[2], atlas::kSans, false},
            {argv[3], atlas::kSans, true},
            {argv[4], atlas::kComic, false},
            {argv[5], atlas::kComic, true},
        };
        // The sizes forms use most, 8 and 10 point, first and every face of a
        // size together, so that the glyphs a window draws share few pages.
        std::vector<int> ems = {11, 13};
        for (int em = kMinEm; em <= kMaxEm; ++em)
            if (em != 11 && em != 13) ems.push_back(em);
        std::vector<Font> fonts;
        for (int em : ems)
            for (const Variant& v : variants)
                fonts.push_back(RenderFont(v.path, v.face, v.bold, em));
        WriteFile(argv[1], Serialize(fonts));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_glyphs: %s\n", e.what());
        status = 1;
    }
    TTF_Quit();
    return status;
}
