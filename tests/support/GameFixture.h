// A fixture that builds the real main window from the embedded form
// description on the headless backend, with access to the game's state, and
// the helpers the game's suites share: starting games with a chosen piece,
// ticks, the board as text, and the turn that removes a row.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "vcl/ExtCtrls.h"
#include "vcl/backend/headless/HeadlessBackend.h"

// The game's private state and operations that the tests, the soak and the
// benches use: writable where they set up a position, read-only elsewhere.
struct TForm1Access {
    TForm1& f;
    Yacheika* Cell(int row, int col) const { return f.Grid[row][col]; }
    int& PieceRow() const { return f.PieceRow; }
    int& PieceCol() const { return f.PieceCol; }
    int& PieceShape() const { return f.PieceShape; }
    int& PieceColor() const { return f.PieceColor; }
    int& NextShape() const { return f.NextShape; }
    int& NextColor() const { return f.NextColor; }
    int& Score() const { return f.Score; }
    int Level() const { return f.Level; }
    int& PieceCount() const { return f.PieceCount; }
    const int* UnderPiece() const { return f.UnderPiece; }
    bool TurnRunning() const { return f.TurnRunning; }
    bool NewGamePending() const { return f.NewGamePending; }
    bool PausePending() const { return f.PausePending; }
    // The cells are there (FormDestroy frees them).
    bool HasGrid() const { return f.Grid != nullptr; }

    void ClearFullRows() const { f.ClearFullRows(); }
    bool RowIsFull(int row) const { return f.RowIsFull(row); }
    void SpawnPiece() const { f.SpawnPiece(); }
    void ResetBoard() const { f.ResetBoard(); }
    void DrawPiece() const { f.DrawPiece(); }
    bool CanFall() const { return f.CanFall(); }
    bool CanShift(int direction) const { return f.CanShift(direction); }
    bool CanRotate() const { return f.CanRotate(); }
    bool StepDown() const { return f.StepDown(); }
    void Shift(int direction) const { f.Shift(direction); }
    void Rotate() const { f.Rotate(); }
};

// The board's size, for the tests' own loops and pictures.
constexpr int kRows = TForm1::kRows;
constexpr int kColumns = TForm1::kColumns;
// The timer's interval at each level, as the rules give it (index: level).
constexpr unsigned kIntervals[TForm1::kTopLevel + 1] = {0,  666, 444, 296, 197, 131,
                                                        87, 58,  39,  26,  17};

// Boards as text, a row a string: '.' for tile 0, '1'..'7' for the others.
using BoardText = std::vector<std::string>;
// An empty board with some rows set, given from row `top`.
BoardText Rows(int top, const BoardText& rows);
// The board with a 4 x 4 template's blocks ('#' in "..../.##./.##./....",
// rows from the top) painted in a tile at a box position.
BoardText Painted(BoardText board, const char* grid, int row, int col, int tile);
// The real main window on `backend`, shown and painted, as the program
// starts it: the shape table as designed, the random seed given.
TForm1* StartGame(std::unique_ptr<vcl::Backend> backend, unsigned seed);
// The game's board as text, and rows of text put on it from row `top` on,
// for any backend's game.
BoardText BoardOf(const TForm1Access& game);
void SetRowsOf(const TForm1Access& game, int top, const BoardText& rows);

// Public, so that the case tables of parameterised tests can drive it.
class GameTest : public ::testing::Test {
public:
    // Every test's pieces come from this seed, handed in before the window
    // is built.
    static constexpr unsigned kSeed = 12345;

    void SetUp() override;
    void TearDown() override;

    TForm1Access Game() const { return TForm1Access{*form}; }
    vcl::WindowId Window() const { return form->WindowHandle(); }

    // Presses and releases the mouse over the centre of a control and lets
    // the loop handle it.
    void Click(vcl::TControl* control);
    // Queues the same click without running the loop: the next yield (or
    // loop) that takes input handles it.
    void PostClick(vcl::TControl* control);
    void Key(vcl::WORD key, unsigned shift = 0, bool repeat = false);
    // Runs the loop on the virtual clock for that many milliseconds.
    void Advance(vcl::Millis ms);
    // Runs the loop up to and including the next tick of the fall timer.
    void Tick();

    // The piece the next SpawnPiece brings in.
    void SetNext(int shape, int color);
    // Clicks "НОВАЯ ИГРА" with that piece next.
    void NewGame(int shape, int color);
    // A running game whose next tick lands an upright bar in the one gap of
    // row 29: that turn removes row 29 and so yields 580 times, then brings
    // in the given piece.
    void ArrangeRemovalTurn(int nextShape = 3, int nextColor = 3);

    // The board as kRows strings of kColumns characters.
    BoardText Board() const;
    // Sets cells from strings ('.' or a digit); rows are given from `top`.
    void SetRows(int top, const BoardText& rows);
    // Fills a row completely with a tile, or all but one column.
    void FillRow(int row, int tile = 1, int gapColumn = -1);
    // A piece of a known shape and colour placed with its box at (row, col).
    void PlacePiece(int shape, int color, int row, int col);

    vcl::HeadlessBackend* backend = nullptr;
    TForm1* form = nullptr;
};

// Runs a callback inside the yields of running code. While it lives every
// paint costs 1 ms of virtual time and a 1 ms timer ticks, so the callback
// runs once in every yield that painted something (the row shift paints
// each copied cell), and also on every millisecond of an Advance.
class YieldProbe {
public:
    YieldProbe(vcl::HeadlessBackend& backend, std::function<void()> onYield);
    ~YieldProbe();
    YieldProbe(const YieldProbe&) = delete;
    YieldProbe& operator=(const YieldProbe&) = delete;

private:
    vcl::HeadlessBackend& backend_;
    std::function<void()> onYield_;
    std::unique_ptr<vcl::TTimer> timer_;
};
