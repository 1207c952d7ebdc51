/*
 * Reads and writes UTF-8 one code point at a time, and compares text with only A to Z folded.
 * DecodeUtf8 validates as it reads, while AppendUtf8 relies on its caller for a valid code point.
 * SameText and NoCaseLess fold through the same LowerAscii, so equality and ordering agree on
 * which names match.
 */
#include "vcl/Strings.h"

#include <algorithm>

namespace vcl {

// The lead byte fixes how many bytes follow and gives the top bits; each later byte adds six. E2
// 82 AC goes 0x2, 0x82, 0x20AC, with length 3.
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    constexpr Utf8Char kMalformed{0xFFFD, 1, false};
    int more = 0;
    // The range of the second byte; the lead byte narrows it where a wider
    // one would give overlong forms, surrogates or values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        // Bytes 80 to C1 and F5 to FF cannot start a character, so one byte is taken.
        return kMalformed;
    }
    std::size_t at = pos + 1;
    // The narrowed range holds for the second byte only, so the loop step restores the full one.
    for (int k = 0; k < more; ++k, ++at, low = 0x80, high = 0xBF) {
        // The offending byte is not counted: E2 82 41 takes two bytes, and the next call starts at
        // 41.
        if (at >= text.size() || byte(at) < low || byte(at) > high)
            return {0xFFFD, at - pos, false};
        code = code << 6 | (byte(at) & 0x3F);
    }
    return {code, at - pos, true};
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

bool SameText(std::string_view a, std::string_view b) {
    // Equal sizes must be established first, since std::equal does not check the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

}  // namespace vcl
