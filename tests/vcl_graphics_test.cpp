// Drawing, pixel for pixel: canvas operations on small bitmaps, image lists,
// TImage's canvas, and a whole form composed on the headless backend.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/ExtCtrls.h"
#include "vcl/FormParser.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/backend/headless/HeadlessBackend.h"

namespace {

using namespace vcl;
using Rows = std::vector<std::string>;

// Pictures are written as rows of letters, one letter a pixel.
const struct {
    // The table is read in both directions, by ColorOf and LetterOf, so letters and colours must
    // both stay unique. A colour entered twice would read back as the first of its letters, and
    // expected pictures would stop matching.
    char letter;
    TColor color;
} kPalette[] = {
    {'W', clWhite}, {'K', clBlack},  {'R', clRed},  {'G', clLime},
    {'B', clBlue},  {'Y', clYellow}, {'A', clAqua}, {'F', clFuchsia},
};

TColor ColorOf(char letter) {
    for (const auto& p : kPalette)
        if (p.letter == letter) return p.color;
    // A mistyped letter in a picture stops the test here instead of quietly drawing some other
    // colour.
    throw std::logic_error(std::string("no colour for ") + letter);
}

// The comparison is made on converted pixels, because that is the form bitmaps and the screen
// hold. The match is exact: a blended or slightly different colour finds no entry.
char LetterOf(std::uint32_t pixel) {
    for (const auto& p : kPalette)
        if (ColorToPixel(p.color) == pixel) return p.letter;
    // An unknown colour becomes a letter no picture uses, so the comparison fails and the printed
    // rows show where the odd pixel is.
    return '?';
}

// The width comes from the first row alone and the pixels are appended row after row without
// padding. Rows must therefore have equal lengths: a short one would shift the pixels of the rows
// after it. No rows give an image of 0 x 0.
RawImage Raw(const Rows& rows) {
    RawImage image;
    image.height = static_cast<int>(rows.size());
    image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row) image.pixels.push_back(ColorToPixel(ColorOf(c)));
    return image;
}

std::unique_ptr<TBitmap> Bitmap(const Rows& rows) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(Raw(rows));
    return bitmap;
}

// The pitch is counted in pixels, not bytes, since it steps a pointer to 32-bit values. With a
// pitch of 6, the pixel at x 2, y 1 is element 8.
Rows Letters(const std::uint32_t* pixels, int width, int height, int pitch) {
    Rows rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += LetterOf(pixels[y * pitch + x]);
        rows.push_back(row);
    }
    return rows;
}

Rows Letters(const TBitmap& bitmap) {
    // A bitmap's rows lie directly one after another, so its width serves as the pitch.
    return Letters(bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width());
}

// ---------------------------------------------------------------- canvas

TEST(Canvas, FillRectUsesTheBrushWithRightAndBottomEdgesExclusive) {
    // The rectangle {1, 1, 4, 3} covers columns 1 to 3 and rows 1 to 2. One whose right or bottom
    // lies before its left or top counts as empty here and is not turned round, unlike in
    // Rectangle below.
    const struct {
        const char* name;
        TBrushStyle style;
        TRect rect;
        Rows expected;
    } cases[] = {
        {"inside", TBrushStyle::bsSolid, {1, 1, 4, 3}, {"WWWWWW", "WRRRWW", "WRRRWW", "WWWWWW"}},
        {"over the edges",
         TBrushStyle::bsSolid,
         {-2, -2, 2, 9},
         {"RRWWWW", "RRWWWW", "RRWWWW", "RRWWWW"}},
        {"empty", TBrushStyle::bsSolid, {3, 1, 3, 3}, {"WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
        {"upside down",
         TBrushStyle::bsSolid,
         {4, 3, 1, 1},
         {"WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
        {"clear brush",
         TBrushStyle::bsClear,
         {1, 1, 4, 3},
         {"WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        // The size is all that is set before drawing: the expected pictures rely on a newly sized
        // bitmap being white.
        bitmap.SetSize(6, 4);
        bitmap.Canvas()->Brush.Color = clRed;
        bitmap.Canvas()->Brush.Style = c.style;
        bitmap.Canvas()->FillRect(c.rect);
        EXPECT_EQ(Letters(bitmap), c.expected);
    }
}

TEST(Canvas, RectangleFillsWithTheBrushAndOutlinesWithThePen) {
    // The outline lies inside the exclusive edges: {1, 1, 6, 5} puts the pen on columns 1 and 5
    // and rows 1 and 4, leaving columns 2 to 4 and rows 2 to 3 to the brush. For {4, -1, 9, 3} the
    // top and right lines fall outside the bitmap, so only the left line at column 4 and the
    // bottom line at row 2 show.
    const struct {
        const char* name;
        TBrushStyle brush;
        TRect rect;
        Rows expected;
    } cases[] = {
        {"filled",
         TBrushStyle::bsSolid,
         {1, 1, 6, 5},
         {"BBBBBBB", "BKKKKKB", "BKYYYKB", "BKYYYKB", "BKKKKKB", "BBBBBBB"}},
        {"corners given the other way round",
         TBrushStyle::bsSolid,
         {6, 5, 1, 1},
         {"BBBBBBB", "BKKKKKB", "BKYYYKB", "BKYYYKB", "BKKKKKB", "BBBBBBB"}},
        {"hollow",
         TBrushStyle::bsClear,
         {1, 1, 6, 5},
         {"BBBBBBB", "BKKKKKB", "BKBBBKB", "BKBBBKB", "BKKKKKB", "BBBBBBB"}},
        {"two by two is all outline",
         TBrushStyle::bsSolid,
         {2, 2, 4, 4},
         {"BBBBBBB", "BBBBBBB", "BBKKBBB", "BBKKBBB", "BBBBBBB", "BBBBBBB"}},
        {"over the edge",
         TBrushStyle::bsSolid,
         {4, -1, 9, 3},
         {"BBBBKYY", "BBBBKYY", "BBBBKKK", "BBBBBBB", "BBBBBBB", "BBBBBBB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A blue ground keeps untouched pixels apart from both the black pen and the yellow brush,
        // which is what makes the hollow case visible.
        auto bitmap = Bitmap(Rows(6, "BBBBBBB"));
        TCanvas* canvas = bitmap->Canvas();
        canvas->Brush.Color = clYellow;
        canvas->Brush.Style = c.brush;
        canvas->Pen.Color = clBlack;
        canvas->Rectangle(c.rect);
        EXPECT_EQ(Letters(*bitmap), c.expected);
    }
}

TEST(Canvas, CopyRectCopiesPixelsAsTheyAre) {
    auto source = Bitmap({"RGBY", "AFKW", "YBGR"});
    // Cutting at an edge must not change the scale. For {4, 2, 8, 5} on a 6 x 4 bitmap only two
    // columns and two rows fit, and they show the source's top-left pixels at their own size, not
    // the whole source squeezed in.
    const struct {
        const char* name;
        TRect dest, from;
        Rows expected;
    } cases[] = {
        {"a block", {2, 1, 4, 3}, {1, 0, 3, 2}, {"WWWWWW", "WWGBWW", "WWFKWW", "WWWWWW"}},
        {"the whole source", {0, 0, 4, 3}, {0, 0, 4, 3}, {"RGBYWW", "AFKWWW", "YBGRWW", "WWWWWW"}},
        {"cut at the destination's edge",
         {4, 2, 8, 5},
         {0, 0, 4, 3},
         {"WWWWWW", "WWWWWW", "WWWWRG", "WWWWAF"}},
        {"a larger destination stretches",
         {0, 0, 4, 4},
         {0, 0, 2, 2},
         {"RRGGWW", "RRGGWW", "AAFFWW", "AAFFWW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = Bitmap(Rows(4, "WWWWWW"));
        dest->Canvas()->CopyRect(c.dest, *source->Canvas(), c.from);
        EXPECT_EQ(Letters(*dest), c.expected);
    }
    EXPECT_EQ(Letters(*source), (Rows{"RGBY", "AFKW", "YBGR"})) << "the source is left alone";
}

TEST(Canvas, CopyRectWithinOneCanvasCopiesWhatWasThereBefore) {
    // Scrolling a picture by copying it onto itself, in every direction.
    const Rows start = {"RGBY", "AFKW", "YBGR", "KWRG"};
    // Each direction catches a different wrong copying order. Moving down, a copy from the top row
    // onwards would read rows it had just written and repeat "RGBY" to the bottom; moving up, the
    // same happens to a copy that starts at the bottom. Right and left do the same for the order
    // within a row.
    const struct {
        const char* name;
        TRect dest, from;
        Rows expected;
    } cases[] = {
        {"down", {0, 1, 4, 4}, {0, 0, 4, 3}, {"RGBY", "RGBY", "AFKW", "YBGR"}},
        {"up", {0, 0, 4, 3}, {0, 1, 4, 4}, {"AFKW", "YBGR", "KWRG", "KWRG"}},
        {"right", {1, 0, 4, 4}, {0, 0, 3, 4}, {"RRGB", "AAFK", "YYBG", "KKWR"}},
        {"left", {0, 0, 3, 4}, {1, 0, 4, 4}, {"GBYY", "FKWW", "BGRR", "WRGG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = Bitmap(start);
        bitmap->Canvas()->CopyRect(c.dest, *bitmap->Canvas(), c.from);
        EXPECT_EQ(Letters(*bitmap), c.expected);
    }
}

TEST(Canvas, StretchDrawTakesTheNearestPixel) {
    // The source pixel follows from the position in the full rectangle, before anything is cut
    // off. For {-2, -2, 2, 2} the scale is two, so the visible columns 0 and 1 are offsets 2 and 3
    // and take source column 1. The rows work alike, which is why only the yellow pixel shows.
    const struct {
        const char* name;
        Rows picture;
        TRect rect;
        Rows expected;
    } cases[] = {
        {"twice the size",
         {"RG", "BY"},
         {1, 1, 5, 5},
         {"WWWWWW", "WRRGGW", "WRRGGW", "WBBYYW", "WBBYYW", "WWWWWW"}},
        {"wider than high",
         {"RG"},
         {0, 2, 6, 4},
         {"WWWWWW", "WWWWWW", "RRRGGG", "RRRGGG", "WWWWWW", "WWWWWW"}},
        {"half the size",
         {"RRGG", "RRGG", "BBYY", "BBYY"},
         {0, 0, 2, 2},
         {"RGWWWW", "BYWWWW", "WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
        {"same size",
         {"RG", "BY"},
         {4, 4, 6, 6},
         {"WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW", "WWWWRG", "WWWWBY"}},
        {"over the edge",
         {"RG", "BY"},
         {-2, -2, 2, 2},
         {"YYWWWW", "YYWWWW", "WWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Bitmap(c.picture);
        TBitmap target;
        target.SetSize(6, 6);
        target.Canvas()->StretchDraw(c.rect, picture.get());
        EXPECT_EQ(Letters(target), c.expected);
    }
}

// A picture without pixels gives scaling nothing to pick from, so it has to be turned away before
// any source position is worked out. For CopyRect this holds even though the source rectangle asks
// for 2 x 2 pixels.
TEST(Canvas, DrawingOnAnEmptyOrMissingPictureDoesNothing) {
    auto target = Bitmap({"RG", "BY"});
    TBitmap empty;
    target->Canvas()->StretchDraw({0, 0, 2, 2}, &empty);
    target->Canvas()->StretchDraw({0, 0, 2, 2}, nullptr);
    target->Canvas()->Draw(0, 0, &empty);
    target->Canvas()->CopyRect({0, 0, 2, 2}, *empty.Canvas(), {0, 0, 2, 2});
    EXPECT_EQ(Letters(*target), (Rows{"RG", "BY"}));
}

// ---------------------------------------------------------------- image lists

// Six 2 x 2 images in a strip of three by two, each with a black corner
// where its top-left pixel is, so that a flipped image shows.
const Rows kStrip = {"KRKGKB", "RRGGBB", "KYKAKF", "YYAAFF"};

// The image size is set before loading, because LoadStrip cuts the strip by it and a later change
// of size would empty the list. A count of -1 takes as many images as fit, which is six for this
// strip.
std::unique_ptr<TImageList> StripList(int count) {
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetWidth(2);
    list->SetHeight(2);
    list->LoadStrip(Raw(kStrip), count);
    return list;
}

Rows ImageAt(const TCustomImageList& list, int index) {
    // The bitmap starts without a size; GetBitmap gives it the list's.
    TBitmap bitmap;
    list.GetBitmap(index, &bitmap);
    return Letters(bitmap);
}

TEST(ImageList, LoadsAStripLeftToRightThenRowByRow) {
    // One image fewer than the strip holds is asked for, so the count given must win over the
    // number that fit. Image 3 is the first of the second row, which tells row by row from column
    // by column.
    auto list = StripList(5);
    ASSERT_EQ(list->Count(), 5);
    const Rows expected[] = {{"KR", "RR"}, {"KG", "GG"}, {"KB", "BB"}, {"KY", "YY"}, {"KA", "AA"}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ImageAt(*list, i), expected[i]) << "image " << i;

    EXPECT_EQ(StripList(-1)->Count(), 6) << "without a count, as many as the strip holds";

    // A strip wider than whole images: the rest of each row is unused.
    list->LoadStrip(Raw({"KRKGKBW", "RRGGBBW"}), 3);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(ImageAt(*list, 2), (Rows{"KB", "BB"}));
}

TEST(ImageList, AStripTooSmallIsRefusedAndTheListKept) {
    auto list = StripList(2);
    // The three refusals are more images than the six there are, a strip smaller than a single
    // image, and a strip with no pixels at all, which is an error even when no count is given. The
    // size must be checked before the old images are dropped, or the two asserted below would be
    // gone.
    EXPECT_THROW(list->LoadStrip(Raw(kStrip), 7), EReadError);
    EXPECT_THROW(list->LoadStrip(Raw({"K"}), 1), EReadError);
    EXPECT_THROW(list->LoadStrip(RawImage{}, -1), EReadError);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(ImageAt(*list, 1), (Rows{"KG", "GG"}));
}

TEST(ImageList, GetBitmapOutsideTheRangeChangesNothing) {
    auto list = StripList(3);
    // Index 3 is the first past the end. The extreme values would overflow if an offset were
    // computed from the index before the range is checked.
    for (int index : {-1, 3, 4, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        // At 5 x 3 the bitmap differs from the list's 2 x 2, so even a mere resize on a bad index
        // would show.
        auto bitmap = Bitmap({"BBBBB", "BBBBB", "BBBBB"});
        list->GetBitmap(index, bitmap.get());
        EXPECT_EQ(Letters(*bitmap), (Rows{"BBBBB", "BBBBB", "BBBBB"}));
        list->Draw(bitmap->Canvas(), 0, 0, index);
        EXPECT_EQ(Letters(*bitmap), (Rows{"BBBBB", "BBBBB", "BBBBB"}));
    }
    // With no bitmap to fill, the call must simply return; a crash is the only way this line can
    // fail.
    list->GetBitmap(0, nullptr);

    // Inside the range the bitmap takes the list's size, whatever it had.
    auto bitmap = Bitmap({"BBBBB", "BBBBB", "BBBBB"});
    list->GetBitmap(2, bitmap.get());
    EXPECT_EQ(Letters(*bitmap), (Rows{"KB", "BB"}));
}

TEST(ImageList, ChangingTheImageSizeEmptiesTheList) {
    auto list = StripList(3);
    list->SetWidth(2);  // the same: nothing changes
    EXPECT_EQ(list->Count(), 3);
    list->SetHeight(3);
    EXPECT_EQ(list->Count(), 0);
    // A refused width leaves the old one in force, as the next check shows.
    EXPECT_THROW(list->SetWidth(0), EInvalidOperation);
    EXPECT_EQ(list->Width(), 2);
}

// ---------------------------------------------------------------- shared pixels

// Bitmaps that hold the same picture share its pixels; every way of writing
// one gives it pixels of its own first, and no other holder sees the write.
TEST(SharedPixels, AWriteInOneOfTheBitmapsSharingAnImageChangesOnlyThatOne) {
    // The lambdas capture nothing, so they convert to plain function pointers. They start from the
    // picture "KG", "GG", and each changes at least one pixel, since a write that changed nothing
    // could not show whether the others were affected.
    const struct {
        const char* what;
        void (*write)(TBitmap&);
        Rows written;
    } writes[] = {
        {"FillRect",
         [](TBitmap& b) {
             b.Canvas()->Brush.Color = clWhite;
             b.Canvas()->FillRect({0, 0, 1, 1});
         },
         {"WG", "GG"}},
        {"Rectangle",
         [](TBitmap& b) {
             b.Canvas()->Pen.Color = clBlue;
             // A 2 x 2 rectangle is all outline, so the pen alone decides the result and the brush
             // needs no setting.
             b.Canvas()->Rectangle(0, 0, 2, 2);
         },
         {"BB", "BB"}},
        {"SetPixel", [](TBitmap& b) { b.Canvas()->SetPixel(1, 1, clRed); }, {"KG", "GR"}},
        {"LineTo",
         [](TBitmap& b) {
             b.Canvas()->Pen.Color = clYellow;
             b.Canvas()->MoveTo(0, 1);
             // The line runs along row 1 over columns 0 and 1; its end point at column 2 is
             // already outside the bitmap.
             b.Canvas()->LineTo(2, 1);
         },
         {"KG", "YY"}},
        {"CopyRect of a part",
         [](TBitmap& b) {
             auto red = Bitmap({"RR", "RR"});
             // Only one pixel is copied, so this has to write into the bitmap's own pixels and
             // cannot just take over those of the red one.
             b.Canvas()->CopyRect({1, 0, 2, 1}, *red->Canvas(), {0, 0, 1, 1});
         },
         {"KR", "GG"}},
        {"Draw", [](TBitmap& b) { b.Canvas()->Draw(1, 1, Bitmap({"A"}).get()); }, {"KG", "GA"}},
        {"ScanLine", [](TBitmap& b) { b.ScanLine(1)[0] = ColorToPixel(clFuchsia); }, {"KG", "FG"}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        auto list = StripList(3);
        TBitmap a, b;
        list->GetBitmap(1, &a);
        list->GetBitmap(1, &b);
        // Without sharing at the start, the checks below would pass and prove nothing, so the test
        // stops here if it is missing.
        ASSERT_TRUE(a.SharesPixelsWith(b));
        w.write(a);
        EXPECT_EQ(Letters(a), w.written);
        EXPECT_FALSE(a.SharesPixelsWith(b));
        EXPECT_EQ(Letters(b), (Rows{"KG", "GG"}));
        // The list is a third holder of the same pixels: it must be unaffected too, or later calls
        // of GetBitmap would hand out the changed picture.
        EXPECT_EQ(ImageAt(*list, 1), (Rows{"KG", "GG"})) << "the list's own image changed";
    }
}

// A copy of a whole bitmap onto the whole of another of its size shares the
// pixels; any other copy copies them, and the result is the same either way.
TEST(SharedPixels, OnlyAWholeCopyShares) {
    const struct {
        const char* what;
        TRect dest, source;
        Rows target;  // the destination's size and what it shows
        bool shares;
    } copies[] = {
        {"whole onto whole", {0, 0, 2, 2}, {0, 0, 2, 2}, {"BB", "BB"}, true},
        {"a part", {0, 0, 1, 2}, {0, 0, 1, 2}, {"BB", "BB"}, false},
        {"moved", {1, 0, 3, 2}, {0, 0, 2, 2}, {"BB", "BB"}, false},
        {"onto a larger bitmap", {0, 0, 2, 2}, {0, 0, 2, 2}, {"BBB", "BBB", "BBB"}, false},
        {"stretched", {0, 0, 3, 3}, {0, 0, 2, 2}, {"BBB", "BBB", "BBB"}, false},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.what);
        auto source = Bitmap({"KR", "GY"});
        auto target = Bitmap(c.target);
        auto expected = Bitmap(c.target);
        target->Canvas()->CopyRect(c.dest, *source->Canvas(), c.source);
        // The reference result is drawn from the bare pixels rather than from a bitmap, so the
        // sharing path is compared with a plain copy of the same rectangles.
        expected->Canvas()->BlitImage(c.dest, source->Pixels(), 2, 2, 2, c.source, false);
        EXPECT_EQ(Letters(*target), Letters(*expected));
        EXPECT_EQ(target->SharesPixelsWith(*source), c.shares);
        // Writing the source afterwards leaves the copy as it was.
        source->Canvas()->SetPixel(0, 0, clWhite);
        EXPECT_EQ(Letters(*target), Letters(*expected));
    }

    // Within a clip, only what the clip lets through is copied.
    auto source = Bitmap({"KR", "GY"});
    auto target = Bitmap({"BB", "BB"});
    // Both rectangles cover the whole bitmap, so by size alone the copy could share. The clip lets
    // only column 0 through, and sharing would wrongly replace column 1 as well.
    target->Canvas()->SetClip({0, 0, 1, 2});
    target->Canvas()->CopyRect({0, 0, 2, 2}, *source->Canvas(), {0, 0, 2, 2});
    EXPECT_EQ(Letters(*target), (Rows{"KB", "GB"}));
    EXPECT_FALSE(target->SharesPixelsWith(*source));
}

// Taking pixels of its own happens mid-drawing: the canvas keeps its clip
// for the rest of the text after the first write.
TEST(SharedPixels, AClippedWriteStaysClippedOnSharedPixels) {
    const Rows blue(20, std::string(20, 'B'));
    auto source = Bitmap(blue);
    TBitmap a;
    // The size has to equal the source's, or the copy below would not share and the first write
    // would have nothing to separate.
    a.SetSize(20, 20);
    a.Canvas()->CopyRect({0, 0, 20, 20}, *source->Canvas(), {0, 0, 20, 20});
    ASSERT_TRUE(a.SharesPixelsWith(*source));
    a.Canvas()->Brush.Color = clYellow;
    // The first write to the shared pixels happens inside this call, while its own 3 x 3 clip is
    // in force. If that clip were lost when the pixels are copied, the background or the wide
    // letters would run on to the right and down.
    a.Canvas()->TextRect({0, 0, 3, 3}, 0, 0, "ЖЖЖ");
    const Rows drawn = Letters(a);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Pixels inside the clip may carry letters or background, so only those outside have a
            // fixed colour.
            if (x < 3 && y < 3) continue;
            ASSERT_EQ(drawn[y][x], 'B') << "drawn outside at " << x << ", " << y;
        }
    }
    EXPECT_EQ(drawn[0].substr(0, 3), "YYY");
    EXPECT_EQ(Letters(*source), blue);
}

// Pixels handed out by ScanLine may be written at any time through the
// pointer: such a bitmap neither lends its pixels nor takes shared ones.
TEST(SharedPixels, PixelsHandedOutAreNeverShared) {
    auto lender = Bitmap({"KR", "GY"});
    // The pointer is taken before the copy is made; that order is what forbids the copy to share.
    std::uint32_t* out = lender->ScanLine(0);
    TBitmap copy;
    copy.SetSize(2, 2);
    copy.Canvas()->CopyRect({0, 0, 2, 2}, *lender->Canvas(), {0, 0, 2, 2});
    EXPECT_FALSE(copy.SharesPixelsWith(*lender));
    // This write goes through no canvas, so the bitmap has no chance to separate its pixels first.
    // Had the copy shared them, it would now show white at its corner.
    out[0] = ColorToPixel(clWhite);
    EXPECT_EQ(Letters(copy), (Rows{"KR", "GY"}));

    // A bitmap whose pixels are out keeps them where they are.
    auto list = StripList(3);
    // The borrower already has the list's size, so the image can be copied into the pixels it
    // holds without allocating others.
    auto borrower = Bitmap({"BB", "BB"});
    const std::uint32_t* held = borrower->ScanLine(0);
    list->GetBitmap(0, borrower.get());
    EXPECT_EQ(borrower->Pixels(), held);
    EXPECT_EQ(Letters(*borrower), (Rows{"KR", "RR"}));
    // A whole copy between bitmaps of equal size would normally share. Here it must be written
    // into the held pixels, or the pointer would no longer refer to what the bitmap shows.
    borrower->Canvas()->CopyRect({0, 0, 2, 2}, *copy.Canvas(), {0, 0, 2, 2});
    EXPECT_EQ(borrower->Pixels(), held);
    EXPECT_EQ(Letters(*borrower), (Rows{"KR", "GY"}));
    // Two pictures have now been written into the borrower. Had it taken over the list's pixels in
    // the first step, the second would have changed the list's image.
    EXPECT_EQ(ImageAt(*list, 0), (Rows{"KR", "RR"}));
}

// Pixels of its own that cannot be allocated are reported as a bitmap that
// cannot be made, and nothing is written.
TEST(SharedPixels, ACopyThatCannotBeMadeIsReportedAndWritesNothing) {
    auto list = StripList(3);
    TBitmap a, b;
    list->GetBitmap(1, &a);
    list->GetBitmap(1, &b);
    // The hook goes in only after both bitmaps have their pixels, so the first allocation it can
    // refuse is the copy made for the write.
    TBitmap::AllocationHook = [](int, int) { return false; };
    a.Canvas()->Brush.Color = clWhite;
    EXPECT_THROW(a.Canvas()->FillRect({0, 0, 2, 2}), EOutOfResources);
    // The hook belongs to the class, not to one bitmap, and would go on refusing in later tests.
    // This test has no fixture to reset it, and the expectation above does not end the test when
    // it fails, so this line is still reached.
    TBitmap::AllocationHook = nullptr;
    EXPECT_TRUE(a.SharesPixelsWith(b));
    EXPECT_EQ(Letters(a), (Rows{"KG", "GG"}));
    EXPECT_EQ(ImageAt(*list, 1), (Rows{"KG", "GG"}));
}

// ---------------------------------------------------------------- forms on screen

// Keeps the rectangles of each Present, to see what a paint hands over.
class RecordingBackend : public HeadlessBackend {
public:
    // Rectangles are added to those of earlier calls, so a test has to clear the list before the
    // paint it wants to look at. The base class is still called, because it is what brings the
    // pixels to the window that ScreenAt reads.
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override {
        for (const WinRect& r : rects) presented.push_back({r.left, r.top, r.right, r.bottom});
        HeadlessBackend::Present(id, pixels, width, height, pitch, rects);
    }
    std::vector<TRect> presented;
};

// Gives each test a fresh application on its own backend, with one grey form of 60 x 40. Tests add
// controls, show the form, let messages run so that it paints, and then read back single pixels
// and the rectangles presented.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<RecordingBackend>();
        // The plain pointer is kept before ownership moves to the application, since the
        // unique_ptr is empty afterwards.
        backend = headless.get();
        Application->Reset(std::move(headless));
        Application->CreateForm(form);
        form->SetClientSize(60, 40);
        form->SetColor(clGray);
    }
    void TearDown() override {
        // Cleared here as well, so that a test which stops early at a failed assertion does not
        // leave its hook to the next one.
        TBitmap::AllocationHook = nullptr;
        Application->Reset(nullptr);
    }
    void ShowAndPaint() {
        form->Show();
        Application->ProcessMessages();
        // The first paint is dropped from the record, leaving only what later changes present.
        backend->presented.clear();
    }
    // The form owns the image whatever its parent is, so tests need not delete it. The bounds must
    // be set before Canvas is called, because that call makes the bitmap in the control's size at
    // that moment.
    TImage* NewImage(TWinControl* parent, const TRect& r, TColor color) {
        auto* image = new TImage(form);
        image->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        image->SetParent(parent);
        image->Canvas()->Brush.Color = color;
        image->Canvas()->FillRect(image->ClientRect());
        return image;
    }
    char ScreenAt(int x, int y) const {
        // A form without a window reads as a blank, so the comparison fails with a message instead
        // of looking up a window that does not exist.
        if (form->WindowHandle() == kNoWindow) return ' ';
        const RawImage& screen = backend->GetWindow(form->WindowHandle()).screen;
        const std::uint32_t pixel =
            screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x);
        // Grey is not in the palette, so the form's own colour is recognised here; otherwise it
        // would read as a question mark.
        return pixel == ColorToPixel(clGray) ? '.' : LetterOf(pixel);
    }

    RecordingBackend* backend = nullptr;
    TForm* form = nullptr;
};

TEST_F(Screen, ImageCanvasOnAnEmptyPictureMakesABitmapOfTheControlsSize) {
    // The image is built by hand because NewImage draws on the canvas and would already have
    // created the bitmap this test waits for.
    auto* image = new TImage(form);
    image->SetBounds(10, 5, 30, 20);
    image->SetParent(form);
    ShowAndPaint();
    ASSERT_EQ(image->Picture()->Graphic(), nullptr);

    TCanvas* canvas = image->Canvas();
    auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 30);
    EXPECT_EQ(bitmap->Height(), 20);
    EXPECT_EQ(image->Canvas(), canvas) << "the second call uses the same bitmap";

    // Drawing invalidates the control, and the next paint shows it.
    Application->ProcessMessages();
    // Whatever making the bitmap invalidated has been painted and forgotten by now, so the
    // rectangles checked next come from the one FillRect.
    backend->presented.clear();
    canvas->Brush.Color = clRed;
    canvas->FillRect({2, 3, 4, 5});
    // The whole control is invalidated, not just the four pixels written. The image lies at (10,
    // 5), so the fill starts at (12, 8) on the form, and (11, 8) still shows the white of the new
    // bitmap.
    EXPECT_EQ(form->InvalidRects(), (std::vector<TRect>{{10, 5, 40, 25}}));
    Application->ProcessMessages();
    EXPECT_EQ(ScreenAt(12, 8), 'R');
    EXPECT_EQ(ScreenAt(11, 8), 'W');
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{10, 5, 40, 25}}));

    // A picture of another kind has no canvas to draw on, and is kept.
    image->Picture()->SetGraphic(std::make_unique<TIcon>());
    // An icon must not be replaced by an empty bitmap just because someone asks for a canvas; that
    // would lose the picture.
    EXPECT_THROW(image->Canvas(), EInvalidOperation);
    EXPECT_NE(dynamic_cast<TIcon*>(image->Picture()->Graphic()), nullptr);
}

TEST_F(Screen, AFormShowsItsControlsInStackingOrder) {
    // Creation order: A (graphic), the panel, B (graphic) over both, and C
    // inside the panel. The panel and C lie above B all the same.
    NewImage(form, {0, 0, 30, 30}, clRed);  // A
    auto* panel = new TPanel(form);
    FormValue none;
    none.kind = FormValue::Kind::Ident;
    none.text = "bvNone";
    // Without its bevel the panel shows its plain colour up to the edge, which the spot at (21,
    // 11), one pixel inside its corner, depends on.
    panel->SetProperty("BevelOuter", none);
    panel->SetBounds(20, 10, 30, 20);
    panel->SetColor(clBlue);
    panel->SetParent(form);
    TImage* b = NewImage(form, {25, 5, 45, 35}, clLime);
    NewImage(panel, {2, 2, 7, 7}, clYellow);  // C, at (22, 12) on the form
    ShowAndPaint();

    // The spots follow from the bounds: A ends at 30 both ways, B covers columns 25 to 44 and rows
    // 5 to 34, the panel columns 20 to 49 and rows 10 to 29. So (27, 25) lies in all three, while
    // (40, 32) is below the panel but still in B.
    const struct {
        int x, y;
        char expected;
        const char* what;
    } spots[] = {
        {5, 5, 'R', "A alone"},
        {27, 7, 'G', "B over A"},
        {27, 25, 'B', "the panel over A and B"},
        {40, 20, 'B', "the panel over B"},
        {40, 32, 'G', "B below the panel"},
        {23, 13, 'Y', "C in the panel"},
        {21, 11, 'B', "the panel around C"},
        {55, 35, '.', "the bare form"},
    };
    for (const auto& s : spots) EXPECT_EQ(ScreenAt(s.x, s.y), s.expected) << s.what;

    // Only what changed is handed to the window system.
    b->Canvas()->Brush.Color = clFuchsia;
    b->Canvas()->FillRect({0, 0, 20, 30});
    Application->ProcessMessages();
    // B's full rectangle is presented, including the part hidden by the panel. The panel must
    // therefore keep its place on top during this partial paint, which the blue at (27, 25)
    // confirms.
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{25, 5, 45, 35}}));
    EXPECT_EQ(ScreenAt(27, 7), 'F');
    EXPECT_EQ(ScreenAt(27, 25), 'B');
    EXPECT_EQ(ScreenAt(5, 5), 'R');
}

TEST_F(Screen, AFormDrawsInTheWindowsOwnPixelsWhileTheyAreLent) {
    // Set before the form is shown, so that its very first paint already goes into the lent
    // pixels.
    backend->lendPixels = true;
    TImage* image = NewImage(form, {0, 0, 10, 10}, clRed);
    ShowAndPaint();
    EXPECT_EQ(form->Framebuffer().Width(), 0) << "no framebuffer of its own is kept";
    EXPECT_EQ(ScreenAt(5, 5), 'R');
    EXPECT_EQ(ScreenAt(30, 30), '.');

    // Changes a 2 x 2 corner of the 10 x 10 image. A normal paint then presents the image's
    // rectangle alone, so a presented 60 x 40 shows that the form was drawn whole.
    auto change = [&](TColor color) {
        backend->presented.clear();
        image->Canvas()->Brush.Color = color;
        image->Canvas()->FillRect({0, 0, 2, 2});
        Application->ProcessMessages();
    };
    change(clFuchsia);
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{0, 0, 10, 10}}));
    EXPECT_EQ(ScreenAt(1, 1), 'F');

    // New pixels (as after a resize) hold junk: a small change brings all.
    const WindowId window = form->WindowHandle();
    backend->RenewPixels(window);
    change(clLime);
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{0, 0, 60, 40}}));
    EXPECT_EQ(ScreenAt(1, 1), 'G');
    EXPECT_EQ(ScreenAt(30, 30), '.');

    // No longer lent: the form draws in a framebuffer again, all of it first.
    backend->lendPixels = false;
    backend->RenewPixels(window);
    change(clYellow);
    EXPECT_EQ(form->Framebuffer().Width(), 60);
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{0, 0, 60, 40}}));
    EXPECT_EQ(ScreenAt(1, 1), 'Y');
    EXPECT_EQ(ScreenAt(30, 30), '.');

    // Lent again: the framebuffer goes, and the pixels are drawn whole.
    backend->lendPixels = true;
    // This time the pixels are not renewed: the switch back from the framebuffer must by itself
    // cause a full paint, as the lent pixels missed what was drawn meanwhile.
    change(clBlue);
    EXPECT_EQ(form->Framebuffer().Width(), 0);
    EXPECT_EQ(backend->presented, (std::vector<TRect>{{0, 0, 60, 40}}));
    EXPECT_EQ(ScreenAt(1, 1), 'B');
    // The small changes never reached this pixel, so it still has the first colour and shows that
    // the full paint drew the image's own content.
    EXPECT_EQ(ScreenAt(5, 5), 'R');
}

TEST_F(Screen, AFramebufferThatCannotBeMadeIsReportedOnce) {
    // Only a bitmap of exactly the form's size is refused. The image's own 10 x 10 bitmap can
    // still be made, so the failure comes from painting and not from NewImage.
    TBitmap::AllocationHook = [](int width, int height) { return width != 60 || height != 40; };
    // The box is answered as soon as it appears, so that the test does not wait for a user.
    backend->OnBoxShown = [this](const HeadlessBackend::Box&) { backend->AnswerBox(); };
    NewImage(form, {0, 0, 10, 10}, clRed);
    form->Show();
    Application->ProcessMessages();
    // The test stops here if the count is wrong, because the next lines read the first box.
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(backend->Boxes()[0].flags, MB_ICONERROR);
    EXPECT_NE(backend->Boxes()[0].text.find("60 x 40"), std::string::npos)
        << backend->Boxes()[0].text;

    // Once memory is there again, the next change brings the whole form.
    TBitmap::AllocationHook = nullptr;
    form->Invalidate();
    Application->ProcessMessages();
    // Still one box: the paint that succeeded adds no report of its own.
    EXPECT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(ScreenAt(5, 5), 'R');
    EXPECT_EQ(ScreenAt(30, 30), '.');
}

}  // namespace
