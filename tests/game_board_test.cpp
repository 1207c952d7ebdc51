// The board on the real main window: what a cell stores and shows, the tile
// set it paints from, and the removal of full rows with its scoring.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Colours.h"
#include "tests/support/GameFixture.h"

namespace {

using namespace vcl;

// A full board from the rows that are not empty.
BoardText BoardOf(const std::map<int, std::string>& rows) {
    BoardText board = Rows(0, {});
    // Rows missing from the map stay empty. The keys index the board directly, so they must lie in
    // 0 to 29.
    for (const auto& [row, text] : rows) board[static_cast<std::size_t>(row)] = text;
    return board;
}

std::string Full(char tile) {
    return std::string(kColumns, tile);
}

// Compares pictures pixel by pixel with the tiles in the form's image list. The list is the
// reference, so these helpers show that a cell's picture and index agree, not that the index is
// the right one; tests check the index through GetColor or Board.
class BoardTest : public GameTest {
protected:
    std::vector<Rgb> Tile(int index) const {
        TBitmap bitmap;
        form->ImageList1->GetBitmap(index, &bitmap);
        // The sizes are checked with EXPECT because googletest's ASSERT macros need a function
        // returning void.
        EXPECT_EQ(bitmap.Width(), 15);
        EXPECT_EQ(bitmap.Height(), 15);
        return Colours(bitmap);
    }

    // The cell's own picture is exactly the tile of its index.
    void ExpectPictureIsItsTile(int row, int col) {
        Yacheika* cell = Game().Cell(row, col);
        auto* bitmap = dynamic_cast<TBitmap*>(cell->Picture()->Graphic());
        // A failed ASSERT leaves this helper only, before the null pointer is used; the calling
        // test goes on with its next cell.
        ASSERT_NE(bitmap, nullptr) << "cell " << row << "," << col;
        ASSERT_EQ(bitmap->Width(), 15);
        ASSERT_EQ(bitmap->Height(), 15);
        EXPECT_EQ(Colours(*bitmap), Tile(cell->GetColor()))
            << "cell " << row << "," << col << " tile " << cell->GetColor();
    }

    void ExpectEveryPictureIsItsTile() {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) ExpectPictureIsItsTile(r, c);
    }
};

// ------------------------------------------------------------------ cells

TEST_F(BoardTest, EveryCellIsAnEmptyTileOnThePanelAtItsPlace) {
    // 30 rows of 20 cells, with nothing else owned by the panel.
    EXPECT_EQ(form->Panel1->ComponentCount(), 600);
    // One tile is 15 * 15 = 225 pixels.
    const std::vector<Rgb> grey(225, kEmptyTileColour);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
            Yacheika* cell = Game().Cell(r, c);
            EXPECT_EQ(cell->Owner(), form->Panel1);
            EXPECT_EQ(cell->Parent(), form->Panel1);
            // Column sets the left edge and row the top, so cell 29,19 covers 285 to 300 across
            // and 435 to 450 down.
            EXPECT_EQ(cell->BoundsRect(), Rect(15 * c, 15 * r, 15 * c + 15, 15 * r + 15));
            EXPECT_EQ(cell->GetColor(), 0);
            EXPECT_FALSE(cell->IsFilled());
            auto* bitmap = dynamic_cast<TBitmap*>(cell->Picture()->Graphic());
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(Colours(*bitmap), grey);
        }
}

// The cells are pictures of a few tiles: the cells showing one tile share
// its pixels, rather than holding 600 copies of them.
TEST_F(BoardTest, CellsShowingOneTileShareItsPixels) {
    // Tiles 1 to 7 go along the bottom row. The 3 set in the corner below repeats what cell 29,2
    // shows, and the remaining cells keep tile 0, which makes eight tiles on the board.
    for (int c = 0; c < 7; ++c) Game().Cell(29, c)->SetColor(c + 1);
    Game().Cell(0, 0)->SetColor(3);
    std::vector<const TBitmap*> distinct;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const auto* bitmap = dynamic_cast<TBitmap*>(Game().Cell(r, c)->Picture()->Graphic());
            ASSERT_NE(bitmap, nullptr);
            bool seen = false;
            // One bitmap stands for each group that shares pixels, so a cell is compared with the
            // groups found so far and not with the other 599 cells. The pointers stay good because
            // no cell is changed during the search.
            for (const TBitmap* other : distinct) seen = seen || bitmap->SharesPixelsWith(*other);
            if (!seen) distinct.push_back(bitmap);
        }
    EXPECT_EQ(distinct.size(), 8u) << "one set of pixels for each tile shown";
    ExpectPictureIsItsTile(0, 0);
    ExpectPictureIsItsTile(29, 2);
}

TEST_F(BoardTest, SetColorStoresIndexAndFlagAndRepaintsTheCell) {
    Yacheika* cell = Game().Cell(12, 7);
    // The order covers all eight tiles and goes both from filled to empty and from empty to
    // filled, so a flag that is set but not cleared again would show.
    for (int tile : {3, 0, 7, 1, 2, 4, 5, 6, 0}) {
        SCOPED_TRACE("tile " + std::to_string(tile));
        cell->SetColor(tile);
        EXPECT_EQ(cell->GetColor(), tile);
        EXPECT_EQ(cell->IsFilled(), tile != 0);
        ExpectPictureIsItsTile(12, 7);
    }
}

TEST_F(BoardTest, SetColorWithTheSameIndexRepaintsAnyway) {
    Yacheika* cell = Game().Cell(3, 3);
    cell->SetColor(4);
    // Marks the centre and a corner of the cell's picture. A SetColor that returned early for an
    // unchanged index would leave the white pixels in place.
    cell->Canvas()->SetPixel(7, 7, clWhite);
    cell->Canvas()->SetPixel(0, 14, clWhite);
    cell->SetColor(4);
    ExpectPictureIsItsTile(3, 3);
}

TEST_F(BoardTest, WindowShowsANewTileAtTheNextPaint) {
    Yacheika* cell = Game().Cell(29, 19);
    cell->SetColor(7);
    // SetColor is followed by a pass of the message loop, because the window's screen image
    // changes only when the paint is handled.
    Application->ProcessMessages();
    const TRect r = cell->FormRect();
    const RawImage& screen = backend->GetWindow(Window()).screen;
    // The centre of a block tile is its plain base colour.
    EXPECT_EQ(PixelOf(screen, r.Left + 7, r.Top + 7), (Rgb{255, 0, 0}));
    // Columns and rows 5 to 9 are the flat middle of the tile, so 5,5 is its upper left corner and
    // must have the same colour as the centre.
    EXPECT_EQ(PixelOf(screen, r.Left + 5, r.Top + 5), (Rgb{255, 0, 0}));
}

// ---------------------------------------------------------------- tile set

TEST_F(BoardTest, TileSetHoldsEightTilesOfFifteenPixels) {
    EXPECT_EQ(form->ImageList1->Count(), 8);
    EXPECT_EQ(form->ImageList1->Width(), 15);
    EXPECT_EQ(form->ImageList1->Height(), 15);
    EXPECT_EQ(Tile(0), std::vector<Rgb>(225, kEmptyTileColour));
}

TEST_F(BoardTest, BlockTilesAreTheirBaseColourUnderTheLightPattern) {
    // Light levels along the middle rows, from left to right. 255 is the level of the flat middle,
    // where the tile shows its plain base colour.
    constexpr int kAcross[15] = {64,  64,  107, 165, 226, 255, 255, 255,
                                 255, 255, 283, 329, 363, 385, 398};
    constexpr int kDown[15] = {316, 315, 309, 295, 271, 255, 255, 255,
                               255, 255, 238, 200, 161, 126, 96};
    struct Level {
        int x, y, level;
    };
    // The corners lie outside both middle bands and are listed on their own, as x, y and level.
    std::vector<Level> levels = {{0, 0, 166}, {14, 0, 409}, {0, 14, 64}, {14, 14, 268}};
    // Five bands of 15 pixels in two directions add 150 entries to the four corners. The 25 pixels
    // where the bands cross come twice, which is consistent since both tables hold 255 there.
    for (int band = 5; band <= 9; ++band)
        for (int i = 0; i < 15; ++i) {
            levels.push_back({i, band, kAcross[i]});  // the middle rows
            levels.push_back({band, i, kDown[i]});    // the middle columns
        }
    for (const BlockTile& block : kBlockTiles) {
        const std::vector<Rgb> tile = Tile(block.index);
        for (const Level& l : levels) {
            // Colours are stored row by row, so 14,0 is entry 14 and 0,14 is entry 210.
            const Rgb got = tile[static_cast<std::size_t>(l.y * 15 + l.x)];
            SCOPED_TRACE("tile " + std::to_string(block.index) + " at " + std::to_string(l.x) +
                         "," + std::to_string(l.y) + " level " + std::to_string(l.level));
            // A difference of one step per channel is allowed for rounding.
            EXPECT_NEAR(got.r, Lit(block.base.r, l.level), 1.0);
            EXPECT_NEAR(got.g, Lit(block.base.g, l.level), 1.0);
            EXPECT_NEAR(got.b, Lit(block.base.b, l.level), 1.0);
        }
    }
}

// ------------------------------------------------------------ full rows

struct ClearCase {
    const char* name;
    std::map<int, std::string> before;
    std::map<int, std::string> after;
    // Each removal is worth 20 points.
    int removals;
    // Removing row r copies the r rows above it down by one, r * 20 cells: 200 for row 10 and 580
    // for row 29.
    int copiedCells;  // each copy is followed by one yield
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClearCase; failures then print the case's name.
void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.name;
}

std::map<int, std::string> WholeBoard(char tile, char bottomTile) {
    std::map<int, std::string> rows;
    for (int r = 0; r < 29; ++r) rows[r] = Full(tile);
    rows[29] = Full(bottomTile);
    return rows;
}

// Takes the rows by value, so the caller's map is left as it was.
std::map<int, std::string> TopRowOf(char tile, std::map<int, std::string> rows) {
    rows[0] = Full(tile);
    return rows;
}

// Rows not listed are empty, before and after. The longest case is WholeBoardOtherTileAtTheTop:
// each of its 29 removals at row 29 brings one more copy of row 0 down, 29 * 29 * 20 = 16820
// copies until the rows are all alike.
const ClearCase kClearCases[] = {
    {"NoFullRow",
     {{0, "1111111111111111111."}, {5, "2.2.2..............."}, {29, "3333333333.333333333"}},
     {{0, "1111111111111111111."}, {5, "2.2.2..............."}, {29, "3333333333.333333333"}},
     0,
     0},
    // Row 0 stays and is copied into row 1; the rest moves down one row.
    {"OnlyRow29",
     {{0, "3..................3"},
      {27, "2.........2........."},
      {28, ".4.4.4.4.4.4.4.4.4.4"},
      {29, Full('5')}},
     {{0, "3..................3"},
      {1, "3..................3"},
      {28, "2.........2........."},
      {29, ".4.4.4.4.4.4.4.4.4.4"}},
     1,
     29 * 20},
    {"RowInTheMiddle",
     {{0, "..7..7.............."}, {9, "6.6................."}, {10, Full('3')}},
     {{0, "..7..7.............."}, {1, "..7..7.............."}, {10, "6.6................."}},
     1,
     10 * 20},
    {"Rows28And29",
     {{27, "6666666666........66"}, {28, Full('1')}, {29, Full('2')}},
     {{29, "6666666666........66"}},
     2,
     2 * 29 * 20},
    // Row 29 is examined again and holds the old row 28; the old row 27
    // comes down to row 28 and goes from there.
    {"Rows27And29Not28",
     {{26, ".7.................."}, {27, Full('1')}, {28, "2.2.2..............."}, {29, Full('3')}},
     {{28, ".7.................."}, {29, "2.2.2..............."}},
     2,
     29 * 20 + 28 * 20},
    {"Rows26To29",
     {{25, "1234567.1234567.1234"},
      {26, Full('1')},
      {27, Full('2')},
      {28, Full('3')},
      {29, Full('4')}},
     {{29, "1234567.1234567.1234"}},
     4,
     4 * 29 * 20},
    {"NineteenOfTwentyAboveAFullRow",
     {{28, "1111111111.111111111"}, {29, Full('2')}},
     {{29, "1111111111.111111111"}},
     1,
     29 * 20},
    {"Row0FullAlone",
     {{0, Full('5')}, {28, "1.1................."}},
     {{0, Full('5')}, {28, "1.1................."}},
     0,
     0},
    // With row 0 full, each removal leaves one more copy of it at the top;
    // the call stops once another removal would change nothing.
    {"Row0FullAndRow29Full",
     {{0, Full('1')}, {29, Full('2')}},
     {{0, Full('1')}, {1, Full('1')}},
     1,
     29 * 20},
    {"Row0FullAndRows28And29Full",
     {{0, Full('1')}, {28, Full('3')}, {29, Full('4')}},
     {{0, Full('1')}, {1, Full('1')}, {2, Full('1')}},
     2,
     2 * 29 * 20},
    {"Rows0And1FullOfDifferentTiles",
     {{0, Full('1')}, {1, Full('2')}},
     {{0, Full('1')}, {1, Full('1')}},
     1,
     20},
    // The guard must compare every pair of rows up to row 0, not stop at
    // the first pair that is alike.
    {"AlikeFullRowsAtTheBottom",
     {{26, "5...5..............."}, {27, Full('3')}, {28, Full('3')}, {29, Full('3')}},
     {{29, "5...5..............."}},
     3,
     3 * 29 * 20},
    {"Row29AlikeRow0WithEmptyRowsBetween",
     {{0, Full('2')}, {29, Full('2')}},
     {{0, Full('2')}, {1, Full('2')}},
     1,
     29 * 20},
    {"WholeBoardOneTile", WholeBoard('1', '1'), WholeBoard('1', '1'), 0, 0},
    {"WholeBoardOtherTileAtTheTop", TopRowOf('2', WholeBoard('1', '1')), WholeBoard('2', '2'), 29,
     29 * 29 * 20},
    {"WholeBoardOtherTileAtTheBottom", WholeBoard('1', '2'), WholeBoard('1', '1'), 1, 29 * 20},
};

// A LoopEscape, so the loop does not show it and the test ends.
struct EndlessShift : LoopEscape {};

class ClearFullRowsTest : public BoardTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearFullRowsTest, RemovesScoresAndShowsEachTotal) {
    const ClearCase& c = GetParam();
    SetRows(0, BoardOf(c.before));
    // Starting at 100 instead of 0 tells adding to the score from overwriting it. The label is set
    // to match, since it is the first total expected below.
    Game().Score() = 100;
    form->Label2->SetCaption("100");

    std::vector<std::string> labels;
    // Records the caption only when it differs from the last one noted, so hundreds of yields
    // under one total give one entry.
    const auto noteLabel = [&] {
        if (labels.empty() || labels.back() != form->Label2->Caption())
            labels.push_back(form->Label2->Caption());
    };
    int yields = 0;
    {
        // The probe lives in its own block, so it is gone before the board is examined.
        YieldProbe probe(*backend, [&] {
            noteLabel();
            // More copies than any ending call makes: the shift runs for ever.
            if (++yields > 30 * 29 * 20) throw EndlessShift{};
        });
        Game().ClearFullRows();
    }
    // The last total appears after the last yield, so it is noted here. In a case without removals
    // there are no yields, and this is the only call that records the 100.
    noteLabel();

    EXPECT_EQ(Board(), BoardOf(c.after));
    EXPECT_EQ(Game().Score(), 100 + 20 * c.removals);
    std::vector<std::string> totals;
    // Two removals give 100, 120 and 140. The first entry requires the old total to be still shown
    // while the first shift runs.
    for (int k = 0; k <= c.removals; ++k) totals.push_back(std::to_string(100 + 20 * k));
    EXPECT_EQ(labels, totals) << "the label shows each total in turn";
    // The count catches a row examined or copied more often than needed, which the final board
    // would not show.
    EXPECT_EQ(yields, c.copiedCells);
    ExpectEveryPictureIsItsTile();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearFullRowsTest, ::testing::ValuesIn(kClearCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, RowWithOneGapIsNeverRemoved) {
    // The bottom row, one in the middle and the row just under row 0, each with the gap in every
    // column.
    for (int row : {29, 14, 1})
        for (int gap = 0; gap < 20; ++gap) {
            SCOPED_TRACE("row " + std::to_string(row) + " gap " + std::to_string(gap));
            FillRow(row, 6, gap);
            const auto before = Board();
            EXPECT_FALSE(Game().RowIsFull(row));
            Game().ClearFullRows();
            EXPECT_EQ(Board(), before);
            EXPECT_EQ(Game().Score(), 0);
            EXPECT_EQ(form->Label2->Caption(), "0");
            // Tile 0 empties the row again, so the next gap or row starts from an empty board.
            FillRow(row, 0);
        }
}

}  // namespace
