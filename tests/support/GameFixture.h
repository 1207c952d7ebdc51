// A fixture that builds the real main window from the embedded form
// description on the headless backend, with access to the game's state.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "vcl/ExtCtrls.h"
#include "vcl/backend/HeadlessBackend.h"

// The game's private state and operations, for tests only.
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
    int& Level() const { return f.Level; }
    int& PieceCount() const { return f.PieceCount; }
    int* UnderPiece() const { return f.UnderPiece; }
    bool TurnRunning() const { return f.TurnRunning; }
    bool NewGamePending() const { return f.NewGamePending; }
    bool PausePending() const { return f.PausePending; }
    Yacheika*** Grid() const { return f.Grid; }

    void ClearFullRows() const { f.ClearFullRows(); }
    bool RowIsFull(int row) const { return f.RowIsFull(row); }
    void SpawnPiece() const { f.SpawnPiece(); }
    void ResetBoard() const { f.ResetBoard(); }
    void ApplyLevel(int level) const { f.ApplyLevel(level); }
    void DrawPiece() const { f.DrawPiece(); }
    bool CanFall() const { return f.CanFall(); }
    bool CanShift(int direction) const { return f.CanShift(direction); }
    bool CanRotate() const { return f.CanRotate(); }
    bool StepDown() const { return f.StepDown(); }
    void Shift(int direction) const { f.Shift(direction); }
    void Rotate() const { f.Rotate(); }
    void DrawPreview(int shape, int color) const { f.DrawPreview(shape, color); }
};

class GameTest : public ::testing::Test {
protected:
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

    // The board as 30 strings of 20 characters: '.' for 0, '1'..'7' for tiles.
    std::vector<std::string> Board() const;
    // Sets cells from strings ('.' or a digit); rows are given from `top`.
    void SetRows(int top, const std::vector<std::string>& rows);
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
