// Renders the glyphs the game draws its text with into the glyph atlas (layout
// in vcl/Text.h), so that the game itself needs no font renderer. Each face is
// rendered as GDI shows it: 72 dpi, so that a size in points is the em in
// pixels; normal hinting; anti-aliased coverage; each weight from its own cut.
// FreeType alone does it, so that building needs no window system's files.
//
//   gen_glyphs [--ems A,B,... | --only FONT:EM,...] <atlas> <sans.ttf> <sans-bold.ttf>
//              <comic.ttf> <comic-bold.ttf>
//
// --ems renders only those sizes (a program that draws only its forms' texts
// needs no others); by default every size from 8 to 24. --only renders just
// the fonts named, each FONT one of sans, sans-bold, comic, comic-bold, for a
// program whose download counts, which carries nothing it never draws.
//
// The same fonts and FreeType give the same atlas, byte for byte.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

void Check(FT_Error error, const std::string& what) {
    if (error != 0) Fail(what + " (FreeType error " + std::to_string(error) + ")");
}

// 26.6 fixed point to whole pixels, rounding down or up.
int Floor26(FT_Long v) {
    return static_cast<int>((v & -64) / 64);
}
int Ceil26(FT_Long v) {
    return static_cast<int>(((v + 63) & -64) / 64);
}

class Library {
public:
    Library() { Check(FT_Init_FreeType(&library_), "Cannot start FreeType"); }
    ~Library() { FT_Done_FreeType(library_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

using FacePtr = std::unique_ptr<FT_FaceRec, decltype(&FT_Done_Face)>;

// A face at an em of `em` pixels (points at 72 dpi), with a Unicode map.
FacePtr Open(FT_Library library, const std::string& path, int em) {
    FT_Face face = nullptr;
    Check(FT_New_Face(library, path.c_str(), 0, &face), "Cannot open " + path);
    FacePtr owned(face, &FT_Done_Face);
    if (!FT_IS_SCALABLE(face)) Fail(path + " is not a scalable font");
    Check(FT_Select_Charmap(face, FT_ENCODING_UNICODE), path + " has no Unicode map");
    Check(FT_Set_Char_Size(face, 0, em * 64, 0, 0), "Cannot size " + path);
    return owned;
}

// A length of the face's design units in whole pixels at its size.
FT_Long Scaled(FT_Face face, FT_Long units) {
    return FT_MulFix(units, face->size->metrics.y_scale);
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

// The glyph's box is its hinted bitmap's, placed from the line's top (the
// ascent above the baseline); the advance is the hinted one, rounded up.
Glyph RenderGlyph(FT_Face face, int ascent, std::uint32_t code) {
    Glyph g;
    g.code = code;
    const std::string name = "U+" + std::to_string(code);
    Check(FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL), "Cannot load " + name);
    FT_GlyphSlot slot = face->glyph;
    Check(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), "Cannot render " + name);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        Fail(name + " is not rendered as coverage");
    g.advance = Ceil26(slot->metrics.horiAdvance);
    g.left = slot->bitmap_left;
    g.top = ascent - slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    if (g.width > 255 || g.height > 255) Fail("Glyph " + name + " is too large for the atlas");
    g.alpha.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::copy(row, row + g.width, g.alpha.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
    }
    return g;
}

// The line's metrics: ascent and height rounded up from the face's design;
// the underline's offset and thickness rounded down, at least one row, its
// top row counted from the line's top.
void Measure(FT_Face face, Font* out) {
    out->ascent = Ceil26(Scaled(face, face->ascender));
    out->lineHeight = Ceil26(Scaled(face, face->ascender - face->descender));
    const int offset = Floor26(Scaled(face, face->underline_position));
    out->underlineThickness = std::max(1, Floor26(Scaled(face, face->underline_thickness)));
    out->underlineTop = std::max(0, out->ascent - offset - 1);
}

Font RenderFont(FT_Library library, const std::string& path, int face, bool bold, int em) {
    FacePtr font = Open(library, path, em);

    Font out;
    out.face = face;
    out.bold = bold ? 1 : 0;
    // A face that slants already is left as it is by italic.
    if (font->style_flags & FT_STYLE_FLAG_ITALIC) out.flags |= atlas::kSlanted;
    out.em = em;
    Measure(font.get(), &out);

    for (std::uint32_t code : CodePoints()) {
        if (code == 0xAD) {
            // Shaping hides the soft hyphen, the one default-ignorable
            // character here: it takes no room and draws nothing.
            out.glyphs.push_back(Glyph{code, 0, 0, 0, 0, 0, {}});
        } else if (FT_Get_Char_Index(font.get(), code) != 0) {
            out.glyphs.push_back(RenderGlyph(font.get(), out.ascent, code));
        } else if (code == 0xA0) {
            // A face without the no-break space spaces it as a space.
            Glyph space = RenderGlyph(font.get(), out.ascent, ' ');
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

// The sizes of --ems: whole numbers from kMinEm to kMaxEm, comma-separated.
std::vector<int> ParseEms(const std::string& text) {
    std::vector<int> ems;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        char* end = nullptr;
        const long em = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || em < kMinEm || em > kMaxEm)
            Fail("--ems takes sizes from " + std::to_string(kMinEm) + " to " +
                 std::to_string(kMaxEm) + ", not \"" + item + "\"");
        if (std::find(ems.begin(), ems.end(), em) == ems.end()) ems.push_back(static_cast<int>(em));
        at = comma + 1;
    }
    return ems;
}

// The fonts of --only, as indexes of the font files with their sizes, in the
// order given.
std::vector<std::pair<int, int>> ParseOnly(const std::string& text) {
    static const char* const kNames[] = {"sans", "sans-bold", "comic", "comic-bold"};
    std::vector<std::pair<int, int>> fonts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t colon = item.find(':');
        const std::string name = item.substr(0, colon);
        const auto known = std::find(std::begin(kNames), std::end(kNames), name);
        if (colon == std::string::npos || known == std::end(kNames))
            Fail("--only takes FONT:EM, FONT one of sans, sans-bold, comic, comic-bold, not \"" +
                 item + "\"");
        const std::pair<int, int> font(static_cast<int>(known - std::begin(kNames)),
                                       ParseEms(item.substr(colon + 1)).at(0));
        if (std::find(fonts.begin(), fonts.end(), font) == fonts.end()) fonts.push_back(font);
        at = comma + 1;
    }
    return fonts;
}

// The sizes forms use most, 8 and 10 point, first and every face of a size
// together, so that the glyphs a window draws share few pages.
std::vector<int> AllEms() {
    std::vector<int> ems = {11, 13};
    for (int em = kMinEm; em <= kMaxEm; ++em)
        if (em != 11 && em != 13) ems.push_back(em);
    return ems;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<int> ems;
    std::vector<std::pair<int, int>> only;
    try {
        if (args.size() >= 2 && args[0] == "--ems") {
            ems = ParseEms(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.size() >= 2 && args[0] == "--only") {
            only = ParseOnly(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else {
            ems = AllEms();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_glyphs: %s\n", e.what());
        return 2;
    }
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: %s [--ems A,B,... | --only FONT:EM,...] <atlas> <sans.ttf> "
                     "<sans-bold.ttf> <comic.ttf> <comic-bold.ttf>\n",
                     argv[0]);
        return 2;
    }
    int status = 0;
    try {
        Library library;
        struct Variant {
            const char* path;
            int face;
            bool bold;
        } variants[] = {
            {args[1].c_str(), atlas::kSans, false},
            {args[2].c_str(), atlas::kSans, true},
            {args[3].c_str(), atlas::kComic, false},
            {args[4].c_str(), atlas::kComic, true},
        };
        std::vector<Font> fonts;
        for (int em : ems)
            for (const Variant& v : variants)
                fonts.push_back(RenderFont(library.get(), v.path, v.face, v.bold, em));
        for (const auto& [variant, em] : only) {
            const Variant& v = variants[variant];
            fonts.push_back(RenderFont(library.get(), v.path, v.face, v.bold, em));
        }
        WriteFile(args[0], Serialize(fonts));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_glyphs: %s\n", e.what());
        status = 1;
    }
    return status;
}
