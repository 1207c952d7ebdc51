// Failures of the class library in the middle of play: a bitmap that cannot
// be made while a cell is painted ends in the error box, the board's tile
// indexes stay right and the game goes on.
#include <gtest/gtest.h>

#include "tests/support/GameFixture.h"

using namespace vcl;

namespace {

class Faults : public GameTest {
protected:
    void TearDown() override {
        TBitmap::AllocationHook = nullptr;
        GameTest::TearDown();
    }
    // The next `skip` cell-sized bitmaps are made; the one after fails once.
    void FailCellBitmapAfter(int skip) {
        TBitmap::AllocationHook = [this, skip](int width, int height) mutable {
            if (width != 15 || height != 15 || failed_) return true;
            if (skip-- > 0) return true;
            failed_ = true;
            return false;
        };
    }
    // Every block of the falling piece shows its colour, and every other
    // cell of its box what was saved under it.
    void ExpectPieceAgreesWithBoard() {
        auto g = Game();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const int r = g.PieceRow() + i, c = g.PieceCol() + j;
                if (r < 0 || r >= kRows || c < 0 || c >= kColumns) continue;
                const bool block = Shapes[16 * g.PieceShape() + 4 * i + j] == 1;
                EXPECT_EQ(g.Cell(r, c)->GetColor(),
                          block ? g.PieceColor() : g.UnderPiece()[4 * i + j])
                    << "cell " << r << "," << c;
            }
    }
    bool failed_ = false;
};

TEST_F(Faults, CellThatCannotBePaintedDuringATurn) {
    Click(form->SpeedButton1);
    Advance(3000);  // the piece is on the board now
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) { backend->AnswerBox(); };
    // The next step down repaints the box's cells: the third of them fails.
    FailCellBitmapAfter(2);
    const int row = Game().PieceRow();
    Advance(1000);
    ASSERT_TRUE(failed_);

    ASSERT_EQ(backend->Boxes().size(), 1u);
    const auto& box = backend->Boxes()[0];
    EXPECT_EQ(box.flags, MB_ICONERROR);
    EXPECT_EQ(box.caption, Application->Title());
    EXPECT_NE(box.text.find("bitmap"), std::string::npos) << box.text;
    // The game goes on: the timer runs again, and the next tick moves the
    // piece on from where the failed step left its fields.
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(Game().PieceRow(), row);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const Yacheika* cell = Game().Cell(r, c);
            EXPECT_EQ(cell->IsFilled(), cell->GetColor() != 0);
        }
    Advance(1000);
    EXPECT_EQ(Game().PieceRow(), row + 1);
    ExpectPieceAgreesWithBoard();
    // And every cell's picture is its tile again once it has been repainted.
    TBitmap tile;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Yacheika* cell = Game().Cell(r, c);
            form->ImageList1->GetBitmap(cell->GetColor(), &tile);
            TBitmap* shown = cell->Picture()->Bitmap();
            if (shown->Pixels()[7 * 15 + 7] != tile.Pixels()[7 * 15 + 7]) {
                // Only the cell whose paint failed may be stale, and only
                // until it is set again.
                EXPECT_FALSE(cell->IsFilled() && cell->GetColor() == Game().PieceColor())
                    << "a piece cell shows an old picture at " << r << "," << c;
            }
        }
}

TEST_F(Faults, CellThatCannotBePaintedKeepsItsNewIndex) {
    Yacheika* cell = Game().Cell(29, 0);
    FailCellBitmapAfter(0);
    EXPECT_THROW(cell->SetColor(5), EOutOfResources);
    EXPECT_EQ(cell->GetColor(), 5);
    EXPECT_TRUE(cell->IsFilled());
    // The picture still shows the old, empty tile until the next paint.
    TBitmap empty;
    form->ImageList1->GetBitmap(0, &empty);
    EXPECT_EQ(cell->Picture()->Bitmap()->Pixels()[0], empty.Pixels()[0]);
    cell->SetColor(5);
    TBitmap five;
    form->ImageList1->GetBitmap(5, &five);
    EXPECT_EQ(cell->Picture()->Bitmap()->Pixels()[7 * 15 + 7], five.Pixels()[7 * 15 + 7]);
}

TEST_F(Faults, NewGameThatFailsHalfwayCanBeStartedAgain) {
    Click(form->SpeedButton1);
    Advance(5000);
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) { backend->AnswerBox(); };
    FailCellBitmapAfter(100);  // in the middle of emptying the board
    Click(form->SpeedButton1);
    ASSERT_TRUE(failed_);
    EXPECT_EQ(backend->Boxes().size(), 1u);
    Click(form->SpeedButton1);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(Game().PieceRow(), -3);
    ExpectPieceAgreesWithBoard();
    Advance(5000);
    ExpectPieceAgreesWithBoard();
}

}  // namespace
