// The whole window as the headless backend shows it at start, checked pixel
// by pixel where the layout fixes it.
#include <gtest/gtest.h>

#include "tests/support/Colours.h"
#include "tests/support/GameFixture.h"
#include "vcl/ImageCodecs.h"
#include "vcl/Resources.h"

using namespace vcl;

namespace {

constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kHighlight{255, 255, 255};

class WindowGolden : public GameTest {
protected:
    Rgb At(int x, int y) const { return PixelOf(backend->GetWindow(Window()).screen, x, y); }
    // Every pixel near this colour inside the window, as a box. Text is
    // smoothed, so thin strokes come close to their colour, not onto it.
    TRect BoundsOf(Rgb colour) const {
        const auto& screen = backend->GetWindow(Window()).screen;
        TRect box{screen.width, screen.height, 0, 0};
        // The captions all lie in the column right of the board.
        for (int y = 0; y < screen.height; ++y)
            for (int x = 312; x < screen.width; ++x)
                if (Near(At(x, y), colour)) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
    static bool Near(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 40 && std::abs(a.g - b.g) <= 40 && std::abs(a.b - b.b) <= 40;
    }
    static RawImage Background() {
        const ResourceData res = GetResource("BACKGROUND");
        return DecodeJpeg(res.data, res.size);
    }
    static Rgb Stretched(const RawImage& picture, int x, int y, int width, int height) {
        return PixelOf(picture, x * picture.width / width, y * picture.height / height);
    }
};

TEST_F(WindowGolden, BoardIsGreyInsideItsSunkenEdge) {
    for (int y = 10; y < 460; ++y)
        for (int x = 10; x < 310; ++x)
            ASSERT_EQ(At(x, y), kGrey) << "board pixel " << x << "," << y;
    // The 2-pixel client edge of the panel at (8, 8), 304 x 454.
    for (int y = 12; y < 456; y += 37) {
        EXPECT_EQ(At(8, y), kShadow) << y;
        EXPECT_EQ(At(9, y), kBlack) << y;
        EXPECT_EQ(At(311, y), kHighlight) << y;
        EXPECT_NE(At(310, y), kGrey) << y;
    }
    for (int x = 12; x < 308; x += 41) {
        EXPECT_EQ(At(x, 8), kShadow) << x;
        EXPECT_EQ(At(x, 9), kBlack) << x;
        EXPECT_EQ(At(x, 461), kHighlight) << x;
    }
}

TEST_F(WindowGolden, PreviewIsBlackBeforeTheFirstGame) {
    // Panel2 at (320, 40), 65 x 65: its client area 61 x 61 from (322, 42).
    for (int y = 42; y < 103; ++y)
        for (int x = 322; x < 383; ++x) ASSERT_EQ(At(x, y), kBlack) << x << "," << y;
}

TEST_F(WindowGolden, FourGroovesShadowOverHighlight) {
    // The board's panel covers the first pixels of the grooves that start
    // left of x = 312; all reach past the client area on the right.
    for (int row : {32, 112, 144, 200})
        for (int x = 312; x < 390; ++x) {
            ASSERT_EQ(At(x, row), kShadow) << "row " << row << " x " << x;
            ASSERT_EQ(At(x, row + 1), kHighlight) << "row " << row + 1 << " x " << x;
        }
}

TEST_F(WindowGolden, CaptionsInTheirColoursInsideTheirBoxes) {
    struct Case {
        const char* what;
        Rgb colour;
        TRect box;
    };
    // Label1 "Очки" and Label3 "Уровень" share aqua; the score and level share
    // lime; the arrows are yellow; the sky-blue captions are "?" and
    // "НОВАЯ ИГРА" (the pause button is hidden).
    const Case cases[] = {
        {"aqua labels", {0, 255, 255}, {312, 120, 377, 165}},
        {"lime score and level", {0, 255, 0}, {344, 120, 390, 165}},
        {"yellow arrows", {255, 255, 0}, {328, 172, 375, 194}},
        {"sky-blue buttons", {166, 202, 240}, {315, 8, 389, 230}},
    };
    for (const Case& c : cases) {
        const TRect found = BoundsOf(c.colour);
        ASSERT_FALSE(found.IsEmpty()) << c.what << ": no pixel of the colour";
        EXPECT_GE(found.Left, c.box.Left) << c.what;
        EXPECT_GE(found.Top, c.box.Top) << c.what;
        EXPECT_LE(found.Right, c.box.Right) << c.what;
        EXPECT_LE(found.Bottom, c.box.Bottom) << c.what;
    }
    // The score "0" is centred in its 49-pixel box, at its top.
    TRect zero{390, 470, 0, 0};
    for (int y = 120; y < 137; ++y)
        for (int x = 344; x < 390; ++x)
            if (Near(At(x, y), Rgb{0, 255, 0})) {
                zero.Left = std::min(zero.Left, x);
                zero.Right = std::max(zero.Right, x + 1);
                zero.Top = std::min(zero.Top, y);
            }
    EXPECT_NEAR((zero.Left + zero.Right) / 2.0, 344 + 49 / 2.0, 3.0);
    EXPECT_LT(zero.Top, 120 + 6);
}

TEST_F(WindowGolden, FlatButtonFramesWhenHoveredAndPressed) {
    // SpeedButton1 "НОВАЯ ИГРА" at (315, 208), 74 x 22.
    const RawImage picture = Background();
    auto atRest = [&](int x, int y) { return Stretched(picture, x, y, 390, 470); };
    EXPECT_EQ(At(315, 208), atRest(315, 208)) << "no frame at rest";
    EXPECT_EQ(At(388, 229), atRest(388, 229)) << "no frame at rest";

    auto captionColumns = [&] {
        std::vector<int> columns;
        for (int x = 316; x < 388; ++x)
            for (int y = 209; y < 229; ++y)
                if (At(x, y) == Rgb{166, 202, 240}) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    const std::vector<int> rest = captionColumns();

    backend->MouseMove(Window(), 350, 219);
    Application->ProcessMessages();
    EXPECT_EQ(At(320, 208), kHighlight) << "raised: light top";
    EXPECT_EQ(At(315, 215), kHighlight) << "raised: light left";
    EXPECT_EQ(At(320, 229), kShadow) << "raised: dark bottom";
    EXPECT_EQ(At(388, 215), kShadow) << "raised: dark right";
    EXPECT_EQ(captionColumns(), rest) << "the caption does not move under the mouse";

    backend->MouseDown(Window(), 350, 219);
    Application->ProcessMessages();
    EXPECT_EQ(At(320, 208), kShadow) << "sunken: dark top";
    EXPECT_EQ(At(315, 215), kShadow) << "sunken: dark left";
    EXPECT_EQ(At(320, 229), kHighlight) << "sunken: light bottom";
    EXPECT_EQ(At(388, 215), kHighlight) << "sunken: light right";
    std::vector<int> shifted = rest;
    for (int& x : shifted) ++x;
    std::vector<int> pressed = captionColumns();
    // The last column may now be cut by the frame; compare what both show.
    pressed.resize(std::min(pressed.size(), shifted.size()));
    shifted.resize(pressed.size());
    EXPECT_EQ(pressed, shifted) << "pressed caption moves one pixel right";

    backend->MouseMove(Window(), 100, 300);  // away, still held: no frame
    Application->ProcessMessages();
    EXPECT_EQ(At(320, 208), atRest(320, 208));
    backend->MouseUp(Window(), 100, 300);  // released outside: no click
    Application->ProcessMessages();
    EXPECT_FALSE(form->SpeedButton2->Visible());
}

// A caption that touches its button's edge is cut by the frame, and one whose
// words run together reads as a single word.
TEST_F(WindowGolden, NewGameCaptionFitsItsButtonWithAWordSpace) {
    // SpeedButton1 at (315, 208), 74 x 22, at rest: only the caption differs
    // from the background, to the last faint pixel.
    const RawImage picture = Background();
    std::vector<bool> inked;
    for (int x = 315; x < 315 + 74; ++x) {
        bool any = false;
        for (int y = 208; y < 208 + 22; ++y)
            any = any || At(x, y) != Stretched(picture, x, y, 390, 470);
        inked.push_back(any);
    }
    const auto first = std::find(inked.begin(), inked.end(), true);
    ASSERT_NE(first, inked.end()) << "no caption";
    const int left = static_cast<int>(first - inked.begin());
    const int right =
        static_cast<int>(inked.rend() - std::find(inked.rbegin(), inked.rend(), true)) - 1;
    EXPECT_GE(left, 1) << "free columns left of the caption";
    EXPECT_LE(right, 72) << "the caption's last column, of 0..73";
    int space = 0;
    for (int x = left, run = 0; x <= right; ++x) {
        run = inked[x] ? 0 : run + 1;
        space = std::max(space, run);
    }
    EXPECT_GE(space, 3) << "blank columns between НОВАЯ and ИГРА";
}

TEST_F(WindowGolden, BackgroundStretchedAtDesignedAndLargerSize) {
    const RawImage picture = Background();
    ASSERT_EQ(picture.width, 378);
    ASSERT_EQ(picture.height, 481);
    // Places no control covers.
    const int spots[][2] = {{0, 0},     {3, 200},   {7, 469},  {200, 465},
                            {330, 300}, {389, 469}, {360, 260}};
    for (const auto& s : spots)
        EXPECT_EQ(At(s[0], s[1]), Stretched(picture, s[0], s[1], 390, 470)) << s[0] << "," << s[1];

    InputEvent resize;
    resize.kind = InputKind::Resize;
    resize.window = Window();
    resize.x = 600;
    resize.y = 700;
    backend->Post(resize);
    Application->ProcessMessages();
    ASSERT_EQ(backend->GetWindow(Window()).screen.width, 600);
    const int larger[][2] = {{0, 0}, {500, 600}, {599, 699}, {395, 100}, {100, 500}, {389, 469}};
    for (const auto& s : larger)
        EXPECT_EQ(At(s[0], s[1]), Stretched(picture, s[0], s[1], 600, 700)) << s[0] << "," << s[1];
    // The controls stay where they are.
    EXPECT_EQ(At(100, 100), kGrey);
    EXPECT_EQ(At(350, 70), kBlack);
}

}  // namespace
