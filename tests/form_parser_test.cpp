// Tests of the form description parser: the tree it builds from valid text and
// the line-numbered EReadError it throws for everything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/FormParser.h"
#include "vcl/System.h"

namespace {

using namespace std::string_literals;
using vcl::FormObject;
using vcl::FormProperty;
using vcl::FormValue;
using vcl::ParseForm;
using Kind = vcl::FormValue::Kind;

// The message of the EReadError that parsing the text throws, or "" when it
// parses (or throws something else, which the caller's expectation reports).
std::string ParseError(const std::string& text) {
    // Catches EReadError alone. An exception of another type passes through to gtest, which fails
    // the running test with it.
    try {
        ParseForm(text);
    } catch (const vcl::EReadError& e) {
        return e.what();
    }
    // The empty string stands for "no error". Callers search the result for a non-empty fragment,
    // which an empty string cannot contain, so a text that parses by mistake fails their
    // expectation.
    return "";
}

// Finds a property by its exact name, letter case included, with a linear search. The result
// refers into `object`, so it must not outlive the form it came from.
const FormProperty& Prop(const FormObject& object, const std::string& name) {
    for (const FormProperty& property : object.properties) {
        if (property.name == name) return property;
    }
    // There is no property to refer to here, so the lookup throws. The test then fails with the
    // missing name in the message instead of reading through a bad reference.
    throw std::runtime_error("no property " + name);
}

// Parses "object F: T" holding the one property line "X = <value>".
FormValue ParseValue(const std::string& value) {
    const FormObject form = ParseForm("object F: T\n  X = " + value + "\nend\n");
    // A fatal ASSERT cannot be used in a function that returns a value, so this check only records
    // a failure. The checked `at(0)` below then throws if the list is empty.
    EXPECT_EQ(form.properties.size(), 1u);
    // Copies the value out, because the parsed form is local and is destroyed on return.
    return form.properties.at(0).value;
}

// One text that uses each kind of value, dotted names and two levels of nested objects. The
// numbers at the right of the text are its line numbers, which the expectations below depend on:
// inserting or removing a line shifts them.
TEST(FormParser, ParsesFullForm) {
    const std::string text =
        "object Form1: TForm1\n"                        // 1
        "  Left = 289\n"                                // 2
        "  Top = -3\n"                                  // 3
        "  Caption = 'К И Р П А Л - 1.0'\n"             // 4
        "  Text = 'It''s'#13#10'two lines'\n"           // 5
        "  BorderIcons = [biSystemMenu, biMinimize]\n"  // 6
        "  Font.Style = []\n"                           // 7
        "  Font.Height = -11\n"                         // 8
        "  Color = clGray\n"                            // 9
        "  Interval = $3E8\n"                           // 10
        "  OldCreateOrder = False\n"                    // 11
        "  Icon.Data = {MAINICON}\n"                    // 12
        "  OnDestroy = FormDestroy\n"                   // 13
        "  object Panel2: TPanel\n"                     // 14
        "    Left = 320\n"                              // 15
        "    object Image1: TImage\n"                   // 16
        "      Align = alClient\n"                      // 17
        "    end\n"                                     // 18
        "  end\n"                                       // 19
        "end\n";                                        // 20
    const FormObject form = ParseForm(text);

    EXPECT_EQ(form.name, "Form1");
    EXPECT_EQ(form.className, "TForm1");
    EXPECT_EQ(form.line, 1);
    const std::vector<std::string> names = {
        "Left",        "Top",   "Caption",  "Text",           "BorderIcons", "Font.Style",
        "Font.Height", "Color", "Interval", "OldCreateOrder", "Icon.Data",   "OnDestroy"};
    // Fatal on purpose: the loop below indexes both lists by the same `i`, so unequal sizes would
    // read past the end of the shorter one.
    ASSERT_EQ(form.properties.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(form.properties[i].name, names[i]);
        EXPECT_EQ(form.properties[i].line, static_cast<int>(i) + 2);
        EXPECT_EQ(form.properties[i].value.line, static_cast<int>(i) + 2);
    }

    EXPECT_EQ(Prop(form, "Left").value.kind, Kind::Integer);
    EXPECT_EQ(Prop(form, "Left").value.integer, 289);
    EXPECT_EQ(Prop(form, "Top").value.integer, -3);
    EXPECT_EQ(Prop(form, "Caption").value.kind, Kind::String);
    EXPECT_EQ(Prop(form, "Caption").value.text, "К И Р П А Л - 1.0");
    // The doubled quote becomes one, and the character codes join the quoted pieces on either side
    // into a single string: It's, then bytes 13 and 10, then two lines.
    EXPECT_EQ(Prop(form, "Text").value.text, "It's\r\ntwo lines");
    EXPECT_EQ(Prop(form, "BorderIcons").value.kind, Kind::Set);
    EXPECT_EQ(Prop(form, "BorderIcons").value.items,
              (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
    EXPECT_EQ(Prop(form, "Font.Style").value.kind, Kind::Set);
    EXPECT_TRUE(Prop(form, "Font.Style").value.items.empty());
    EXPECT_EQ(Prop(form, "Font.Height").value.integer, -11);
    // The parser does not look up what clGray means. An identifier is kept as its text, and so is
    // the handler name in OnDestroy further down.
    EXPECT_EQ(Prop(form, "Color").value.kind, Kind::Ident);
    EXPECT_EQ(Prop(form, "Color").value.text, "clGray");
    EXPECT_EQ(Prop(form, "Interval").value.kind, Kind::Integer);
    // $ introduces hexadecimal: 3 * 256 + 14 * 16 + 8 = 1000. The value does not differ in kind
    // from a decimal one.
    EXPECT_EQ(Prop(form, "Interval").value.integer, 1000);
    EXPECT_EQ(Prop(form, "OldCreateOrder").value.kind, Kind::Boolean);
    EXPECT_FALSE(Prop(form, "OldCreateOrder").value.boolean);
    // The braces only mark the kind. The stored text is the bare resource name.
    EXPECT_EQ(Prop(form, "Icon.Data").value.kind, Kind::Resource);
    EXPECT_EQ(Prop(form, "Icon.Data").value.text, "MAINICON");
    EXPECT_EQ(Prop(form, "OnDestroy").value.kind, Kind::Ident);
    EXPECT_EQ(Prop(form, "OnDestroy").value.text, "FormDestroy");

    ASSERT_EQ(form.children.size(), 1u);
    const FormObject& panel = form.children[0];
    EXPECT_EQ(panel.name, "Panel2");
    EXPECT_EQ(panel.className, "TPanel");
    // Nested objects are numbered by their line in the whole text, not from their parent's header:
    // the panel is on 14, its Left on 15, the image on 16.
    EXPECT_EQ(panel.line, 14);
    ASSERT_EQ(panel.properties.size(), 1u);
    EXPECT_EQ(panel.properties[0].name, "Left");
    EXPECT_EQ(panel.properties[0].value.integer, 320);
    EXPECT_EQ(panel.properties[0].line, 15);
    ASSERT_EQ(panel.children.size(), 1u);
    const FormObject& image = panel.children[0];
    EXPECT_EQ(image.name, "Image1");
    EXPECT_EQ(image.className, "TImage");
    EXPECT_EQ(image.line, 16);
    ASSERT_EQ(image.properties.size(), 1u);
    EXPECT_EQ(image.properties[0].value.text, "alClient");
    EXPECT_EQ(image.properties[0].line, 17);
    EXPECT_TRUE(image.children.empty());
}

// Properties and children are interleaved in the text but kept in two separate lists, each in
// written order. The names are deliberately out of alphabetical order (Z, A, M and C3, C1, C2), so
// a parser that sorted them would fail here.
TEST(FormParser, KeepsOrderOfPropertiesAndChildren) {
    const FormObject form = ParseForm(
        "object F: T\n"
        "  Z = 1\n"
        "  object C3: T\n"
        "  end\n"
        "  A = 2\n"
        "  object C1: T\n"
        "    Q = 1\n"
        "    B = 2\n"
        "  end\n"
        "  M = 3\n"
        "  object C2: T\n"
        "  end\n"
        "end\n");
    ASSERT_EQ(form.properties.size(), 3u);
    EXPECT_EQ(form.properties[0].name, "Z");
    EXPECT_EQ(form.properties[1].name, "A");
    EXPECT_EQ(form.properties[2].name, "M");
    // M comes after two child objects have been closed, so this also checks that the line count
    // and the current object are right again after a nested `end`.
    EXPECT_EQ(form.properties[2].line, 10);
    ASSERT_EQ(form.children.size(), 3u);
    EXPECT_EQ(form.children[0].name, "C3");
    EXPECT_EQ(form.children[1].name, "C1");
    EXPECT_EQ(form.children[2].name, "C2");
    EXPECT_EQ(form.children[2].line, 11);
    ASSERT_EQ(form.children[1].properties.size(), 2u);
    EXPECT_EQ(form.children[1].properties[0].name, "Q");
    EXPECT_EQ(form.children[1].properties[1].name, "B");
}

// The accepted range is that of a signed 32-bit number. Leading zeros do not count against it, so
// a 26-digit 42 is fine. Hexadecimal takes either letter case and ends at $7FFFFFFF: the table of
// bad inputs has $80000000 refused instead of wrapped to a negative number.
TEST(FormParser, ReadsIntegers) {
    // The smallest value is written as -2147483647 - 1 because C++ has no negative literals:
    // 2147483648 would be read first, and it does not fit a 32-bit int.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"0", 0},
        {"007", 7},
        {"+5", 5},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"00000000000000000000000042", 42},
        {"$0", 0},
        {"$ff", 255},
        {"$3E8", 1000},
        {"$7FFFFFFF", 2147483647},
        {"$00000000000000000010", 16},
    };
    for (const auto& [written, expected] : cases) {
        // Names the table row in a failure message, since the expectations in the loop are the
        // same lines for each row.
        SCOPED_TRACE(written);
        const FormValue value = ParseValue(written);
        EXPECT_EQ(value.kind, Kind::Integer);
        EXPECT_EQ(value.integer, expected);
        EXPECT_EQ(value.line, 2);
    }
}

// Within quotes a doubled quote stands for one, so six quotes in a row are the two delimiters
// around two escaped quotes. A # code is a decimal Unicode code point stored as UTF-8: #1050
// becomes two bytes, and #128512 (U+1F600) becomes the four bytes F0 9F 98 80. #1114111 (U+10FFFF)
// is the highest one allowed. Words such as end or object inside quotes are plain text.
TEST(FormParser, ReadsStrings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"''", ""},
        {"'abc'", "abc"},
        {"'It''s'", "It's"},
        {"''''", "'"},
        {"''''''", "''"},
        {"#39", "'"},
        {"'#'", "#"},
        {"'a'#65'b'", "aAb"},
        {"'a'#13#10'b'", "a\r\nb"},
        {"#1050#1048", "КИ"},
        {"#128512", "\xF0\x9F\x98\x80"},
        {"#1114111", "\xF4\x8F\xBF\xBF"},
        {"#0000065", "A"},
        {"'К И Р П А Л'", "К И Р П А Л"},
        {"'\xF0\x9F\x98\x80'", "\xF0\x9F\x98\x80"},
        {"'tab\there'", "tab\there"},
        {"'end'", "end"},
        {"'object F: T'", "object F: T"},
        {"'  spaces  '", "  spaces  "},
    };
    for (const auto& [written, expected] : cases) {
        SCOPED_TRACE(written);
        const FormValue value = ParseValue(written);
        EXPECT_EQ(value.kind, Kind::String);
        EXPECT_EQ(value.text, expected);
    }
}

TEST(FormParser, ReadsIdentsBooleansSetsAndResources) {
    FormValue value = ParseValue("clGray");
    EXPECT_EQ(value.kind, Kind::Ident);
    EXPECT_EQ(value.text, "clGray");
    value = ParseValue("_under_1");
    EXPECT_EQ(value.kind, Kind::Ident);
    EXPECT_EQ(value.text, "_under_1");
    // A word is a boolean only as a whole. Trueish starts like one but stays an identifier.
    value = ParseValue("Trueish");
    EXPECT_EQ(value.kind, Kind::Ident);

    // The loop variable is a std::string built from each literal, so ParseValue and the failure
    // message get the spelling under test. The letter case must make no difference.
    for (const std::string written : {"True", "TRUE", "true", "tRuE"}) {
        value = ParseValue(written);
        EXPECT_EQ(value.kind, Kind::Boolean) << written;
        EXPECT_TRUE(value.boolean) << written;
    }
    for (const std::string written : {"False", "FALSE", "false"}) {
        value = ParseValue(written);
        EXPECT_EQ(value.kind, Kind::Boolean) << written;
        EXPECT_FALSE(value.boolean) << written;
    }

    value = ParseValue("[]");
    EXPECT_EQ(value.kind, Kind::Set);
    // An empty set is a valid value, with or without a space between the brackets.
    EXPECT_TRUE(value.items.empty());
    value = ParseValue("[ ]");
    EXPECT_EQ(value.kind, Kind::Set);
    EXPECT_TRUE(value.items.empty());
    value = ParseValue("[akLeft]");
    EXPECT_EQ(value.items, std::vector<std::string>{"akLeft"});
    value = ParseValue("[ a ,b,\tc , a ]");
    // Spaces and tabs around the items are dropped, but a repeated item is kept. The items form a
    // list in written order, so removing duplicates, if wanted, is left to whoever uses the value.
    EXPECT_EQ(value.items, (std::vector<std::string>{"a", "b", "c", "a"}));

    value = ParseValue("{MAINICON}");
    EXPECT_EQ(value.kind, Kind::Resource);
    EXPECT_EQ(value.text, "MAINICON");
    value = ParseValue("{ TILES }");
    EXPECT_EQ(value.kind, Kind::Resource);
    // Blanks just inside the braces are not part of the name.
    EXPECT_EQ(value.text, "TILES");
}

// Mixes the spellings of both keywords at two levels. The last `end` has no newline after it, so
// the end of the input has to close the line as well.
TEST(FormParser, KeywordsAndBooleansIgnoreCase) {
    const FormObject form = ParseForm(
        "OBJECT F: T\n"
        "  Object G: TG\n"
        "  END\n"
        "  oBjEcT H: TH\n"
        "  eNd\n"
        "end");
    ASSERT_EQ(form.children.size(), 2u);
    EXPECT_EQ(form.children[0].name, "G");
    EXPECT_EQ(form.children[1].className, "TH");
}

TEST(FormParser, NamesThatOnlyResembleKeywordsAreProperties) {
    const FormObject form = ParseForm(
        "object object: end\n"
        "  Objects = 1\n"
        "  Ending = 2\n"
        "  End.Value = 3\n"
        "  Object.Name = 4\n"
        "end\n");
    EXPECT_EQ(form.name, "object");
    EXPECT_EQ(form.className, "end");
    ASSERT_EQ(form.properties.size(), 4u);
    EXPECT_EQ(form.properties[2].name, "End.Value");
    EXPECT_EQ(form.properties[3].name, "Object.Name");
}

// Duplicates are looked for within one object only, so Left may be set in both F and G.
TEST(FormParser, SamePropertyNameInDifferentObjectsIsFine) {
    const FormObject form =
        ParseForm("object F: T\n  Left = 1\n  object G: T\n    Left = 2\n  end\n  Top = 3\nend\n");
    // Left and Top. Top is written after the child's `end`, so it must go to F again and not to G.
    EXPECT_EQ(form.properties.size(), 2u);
    EXPECT_EQ(form.children[0].properties[0].value.integer, 2);
}

TEST(FormParser, AcceptsAnyLineEndsWhitespaceAndByteOrderMark) {
    const std::vector<std::string> texts = {
        "object F: T\n  A = 1\n\n  B = 2\nend\n",
        "object F: T\r\n  A = 1\r\n\r\n  B = 2\r\nend\r\n",
        "object F: T\r  A = 1\r\r  B = 2\rend\r",
        "object F: T\r\n  A = 1\n\r  B = 2\nend",
        "\xEF\xBB\xBFobject F: T\n  A = 1\n\n  B = 2\nend",
        "object\tF\t:\tT\t\n\tA\t=\t1\t\n \t \n  B=2\nend   \n\n\n   \n",
        "object F:T\nA=1\n\nB   =   2\n     end",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const FormObject form = ParseForm(text);
        EXPECT_EQ(form.name, "F");
        EXPECT_EQ(form.className, "T");
        ASSERT_EQ(form.properties.size(), 2u);
        EXPECT_EQ(form.properties[0].line, 2);
        // Checks the line count: counting CR LF twice, or ignoring a lone CR, would give a number
        // other than 4.
        EXPECT_EQ(form.properties[1].line, 4);
        EXPECT_EQ(form.properties[1].value.integer, 2);
    }
    // Blank lines before the root count.
    EXPECT_EQ(ParseForm("\n\n  \nobject F: T\nend").line, 4);
}

// Writes one header per line and then as many `end` lines, so object O<i> stands on line i + 1.
// For 2 levels the text is the headers of O0 and O1, then two ends.
std::string NestedForm(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "object O" + std::to_string(i) + ": T\n";
    for (int i = 0; i < levels; ++i) text += "end\n";
    return text;
}

TEST(FormParser, AllowsNestingUpToTheLimit) {
    const FormObject form = ParseForm(NestedForm(vcl::kMaxFormNesting));
    // Walks down the first child of each object through a pointer into `form`, so nothing is
    // copied.
    const FormObject* object = &form;
    // The root counts as level 1, so a form with no children has depth 1.
    int depth = 1;
    while (!object->children.empty()) {
        object = &object->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, vcl::kMaxFormNesting);
    EXPECT_EQ(object->line, vcl::kMaxFormNesting);
    EXPECT_EQ(object->name, "O31");

    EXPECT_NE(ParseError(NestedForm(vcl::kMaxFormNesting + 1))
                  .find("line 33: objects nested deeper than 32 levels"),
              std::string::npos);
}

// Tests both sides of the limit: a text of exactly the maximum size parses, and one byte more is
// refused.
TEST(FormParser, AllowsInputUpToTheSizeLimit) {
    std::string text = "object F: T\n  Caption = '";
    // The 6 is the length of the tail added below: the closing quote, a newline, the three letters
    // of `end` and a newline. With the 25 bytes already in `text`, the string gets the limit less
    // 31 characters.
    const std::size_t length = vcl::kMaxFormDescriptionSize - text.size() - 6;
    text += std::string(length, 'x');
    text += "'\nend\n";
    ASSERT_EQ(text.size(), vcl::kMaxFormDescriptionSize);
    EXPECT_EQ(ParseForm(text).properties[0].value.text.size(), length);
    text += " ";
    EXPECT_NE(ParseError(text).find("Form description, line 1: input larger than 1 MiB"),
              std::string::npos);
}

// One row of the table of bad inputs. The text is a std::string so that it can hold NUL bytes.
// Rows that contain one need the `s` suffix on the literal, because a plain literal would be cut
// at the first NUL.
struct BadInput {
    std::string text;
    std::string fragment;  // expected in the message, with "line N: "
};

TEST(FormParser, RejectsBadInputNamingTheLine) {
    // Some numbers are chosen to catch overflow. #4294967361 is 2^32 + 65 and would wrap to the
    // letter A in 32 bits, and 18446744073709551617 is 2^64 + 1 and would wrap to 1 in 64 bits.
    // Codes 55296 and 57343 are the first and last surrogates, and 1114112 is one past the last
    // code point. The UTF-8 rows cover stray and missing continuation bytes, overlong forms, an
    // encoded surrogate and values beyond U+10FFFF.
    const std::vector<BadInput> cases = {
        // Empty input and a root that is not an object.
        {"", "line 1: empty input"},
        {" \n\t\n\r\n", "line 1: empty input"},
        {"\xEF\xBB\xBF", "line 1: empty input"},
        {"Left = 1\n", "line 1: expected 'object' at the start of the form, found 'Left'"},
        {"\n\nend\n", "line 3: expected 'object' at the start of the form, found 'end'"},
        {"inherited Form1: TForm1\nend",
         "line 1: expected 'object' at the start of the form, found 'inherited'"},
        {"'object F: T'\nend", "line 1: expected 'object' at the start of the form, found "},
        {"[object F: T]", "line 1: expected 'object' at the start of the form, found '['"},
        // Object headers.
        {"object\n", "line 1: expected an object name after 'object', found end of line"},
        {"object", "line 1: expected an object name after 'object', found end of input"},
        {"object : T\nend", "line 1: expected an object name after 'object', found ':'"},
        {"object F.G: T\nend", "line 1: expected an object name after 'object', found 'F.G'"},
        {"object 1: T\nend", "line 1: expected an object name after 'object', found '1'"},
        {"object F T\nend", "line 1: expected ':' after object name 'F', found 'T'"},
        {"object F\n: T\nend", "line 1: expected ':' after object name 'F', found end of line"},
        {"object F:\nT\nend", "line 1: expected a class name after 'F:', found end of line"},
        {"object F: T.U\nend", "line 1: expected a class name after 'F:', found 'T.U'"},
        {"object F: 'T'\nend", "line 1: expected a class name after 'F:', found ''T''"},
        {"object F: T extra\nend", "line 1: unexpected 'extra' after class name 'T'"},
        {"object F: T Left = 1\nend", "line 1: unexpected 'Left' after class name 'T'"},
        {"object F: T\n  object G: TG = 1\n  end\nend",
         "line 2: unexpected '=' after class name 'TG'"},
        // Property lines.
        {"object Form1: TForm1\n  Left 289\nend", "line 2: expected '=' after 'Left', found '289'"},
        {"object F: T\n  Left\n  = 289\nend",
         "line 2: expected '=' after 'Left', found end of line"},
        {"object F: T\n  Left :289\nend", "line 2: expected '=' after 'Left', found ':'"},
        {"object F: T\n  Left =\nend", "line 2: expected a value for 'Left', found end of line"},
        {"object F: T\n  Left =", "line 2: expected a value for 'Left', found end of input"},
        {"object F: T\n  Left =\n 5\nend",
         "line 2: expected a value for 'Left', found end of line"},
        {"object F: T\n  Left = =\nend", "line 2: expected a value for 'Left', found '='"},
        {"object F: T\n  Left = a.b\nend", "line 2: expected a value for 'Left', found 'a.b'"},
        {"object F: T\n  Left = ]\nend", "line 2: expected a value for 'Left', found ']'"},
        {"object F: T\n  Left = 1 2\nend", "line 2: unexpected '2' after the value of 'Left'"},
        {"object F: T\n  Left = 1, 2\nend", "line 2: unexpected ',' after the value of 'Left'"},
        {"object F: T\n  S = 'a' 'b'\nend", "line 2: unexpected ''b'' after the value of 'S'"},
        {"object F: T\n  S = 'a' #13\nend", "line 2: unexpected '#13' after the value of 'S'"},
        {"object F: T\n  S = #13abc\nend", "line 2: unexpected 'abc' after the value of 'S'"},
        {"object F: T\n  Left = 1 end\n", "line 2: unexpected 'end' after the value of 'Left'"},
        {"object F: T\n  = 1\nend", "line 2: expected a property, 'object' or 'end', found '='"},
        {"object F: T\n  5 = 1\nend", "line 2: expected a property, 'object' or 'end', found '5'"},
        {"object F: T\n  'A' = 1\nend",
         "line 2: expected a property, 'object' or 'end', found ''A''"},
        {"object F: T\n  Font. = 1\nend", "line 2: invalid name 'Font.'"},
        {"object F: T\n  Font..Height = 1\nend", "line 2: invalid name 'Font..Height'"},
        {"object F: T\n  Font.1 = 1\nend", "line 2: invalid name 'Font.1'"},
        {"object F: T\n  .Height = 1\nend", "line 2: invalid character '.'"},
        // Duplicate properties, in any case.
        {"object F: T\n  Left = 1\n  Top = 2\n  Left = 3\nend",
         "line 4: duplicate property 'Left' (first set on line 2)"},
        {"object F: T\n  Font.Height = 1\n\n  FONT.HEIGHT = 1\nend",
         "line 4: duplicate property 'FONT.HEIGHT' (first set on line 2)"},
        {"object F: T\n  object G: T\n    A = 1\n    a = 2\n  end\nend",
         "line 4: duplicate property 'a' (first set on line 3)"},
        {"object F: T\n  A = 1\n  object G: T\n  end\n  A = 2\nend",
         "line 5: duplicate property 'A' (first set on line 2)"},
        // Strings.
        {"object F: T\n  Caption = 'abc\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'abc", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'abc\r\nend'\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'abc\rend'\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'It''\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'a'#13'b\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = '\nend", "line 2: unterminated string"},
        {"object F: T\n  Caption = 'a'#\nend",
         "line 2: expected a decimal character code after '#'"},
        {"object F: T\n  Caption = #$0D\nend",
         "line 2: expected a decimal character code after '#'"},
        {"object F: T\n  Caption = #0\nend", "line 2: invalid character code '#0'"},
        {"object F: T\n  Caption = 'a'#000\nend", "line 2: invalid character code '#000'"},
        {"object F: T\n  Caption = #55296\nend", "line 2: invalid character code '#55296'"},
        {"object F: T\n  Caption = #57343\nend", "line 2: invalid character code '#57343'"},
        {"object F: T\n  Caption = #1114112\nend", "line 2: invalid character code '#1114112'"},
        {"object F: T\n  Caption = #4294967361\nend",
         "line 2: invalid character code '#4294967361'"},
        {"object F: T\n  Caption = #99999999999999999999999999\nend",
         "line 2: invalid character code '#99999999999999999999999999'"},
        {"object F: T\n  Caption = 'a\0b'\nend"s, "line 2: NUL byte in string"},
        {"object F: T\n  Caption = '\0'\nend"s, "line 2: NUL byte in string"},
        {"object F: T\n  Caption = 'a\xC3('\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = 'a\xC3'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\x80'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xC0\xAF'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xE0\x80\xAF'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xED\xA0\x80'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xF4\x90\x80\x80'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xF8\x88\x80\x80\x80'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xFF'\nend", "line 2: invalid UTF-8 in string"},
        {"object F: T\n  Caption = '\xE2\x82", "line 2: invalid UTF-8 in string"},
        // Integers.
        {"object F: T\n  Left = 99999999999\nend", "line 2: integer 99999999999 out of range"},
        {"object F: T\n  Left = 2147483648\nend", "line 2: integer 2147483648 out of range"},
        {"object F: T\n  Left = +2147483648\nend", "line 2: integer +2147483648 out of range"},
        {"object F: T\n  Left = -2147483649\nend", "line 2: integer -2147483649 out of range"},
        {"object F: T\n  Left = $80000000\nend", "line 2: integer $80000000 out of range"},
        {"object F: T\n  Left = $FFFFFFFFFFFFFFFFFFFF\nend",
         "line 2: integer $FFFFFFFFFFFFFFFFFFFF out of range"},
        {"object F: T\n  Left = 18446744073709551617\nend",
         "line 2: integer 18446744073709551617 out of range"},
        {"object F: T\n  Left = 12abc\nend", "line 2: invalid number '12abc'"},
        {"object F: T\n  Left = 1.5\nend", "line 2: invalid number '1.5'"},
        {"object F: T\n  Left = 1e5\nend", "line 2: invalid number '1e5'"},
        {"object F: T\n  Left = $\nend", "line 2: invalid number '$'"},
        {"object F: T\n  Left = $3G\nend", "line 2: invalid number '$3G'"},
        {"object F: T\n  Left = $-1\nend", "line 2: invalid number '$'"},
        {"object F: T\n  Left = -$1\nend", "line 2: invalid character '-'"},
        {"object F: T\n  Left = - 5\nend", "line 2: invalid character '-'"},
        {"object F: T\n  Left = +\nend", "line 2: invalid character '+'"},
        {"object F: T\n  Left = --5\nend", "line 2: invalid character '-'"},
        // Sets and resources.
        {"object F: T\n  S = [a, ]\nend",
         "line 2: expected an identifier in the set of 'S', found ']'"},
        {"object F: T\n  S = [, a]\nend",
         "line 2: expected an identifier in the set of 'S', found ','"},
        {"object F: T\n  S = [a b]\nend",
         "line 2: expected ',' or ']' in the set of 'S', found 'b'"},
        {"object F: T\n  S = [a,\n  b]\nend",
         "line 2: expected an identifier in the set of 'S', found end of line"},
        {"object F: T\n  S = [a\n]\nend",
         "line 2: expected ',' or ']' in the set of 'S', found end of line"},
        {"object F: T\n  S = [",
         "line 2: expected an identifier in the set of 'S', found end of input"},
        {"object F: T\n  S = [1]\nend",
         "line 2: expected an identifier in the set of 'S', found '1'"},
        {"object F: T\n  S = ['a']\nend",
         "line 2: expected an identifier in the set of 'S', found ''a''"},
        {"object F: T\n  S = [a.b]\nend",
         "line 2: expected an identifier in the set of 'S', found 'a.b'"},
        {"object F: T\n  S = [[a]]\nend",
         "line 2: expected an identifier in the set of 'S', found '['"},
        {"object F: T\n  S = [a] ]\nend", "line 2: unexpected ']' after the value of 'S'"},
        {"object F: T\n  I = {}\nend", "line 2: expected a resource name after '{', found '}'"},
        {"object F: T\n  I = {0000010001}\nend",
         "line 2: expected a resource name after '{', found '0000010001'"},
        {"object F: T\n  I = {A B}\nend",
         "line 2: expected '}' after resource name 'A', found 'B'"},
        {"object F: T\n  I = {A\n}\nend",
         "line 2: expected '}' after resource name 'A', found end of line"},
        {"object F: T\n  I = {A.B}\nend",
         "line 2: expected a resource name after '{', found 'A.B'"},
        // Invalid characters outside strings.
        {"object F: T\n  Left = 1\n\n\n  @\nend", "line 5: invalid character '@'"},
        {"object F: T\n  Left = 1@\nend", "line 2: invalid character '@'"},
        {"object F: T\n  Left = \"a\"\nend", "line 2: invalid character '\"'"},
        {"object F: T\n  Left = 1 // note\nend", "line 2: invalid character '/'"},
        {"object F: T\n  Capti\xD0\xBEn = 1\nend", "line 2: invalid character '\xD0\xBE'"},
        {"object F: T\n  \xFF = 1\nend", "line 2: invalid character 0xFF"},
        {"object F: T\n  \xC3 = 1\nend", "line 2: invalid character 0xC3"},
        {"object F: T\n  \x07 = 1\nend", "line 2: invalid character 0x07"},
        {"object F: T\n  Left\v= 1\nend", "line 2: invalid character 0x0B"},
        {"object F: T\n  Left = 1\0\nend"s, "line 2: NUL byte"},
        {"\0"s, "line 1: NUL byte"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFobject F: T\nend", "line 1: invalid character '\xEF\xBB\xBF'"},
        // Missing and extra 'end'.
        {"object Form1: TForm1\n"
         "  Left = 1\n"
         "  object Panel0: TPanel\n"
         "    object Panel1: TPanel\n"
         "      Top = 2\n"
         "      object Image1: TImage\n"
         "      end\n"
         "    Left = 3\n"
         "    Width = 4\n",
         "line 9: missing 'end' for object Panel1 (opened on line 4)"},
        {"object Form1: TForm1\n  Left = 1",
         "line 2: missing 'end' for object Form1 (opened on line 1)"},
        {"object Form1: TForm1\n  Left = 1\n\n\n",
         "line 4: missing 'end' for object Form1 (opened on line 1)"},
        {"object Form1: TForm1\r\n  Left = 1\r\n",
         "line 2: missing 'end' for object Form1 (opened on line 1)"},
        {"object F: T", "line 1: missing 'end' for object F (opened on line 1)"},
        {"object F: T\nend\nend\n", "line 3: unexpected text after the end of the form: 'end'"},
        {"object F: T\nend\n\n  object G: T\nend\n",
         "line 4: unexpected text after the end of the form: 'object'"},
        {"object F: T\nend\nLeft = 1\n",
         "line 3: unexpected text after the end of the form: 'Left'"},
        {"object F: T\nend\n\n\n@", "line 5: invalid character '@'"},
        {"object F: T\nend\n'x", "line 3: unterminated string"},
        {"object F: T\nend end\n", "line 2: unexpected 'end' after 'end'"},
        {"object F: T\nend.\n", "line 2: invalid name 'end.'"},
        {"object F: T\n  end = 1\nend\n", "line 2: unexpected '=' after 'end'"},
        // Nesting and size limits.
        {NestedForm(40), "line 33: objects nested deeper than 32 levels"},
        {std::string(vcl::kMaxFormDescriptionSize + 1, ' '), "line 1: input larger than 1 MiB"},
        {std::string(vcl::kMaxFormDescriptionSize + 1, '\0'), "line 1: input larger than 1 MiB"},
    };
    for (const BadInput& bad : cases) {
        // Only the first 200 bytes go into the trace, because the size limit rows hold more than a
        // whole maximum-sized form.
        SCOPED_TRACE(testing::Message() << "input: " << bad.text.substr(0, 200));
        std::string message;
        // EXPECT_THROW checks the type of the exception but gives no access to it. The inner
        // handler therefore copies the message first and passes the exception on.
        EXPECT_THROW(
            {
                try {
                    ParseForm(bad.text);
                } catch (const vcl::EReadError& e) {
                    message = e.what();
                    // Rethrows the same exception. Without this the statement would end normally
                    // and EXPECT_THROW would report that nothing was thrown.
                    throw;
                }
            },
            vcl::EReadError);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. If nothing was thrown, `message` is still empty and both this and
        // the next check fail.
        EXPECT_EQ(message.rfind("Form description, line ", 0), 0u) << message;
        EXPECT_NE(message.find(bad.fragment), std::string::npos)
            << "message: " << message << "\nexpected fragment: " << bad.fragment;
    }
}

// A message quotes the offending token, and a token can be nearly as long as the whole input. Each
// text puts a very long token in a different place: an object or property name, a number, a
// character code, a string with or without its closing quote, and a run of # signs.
TEST(FormParser, MessagesQuoteLongTokensShort) {
    const std::string longName(100000, 'N');
    const std::vector<std::string> texts = {
        "object " + longName + ": T\n",
        "object F: T\n  " + longName + " 5\nend",
        "object F: T\n  X = " + longName + " 5\nend",
        "object F: T\n  X = 1" + longName + "\nend",
        "object F: T\n  X = " + std::string(100000, '9') + "\nend",
        "object F: T\n  X = #" + std::string(100000, '9') + "\nend",
        "object F: T\n  X = 1 '" + std::string(100000, 'x') + "'\nend",
        "object F: T\n  X = 1 '" + std::string(100000, 'x') + "\nend",
        "object F: T\n  X = 1 '" + std::string(30000, 'x') + "К И Р П А Л'\nend",
        "object F: T\n  X = 1 " + std::string(50000, '#') + "\nend",
    };
    for (const std::string& text : texts) {
        const std::string message = ParseError(text);
        EXPECT_EQ(message.rfind("Form description, line ", 0), 0u) << message.substr(0, 200);
        // Bounds the whole message, prefix and explanation included, while most of the tokens are
        // 100000 characters long.
        EXPECT_LT(message.size(), 200u) << message.substr(0, 300);
    }
    // A long token is cut at a character boundary, not inside a code point.
    const std::string message =
        ParseError("object F: T\n  X = 1 'abcdefghijklmnopqrstuvwxyz0123456789ЖЖЖЖ'\nend");
    // The part kept is the token's own opening quote, 36 ASCII characters and one two-byte Ж, 39
    // bytes together. The next Ж would take bytes 40 and 41, so a cut after 40 bytes would split
    // it.
    EXPECT_NE(message.find("'abcdefghijklmnopqrstuvwxyz0123456789Ж...'"), std::string::npos)
        << message;
}

// Forms close to the size limit, each stressing one thing: many properties, many children, one
// long string, one long set, and errors found late or early.
TEST(FormParser, HandlesLargeInputs) {
    // The loops stop only once the text has reached the budget, so the last piece may overshoot
    // it. The 100 bytes left over cover that and the closing lines: sibling objects overshoot by
    // at most 15 bytes, and `end` adds 4.
    const std::size_t budget = vcl::kMaxFormDescriptionSize - 100;
    // Many properties in one object.
    std::string text = "object F: T\n";
    // The counter also makes the names P0, P1 and so on unique. A repeated name would be refused
    // as a duplicate property.
    int count = 0;
    while (text.size() < budget) text += "P" + std::to_string(count++) + "=1\n";
    text += "end\n";
    EXPECT_EQ(ParseForm(text).properties.size(), static_cast<std::size_t>(count));
    // Many sibling objects.
    text = "object F: T\n";
    count = 0;
    while (text.size() < budget) {
        // The siblings all have the name a, which is accepted: only property names have to be
        // unique within an object.
        text += "object a: b\nend\n";
        ++count;
    }
    text += "end\n";
    EXPECT_EQ(ParseForm(text).children.size(), static_cast<std::size_t>(count));
    // One long string of character codes and one long set.
    text = "object F: T\n  S = ";
    count = 0;
    while (text.size() < budget) {
        text += "#1050";
        ++count;
    }
    text += "\nend\n";
    // Each five-character #1050 in the input becomes the two UTF-8 bytes of К, and `size` counts
    // bytes.
    EXPECT_EQ(ParseForm(text).properties[0].value.text.size(), 2u * count);
    text = "object F: T\n  S = [a";
    // Starts at 1 because the opening text already holds the first item.
    count = 1;
    while (text.size() < budget) {
        text += ",a";
        ++count;
    }
    text += "]\nend\n";
    EXPECT_EQ(ParseForm(text).properties[0].value.items.size(), static_cast<std::size_t>(count));
    // A duplicate at the very end of a long object.
    text = "object F: T\n";
    count = 0;
    while (text.size() < budget) text += "P" + std::to_string(count++) + "=1\n";
    text += "P0=2\nend\n";
    EXPECT_NE(ParseError(text).find("duplicate property 'P0' (first set on line 2)"),
              std::string::npos);
    // Nothing but object headers.
    text.clear();
    while (text.size() < budget) text += "object a: b\n";
    // The nesting limit must stop the parser at the 33rd header, long before the end of the input.
    // The missing `end` lines are never reached.
    EXPECT_NE(ParseError(text).find("line 33: objects nested deeper"), std::string::npos);
    // Nothing but blank lines.
    EXPECT_NE(ParseError(std::string(budget, '\n')).find("line 1: empty input"), std::string::npos);
}

// Builds values by hand and checks how they are written for messages: in the form syntax itself,
// but shortened when long.
TEST(FormParser, DescribesValues) {
    FormValue value;
    value.kind = Kind::Integer;
    value.integer = -11;
    EXPECT_EQ(vcl::DescribeValue(value), "-11");
    // The smallest 32-bit number has no positive counterpart, so code that negated the value
    // before printing its digits would overflow here.
    value.integer = -2147483647 - 1;
    EXPECT_EQ(vcl::DescribeValue(value), "-2147483648");

    // Starts again from an empty value, here and before the other kinds, so that fields set for
    // the previous kind cannot affect the result.
    value = FormValue{};
    value.kind = Kind::Boolean;
    value.boolean = true;
    EXPECT_EQ(vcl::DescribeValue(value), "True");
    value.boolean = false;
    EXPECT_EQ(vcl::DescribeValue(value), "False");

    value = FormValue{};
    value.kind = Kind::Ident;
    value.text = "clGray";
    EXPECT_EQ(vcl::DescribeValue(value), "clGray");

    value = FormValue{};
    value.kind = Kind::Resource;
    value.text = "MAINICON";
    EXPECT_EQ(vcl::DescribeValue(value), "{MAINICON}");

    value = FormValue{};
    value.kind = Kind::Set;
    EXPECT_EQ(vcl::DescribeValue(value), "[]");
    value.items = {"a", "b"};
    EXPECT_EQ(vcl::DescribeValue(value), "[a, b]");
    // Written in full, 100 items of 12 letters with their separators would take about 1400
    // characters.
    value.items.assign(100, "biSystemMenu");
    const std::string longSet = vcl::DescribeValue(value);
    EXPECT_LT(longSet.size(), 80u);
    EXPECT_EQ(longSet.substr(0, 15), "[biSystemMenu, ");
    // The dots come before the bracket, so a shortened set still reads as a closed one.
    EXPECT_EQ(longSet.substr(longSet.size() - 4), "...]");

    value = FormValue{};
    value.kind = Kind::String;
    EXPECT_EQ(vcl::DescribeValue(value), "''");
    value.text = "abc";
    EXPECT_EQ(vcl::DescribeValue(value), "'abc'");
    value.text = "It's\r\ntwo lines";
    // Control characters leave the quotes and become codes, and the quote in the text is doubled.
    // This is the same spelling the full form above is parsed from.
    EXPECT_EQ(vcl::DescribeValue(value), "'It''s'#13#10'two lines'");
    value.text = "\r\n";
    // Text made only of control characters gets no empty quotes around the codes.
    EXPECT_EQ(vcl::DescribeValue(value), "#13#10");
    value.text = "К И Р П А Л";
    EXPECT_EQ(vcl::DescribeValue(value), "'К И Р П А Л'");
    value.text = std::string(1000, 'x');
    // At most 40 characters of the text are shown. The dots stand outside the closing quote, so a
    // shortened string can be told from one that really ends in dots.
    EXPECT_EQ(vcl::DescribeValue(value), "'" + std::string(40, 'x') + "'...");
    value.text.clear();
    // Builds 200 bytes of two-byte letters, long enough to be shortened.
    for (int i = 0; i < 100; ++i) value.text += "Ж";
    const std::string cyrillic = vcl::DescribeValue(value);
    EXPECT_EQ(cyrillic.substr(cyrillic.size() - 4), "'...");
    // Not from the parser, but must not crash or produce invalid UTF-8.
    value.text = "a\xFF\xC3";
    // FF never occurs in UTF-8, and C3 needs a continuation byte that is not there. Each of them
    // is replaced by U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(vcl::DescribeValue(value), "'a\xEF\xBF\xBD\xEF\xBF\xBD'");
}

// What DescribeValue writes must parse to the same value again. This can hold only for values
// short enough to be shown whole, since the dots of a shortened one are not form syntax, so the
// samples here are small.
TEST(FormParser, DescribedValuesParseBack) {
    for (const std::string written :
         {"-11", "0", "$7FFFFFFF", "clGray", "True", "false", "[a, b]", "[]", "{MAINICON}", "''",
          "'abc'", "'It''s'#13#10'two lines'", "#9'x'#127", "'К И Р П А Л - 1.0'"}) {
        SCOPED_TRACE(written);
        const FormValue value = ParseValue(written);
        const FormValue again = ParseValue(vcl::DescribeValue(value));
        // Compares the parsed values, not the texts, because the spelling may change on the way:
        // false comes back as False. The fields the kind does not use are compared as well, so
        // they must have the same content after both parses.
        EXPECT_EQ(again.kind, value.kind);
        EXPECT_EQ(again.integer, value.integer);
        EXPECT_EQ(again.boolean, value.boolean);
        EXPECT_EQ(again.text, value.text);
        EXPECT_EQ(again.items, value.items);
    }
}

}  // namespace
