// Lines of text rendered from the fonts built into the executable. A font is
// chosen by the face name and height a form stores; the result is a coverage
// mask that the canvas blends in its own colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

struct FontSpec {
    std::string face;
    // Negative: the character (em) height in pixels. Positive: the cell
    // height, ascent plus descent. Zero: the default, -11.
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

// All three throw EResNotFound when the font resource is not built in, and
// Exception for a height beyond any screen or a font the renderer rejects.
// Malformed UTF-8 renders as replacement glyphs.
TextMask RenderText(const FontSpec& font, const std::string& utf8);
int TextWidth(const FontSpec& font, const std::string& utf8);
int TextHeight(const FontSpec& font);  // line height in pixels

}  // namespace vcl
