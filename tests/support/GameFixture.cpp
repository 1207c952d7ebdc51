/*
 * Drives the real game on a simulated backend and turns its board into text and back. StartGame
 * builds the window; the input helpers then aim at the centre of a control or send a key, and run
 * the application's loop, except for PostClick, which leaves the click queued. Positions are set
 * up by writing straight into the form through TForm1Access. Application, Form1 and Shapes are
 * shared between tests, so the shape table is restored at each start and the window is dropped in
 * TearDown.
 */
#include "tests/support/GameFixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

using namespace vcl;

TForm1* StartGame(std::unique_ptr<Backend> backend, unsigned seed) {
    Application->Reset(std::move(backend));
    // Shapes outlives the window, so what an earlier game left in it is overwritten before this
    // form is built.
    std::copy(std::begin(InitialShapes), std::end(InitialShapes), Shapes);
    SetRandomSeed(seed);
    Application->CreateForm(Form1);
    Form1->Show();
    Application->ProcessMessages();
    return Form1;
}

void GameTest::SetUp() {
    auto headless = std::make_unique<HeadlessBackend>();
    backend = headless.get();
    form = StartGame(std::move(headless), kSeed);
}

void GameTest::TearDown() {
    // The pieces came from this seed; a failure with other pieces would not
    // repeat.
    if (HasFailure()) std::printf("[ seed %u repeats this test's pieces ]\n", kSeed);
    Application->Reset(nullptr);
    Form1 = nullptr;
    form = nullptr;
    backend = nullptr;
}

void GameTest::Click(TControl* control) {
    const TRect r = control->FormRect();
    backend->Click(Window(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    Application->ProcessMessages();
}

void GameTest::PostClick(TControl* control) {
    const TRect r = control->FormRect();
    backend->Click(Window(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void GameTest::Key(WORD key, unsigned shift, bool repeat) {
    backend->KeyDown(Window(), key, shift, repeat);
    Application->ProcessMessages();
}

void GameTest::Advance(Millis ms) {
    Application->RunUntil(backend->Now() + ms);
}

void GameTest::Tick() {
    ASSERT_TRUE(form->Timer1->Enabled()) << "no tick is coming";
    // Due is a time on the backend's clock, not a delay: with 100 on the clock and 766 due, this
    // runs 666 ms.
    Advance(form->Timer1->Due() - backend->Now());
}

void GameTest::SetNext(int shape, int color) {
    Game().NextShape() = shape;
    Game().NextColor() = color;
}

void GameTest::NewGame(int shape, int color) {
    SetNext(shape, color);
    Click(form->SpeedButton1);
}

// The bar's box at kRows - 4 spans rows 26 to 29, so its lowest block fills the gap at column 9.
// SetNext comes last because the piece handed to NewGame is the bar itself.
void GameTest::ArrangeRemovalTurn(int nextShape, int nextColor) {
    NewGame(0, 2);
    FillRow(kRows - 1, 1, 9);
    Key(VK_DOWN);
    ASSERT_EQ(Game().PieceRow(), kRows - 4);
    SetNext(nextShape, nextColor);
}

BoardText Rows(int top, const BoardText& rows) {
    BoardText board(kRows, std::string(kColumns, '.'));
    for (std::size_t i = 0; i < rows.size(); ++i)
        board[static_cast<std::size_t>(top) + i] = rows[i];
    return board;
}

BoardText Painted(BoardText board, const char* grid, int row, int col, int tile) {
    board.resize(kRows, std::string(kColumns, '.'));
    // A template row takes 5 characters, four cells and a slash, so row 1, column 1 is index 6.
    // Rows off the board are skipped; columns must already be inside it.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (grid[i * 5 + j] == '#' && row + i >= 0 && row + i < kRows)
                board[static_cast<std::size_t>(row + i)][static_cast<std::size_t>(col + j)] =
                    static_cast<char>('0' + tile);
    return board;
}

BoardText BoardOf(const TForm1Access& game) {
    BoardText rows;
    for (int r = 0; r < kRows; ++r) {
        std::string line;
        for (int c = 0; c < kColumns; ++c) {
            const int tile = game.Cell(r, c)->GetColor();
            line += tile == 0 ? '.' : static_cast<char>('0' + tile);
        }
        rows.push_back(line);
    }
    return rows;
}

void SetRowsOf(const TForm1Access& game, int top, const BoardText& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < kColumns && c < static_cast<int>(rows[i].size()); ++c) {
            const char ch = rows[i][static_cast<std::size_t>(c)];
            game.Cell(top + static_cast<int>(i), c)->SetColor(ch == '.' ? 0 : ch - '0');
        }
}

BoardText GameTest::Board() const {
    return BoardOf(Game());
}

void GameTest::SetRows(int top, const BoardText& rows) {
    SetRowsOf(Game(), top, rows);
}

void GameTest::FillRow(int row, int tile, int gapColumn) {
    for (int c = 0; c < kColumns; ++c) Game().Cell(row, c)->SetColor(c == gapColumn ? 0 : tile);
}

void GameTest::PlacePiece(int shape, int color, int row, int col) {
    // A copy, yet its accessors return references into the form, so the writes reach the game.
    auto g = Game();
    g.PieceShape() = shape;
    g.PieceColor() = color;
    g.PieceRow() = row;
    g.PieceCol() = col;
    g.DrawPiece();
}

YieldProbe::YieldProbe(HeadlessBackend& backend, std::function<void()> onYield)
    : backend_(backend), onYield_(std::move(onYield)), timer_(std::make_unique<TTimer>(nullptr)) {
    backend_.SetPresentCost(1);
    timer_->SetInterval(1);
    timer_->OnTimer = [this](TObject*) { onYield_(); };
}

// The timer goes first, as its callback uses this object. The cost becomes 0, whatever it was
// before the probe.
YieldProbe::~YieldProbe() {
    timer_.reset();
    backend_.SetPresentCost(0);
}
