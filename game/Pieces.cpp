// The falling piece: the shape table, the piece painted straight into the
// board's cells with what it covers saved aside, the tests and moves, the
// arrow keys, the preview of the next piece, and the random choice of it.
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <random>

#include "app/Unit1.h"

// clang-format off
const int InitialShapes[TForm1::kShapeCount * 16] = {
    0,1,0,0, 0,1,0,0, 0,1,0,0, 0,1,0,0,  // straight bar, upright in column 1
    0,0,0,0, 1,1,1,0, 0,0,1,0, 0,0,0,0,  // three across, one under the right end
    0,0,0,0, 1,1,1,0, 1,0,0,0, 0,0,0,0,  // three across, one under the left end
    0,0,0,0, 0,1,1,0, 0,1,1,0, 0,0,0,0,  // square
    0,0,0,0, 1,1,0,0, 0,1,1,0, 0,0,0,0,  // two over two, shifted right
    0,0,0,0, 0,1,1,0, 1,1,0,0, 0,0,0,0,  // two over two, shifted left
    0,0,0,0, 0,1,0,0, 1,1,1,0, 0,0,0,0,  // one over three
};
// clang-format on

int Shapes[TForm1::kShapeCount * 16];

namespace {
// The table starts as the initial templates; nothing puts it back later.
const bool shapesReady =
    (std::copy(std::begin(InitialShapes), std::end(InitialShapes), Shapes), true);
}  // namespace

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}
// None until start-up hands one in: no silent default that deals alike.
std::optional<unsigned> handedSeed;
inline int& Cell(int shape, int row, int col) {
    return Shapes[16 * shape + 4 * row + col];
}
inline bool OnBoard(int row, int col) {
    return row >= 0 && row < TForm1::kRows && col >= 0 && col < TForm1::kColumns;
}
}  // namespace

void SetRandomSeed(unsigned seed) {
    handedSeed = seed;
}

void ForgetRandomSeed() {
    handedSeed.reset();
}

// The rules read no clock: the seed is whatever start-up handed in, and a
// start-up that forgot is told so instead of dealing the same pieces always.
void SeedRandom() {
    if (!handedSeed)
        throw Exception(
            "No random seed was handed in: call SetRandomSeed(seed) before the main window is "
            "built");
    Generator().seed(*handedSeed);
}

int RandomBelow(int n) {
    if (n == 0) return 0;
    const int value = static_cast<int>(Generator()() >> 1);  // never negative
    return value % n;
}

void TForm1::SaveUnder(int row, int col) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (OnBoard(row + i, col + j))
                UnderPiece[4 * i + j] = Grid[row + i][col + j]->GetColor();
}

void TForm1::RestoreUnder(int row, int col) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (OnBoard(row + i, col + j)) Grid[row + i][col + j]->SetColor(UnderPiece[4 * i + j]);
}

void TForm1::DrawPiece() {
    SaveUnder(PieceRow, PieceCol);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (Cell(PieceShape, i, j) == 1 && OnBoard(PieceRow + i, PieceCol + j))
                Grid[PieceRow + i][PieceCol + j]->SetColor(PieceColor);
}

bool TForm1::CanFall() {
    for (int c = 0; c < 4; ++c) {
        int r = 3;
        while (r >= 0 && Cell(PieceShape, r, c) != 1) --r;
        if (r < 0) continue;  // no block in this column
        const int below = PieceRow + r + 1;
        if (below < 0) continue;  // still above the board
        if (below >= kRows) return false;
        if (Grid[below][PieceCol + c]->IsFilled()) return false;
    }
    return true;
}

bool TForm1::CanShift(int direction) {
    for (int r = 0; r < 4; ++r) {
        int edge = -1;
        if (direction > 0) {
            for (int c = 3; c >= 0 && edge < 0; --c)
                if (Cell(PieceShape, r, c) == 1) edge = c;
        } else {
            for (int c = 0; c <= 3 && edge < 0; ++c)
                if (Cell(PieceShape, r, c) == 1) edge = c;
        }
        if (edge < 0) continue;
        const int row = PieceRow + r;
        const int target = PieceCol + edge + direction;
        if (target < 0 || target >= kColumns) return false;
        if (row >= 0 && Grid[row][target]->IsFilled()) return false;
    }
    return true;
}

bool TForm1::CanRotate() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (!OnBoard(PieceRow + i, PieceCol + j)) return false;
            if (UnderPiece[4 * i + j] > 0) return false;
        }
    return true;
}

bool TForm1::StepDown() {
    if (!CanFall()) return false;
    RestoreUnder(PieceRow, PieceCol);
    PieceRow = PieceRow + 1;
    DrawPiece();
    return true;
}

void TForm1::Shift(int direction) {
    if (!CanShift(direction)) return;
    RestoreUnder(PieceRow, PieceCol);
    PieceCol = PieceCol + direction;
    DrawPiece();
}

void TForm1::Rotate() {
    if (!CanRotate()) return;
    int old[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) old[r][c] = Cell(PieceShape, r, c);
    // A quarter turn clockwise of the whole 4 x 4 grid, in the shared table.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) Cell(PieceShape, c, 3 - r) = old[r][c];
    RestoreUnder(PieceRow, PieceCol);
    DrawPiece();
}

void TForm1::DrawPreview(int shape, int color) {
    const int h = ImageList1->Height();
    TCanvas* canvas = Image1->Canvas();
    canvas->Brush.Color = clBlack;
    canvas->Rectangle(0, 0, Width() + 1, Height() + 1);
    auto tile = std::make_unique<TBitmap>();
    ImageList1->GetBitmap(color, tile.get());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (Cell(shape, i, j) == 1)
                canvas->CopyRect(Rect(j * h, i * h, j * h + h, i * h + h), *tile->Canvas(),
                                 Rect(0, 0, h, h));
}

void TForm1::HandleKey(WORD key) {
    // Keys act only while a game runs and no turn is in progress.
    if (!Timer1->Enabled()) return;
    switch (key) {
        case VK_LEFT:
            Shift(-1);
            break;
        case VK_UP:
            Rotate();
            break;
        case VK_RIGHT:
            Shift(+1);
            break;
        case VK_DOWN:
            // The hard drop: row by row, letting the window paint (and
            // anything else waiting run) between rows. It does not land the
            // piece; the next tick does.
            while (StepDown()) Application->ProcessMessages();
            break;
        default:
            break;
    }
}
