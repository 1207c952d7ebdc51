// The board's cells and rows: each cell holds a tile index and repaints
// itself from the tile set whenever it is set; full rows are removed with
// the rows above moving down, kPointsPerRow points each.
#include <memory>

#include "app/Unit1.h"

Yacheika::Yacheika(TComponent* AOwner, TCustomImageList* ATiles, int ALeft, int ATop, int ATile)
    : TImage(AOwner), Tiles(ATiles) {
    if (auto* parent = dynamic_cast<TWinControl*>(AOwner)) SetParent(parent);
    SetHeight(Tiles->Height());
    SetWidth(Tiles->Width());
    SetLeft(ALeft);
    SetTop(ATop);
    SetColor(ATile);
}

Yacheika::~Yacheika() = default;

void Yacheika::SetColor(int tile) {
    // The index is stored before painting, so a failed paint leaves the
    // board's state right even if the picture is stale.
    ColorIndex = tile;
    Filled = tile != 0;
    DrawTile();
}

int Yacheika::GetColor() const {
    return ColorIndex;
}

bool Yacheika::IsFilled() const {
    return Filled;
}

void Yacheika::DrawTile() {
    const int side = Tiles->Height();
    auto bitmap = std::make_unique<TBitmap>();
    Tiles->GetBitmap(ColorIndex, bitmap.get());
    const TRect square = Rect(0, 0, side, side);
    Canvas()->CopyRect(square, *bitmap->Canvas(), square);
}

bool TForm1::RowIsFull(int row) {
    for (int col = 0; col < kColumns; ++col)
        if (!Grid[row][col]->IsFilled()) return false;
    return true;
}

// Whether removing this row would change any cell. It would not once the
// row and every row above it are copies of a full row 0, which the shift
// never clears; removing such rows again and again would never end.
bool TForm1::ShiftChangesBoard(int row) {
    for (int target = row; target >= 1; --target)
        for (int col = 0; col < kColumns; ++col)
            if (Grid[target][col]->GetColor() != Grid[target - 1][col]->GetColor()) return true;
    return false;
}

void TForm1::ClearFullRows() {
    int row = kRows - 1;
    while (row > 0) {
        if (!RowIsFull(row)) {
            --row;
            continue;
        }
        if (!ShiftChangesBoard(row)) return;
        for (int target = row; target >= 1; --target)
            for (int col = 0; col < kColumns; ++col) {
                Grid[target][col]->SetColor(Grid[target - 1][col]->GetColor());
                // Let each copied cell reach the screen before the next.
                Application->ProcessMessages();
            }
        Score = Score + kPointsPerRow;
        Label2->SetCaption(IntToStr(Score));
        // The same row is examined again: it now holds the row above.
    }
}
