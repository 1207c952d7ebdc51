// Reader of the form description text format: one `object Name: TClass` ...
// `end` block holding property lines (`Left = 289`) and nested object blocks.
// ParseForm turns the text into a syntax tree; turning the tree into
// components is the form builder's job.
//
// The grammar, line by line (blank lines and spaces or tabs between tokens are
// free; a line ends with LF, CR LF or CR; a UTF-8 byte order mark at the start
// is skipped):
//
//   object <Name>: <ClassName>        opens a block (keyword in any case)
//   <Name>[.<Name>...] = <value>      a property, wholly on one line
//   end                               closes the innermost block
//
// Values: integer (decimal with optional sign, or $hex without sign, always
// within int32), string ('quoted' parts with '' for a quote and #<decimal code
// point> parts, adjacent without spaces), identifier, True/False (any case),
// set ([a, b] or []), resource reference ({NAME}).
//
// Every error is an EReadError whose message starts with
// "Form description, line N: " and quotes the offending token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// Longer input is rejected before it is read.
inline constexpr std::size_t kMaxFormDescriptionSize = std::size_t{1} << 20;  // 1 MiB
// Objects may be nested this many levels deep, the root object being level 1.
inline constexpr int kMaxFormNesting = 32;

struct FormValue {
    enum class Kind { Integer, String, Ident, Boolean, Set, Resource };
    Kind kind = Kind::Integer;
    std::int32_t integer = 0;        // Integer
    bool boolean = false;            // Boolean
    std::string text;                // String (UTF-8), Ident, Resource name
    std::vector<std::string> items;  // Set
    int line = 0;
};

struct FormProperty {
    std::string name;  // as written, possibly dotted: "Font.Height"
    FormValue value;
    int line = 0;
};

struct FormObject {
    std::string name, className;
    int line = 0;                          // line of the `object` keyword
    std::vector<FormProperty> properties;  // in the order written
    std::vector<FormObject> children;      // in the order written
};

// Parses a whole form description; throws EReadError naming the line.
// Property names are unique within an object, compared without regard to
// ASCII case ("Left" and "LEFT" are the same property).
FormObject ParseForm(std::string_view text);

// A short readable rendering of a value for error messages, in the syntax of
// the format: 'It''s'#13#10'ok', clGray, [a, b], {MAINICON}, -11, True.
// Long strings and sets are cut short with "...".
std::string DescribeValue(const FormValue& value);

}  // namespace vcl
