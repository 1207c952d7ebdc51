#include "vcl/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "vcl/Resources.h"
#include "vcl/Strings.h"
#include "vcl/System.h"

namespace vcl {

namespace {

namespace atlas = glyph_atlas;

constexpr const char* kResource = "GLYPHS";
constexpr int kDefaultHeight = -11;
// Heights beyond any screen are a caller's error, not a size to approximate.
constexpr int kMaxHeight = 2000;
// Larger lines are a runaway string or a damaged atlas; refusing them keeps
// the mask's size sane.
constexpr std::int64_t kMaxLineWidth = 1 << 20;
constexpr std::int64_t kMaxMaskPixels = 1 << 26;
// Bounds for a glyph's numbers, far above any real glyph, so that sums over a
// line cannot overflow.
constexpr int kMaxMetric = 1024;
constexpr std::uint32_t kReplacement = '?';
// Simulated italic slants by tan 12 degrees, 16.16 fixed point.
constexpr std::int64_t kItalicSlant = 0x366A;

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
int I16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(U16(p));
}
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void Damaged(const std::string& why) {
    throw EReadError(std::string("Glyph atlas ") + kResource + " is damaged: " + why);
}

bool IsComicFace(const std::string& face) {
    return SameText(face, "Comic Sans MS");
}

// Decodes one character and steps past it; a malformed sequence gives U+FFFD.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
    const Utf8Char ch = DecodeUtf8(s, i);
    i += ch.length;
    return ch.code;
}

struct Glyph {
    int advance = 0, left = 0, top = 0, width = 0, height = 0;
    const std::uint8_t* alpha = nullptr;
};

// One face, weight and size of the atlas. The directory entry is checked when
// the atlas is opened, the glyph table when the font is first used, so that
// drawing with one font reads only that font's part of the atlas.
struct Font {
    int face = 0, bold = 0, em = 0, flags = 0;
    int lineHeight = 0, ascent = 0, underlineTop = 0, underlineThickness = 0;
    const std::uint8_t* glyphs = nullptr;
    std::uint32_t glyphCount = 0;
    const std::uint8_t* pixels = nullptr;
    std::uint32_t pixelsSize = 0;
    bool checked = false;

    std::string Name() const {
        return std::string(face == atlas::kComic ? "comic" : "sans") + (bold ? " bold " : " ") +
               std::to_string(em);
    }

    Glyph At(std::uint32_t index) const {
        const std::uint8_t* p = glyphs + static_cast<std::size_t>(index) * atlas::kGlyphSize;
        return Glyph{I16(p + 4), I16(p + 6), I16(p + 8), p[10], p[11], pixels + U32(p + 12)};
    }

    std::optional<Glyph> Find(std::uint32_t code) const {
        std::uint32_t lo = 0, hi = glyphCount;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            const std::uint32_t at =
                U32(glyphs + static_cast<std::size_t>(mid) * atlas::kGlyphSize);
            if (at == code) return At(mid);
            if (at < code) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return std::nullopt;
    }

    void Check() {
        std::int64_t previous = -1;
        for (std::uint32_t i = 0; i < glyphCount; ++i) {
            const std::uint8_t* p = glyphs + static_cast<std::size_t>(i) * atlas::kGlyphSize;
            const std::uint32_t code = U32(p);
            if (code <= previous || code > 0x10FFFF) Damaged(Name() + " glyphs are out of order");
            previous = code;
            const int advance = I16(p + 4), left = I16(p + 6), top = I16(p + 8);
            if (advance < 0 || advance > kMaxMetric || std::abs(left) > kMaxMetric ||
                std::abs(top) > kMaxMetric)
                Damaged(Name() + " has a glyph out of proportion");
            const std::uint64_t end = std::uint64_t{U32(p + 12)} + std::uint64_t{p[10]} * p[11];
            if (end > pixelsSize) Damaged(Name() + " has a glyph beyond its pixels");
        }
        if (!Find(kReplacement)) Damaged(Name() + " has no '?'");
        checked = true;
    }
};

class Atlas {
public:
    explicit Atlas(const ResourceData& res) : data_(res.data), size_(res.size) {
        if (data_ == nullptr || size_ < atlas::kHeaderSize) Damaged("too short");
        if (!std::equal(std::begin(atlas::kMagic), std::end(atlas::kMagic), data_,
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            Damaged("not an atlas");
        if (U16(data_ + 4) != atlas::kVersion) Damaged("version " + std::to_string(U16(data_ + 4)));
        const std::size_t count = U16(data_ + 6);
        if (atlas::kHeaderSize + count * atlas::kFontSize > size_) Damaged("directory cut short");

        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = data_ + atlas::kHeaderSize + i * atlas::kFontSize;
            Font f;
            f.face = p[0];
            f.bold = p[1];
            f.em = p[2];
            f.flags = p[3];
            f.lineHeight = I16(p + 4);
            f.ascent = I16(p + 6);
            f.underlineTop = I16(p + 8);
            f.underlineThickness = I16(p + 10);
            f.glyphCount = U32(p + 12);
            const std::uint64_t table = U32(p + 16), pixels = U32(p + 20);
            f.pixelsSize = U32(p + 24);
            const std::string name = "font " + std::to_string(i);
            if (f.face > atlas::kComic || f.bold > 1 || f.em == 0 || (f.flags & ~atlas::kSlanted))
                Damaged(name + " is of no face");
            if (f.lineHeight <= 0 || f.lineHeight > kMaxMetric || f.ascent < 0 ||
                f.ascent > f.lineHeight || f.underlineTop < 0 || f.underlineTop > kMaxMetric ||
                f.underlineThickness <= 0 || f.underlineThickness > kMaxMetric)
                Damaged(name + " has impossible metrics");
            if (table + std::uint64_t{f.glyphCount} * atlas::kGlyphSize > size_ ||
                pixels + f.pixelsSize > size_)
                Damaged(name + " lies beyond the atlas");
            for (const Font& other : fonts_)
                if (other.face == f.face && other.bold == f.bold && other.em == f.em)
                    Damaged(name + " repeats " + other.Name());
            f.glyphs = data_ + table;
            f.pixels = data_ + pixels;
            fonts_.push_back(f);
        }
        for (int face : {atlas::kSans, atlas::kComic})
            for (int bold : {0, 1})
                if (std::none_of(fonts_.begin(), fonts_.end(),
                                 [&](const Font& f) { return f.face == face && f.bold == bold; }))
                    Damaged("a face or weight is missing");
    }

    bool Holds(const ResourceData& res) const { return res.data == data_ && res.size == size_; }

    // The font nearest the request: by em height for a negative height, by
    // line height for a positive one; of two as near, the smaller.
    Font& Pick(const FontSpec& request) {
        const int height = request.height == 0 ? kDefaultHeight : request.height;
        if (height < -kMaxHeight || height > kMaxHeight)
            throw Exception("Font height " + std::to_string(request.height) + " is out of range");
        const int face = IsComicFace(request.face) ? atlas::kComic : atlas::kSans;
        const int bold = request.bold ? 1 : 0;
        Font* best = nullptr;
        auto distance = [height](const Font& f) {
            return height < 0 ? std::abs(f.em + height) : std::abs(f.lineHeight - height);
        };
        for (Font& f : fonts_) {
            if (f.face != face || f.bold != bold) continue;
            if (best == nullptr || distance(f) < distance(*best) ||
                (distance(f) == distance(*best) && f.em < best->em))
                best = &f;
        }
        if (!best->checked) best->Check();
        return *best;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::vector<Font> fonts_;
};

std::mutex atlasMutex;
std::unique_ptr<Atlas> openAtlas;

// The caller holds atlasMutex. Opens the atlas once, and again when a test
// swaps in other data under its name.
Font& FontFor(const FontSpec& request) {
    const ResourceData res = GetResource(kResource);
    if (!openAtlas || !openAtlas->Holds(res)) {
        openAtlas.reset();
        openAtlas = std::make_unique<Atlas>(res);
    }
    return openAtlas->Pick(request);
}

// Calls fn(glyph, pen) for each character of the text, glyph after glyph at
// their advances with no kerning, as GDI lays a line out. The text ends at a
// NUL, as the strings of the forms do.
template <typename Fn>
void ForEachGlyph(const Font& font, const std::string& utf8, Fn fn) {
    std::int64_t pen = 0;
    for (std::size_t i = 0; i < utf8.size() && utf8[i] != '\0';) {
        const std::uint32_t code = NextCodePoint(utf8, i);
        std::optional<Glyph> glyph = font.Find(code);
        if (!glyph) glyph = font.Find(kReplacement);
        fn(*glyph, pen);
        pen += glyph->advance;
        if (pen > kMaxLineWidth) throw Exception("Text is too long to draw");
    }
}

// The box of a line: every glyph's box, widened by the slant for italic, and
// the pen's travel. Glyph positions count from the pen's start at the top of
// the line, which sits at (originX, originY) in the box.
struct Line {
    int width = 0, height = 0, originX = 0, originY = 0;
    int slant = 0;  // how far italic moves the top of the line right
};

Line Measure(const Font& font, const FontSpec& request, const std::string& utf8) {
    Line line;
    if (request.italic && !(font.flags & atlas::kSlanted))
        line.slant = static_cast<int>((kItalicSlant * font.lineHeight) >> 16);
    std::int64_t minX = 0, maxX = 0, end = 0;
    int minY = 0, maxY = font.lineHeight;
    if (request.underline) maxY = std::max(maxY, font.underlineTop + font.underlineThickness);
    ForEachGlyph(font, utf8, [&](const Glyph& g, std::int64_t pen) {
        minX = std::min(minX, pen + g.left);
        maxX = std::max(maxX, pen + g.left + g.width + line.slant);
        minY = std::min(minY, g.top);
        maxY = std::max(maxY, g.top + g.height);
        end = pen + g.advance;
    });
    line.originX = static_cast<int>(-minX);
    line.originY = -minY;
    line.height = maxY - minY;
    line.width = static_cast<int>(std::max(maxX, end) - minX);
    return line;
}

// Slants the mask's rows right, the more the higher they are above the bottom
// of the line, sharing each pixel between the two it falls across.
void Slant(TextMask& mask, int bottom, int slant) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(mask.width));
    for (int y = 0; y < mask.height; ++y) {
        const std::int64_t shift = std::min<std::int64_t>(
            std::max(0, bottom - 1 - y) * kItalicSlant, std::int64_t{slant} << 16);
        const int whole = static_cast<int>(shift >> 16);
        const int part = static_cast<int>((shift & 0xFFFF) >> 8);  // 0..255
        std::uint8_t* out = mask.alpha.data() + static_cast<std::size_t>(y) * mask.width;
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x + whole < mask.width; ++x) {
            const int a = out[x];
            if (a == 0) continue;
            const int moved = a * part / 255;
            row[x + whole] = static_cast<std::uint8_t>(std::min(255, row[x + whole] + a - moved));
            if (x + whole + 1 < mask.width) row[x + whole + 1] = static_cast<std::uint8_t>(moved);
        }
        std::copy(row.begin(), row.end(), out);
    }
}

}  // namespace

TextMask RenderText(const FontSpec& request, const std::string& utf8) {
    std::lock_guard lock(atlasMutex);
    const Font& font = FontFor(request);
    const Line line = Measure(font, request, utf8);

    TextMask mask;
    mask.height = line.height;
    // Text without extent (empty, or only characters that take no room)
    // draws nothing.
    if (line.width == 0) return mask;
    if (std::int64_t{line.width} * line.height > kMaxMaskPixels)
        throw Exception("Text is too large to draw");
    mask.width = line.width;
    mask.alpha.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    ForEachGlyph(font, utf8, [&](const Glyph& g, std::int64_t pen) {
        const int x0 = line.originX + static_cast<int>(pen) + g.left, y0 = line.originY + g.top;
        for (int y = 0; y < g.height; ++y) {
            const std::uint8_t* src = g.alpha + static_cast<std::size_t>(y) * g.width;
            std::uint8_t* dst =
                mask.alpha.data() + static_cast<std::size_t>(y0 + y) * mask.width + x0;
            // Neighbours' edges that overlap combine by bitwise or, as in the
            // renderer the atlas comes from, so lines match its pixels.
            for (int x = 0; x < g.width; ++x) dst[x] |= src[x];
        }
    });
    if (line.slant > 0) Slant(mask, line.originY + font.lineHeight, line.slant);
    if (request.underline) {
        const int top = line.originY + font.underlineTop;
        const int bottom = std::min(mask.height, top + font.underlineThickness);
        for (int y = top; y < bottom; ++y)
            std::fill_n(mask.alpha.data() + static_cast<std::size_t>(y) * mask.width, mask.width,
                        std::uint8_t{255});
    }
    return mask;
}

int TextWidth(const FontSpec& request, const std::string& utf8) {
    std::lock_guard lock(atlasMutex);
    const Line line = Measure(FontFor(request), request, utf8);
    return line.width;
}

int TextHeight(const FontSpec& request) {
    std::lock_guard lock(atlasMutex);
    const Font& font = FontFor(request);
    if (!request.underline) return font.lineHeight;
    return std::max(font.lineHeight, font.underlineTop + font.underlineThickness);
}

}  // namespace vcl
