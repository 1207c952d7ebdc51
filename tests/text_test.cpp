#include "vcl/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Colours.h"
#include "tests/support/GameFixture.h"
#include "vcl/Resources.h"
#include "vcl/System.h"

namespace {

using vcl::FontSpec;
using vcl::TextMask;
namespace atlas = vcl::glyph_atlas;

struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;  // bounds, inclusive
    int solid = 0;                                               // pixels at 3/4 coverage or more
    long total = 0;                                              // sum of coverage
};

Ink InkOf(const TextMask& mask) {
    Ink ink;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int a = mask.alpha[static_cast<std::size_t>(y) * mask.width + x];
            ink.total += a;
            if (a >= 192) ++ink.solid;
            if (a < 128) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// Rows inked from end to end, as only a line is.
int FullRows(const TextMask& mask) {
    int rows = 0;
    for (int y = 0; y < mask.height; ++y) {
        int inked = 0;
        for (int x = 0; x < mask.width; ++x)
            inked += mask.alpha[static_cast<std::size_t>(y) * mask.width + x] >= 128;
        rows += inked >= mask.width - 1;
    }
    return rows;
}

// The mean column of the ink in rows [top, bottom).
double InkColumn(const TextMask& mask, int top, int bottom) {
    double sum = 0, weight = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const int a = mask.alpha[static_cast<std::size_t>(y) * mask.width + x];
            sum += static_cast<double>(a) * x;
            weight += a;
        }
    return weight > 0 ? sum / weight : 0;
}

// The mask is what gets blended: its size must be what layout measured.
void ExpectConsistent(const FontSpec& font, const std::string& text, const TextMask& mask) {
    EXPECT_EQ(mask.width, vcl::TextWidth(font, text));
    EXPECT_GE(mask.height, vcl::TextHeight(font));
    EXPECT_EQ(mask.alpha.size(), static_cast<std::size_t>(mask.width) * mask.height);
}

TEST(Text, CyrillicLinesRenderAcrossTheirWholeWidth) {
    struct Case {
        FontSpec font;
        std::string text;
    } cases[] = {
        {{"MS Sans Serif", -11, true}, "НОВАЯ ИГРА"}, {{"MS Sans Serif", -11, true}, "ПАУЗА"},
        {{"MS Sans Serif", -13, false}, "Уровень"},   {{"Comic Sans MS", -13, false}, "Очки"},
        {{"Comic Sans MS", -11, true}, "ДАЛЬШЕ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.face + " " + std::to_string(c.font.height) + " " + c.text);
        TextMask mask = vcl::RenderText(c.font, c.text);
        ExpectConsistent(c.font, c.text, mask);
        const int letters = static_cast<int>(c.text.size() / 2);  // two bytes each
        const int em = -c.font.height;
        EXPECT_GT(mask.width, letters * em / 3);
        EXPECT_LT(mask.width, letters * em);
        // Ink from the first letter to the last, with solid strokes.
        Ink ink = InkOf(mask);
        EXPECT_LE(ink.left, 2);
        EXPECT_GE(ink.right, mask.width - 3);
        EXPECT_GE(ink.solid, letters);
    }
}

TEST(Text, CyrillicLettersHaveTheirOwnGlyphs) {
    // A face without them would draw the same replacement for each.
    const char* letters[] = {"Н", "Ж", "Ч", "Ы", "ь"};
    for (const char* face : {"MS Sans Serif", "Comic Sans MS"})
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(face) + (bold ? " bold" : ""));
            const FontSpec font{face, -13, bold};
            std::vector<TextMask> masks;
            for (const char* letter : letters) masks.push_back(vcl::RenderText(font, letter));
            masks.push_back(vcl::RenderText(font, "?"));
            for (std::size_t i = 0; i < masks.size(); ++i)
                for (std::size_t j = i + 1; j < masks.size(); ++j)
                    EXPECT_NE(masks[i].alpha, masks[j].alpha) << i << " " << j;
        }
}

TEST(Text, SizesFollowTheWindowsHeightConvention) {
    const FontSpec sans{"MS Sans Serif", -11};
    // A negative height is the em: Liberation's capitals are 0.73 em tall.
    Ink capital = InkOf(vcl::RenderText(sans, "Н"));
    EXPECT_GE(capital.bottom - capital.top + 1, 7);
    EXPECT_LE(capital.bottom - capital.top + 1, 9);
    EXPECT_GT(vcl::TextHeight({"MS Sans Serif", -13}), vcl::TextHeight(sans));
    EXPECT_GT(vcl::TextWidth({"MS Sans Serif", -13}, "Уровень"), vcl::TextWidth(sans, "Уровень"));
    // Zero is the default size.
    EXPECT_EQ(vcl::TextWidth({"MS Sans Serif", 0}, "Очки"), vcl::TextWidth(sans, "Очки"));

    for (const char* face : {"MS Sans Serif", "Comic Sans MS"}) {
        SCOPED_TRACE(face);
        // Sizes beyond those built in get the nearest of them.
        const int smallest = vcl::TextHeight({face, -8}), largest = vcl::TextHeight({face, -24});
        for (int em : {1, 5, 7})
            EXPECT_EQ(vcl::RenderText({face, -em}, "Ой").alpha,
                      vcl::RenderText({face, -8}, "Ой").alpha);
        for (int em : {25, 40, 2000})
            EXPECT_EQ(vcl::RenderText({face, -em}, "Ой").alpha,
                      vcl::RenderText({face, -24}, "Ой").alpha);
        // A positive height is the whole cell: the nearest one built in, and
        // never a smaller one for a larger request.
        int previous = 0;
        for (int cell = 1; cell <= 60; ++cell) {
            SCOPED_TRACE(cell);
            const int height = vcl::TextHeight({face, cell});
            EXPECT_GE(height, previous);
            previous = height;
            if (cell >= smallest && cell <= largest) {
                EXPECT_LE(std::abs(height - cell), 1);
            }
        }
        EXPECT_EQ(vcl::TextHeight({face, 1}), smallest);
        EXPECT_EQ(vcl::TextHeight({face, 60}), largest);
    }
}

TEST(Text, BoldIsWiderThanRegular) {
    for (const char* face : {"MS Sans Serif", "Comic Sans MS"})
        for (int height : {-11, -13}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            FontSpec regular{face, height, false}, bold{face, height, true};
            EXPECT_GT(vcl::TextWidth(bold, "НОВАЯ ИГРА"), vcl::TextWidth(regular, "НОВАЯ ИГРА"));
            EXPECT_GT(InkOf(vcl::RenderText(bold, "Очки")).total,
                      InkOf(vcl::RenderText(regular, "Очки")).total);
        }
}

TEST(Text, ItalicAndUnderlineChangeTheInk) {
    const FontSpec plain{"MS Sans Serif", -13};
    const TextMask base = vcl::RenderText(plain, "Уровень");
    FontSpec italic = plain, underline = plain;
    italic.italic = true;
    underline.underline = true;
    TextMask slanted = vcl::RenderText(italic, "Уровень");
    ExpectConsistent(italic, "Уровень", slanted);
    EXPECT_NE(slanted.alpha, base.alpha);
    // Italic leans right: the tops of the letters move further than their feet.
    const int ascent = InkOf(base).top, baseline = InkOf(base).bottom;
    const double lean =
        (InkColumn(slanted, ascent, ascent + 3) - InkColumn(base, ascent, ascent + 3)) -
        (InkColumn(slanted, baseline - 2, baseline + 1) -
         InkColumn(base, baseline - 2, baseline + 1));
    EXPECT_GT(lean, 1.0);
    EXPECT_NEAR(InkOf(slanted).total, InkOf(base).total, InkOf(base).total / 20);
    // The underline is a line under the whole text.
    TextMask lined = vcl::RenderText(underline, "Уровень");
    ExpectConsistent(underline, "Уровень", lined);
    EXPECT_EQ(FullRows(base), 0);
    EXPECT_GE(FullRows(lined), 1);
}

TEST(Text, EmptyTextIsAnEmptyLineOfFullHeight) {
    for (const char* face : {"MS Sans Serif", "Comic Sans MS"}) {
        const FontSpec font{face, -11, true};
        TextMask mask = vcl::RenderText(font, "");
        EXPECT_EQ(mask.width, 0);
        EXPECT_EQ(mask.height, vcl::TextHeight(font));
        EXPECT_TRUE(mask.alpha.empty());
        EXPECT_EQ(vcl::TextWidth(font, ""), 0);
    }
    // Text that ends at once, or holds only characters that take no room.
    const FontSpec sans{"MS Sans Serif", -11};
    EXPECT_EQ(vcl::RenderText(sans, std::string("\0ИГРА", 9)).width, 0);
    EXPECT_EQ(vcl::RenderText(sans, "\u00AD\u00AD").width, 0);
    EXPECT_EQ(vcl::TextWidth(sans, "\u00AD\u00AD"), 0);
}

// Characters the atlas lacks, and every malformed UTF-8 sequence, draw as
// '?': one for each character, or for each maximal broken piece of one.
TEST(Text, TextThatCannotBeShownDrawsAsQuestionMarks) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"中", "?"},                        // beyond the atlas
        {"a\U0001F600b", "a?b"},            // four-byte form, beyond it too
        {"\t\x7F", "??"},                   // control characters
        {"\xD0", "?"},                      // cut short at the end
        {"\xD0Очки", "?Очки"},              // cut short before more text
        {"\x80\xBF", "??"},                 // continuation bytes alone
        {"\xC0\xAF", "??"},                 // overlong '/'
        {"\xE0\x80\xAF", "???"},            // overlong in three bytes
        {"\xED\xA0\x80", "???"},            // a surrogate
        {"\xF4\x90\x80\x80", "????"},       // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", "?????"},  // five-byte form
        {"\xFF\xFE\xFD", "???"},
        {"ИГРА\xE2\x82", "ИГРА?"},  // three-byte form cut short
        {"\xE2\x82ИГРА", "?ИГРА"},
    };
    for (const auto& c : cases)
        for (const char* face : {"MS Sans Serif", "Comic Sans MS"}) {
            SCOPED_TRACE(testing::PrintToString(c.text) + " " + face);
            const FontSpec font{face, -11};
            TextMask mask;
            ASSERT_NO_THROW(mask = vcl::RenderText(font, c.text));
            ExpectConsistent(font, c.text, mask);
            const TextMask expected = vcl::RenderText(font, c.shown);
            EXPECT_EQ(mask.width, expected.width);
            EXPECT_EQ(mask.alpha, expected.alpha);
        }
}

TEST(Text, OtherFacesFallBackToSans) {
    const TextMask sans = vcl::RenderText({"MS Sans Serif", -11, true}, "ПАУЗА");
    for (const char* face : {"Tahoma", "", "No Such Face", "Comic Sans"}) {
        SCOPED_TRACE(face);
        TextMask mask = vcl::RenderText({face, -11, true}, "ПАУЗА");
        EXPECT_EQ(mask.width, sans.width);
        EXPECT_EQ(mask.alpha, sans.alpha);
    }
    // Face names are matched as Windows matches them, whatever the case.
    const TextMask comic = vcl::RenderText({"Comic Sans MS", -11, true}, "ПАУЗА");
    EXPECT_NE(comic.alpha, sans.alpha);
    EXPECT_EQ(vcl::RenderText({"COMIC SANS MS", -11, true}, "ПАУЗА").alpha, comic.alpha);
}

TEST(Text, HeightsBeyondAnyScreenAreRefused) {
    for (int height : {INT_MIN, -100000, 100000, INT_MAX}) {
        SCOPED_TRACE(height);
        const FontSpec font{"MS Sans Serif", height};
        EXPECT_THROW(vcl::TextHeight(font), vcl::Exception);
        EXPECT_THROW(vcl::RenderText(font, "ИГРА"), vcl::Exception);
    }
}

TEST(Text, RunawayTextIsRefused) {
    const std::string text(300000, 'W');
    EXPECT_THROW(vcl::TextWidth({"MS Sans Serif", -11}, text), vcl::Exception);
    EXPECT_THROW(vcl::RenderText({"MS Sans Serif", -11}, text), vcl::Exception);
}

// ------------------------------------------------- captions in the window

// What the window's layout needs of the text: every caption the game shows
// fits the control it is in, and is drawn centred in it (at the top of a
// label), from where the control's width and the caption's measured width
// put it. Checked on the real window, as drawn.
struct CaptionCase {
    const char* name;
    vcl::TControl* (*control)(TForm1&);
    std::string caption;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.name;
}

FontSpec SpecOf(const vcl::TFont& font) {
    using vcl::TFontStyle;
    return {font.Name, font.Height, font.Bold(),
            (font.Style & static_cast<unsigned>(TFontStyle::fsItalic)) != 0,
            (font.Style & static_cast<unsigned>(TFontStyle::fsUnderline)) != 0};
}

class CaptionLayout : public GameTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionLayout, FitsItsControlAndIsCentredAsDrawn) {
    const CaptionCase& c = GetParam();
    vcl::TControl* control = c.control(*form);
    control->Show();  // the pause button starts hidden
    const vcl::TRect box = control->FormRect();
    // The control without a caption, then with it: the caption changes
    // exactly the pixels its text covers.
    const auto shown = [&](const std::string& caption) {
        control->SetCaption(caption);
        Application->ProcessMessages();
        const vcl::RawImage& screen = backend->GetWindow(Window()).screen;
        std::vector<Rgb> pixels;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = box.Left; x < box.Right; ++x) pixels.push_back(PixelOf(screen, x, y));
        return pixels;
    };
    const std::vector<Rgb> without = shown(""), with = shown(c.caption);

    const FontSpec font = SpecOf(control->Font());
    const int width = vcl::TextWidth(font, c.caption);
    EXPECT_LE(width, control->Width()) << "the caption is wider than its control";
    const TextMask mask = vcl::RenderText(font, c.caption);
    ExpectConsistent(font, c.caption, mask);

    const bool label = dynamic_cast<vcl::TLabel*>(control) != nullptr;
    const int left = (box.Width() - width) / 2;
    const int top = label ? 0 : (box.Height() - vcl::TextHeight(font)) / 2;
    int inked = 0, wrong = 0;
    for (int y = 0; y < box.Height(); ++y)
        for (int x = 0; x < box.Width(); ++x) {
            const int mx = x - left, my = y - top;
            const bool onMask = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height;
            const int alpha =
                onMask ? mask.alpha[static_cast<std::size_t>(my) * mask.width + mx] : 0;
            const std::size_t at = static_cast<std::size_t>(y) * box.Width() + x;
            const bool changed = with[at] != without[at];
            inked += alpha >= 128;
            if ((changed && alpha == 0) || (!changed && alpha >= 128)) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " of the control: text coverage "
                                  << alpha << ", " << (changed ? "changed" : "unchanged");
            }
        }
    EXPECT_GT(inked, 0) << "no part of the caption is inside its control";
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    TheGamesCaptions, CaptionLayout,
    ::testing::Values(
        CaptionCase{"NewGame", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton1; },
                    "НОВАЯ ИГРА"},
        CaptionCase{"Pause", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton2; }, "ПАУЗА"},
        CaptionCase{"Continue", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton2; },
                    "ДАЛЬШЕ"},
        CaptionCase{"LevelDown", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton3; }, "<"},
        CaptionCase{"LevelUp", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton4; }, ">"},
        CaptionCase{"About", [](TForm1& f) -> vcl::TControl* { return f.SpeedButton5; }, "?"},
        CaptionCase{"Points", [](TForm1& f) -> vcl::TControl* { return f.Label1; }, "Очки"},
        CaptionCase{"ScoreZero", [](TForm1& f) -> vcl::TControl* { return f.Label2; }, "0"},
        CaptionCase{"ScoreHigh", [](TForm1& f) -> vcl::TControl* { return f.Label2; }, "99980"},
        CaptionCase{"Level", [](TForm1& f) -> vcl::TControl* { return f.Label3; }, "Уровень"},
        CaptionCase{"LevelOne", [](TForm1& f) -> vcl::TControl* { return f.Label4; }, "1"},
        CaptionCase{"LevelTen", [](TForm1& f) -> vcl::TControl* { return f.Label4; }, "10"}),
    [](const auto& info) { return std::string(info.param.name); });

// Replaces the atlas for the test's lifetime.
class SwappedAtlas {
public:
    explicit SwappedAtlas(const std::vector<std::uint8_t>* data)
        : SwappedAtlas(data ? data->data() : nullptr, data ? data->size() : 0, data != nullptr) {}
    SwappedAtlas(const std::uint8_t* data, std::size_t size, bool registered = true)
        : saved_(vcl::GetResource("GLYPHS")) {
        if (registered) {
            vcl::RegisterResource("GLYPHS", data, size);
        } else {
            vcl::UnregisterResource("GLYPHS");
        }
    }
    ~SwappedAtlas() { vcl::RegisterResource("GLYPHS", saved_.data, saved_.size); }

private:
    vcl::ResourceData saved_;
};

// A small atlas made by hand, with glyphs whose places are known.
struct TestGlyph {
    std::uint32_t code;
    int advance, left, top, width, height;
    std::uint8_t ink;  // every pixel of the glyph; 128 and more counts as ink
};
struct TestFont {
    int face, bold, em, lineHeight, ascent, underlineTop, underlineThickness;
    std::vector<TestGlyph> glyphs;
};

void Put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> MakeAtlas(const std::vector<TestFont>& fonts) {
    std::vector<std::uint8_t> out(atlas::kMagic, atlas::kMagic + 4);
    Put16(out, atlas::kVersion);
    Put16(out, static_cast<int>(fonts.size()));
    std::vector<std::uint8_t> body;
    std::size_t start = atlas::kHeaderSize + fonts.size() * atlas::kFontSize;
    for (const TestFont& f : fonts) {
        std::vector<std::uint8_t> pixels;
        const std::size_t table = start + body.size();
        for (const TestGlyph& g : f.glyphs) {
            Put32(body, g.code);
            Put16(body, g.advance);
            Put16(body, g.left);
            Put16(body, g.top);
            body.push_back(static_cast<std::uint8_t>(g.width));
            body.push_back(static_cast<std::uint8_t>(g.height));
            Put32(body, static_cast<std::uint32_t>(pixels.size()));
            pixels.insert(pixels.end(), static_cast<std::size_t>(g.width) * g.height, g.ink);
        }
        for (int v : {f.face, f.bold, f.em, 0}) out.push_back(static_cast<std::uint8_t>(v));
        for (int v : {f.lineHeight, f.ascent, f.underlineTop, f.underlineThickness}) Put16(out, v);
        Put32(out, static_cast<std::uint32_t>(f.glyphs.size()));
        Put32(out, static_cast<std::uint32_t>(table));
        Put32(out, static_cast<std::uint32_t>(start + body.size()));
        Put32(out, static_cast<std::uint32_t>(pixels.size()));
        Put32(out, 0);
        body.insert(body.end(), pixels.begin(), pixels.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Every face and weight at em 10; the sans regular one first.
std::vector<TestFont> TestFonts() {
    const std::vector<TestGlyph> glyphs = {
        {' ', 3, 0, 0, 0, 0, 0},     {'?', 5, 0, 2, 4, 7, 0x9F},
        {'A', 6, -2, 1, 7, 8, 0xC1},  // reaches left of the pen
        {'B', 6, 1, -3, 4, 6, 0xE2},  // rises above the line
        {'g', 5, 0, 5, 4, 9, 0xB7},   // hangs below it
    };
    std::vector<TestFont> fonts;
    for (int face : {atlas::kSans, atlas::kComic})
        for (int bold : {0, 1}) fonts.push_back({face, bold, 10, 12, 9, 10, 1, glyphs});
    return fonts;
}

int At(const TextMask& mask, int x, int y) {
    return mask.alpha[static_cast<std::size_t>(y) * mask.width + x];
}

TEST(Text, GlyphsSitWhereTheAtlasPlacesThem) {
    const std::vector<std::uint8_t> data = MakeAtlas(TestFonts());
    SwappedAtlas swap(&data);
    const FontSpec font{"MS Sans Serif", -10};
    EXPECT_EQ(vcl::TextHeight(font), 12);

    // The line is as wide as the pen's travel, or the glyph where it reaches
    // further.
    TextMask mask = vcl::RenderText(font, "?");
    ASSERT_EQ(mask.width, 5);
    ASSERT_EQ(mask.height, 12);
    EXPECT_EQ(InkOf(mask).left, 0);
    EXPECT_EQ(InkOf(mask).right, 3);
    EXPECT_EQ(InkOf(mask).top, 2);
    EXPECT_EQ(InkOf(mask).bottom, 8);

    // A glyph left of the pen widens the line to the left.
    mask = vcl::RenderText(font, " A");
    ASSERT_EQ(mask.width, 9);
    EXPECT_EQ(InkOf(mask).left, 1);
    EXPECT_EQ(InkOf(mask).right, 7);

    // The next glyph starts at the advance, without kerning.
    mask = vcl::RenderText(font, "?A?");
    ASSERT_EQ(mask.width, 16);
    EXPECT_EQ(At(mask, 4, 3), 0xC1);
    EXPECT_EQ(At(mask, 11, 3), 0x9F);
    EXPECT_EQ(At(mask, 9, 3), 0xC1);
    EXPECT_EQ(At(mask, 10, 3), 0);
    EXPECT_EQ(vcl::TextWidth(font, "?A?"), 16);

    // A glyph above the line moves the line down; one below makes the mask
    // taller than the line.
    mask = vcl::RenderText(font, "?B");
    ASSERT_EQ(mask.height, 15);
    EXPECT_EQ(InkOf(mask).top, 0);
    EXPECT_EQ(At(mask, 0, 5), 0x9F);  // '?' starts 2 below the line's top
    EXPECT_EQ(vcl::RenderText(font, "g").height, 14);
    EXPECT_EQ(vcl::TextHeight(font), 12);

    // The underline runs under the whole text at its row.
    FontSpec underlined = font;
    underlined.underline = true;
    mask = vcl::RenderText(underlined, "? ?");
    ASSERT_EQ(mask.width, 13);
    for (int x = 0; x < mask.width; ++x) EXPECT_EQ(At(mask, x, 10), 255) << x;
    EXPECT_EQ(FullRows(mask), 1);
}

TEST(Text, TheNearestSizeIsChosen) {
    std::vector<TestFont> fonts = TestFonts();
    // A second sans size, with a cell of its own.
    TestFont large = fonts[0];
    large.em = 20;
    large.lineHeight = 24;
    fonts.push_back(large);
    const std::vector<std::uint8_t> data = MakeAtlas(fonts);
    SwappedAtlas swap(&data);
    const struct {
        int requested, lineHeight;
    } cases[] = {
        {-1, 12},  {-10, 12},  {-14, 12}, {-15, 12},  // halfway: the smaller
        {-16, 24}, {-500, 24}, {0, 12},               // the default is -11
        {1, 12},   {18, 12},   {19, 24},  {100, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(vcl::TextHeight({"MS Sans Serif", c.requested}), c.lineHeight);
    }
}

TEST(Text, AMissingAtlasIsReported) {
    const int width = vcl::TextWidth({"Comic Sans MS", -11}, "Очки");
    {
        SwappedAtlas missing(nullptr);
        EXPECT_THROW(vcl::RenderText({"Comic Sans MS", -11}, "Очки"), vcl::EResNotFound);
        EXPECT_THROW(vcl::TextHeight({"MS Sans Serif", -11}), vcl::EResNotFound);
    }
    // The real atlas comes back once the resource does.
    EXPECT_EQ(vcl::TextWidth({"Comic Sans MS", -11}, "Очки"), width);
}

TEST(Text, ADamagedAtlasIsReported) {
    const std::vector<std::uint8_t> good = MakeAtlas(TestFonts());
    const std::size_t font0 = atlas::kHeaderSize,
                      table0 = atlas::kHeaderSize + 4 * atlas::kFontSize;
    const std::size_t glyph1 = table0 + atlas::kGlyphSize;  // the '?'
    auto set16 = [](std::vector<std::uint8_t>& d, std::size_t at, int v) {
        d[at] = static_cast<std::uint8_t>(v & 0xFF);
        d[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    auto set32 = [](std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& d) { d.clear(); }},
        {"cut in the header", [](auto& d) { d.resize(5); }},
        {"cut in the directory", [](auto& d) { d.resize(atlas::kHeaderSize + 40); }},
        {"cut in the pixels", [](auto& d) { d.pop_back(); }},
        {"another format", [](auto& d) { d[0] = 'X'; }},
        {"another version", [&](auto& d) { set16(d, 4, atlas::kVersion + 1); }},
        {"more fonts than there are", [&](auto& d) { set16(d, 6, 4000); }},
        {"a weight missing", [&](auto& d) { set16(d, 6, 3); }},
        {"an unknown face", [&](auto& d) { d[font0] = 7; }},
        {"unknown flags", [&](auto& d) { d[font0 + 3] = 0x80; }},
        {"a font twice", [&](auto& d) { d[font0 + atlas::kFontSize + 1] = 0; }},
        {"no line height", [&](auto& d) { set16(d, font0 + 4, 0); }},
        {"an ascent below the line", [&](auto& d) { set16(d, font0 + 6, 13); }},
        {"no underline", [&](auto& d) { set16(d, font0 + 10, 0); }},
        {"glyphs beyond the atlas", [&](auto& d) { set32(d, font0 + 12, 1u << 30); }},
        {"a table beyond the atlas", [&](auto& d) { set32(d, font0 + 16, 0xFFFFFFF0u); }},
        {"pixels beyond the atlas", [&](auto& d) { set32(d, font0 + 24, 0xFFFFFFF0u); }},
        {"glyphs out of order", [&](auto& d) { set32(d, glyph1, 'z'); }},
        {"a code beyond Unicode",
         [&](auto& d) { set32(d, table0 + 4 * atlas::kGlyphSize, 0x110000); }},
        {"no '?'", [&](auto& d) { set32(d, glyph1, '>'); }},
        {"a negative advance", [&](auto& d) { set16(d, glyph1 + 4, -1); }},
        {"a glyph far off", [&](auto& d) { set16(d, glyph1 + 8, 20000); }},
        {"a glyph beyond the pixels", [&](auto& d) { set32(d, glyph1 + 12, 1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> data = good;
        c.damage(data);
        SwappedAtlas damaged(&data);
        try {
            vcl::TextWidth({"MS Sans Serif", -10}, "A?");
            ADD_FAILURE() << "a damaged atlas was accepted";
        } catch (const vcl::EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("GLYPHS"), std::string::npos) << e.what();
        }
    }
    // An atlas that ends early is no atlas either.
    const vcl::ResourceData real = vcl::GetResource("GLYPHS");
    {
        SwappedAtlas cut(real.data, real.size / 2);
        EXPECT_THROW(vcl::TextHeight({"MS Sans Serif", -11}), vcl::EReadError);
    }
    EXPECT_GT(vcl::TextWidth({"MS Sans Serif", -11}, "Очки"), 0);
}

// Whatever byte of an atlas is damaged, text either renders consistently or
// fails with the library's exception, and never reads beyond the atlas (which
// the sanitiser build checks).
TEST(Text, NoDamageToAnAtlasEscapesItsChecks) {
    const std::vector<std::uint8_t> good = MakeAtlas(TestFonts());
    // Each copy stays alive, so that no two share an address.
    std::deque<std::vector<std::uint8_t>> copies;
    const std::string text = "A?Bg \xFF中";
    FontSpec styled{"Comic Sans MS", -10, true, true, true};
    int rejected = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int value : {0x00, 0xFF, good[at] ^ 0x01, good[at] ^ 0x80}) {
            std::vector<std::uint8_t>& data = copies.emplace_back(good);
            data[at] = static_cast<std::uint8_t>(value);
            SwappedAtlas damaged(&data);
            for (const FontSpec& font : {FontSpec{"MS Sans Serif", -10}, styled}) {
                try {
                    const TextMask mask = vcl::RenderText(font, text);
                    ASSERT_EQ(mask.alpha.size(),
                              static_cast<std::size_t>(mask.width) * mask.height);
                    ASSERT_EQ(mask.width, vcl::TextWidth(font, text));
                    ASSERT_GE(mask.height, vcl::TextHeight(font));
                } catch (const vcl::Exception&) {
                    ++rejected;
                }
            }
        }
    EXPECT_GT(rejected, 0);
}

}  // namespace
