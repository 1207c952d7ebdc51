// Lines of text drawn from the glyph atlas built into the executable. A font is
// chosen by the face name and height a form stores; the result is a coverage
// mask that the canvas blends in its own colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

struct FontSpec {
    std::string face;
    // Negative: the character (em) height in pixels. Positive: the cell
    // height, ascent plus descent. Zero: the default, -11. The atlas holds
    // a range of sizes; any other height gets the nearest of them.
    int height = -11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Coverage of a rendered line of text: alpha 0..255 per pixel, width x height,
// row after row from the top. The width is TextWidth; the height is usually
// TextHeight, a little more when a glyph or the underline reaches lower.
struct TextMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
};

// All three throw EResNotFound when the glyph atlas is not built in,
// EReadError when it is damaged, and Exception for a height beyond any
// screen. Characters the atlas lacks, and malformed UTF-8, draw as '?'.
TextMask RenderText(const FontSpec& font, const std::string& utf8);
int TextWidth(const FontSpec& font, const std::string& utf8);
int TextHeight(const FontSpec& font);  // line height in pixels

// The glyph atlas, resource GLYPHS, which tools/gen_glyphs renders from the
// font files at build time. All numbers are little-endian.
//
//   header  magic[4], u16 version, u16 font count
//   font    u8 face, u8 bold, u8 em, u8 flags, i16 line height, i16 ascent,
//           i16 underline top, i16 underline thickness, u32 glyph count,
//           u32 glyph table offset, u32 pixels offset, u32 pixels size, u32 0
//   glyph   u32 code point, i16 advance, i16 left, i16 top, u8 width,
//           u8 height, u32 offset of its width x height alpha in the pixels
//
// Offsets of tables count from the start of the atlas. A glyph's left is from
// the pen position, its top from the top of the line; the glyphs of a font are
// sorted by code point.
namespace glyph_atlas {
inline constexpr char kMagic[4] = {'K', 'G', 'L', 'A'};
inline constexpr int kVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kFontSize = 32;
inline constexpr std::size_t kGlyphSize = 16;
enum Face : std::uint8_t { kSans = 0, kComic = 1 };
// A face drawn slanted already: italic leaves it as it is.
inline constexpr std::uint8_t kSlanted = 1;
}  // namespace glyph_atlas

}  // namespace vcl
