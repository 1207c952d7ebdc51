#include "vcl/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Resources.h"
#include "vcl/System.h"

namespace {

using vcl::FontSpec;
using vcl::TextMask;

struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;  // bounds, inclusive
    int solid = 0;                                               // pixels at full coverage
    long total = 0;                                              // sum of coverage
};

Ink InkOf(const TextMask& mask) {
    Ink ink;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int a = mask.alpha[static_cast<std::size_t>(y) * mask.width + x];
            ink.total += a;
            if (a == 255) ++ink.solid;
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
    // A face without them would draw the same replacement box for each.
    const char* letters[] = {"Н", "Ж", "Ч", "Ы", "ь"};
    for (const char* face : {"MS Sans Serif", "Comic Sans MS"})
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(face) + (bold ? " bold" : ""));
            const FontSpec font{face, -13, bold};
            std::vector<TextMask> masks;
            for (const char* letter : letters) masks.push_back(vcl::RenderText(font, letter));
            for (std::size_t i = 0; i < masks.size(); ++i)
                for (std::size_t j = i + 1; j < masks.size(); ++j)
                    EXPECT_NE(masks[i].alpha, masks[j].alpha) << letters[i] << letters[j];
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

    // A positive height is the whole cell and is met exactly.
    for (const char* face : {"MS Sans Serif", "Comic Sans MS"})
        for (int cell : {8, 13, 16, 24, 40}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(cell));
            EXPECT_EQ(vcl::TextHeight({face, cell}), cell);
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
    // Text that ends at once, or holds only zero-width characters.
    const FontSpec sans{"MS Sans Serif", -11};
    EXPECT_EQ(vcl::RenderText(sans, std::string("\0ИГРА", 9)).width, 0);
    ExpectConsistent(sans, "\u200B", vcl::RenderText(sans, "\u200B"));
}

TEST(Text, MalformedUtf8RendersWithoutHarm) {
    const std::string cases[] = {
        "\xD0",                  // cut short at the end
        "\xD0Очки",              // cut short before more text
        "\x80\xBF",              // continuation bytes alone
        "\xC0\xAF",              // overlong '/'
        "\xED\xA0\x80",          // a surrogate
        "\xF4\x90\x80\x80",      // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",  // five-byte form
        "\xFF\xFE\xFD",
        "ИГРА\xE2\x82",  // three-byte form cut short
    };
    for (const std::string& text : cases)
        for (const char* face : {"MS Sans Serif", "Comic Sans MS"}) {
            SCOPED_TRACE(testing::PrintToString(text) + " " + face);
            const FontSpec font{face, -11};
            TextMask mask;
            ASSERT_NO_THROW(mask = vcl::RenderText(font, text));
            ExpectConsistent(font, text, mask);
        }
    // The valid text after a bad byte still renders.
    const FontSpec sans{"MS Sans Serif", -11};
    EXPECT_GE(vcl::TextWidth(sans, "\xD0Очки"), vcl::TextWidth(sans, "Очки"));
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

// Replaces a font resource for the test's lifetime.
class SwappedResource {
public:
    SwappedResource(const std::string& name, const std::vector<std::uint8_t>* data)
        : name_(name), saved_(vcl::FindResource(name)) {
        if (data) {
            vcl::RegisterResource(name, data->data(), data->size());
        } else {
            vcl::UnregisterResource(name);
        }
    }
    ~SwappedResource() { vcl::RegisterResource(name_, saved_.data, saved_.size); }

private:
    std::string name_;
    vcl::ResourceData saved_;
};

TEST(Text, MissingOrDamagedFontsAreReported) {
    const FontSpec comic{"Comic Sans MS", -11};
    const int width = vcl::TextWidth(comic, "Очки");
    {
        SwappedResource missing("FONT_COMIC", nullptr);
        EXPECT_THROW(vcl::RenderText(comic, "Очки"), vcl::EResNotFound);
        EXPECT_THROW(vcl::TextHeight(comic), vcl::EResNotFound);
    }
    static const std::vector<std::uint8_t> garbage(4096, 0x5A);
    static const std::vector<std::uint8_t> empty;
    for (const auto* data : {&garbage, &empty}) {
        SwappedResource damaged("FONT_COMIC", data);
        try {
            vcl::TextWidth(comic, "Очки");
            ADD_FAILURE() << "a damaged font was accepted";
        } catch (const vcl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("FONT_COMIC"), std::string::npos) << e.what();
        }
    }
    // The real font comes back once the resource does.
    EXPECT_EQ(vcl::TextWidth(comic, "Очки"), width);
}

}  // namespace
