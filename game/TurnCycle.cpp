// The turn and the game's control: each tick moves the piece down or lands
// it, full rows go, the next piece comes in, and a piece that cannot fall at
// once ends the game. Also new game, pause, and the level and its interval.
#include "app/Unit1.h"

void TForm1::PlayTurn() {
    Timer1->SetEnabled(false);
    TurnRunning = true;
    bool lost = false;
    try {
        if (!StepDown()) {
            // Landed: the blocks stay where they are and belong to the board.
            ClearFullRows();
            SpawnPiece();
            lost = !CanFall();
        }
        if (lost) Application->MessageBox("Вы проиграли!!!", "Ну наконец то...", MB_OK);
    } catch (...) {
        // A failure of the class library (the loop shows it) still ends the
        // turn, or the game would stay stuck with its timer off. Not from a
        // destructor: the clicks that waited for the turn may fail as well.
        FinishTurn(lost);
        throw;
    }
    FinishTurn(lost);
}

void TForm1::FinishTurn(bool lost) {
    if (lost) {
        SpeedButton2->Hide();
        PieceCount = 0;
        Score = 0;
    }
    TurnRunning = false;
    if (!lost) Timer1->SetEnabled(true);
    const bool newGame = NewGamePending;
    const bool pause = PausePending && !lost;
    NewGamePending = false;
    PausePending = false;
    if (newGame) StartNewGame();
    if (pause) TogglePause();
}

void TForm1::StartNewGame() {
    if (TurnRunning) {
        NewGamePending = true;
        return;
    }
    ResetBoard();
    Timer1->SetEnabled(true);
    SpeedButton2->Show();
}

void TForm1::TogglePause() {
    if (TurnRunning) {
        // Each click turns the wish over: pause, continue, pause...
        PausePending = !PausePending;
        return;
    }
    if (Timer1->Enabled()) {
        Timer1->SetEnabled(false);
        SpeedButton2->SetCaption("ДАЛЬШЕ");
    } else {
        Timer1->SetEnabled(true);
        SpeedButton2->SetCaption("ПАУЗА");
    }
}

void TForm1::LevelUp() {
    Level = Level + 1;
    if (Level > kTopLevel) Level = 1;
    ApplyLevel(Level);
}

void TForm1::LevelDown() {
    Level = Level - 1;
    if (Level < 1) Level = kTopLevel;
    ApplyLevel(Level);
}

void TForm1::ResetBoard() {
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j) Grid[i][j]->SetColor(0);
    SpawnPiece();
}

void TForm1::SpawnPiece() {
    PieceCount = PieceCount + 1;
    if (PieceCount >= kPiecesPerLevel) {
        LevelUp();
        PieceCount = 0;
    }
    PieceRow = kEntryRow;
    PieceCol = kEntryColumn;
    PieceShape = NextShape;
    PieceColor = NextColor;
    NextShape = RandomBelow(kShapeCount);
    NextColor = 1 + RandomBelow(ImageList1->Count() - 1);
    DrawPiece();
    DrawPreview(NextShape, NextColor);
}

// The timer keeps its 1000 ms until the level first changes; from then on a
// tick comes every 1000 * (2/3)^level ms, 666 at level 1 down to 17 at 10.
void TForm1::ApplyLevel(int level) {
    double x = 1000.0;
    const long double factor = 2.0L / 3.0L;
    for (int i = 0; i < level; ++i) x = static_cast<double>(x * factor);
    Timer1->SetInterval(static_cast<unsigned>(static_cast<int>(x)));
    Label4->SetCaption(IntToStr(level));
}
