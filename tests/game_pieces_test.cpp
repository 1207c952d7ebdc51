// The falling piece on the real main window: the shape table and its turns,
// the tests that hold the piece at walls, floor and filled cells, entry at
// the top of the board, and the preview of the next piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/GameFixture.h"

namespace {

using namespace vcl;

// Each template as stored and after one, two and three quarter turns
// clockwise; rows from the top, '#' a block.
const char* const kTurns[7][4] = {
    {".#../.#../.#../.#..", "..../####/..../....", "..#./..#./..#./..#.", "..../..../####/...."},
    {"..../###./..#./....", "..#./..#./.##./....", "..../.#../.###/....", "..../.##./.#../.#.."},
    {"..../###./#.../....", ".##./..#./..#./....", "..../...#/.###/....", "..../.#../.#../.##."},
    {"..../.##./.##./....", "..../.##./.##./....", "..../.##./.##./....", "..../.##./.##./...."},
    {"..../##../.##./....", "..#./.##./.#../....", "..../.##./..##/....", "..../..#./.##./.#.."},
    {"..../.##./##../....", ".#../.##./..#./....", "..../..##/.##./....", "..../.#../.##./..#."},
    {"..../.#../###./....", ".#../.##./.#../....", "..../.###/..#./....", "..../..#./.##./..#."},
};

// Steps by 5 because a grid holds four cells and a '/' for each row: row 2, column 1 is index 11.
// The last row has no separator, but row * 5 + col still lands on it.
bool IsBlock(const char* grid, int row, int col) {
    return grid[row * 5 + col] == '#';
}

// A position on the board, with row 0 at the top. Cells used for filling must lie on the board,
// unlike a piece's box, which may start at a negative row or column.
struct Cell {
    int row, col;
};

// Rotate() turns a template inside the shared table Shapes, so a turn outlives the piece that made
// it. These tests expect the table in its stored state when they start, and one that turns the
// same template repeatedly has to put it back itself.
class PiecesTest : public GameTest {
protected:
    // Reads the live table, so the result shows how the template is turned now and can be compared
    // with an entry of kTurns. Template 1, row 2, column 2 is read from index 16 + 8 + 2 = 26.
    static std::string Template(int shape) {
        std::string s;
        for (int r = 0; r < 4; ++r) {
            if (r > 0) s += '/';
            for (int c = 0; c < 4; ++c) s += Shapes[16 * shape + 4 * r + c] == 1 ? '#' : '.';
        }
        return s;
    }

    void ClearBoard() { SetRows(0, Rows(0, {})); }

    // Writes tiles straight to the cells, without any piece landing. The default tile 5 differs
    // from colour 2 of the pieces placed in the table-driven tests, so a board comparison can tell
    // the two apart.
    void Fill(const std::vector<Cell>& cells, int tile = 5) {
        for (const Cell& c : cells) Game().Cell(c.row, c.col)->SetColor(tile);
    }

    // The board expected with a grid's blocks painted at a box position
    // over the given filled cells.
    static BoardText Expected(const std::vector<Cell>& filled, int tile, const char* grid, int row,
                              int col, int color) {
        // The filled cells go in first and the piece is painted over them, so the piece wins where
        // both claim a cell. A tile must be a single digit to fit one character; with no filled
        // cells its value does not matter.
        BoardText board = Rows(0, {});
        for (const Cell& c : filled)
            board[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] =
                static_cast<char>('0' + tile);
        return Painted(board, grid, row, col, color);
    }

    // Copies the pixels, so a result taken earlier stays as it was even if the form draws on the
    // bitmap again. Without a bitmap in the picture the result is empty.
    std::vector<std::uint32_t> PreviewPixels() {
        auto* bitmap = dynamic_cast<TBitmap*>(form->Image1->Picture()->Graphic());
        if (bitmap == nullptr) return {};
        return {bitmap->Pixels(), bitmap->Pixels() + bitmap->Width() * bitmap->Height()};
    }

    // Takes the first 225 pixels, the 15 x 15 of one tile row by row. ExpectPreview indexes them
    // with a row length of 15.
    std::vector<std::uint32_t> TilePixels(int index) {
        TBitmap bitmap;
        form->ImageList1->GetBitmap(index, &bitmap);
        return {bitmap.Pixels(), bitmap.Pixels() + 225};
    }

    // Every preview pixel is the tile's pixel inside the given 15 x 15
    // squares (x, y of their top-left corners) and black elsewhere.
    void ExpectPreview(const std::vector<std::pair<int, int>>& squares, int color) {
        // The ASSERT lines below leave only this helper when they fail, not the calling test. They
        // must come before the loop, which reads through the pointer.
        auto* bitmap = dynamic_cast<TBitmap*>(form->Image1->Picture()->Graphic());
        ASSERT_NE(bitmap, nullptr);
        // Four squares of 15 pixels need 60 each way; in a smaller bitmap, squares outside it
        // would go unchecked.
        ASSERT_GE(bitmap->Width(), 60);
        ASSERT_GE(bitmap->Height(), 60);
        const std::vector<std::uint32_t> tile = TilePixels(color);
        int wrong = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x) {
                // The pixel's offset inside its square picks the tile pixel: for the square at
                // (30, 30), pixel (32, 31) takes index 1 * 15 + 2 = 17.
                std::uint32_t want = 0;  // black
                for (const auto& [sx, sy] : squares)
                    if (x >= sx && x < sx + 15 && y >= sy && y < sy + 15)
                        want = tile[static_cast<std::size_t>((y - sy) * 15 + x - sx)];
                const std::uint32_t got = bitmap->Pixels()[y * bitmap->Width() + x];
                // Compares the low 24 bits, so the top byte may differ. Details are printed for
                // the first five wrong pixels, while the count goes on for the check after the
                // loop.
                if ((got & 0xFFFFFF) != (want & 0xFFFFFF) && ++wrong <= 5)
                    ADD_FAILURE() << "preview pixel " << x << "," << y << " is " << std::hex << got
                                  << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
};

// ---------------------------------------------------------------- turns

TEST_F(PiecesTest, EachTurnFollowsTheTableAndRepaintsThePiece) {
    for (int shape = 0; shape < 7; ++shape) {
        SCOPED_TRACE("template " + std::to_string(shape));
        ClearBoard();
        EXPECT_EQ(Template(shape), kTurns[shape][0]);
        PlacePiece(shape, 3, 10, 8);
        // The fourth turn wraps to entry 0, which checks that a full circle restores the template
        // and leaves the table as stored for the next shape.
        for (int turn = 1; turn <= 4; ++turn) {
            SCOPED_TRACE("turn " + std::to_string(turn));
            Game().Rotate();
            const char* want = kTurns[shape][turn % 4];
            EXPECT_EQ(Template(shape), want);
            // Compares the whole board, so a block left over from before the turn fails as surely
            // as a missing new one.
            EXPECT_EQ(Board(), Expected({}, 0, want, 10, 8, 3));
        }
        // Turning one template leaves the others alone.
        for (int other = 0; other < 7; ++other) EXPECT_EQ(Template(other), kTurns[other][0]);
    }
}

TEST_F(PiecesTest, TurnedTemplateEntersTurnedLaterAndAfterANewGame) {
    NewGame(1, 2);
    // Three steps bring the box from row -3 to row 0. The turn needs this, as it is refused while
    // part of the box is above the board.
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_EQ(Game().PieceRow(), 0);
    Key(VK_UP);
    ASSERT_EQ(Template(1), kTurns[1][1]);

    // The next piece of that shape, brought in by a landing.
    SetNext(1, 4);
    // The key drops the piece to its resting place and the tick then lands it and brings in the
    // next one, so SetNext has to come before that tick.
    Key(VK_DOWN);
    Tick();
    ASSERT_EQ(Game().PieceShape(), 1);
    ASSERT_EQ(Game().PieceRow(), -3);
    // Again down to row 0, where columns 8 to 11 of the board show the box itself and reveal that
    // the piece came in already turned.
    for (int i = 0; i < 3; ++i) Tick();
    auto board = Board();
    EXPECT_EQ(board[0].substr(8, 4), "..4.");
    EXPECT_EQ(board[1].substr(8, 4), "..4.");
    EXPECT_EQ(board[2].substr(8, 4), ".44.");

    // A new game does not put the table back.
    NewGame(1, 6);
    EXPECT_EQ(Template(1), kTurns[1][1]);
    for (int i = 0; i < 3; ++i) Tick();
    board = Board();
    EXPECT_EQ(board[0].substr(8, 4), "..6.");
    EXPECT_EQ(board[1].substr(8, 4), "..6.");
    EXPECT_EQ(board[2].substr(8, 4), ".66.");
}

TEST_F(PiecesTest, TurningThePieceLeavesThePreviewOfTheSameShapeAsDrawn) {
    // Bring in template 1 until the next piece drawn is template 1 too.
    for (int tries = 0; tries < 200 && !(Game().PieceShape() == 1 && Game().NextShape() == 1);
         ++tries)
        NewGame(1, 3);
    ASSERT_EQ(Game().NextShape(), 1);
    const int nextColor = Game().NextColor();
    const auto before = PreviewPixels();
    for (int i = 0; i < 3; ++i) Tick();
    Key(VK_UP);
    ASSERT_EQ(Template(1), kTurns[1][1]);
    EXPECT_EQ(PreviewPixels(), before);
    // The squares are those of the unturned template: blocks in row 1, columns 0 to 2, and in row
    // 2, column 2, times 15 pixels. The table has turned by now, but the picture has not been
    // redrawn.
    ExpectPreview({{0, 15}, {15, 15}, {30, 15}, {30, 30}}, nextColor);

    // The previewed piece itself comes in turned.
    Key(VK_DOWN);
    Tick();
    EXPECT_EQ(Game().PieceShape(), 1);
    EXPECT_EQ(Game().PieceColor(), nextColor);
    EXPECT_EQ(Template(1), kTurns[1][1]);
}

TEST_F(PiecesTest, RefusedTurnChangesNothing) {
    // The bar stands in column 6 and would lie in row 11 after a turn. Cell (13, 8) is in neither
    // place, but it is inside the box, and that is enough to refuse.
    Fill({{13, 8}});
    PlacePiece(0, 2, 10, 5);
    const auto before = Board();
    Game().Rotate();
    EXPECT_EQ(Template(0), kTurns[0][0]);
    EXPECT_EQ(Board(), before);
}

// ---------------------------------------------------------------- tests

struct FallCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits or underscores.
    const char* name;
    int shape, row, col;
    std::vector<Cell> filled;
    bool canFall;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failure show the case's name instead of raw bytes.
void PrintTo(const FallCase& c, std::ostream* os) {
    *os << c.name;
}

// Row and column give the top-left corner of the 4 x 4 box, not of the blocks. The square has
// blocks in box rows 1 and 2, so at row 27 it rests on floor row 29; the bar fills all four rows
// and rests there from row 26.
const FallCase kFallCases[] = {
    {"EntryOnAnEmptyBoard", 1, -3, 8, {}, true},
    // Template 1 at entry: its right column ends in row -1 and is tested
    // against row 0; the other two end in row -2 and test nothing.
    {"EntryBlockInRowMinus1TestsRow0", 1, -3, 8, {{0, 10}}, false},
    {"EntryBlocksInRowMinus2NeverStop", 1, -3, 8, {{0, 8}, {0, 9}, {0, 11}}, true},
    {"BarAtEntryTestsRow1", 0, -3, 8, {{1, 9}}, false},
    {"BarAtEntryBesideFilledCells", 0, -3, 8, {{1, 8}, {1, 10}, {0, 8}}, true},
    {"SquareOnTheFloor", 3, 27, 8, {}, false},
    {"SquareOneRowAboveTheFloor", 3, 26, 8, {}, true},
    {"BarOnTheFloor", 0, 26, 8, {}, false},
    {"BarOneRowAboveTheFloor", 0, 25, 8, {}, true},
    // Template 4 at (10, 5): blocks (11,5) (11,6) (12,6) (12,7).
    {"FilledUnderTheLeftColumn", 4, 10, 5, {{12, 5}}, false},
    {"FilledUnderTheRightColumn", 4, 10, 5, {{13, 7}}, false},
    {"FilledBesideAndFurtherDown", 4, 10, 5, {{12, 4}, {12, 8}, {11, 7}, {14, 5}, {14, 6}}, true},
    {"BarAtTheLeftWall", 0, 10, -1, {}, true},
    {"BarAtTheLeftWallOverFilled", 0, 10, -1, {{14, 0}}, false},
    {"BarAtTheRightWall", 0, 10, 18, {}, true},
    {"BarAtTheRightWallOverFilled", 0, 10, 18, {{14, 19}}, false},
};

class CanFallTest : public PiecesTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(CanFallTest, TestsTheCellUnderEachColumnsLowestBlock) {
    const FallCase& c = GetParam();
    Fill(c.filled);
    PlacePiece(c.shape, 2, c.row, c.col);
    // Works off repaints still pending from the setup, so that NeedsPaint() further down reflects
    // the attempted step alone.
    Application->ProcessMessages();
    const auto before = Board();
    EXPECT_EQ(Game().CanFall(), c.canFall);
    // StepDown() has to agree with the answer CanFall() gave just before, and CanFall() itself
    // must not have moved the piece.
    EXPECT_EQ(Game().StepDown(), c.canFall);
    if (c.canFall) {
        EXPECT_EQ(Game().PieceRow(), c.row + 1);
        EXPECT_EQ(Board(), Expected(c.filled, 5, kTurns[c.shape][0], c.row + 1, c.col, 2));
    } else {
        EXPECT_EQ(Game().PieceRow(), c.row);
        EXPECT_EQ(Board(), before);
        EXPECT_FALSE(form->NeedsPaint()) << "a refused step repaints nothing";
    }
}

// The lambda names each test after its case; without it the tests would carry bare index numbers.
INSTANTIATE_TEST_SUITE_P(Cases, CanFallTest, ::testing::ValuesIn(kFallCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShiftCase {
    const char* name;
    // The direction is -1 for left and +1 for right, and is added to the column as it stands.
    int shape, row, col, direction;
    std::vector<Cell> filled;
    bool canShift;
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row is held by its own edge block. With template 1 at (10, 5), row 12 has a single block in
// column 7, so a left move tests (12, 6) and ignores (12, 4). The bar sits in box column 1, so box
// columns -1 and 18 put it in board columns 0 and 19.
const ShiftCase kShiftCases[] = {
    // Template 1 at (10, 5): blocks (11,5) (11,6) (11,7) (12,7).
    {"LeftBesideTheUpperRow", 1, 10, 5, -1, {{11, 4}}, false},
    {"LeftBesideTheLowerRow", 1, 10, 5, -1, {{12, 6}}, false},
    {"LeftPastOtherCells", 1, 10, 5, -1, {{12, 4}, {10, 4}, {13, 6}}, true},
    {"RightBesideTheUpperRow", 1, 10, 5, +1, {{11, 8}}, false},
    {"RightBesideTheLowerRow", 1, 10, 5, +1, {{12, 8}}, false},
    {"RightPastOtherCells", 1, 10, 5, +1, {{10, 8}, {13, 8}}, true},
    // Template 1 at (-1, 8): blocks (0,8) (0,9) (0,10) (1,10).
    {"LeftBesideABlockInRow0", 1, -1, 8, -1, {{0, 7}}, false},
    // Rows above the board have no cells: only the walls hold them.
    {"AboveTheBoardLeftOverAFullRow0", 1, -3, 8, -1, {{0, 6}, {0, 7}, {0, 8}, {0, 9}}, true},
    {"AboveTheBoardRightOverAFullRow0", 1, -3, 8, +1, {{0, 9}, {0, 10}, {0, 11}, {0, 12}}, true},
    {"AboveTheBoardAtTheLeftWall", 0, -3, -1, -1, {}, false},
    {"AboveTheBoardAtTheRightWall", 0, -3, 18, +1, {}, false},
    {"BarAtTheLeftWall", 0, 10, -1, -1, {}, false},
    {"BarAwayFromTheLeftWall", 0, 10, -1, +1, {}, true},
    {"BarAtTheRightWall", 0, 10, 18, +1, {}, false},
    {"BarAwayFromTheRightWall", 0, 10, 18, -1, {}, true},
};

class CanShiftTest : public PiecesTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(CanShiftTest, TestsTheCellBesideEachRowsEdgeBlock) {
    const ShiftCase& c = GetParam();
    Fill(c.filled);
    PlacePiece(c.shape, 2, c.row, c.col);
    const auto before = Board();
    EXPECT_EQ(Game().CanShift(c.direction), c.canShift);
    // Called in refused cases too: Shift() has to do its own test and leave piece and board alone.
    Game().Shift(c.direction);
    if (c.canShift) {
        EXPECT_EQ(Game().PieceCol(), c.col + c.direction);
        EXPECT_EQ(Board(),
                  Expected(c.filled, 5, kTurns[c.shape][0], c.row, c.col + c.direction, 2));
    } else {
        EXPECT_EQ(Game().PieceCol(), c.col);
        EXPECT_EQ(Board(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CanShiftTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PiecesTest, FromEntryTemplate1MovesEightLeftAndNineRight) {
    // Template 1 fills box columns 0 to 2, so its box can stand at columns 0 to 17 of the 20. From
    // 8 that allows 8 moves left and 9 right.
    for (const auto& [key, moves, lastCol] :
         {std::tuple{VK_LEFT, 8, 0}, std::tuple{VK_RIGHT, 9, 17}}) {
        SCOPED_TRACE(key == VK_LEFT ? "left" : "right");
        NewGame(1, 4);
        ASSERT_EQ(Game().PieceCol(), 8);
        for (int i = 0; i < moves; ++i) Key(key);
        EXPECT_EQ(Game().PieceCol(), lastCol);
        EXPECT_EQ(Game().PieceRow(), -3);
        // One more against the wall is refused.
        Key(key);
        EXPECT_EQ(Game().PieceCol(), lastCol);
        // One step down shows where the piece stands: its lower block.
        Tick();
        // The tick brings box row 2 into board row 0, and its block is in box column 2. At the
        // right wall that gives 19 dots, the 4 and no dots; at the left wall 2 dots, the 4 and 17
        // dots.
        EXPECT_EQ(Board()[0], std::string(static_cast<std::size_t>(lastCol + 2), '.') + "4" +
                                  std::string(static_cast<std::size_t>(17 - lastCol), '.'));
    }
}

struct RotateCase {
    const char* name;
    int shape, row, col;
    std::vector<Cell> filled;
    bool canRotate;
};

void PrintTo(const RotateCase& c, std::ostream* os) {
    *os << c.name;
}

// The whole 4 x 4 box must fit, which limits its corner to rows 0 to 26 and columns 0 to 16. The
// square at column -1 has its blocks in columns 0 and 1, on the board, and is still refused
// because the box is not.
const RotateCase kRotateCases[] = {
    {"BoxReachingAboveTheBoard", 0, -1, 5, {}, false},
    {"BoxInTheTopRow", 0, 0, 5, {}, true},
    {"BoxOnTheBottomRow", 0, 26, 5, {}, true},
    {"BoxReachingBelowTheBoard", 3, 27, 5, {}, false},
    {"BoxReachingPastTheLeftWall", 3, 10, -1, {}, false},
    {"BoxAtTheLeftWall", 3, 10, 0, {}, true},
    {"BoxAtTheRightWall", 3, 10, 16, {}, true},
    {"BoxReachingPastTheRightWall", 3, 10, 17, {}, false},
    // Bar at (10, 5): blocks in column 6, rows 10 to 13; turned it would lie
    // in row 11. A filled cell anywhere in the box forbids the turn.
    {"FilledCellTheTurnWouldCover", 0, 10, 5, {{11, 8}}, false},
    {"FilledCellTheTurnWouldNotCover", 0, 10, 5, {{13, 8}}, false},
    {"FilledCellsRightOutsideTheBox", 0, 10, 5, {{9, 6}, {14, 6}, {11, 4}, {11, 9}}, true},
};

class CanRotateTest : public PiecesTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(CanRotateTest, NeedsTheWholeBoxOnTheBoardAndEmpty) {
    const RotateCase& c = GetParam();
    Fill(c.filled);
    PlacePiece(c.shape, 2, c.row, c.col);
    EXPECT_EQ(Game().CanRotate(), c.canRotate);
    // Called without regard to the answer above, so a refused turn is also checked to leave the
    // template as stored.
    Game().Rotate();
    EXPECT_EQ(Template(c.shape), kTurns[c.shape][c.canRotate ? 1 : 0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanRotateTest, ::testing::ValuesIn(kRotateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PiecesTest, UprightBarTurnsOnlyInColumns1To17) {
    for (int column = 0; column < kColumns; ++column) {
        SCOPED_TRACE("bar in column " + std::to_string(column));
        // A turn in the previous round left the bar lying down in the table. It has to stand again
        // before PlacePiece uses it.
        std::copy(std::begin(InitialShapes), std::end(InitialShapes), Shapes);
        ClearBoard();
        PlacePiece(0, 6, 10, column - 1);
        Game().Rotate();
        // The box starts one column left of the bar. Column 0 would need a box at -1, and column
        // 18 a box over columns 17 to 20, one past the right wall.
        const bool turns = column >= 1 && column <= 17;
        EXPECT_EQ(Template(0), kTurns[0][turns ? 1 : 0]);
        EXPECT_EQ(Board(), Expected({}, 0, kTurns[0][turns ? 1 : 0], 10, column - 1, 6));
    }
}

// ---------------------------------------------------------------- entry

TEST_F(PiecesTest, Template1EntersOutOfSightAndShowsItsLowerBlockAfterOneStep) {
    NewGame(1, 7);
    EXPECT_EQ(Game().PieceRow(), -3);
    EXPECT_EQ(Game().PieceCol(), 8);
    EXPECT_EQ(Game().PieceShape(), 1);
    EXPECT_EQ(Game().PieceColor(), 7);
    EXPECT_EQ(Board(), Rows(0, {})) << "nothing shows";
    Tick();
    EXPECT_EQ(Game().PieceRow(), -2);
    // At row -2 only box rows 2 and 3 are on the board, and template 1 has one block there, in box
    // column 2: board column 8 + 2 = 10.
    EXPECT_EQ(Board()[0], "..........7.........");
    EXPECT_EQ(Board(), Expected({}, 0, kTurns[1][0], -2, 8, 7));
}

TEST_F(PiecesTest, BarEntersOverAFilledCellOfRow0AndTheTileComesBack) {
    NewGame(3, 1);
    Key(VK_DOWN);
    // Filled only after the drop: the square falls through columns 9 and 10, and a tile here
    // earlier would have stood in its way.
    Game().Cell(0, 9)->SetColor(5);
    Game().Cell(0, 8)->SetColor(6);
    SetNext(0, 2);
    Tick();  // the square lands, the bar comes in
    ASSERT_EQ(Game().PieceShape(), 0);
    ASSERT_TRUE(form->SpeedButton2->Visible()) << "the bar can fall: no loss";
    // The bar spans rows -3 to 0 in column 9, so its lowest block hides the 5 at once. Its fall
    // depends on row 1, which is empty, and not on the cell it enters over.
    EXPECT_EQ(Board()[0].substr(8, 3), "62.");
    // The bar covers (0, 9) until its fourth step down.
    for (int step = 1; step <= 3; ++step) {
        Tick();
        EXPECT_EQ(Board()[0].substr(8, 3), "62.") << "step " << step;
    }
    Tick();
    EXPECT_EQ(Game().PieceRow(), 1);
    // Four steps take the bar to rows 1 to 4 and uncover (0, 9), which must show its old 5 and not
    // an empty cell.
    EXPECT_EQ(Board()[0].substr(8, 3), "65.");
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(Board()[row].substr(8, 3), ".2.");
    EXPECT_EQ(Board()[28].substr(8, 4), ".11.");
    EXPECT_EQ(Board()[29].substr(8, 4), ".11.");
}

// ---------------------------------------------------------------- preview

TEST_F(PiecesTest, PreviewOfTemplate1FillsItsFourSquaresInItsTile) {
    for (int tries = 0; tries < 200; ++tries) {
        // Starts with the square so that the falling piece differs from the template wanted in the
        // preview; drawing the wrong one of the two would then show.
        NewGame(3, 3);
        if (Game().NextShape() == 1) break;
    }
    ASSERT_EQ(Game().NextShape(), 1);
    // x 0..44 by y 15..29, and x 30..44 by y 30..44.
    ExpectPreview({{0, 15}, {15, 15}, {30, 15}, {30, 30}}, Game().NextColor());
}

TEST_F(PiecesTest, PreviewShowsEveryTemplateInTheNextPiecesTile) {
    EXPECT_EQ(form->Image1->Picture()->Graphic(), nullptr) << "blank before the first game";
    std::set<int> seen;
    for (int tries = 0; tries < 300 && seen.size() < 7; ++tries) {
        NewGame(3, 3);
        const int shape = Game().NextShape();
        // Checks a shape the first time it is drawn and skips repeats, so the loop ends once all
        // seven have been seen or the tries run out.
        if (!seen.insert(shape).second) continue;
        SCOPED_TRACE("template " + std::to_string(shape));
        std::vector<std::pair<int, int>> squares;
        // Rows become y and columns become x, so the pair is pushed as (15 * j, 15 * i). Swapping
        // them would mirror the shape.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (IsBlock(kTurns[shape][0], i, j)) squares.push_back({15 * j, 15 * i});
        ExpectPreview(squares, Game().NextColor());
    }
    EXPECT_EQ(seen.size(), 7u);
}

TEST(RandomBelow, StaysBelowItsBound) {
    SetRandomSeed(7);
    SeedRandom();
    // A bound of 0 leaves no value below it; the expected result is 0 rather than a division by
    // zero.
    EXPECT_EQ(RandomBelow(0), 0);
    std::set<int> drawn;
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(RandomBelow(1), 0);
        const int v = RandomBelow(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        drawn.insert(v);
    }
    // With the range already checked in the loop, seven distinct values mean that each of 0 to 6
    // came up, both ends included.
    EXPECT_EQ(drawn.size(), 7u);
}

}  // namespace
