// The main window: the layout's components, the game's state and its
// handlers. The rules themselves live in game/.
#pragma once

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

// One board cell: a 15 x 15 image that shows one tile of the tile set.
class Yacheika : public TImage {
public:
    Yacheika(TComponent* AOwner, TCustomImageList* ATiles, int ALeft, int ATop, int ATile);
    ~Yacheika() override;
    const char* ClassName() const override { return "Yacheika"; }

    // Stores the tile index and repaints the cell at once, also when the
    // index has not changed.
    void SetColor(int tile);
    int GetColor() const;
    bool IsFilled() const;
    void DrawTile();

private:
    TCustomImageList* Tiles = nullptr;  // shared, never owned
    int ColorIndex = 0;
    bool Filled = false;
};

class TForm1 : public TForm {
public:
    // The rules' numbers, for game/, app/ and the tests.
    static constexpr int kRows = 30;     // board rows, 0 at the top
    static constexpr int kColumns = 20;  // board columns, 0 at the left
    static constexpr int kPointsPerRow = 20;
    static constexpr int kPiecesPerLevel = 21;  // every 21st piece raises the level
    static constexpr int kTopLevel = 10;        // levels run 1 to 10 and wrap round
    static constexpr int kShapeCount = 7;       // templates in the shape table
    // A new piece's 4 x 4 box enters here, its three upper rows above the board.
    static constexpr int kEntryRow = -3;
    static constexpr int kEntryColumn = 8;

public:  // the layout's components, filled by the form reader
    TImageList* ImageList1 = nullptr;
    TTimer* Timer1 = nullptr;
    TPanel* Panel1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TImage* Image2 = nullptr;
    TBevel* Bevel2 = nullptr;
    TLabel* Label1 = nullptr;
    TPanel* Panel2 = nullptr;
    TImage* Image1 = nullptr;
    TBevel* Bevel1 = nullptr;
    TLabel* Label2 = nullptr;
    TBevel* Bevel3 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TSpeedButton* SpeedButton3 = nullptr;
    TSpeedButton* SpeedButton4 = nullptr;
    TSpeedButton* SpeedButton5 = nullptr;
    TBevel* Bevel4 = nullptr;

    void FormDestroy(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void SpeedButton3Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);
    void SpeedButton5Click(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    explicit TForm1(TComponent* Owner);
    const char* ClassName() const override { return "TForm1"; }

private:
    Yacheika*** Grid = nullptr;  // [row][column], kRows x kColumns; the cells belong to Panel1
    int PieceRow = 0;
    int PieceCol = 0;
    int PieceShape = 0;
    int PieceColor = 0;
    int NextShape = 0;
    int NextColor = 0;
    int Score = 0;
    int Level = 0;
    int PieceCount = 0;
    int UnderPiece[16] = {};

    // A turn yields while rows move down; clicks on the new-game and pause
    // buttons that arrive then wait here for the turn's end.
    bool TurnRunning = false;
    bool NewGamePending = false;
    bool PausePending = false;

    // Turn cycle and game control.
    void PlayTurn();
    void StartNewGame();
    void TogglePause();
    void LevelDown();
    void LevelUp();
    void FinishTurn(bool lost);
    void ResetBoard();
    void SpawnPiece();
    void ApplyLevel(int level);

    // Board rows.
    bool RowIsFull(int row);
    void ClearFullRows();
    bool ShiftChangesBoard(int row);

    // The falling piece.
    void SaveUnder(int row, int col);
    void RestoreUnder(int row, int col);
    void DrawPiece();
    bool CanFall();
    bool CanShift(int direction);
    bool CanRotate();
    bool StepDown();
    void Shift(int direction);
    void Rotate();
    void DrawPreview(int shape, int color);
    void HandleKey(WORD key);

    friend struct TForm1Access;  // tests read the game's state
};

// The shape table: kShapeCount templates of 4 x 4, entry 16*t + 4*r + c.
// Turned in place by Rotate and never reset while the program runs.
extern int Shapes[TForm1::kShapeCount * 16];
// The templates as the program starts (tests put the table back with it).
extern const int InitialShapes[TForm1::kShapeCount * 16];

// The seed that SeedRandom uses, handed in before the window is built: the
// program draws it at start-up, tests and the soak choose it so that a
// failure repeats. Building the window with none handed in throws.
void SetRandomSeed(unsigned seed);
// Back to no seed handed in, as at start-up.
void ForgetRandomSeed();
void SeedRandom();
// 0 when n is 0, otherwise the generator's next value modulo n.
int RandomBelow(int n);

extern TForm1* Form1;
