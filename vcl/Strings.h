// Text helpers shared by the form reader and the text code: the one UTF-8
// decoder and the one ASCII case fold of the class library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

// One character decoded from UTF-8.
struct Utf8Char {
    char32_t code = 0;       // U+FFFD when the sequence is malformed
    std::size_t length = 0;  // bytes taken, at least 1
    bool valid = false;
};

// Decodes the character that starts at text[pos] (pos < text.size()).
// Overlong forms, surrogates, values above U+10FFFF and sequences cut short
// are malformed; a malformed sequence takes its longest start that could
// still have been well formed, so that the next character begins after it,
// as Unicode advises for replacement characters.
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);
// Appends a code point (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// ASCII case folding, as the library compares identifiers and face names;
// other bytes (UTF-8 included) stay as they are.
char LowerAscii(char c);
std::string LowerAscii(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// Orders names without case, for maps looked up by SameText.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace vcl
