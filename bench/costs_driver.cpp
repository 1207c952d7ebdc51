// Instruction counts of the game's basic operations, for bench/perf.sh: the
// real main window on the headless backend (no window system, a virtual
// clock, so every run does exactly the same work). Each operation is set up
// outside the measured region; under
//   valgrind --tool=callgrind --collect-atstart=no costs_driver
// callgrind counts only the operation and dumps its count under its name.
// Run without valgrind, it just performs the operations.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Unit1.h"
#include "tests/support/GameFixture.h"
#include "vcl/backend/headless/HeadlessBackend.h"

using namespace vcl;

namespace {

template <class Operation>
void Measure(const char* name, Operation&& operation) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    operation();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name);
}

void Fail(const char* what) {
    std::fprintf(stderr, "costs_driver: %s\n", what);
    std::exit(1);
}

}  // namespace

int main() {
    try {
        Application->SetBackend(std::make_unique<HeadlessBackend>());
        SetRandomSeed(7);
        Application->CreateForm(Form1);
        Form1->Show();
        Application->ProcessMessages();
        TForm1& form = *Form1;
        TForm1Access game{form};

        // One cell set to another tile; its first change warms the paths up.
        game.Cell(10, 10)->SetColor(2);
        Application->ProcessMessages();
        Measure("SetColor", [&] { game.Cell(10, 10)->SetColor(3); });
        Application->ProcessMessages();

        // One step of a piece in the middle of an empty board.
        game.ResetBoard();
        game.PieceShape() = 1;
        game.PieceColor() = 4;
        game.PieceRow() = 8;
        game.PieceCol() = 8;
        game.DrawPiece();
        game.StepDown();
        Application->ProcessMessages();
        bool moved = false;
        Measure("StepDown", [&] { moved = game.StepDown(); });
        if (!moved) Fail("the piece did not move");
        Application->ProcessMessages();

        // The whole client area painted and presented.
        form.InvalidateClient(form.ClientRect());
        form.PaintInvalid();
        form.InvalidateClient(form.ClientRect());
        Measure("FullRepaint", [&] { form.PaintInvalid(); });

        // Row 29 full, every other row one cell short: one removal, 580
        // cells copied, each followed by the yield that paints it.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                game.Cell(r, c)->SetColor(r == 29 || c != r % 20 ? 1 + (r + c) % 7 : 0);
        Application->ProcessMessages();
        Measure("RemoveRow29", [&] { game.ClearFullRows(); });
        if (game.RowIsFull(29) || game.Score() != 20) Fail("row 29 was not removed once");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "costs_driver: %s\n", e.what());
        return 1;
    }
    return 0;
}
