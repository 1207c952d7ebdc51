// The turn cycle and the game's control on the real main window, driven by
// clicks, keys and the virtual clock: levels and their intervals, the states
// of a game and the moves between them, the loss, and clicks that arrive
// while a turn is still moving rows down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/GameFixture.h"

namespace {

using namespace vcl;

// Wraps the timer's own handler so that each turn logs its start and end on the virtual clock. The
// tests compare these times with the times of clicks, which tells a countdown that was restarted
// from one that went on.
class TurnsTest : public GameTest {
public:
    void SetUp() override {
        GameTest::SetUp();
        // Note when each turn starts and ends, on the virtual clock.
        turnStarts.clear();
        turnEnds.clear();
        auto turn = form->Timer1->OnTimer;
        // The game's handler is kept by value and still does the work. The end is noted only once
        // it returns, so a turn left by an exception adds a start without an end.
        form->Timer1->OnTimer = [this, turn](TObject* sender) {
            turnStarts.push_back(backend->Now());
            turn(sender);
            turnEnds.push_back(backend->Now());
        };
    }

    // Drops the piece, lets the next tick land it and bring the next one
    // in, then empties the rows below the new piece so that pieces never
    // pile up.
    void Land() {
        Key(VK_DOWN);
        Tick();
        // Row 0 is left out because it holds the bottom row of the piece just brought in.
        SetRows(1, BoardText(kRows - 1, std::string(kColumns, '.')));
    }

    // A running game whose next tick lands a square at the top and brings
    // in another square that cannot fall.
    void ArrangeLossTurn() {
        // The order matters: a new game empties the board, so row 0 is filled after it, and the
        // next piece is set last so that it is the one the tick brings in. Over a running game the
        // score goes on.
        NewGame(3, 4);
        SetRows(0, {".........66........."});
        SetNext(3, 7);
    }

    // Checks the game, the timer and the label together, as all three must move with the level.
    // The table is indexed by the level itself, with no minus one; other tests expect 444 ms at
    // level 2 and 17 ms at level 10.
    void ExpectLevel(int level) {
        EXPECT_EQ(Game().Level(), level);
        EXPECT_EQ(form->Timer1->Interval(), kIntervals[level]);
        EXPECT_EQ(form->Label4->Caption(), std::to_string(level));
    }

    // Only the current piece, just brought in, is on the board.
    void ExpectOnlyTheNewPiece() {
        // A piece is a 4 by 4 box. With its top at row -3 only its fourth row is on the board, at
        // row 0, and its columns are 8 to 11.
        EXPECT_EQ(Game().PieceRow(), -3);
        EXPECT_EQ(Game().PieceCol(), 8);
        const auto board = Board();
        for (int r = 1; r < kRows; ++r)
            EXPECT_EQ(board[r], std::string(kColumns, '.')) << "row " << r;
        for (int c = 0; c < kColumns; ++c) {
            const int shape = Game().PieceShape();
            // Shapes holds 16 entries per shape, row by row, so 12 skips to the fourth row of the
            // box. For shape 3 and column 9 the index is 16 * 3 + 12 + 1 = 61. Outside columns 8
            // to 11 the range test comes first and keeps the index within the shape.
            const bool block = c >= 8 && c < 12 && Shapes[16 * shape + 12 + c - 8] == 1;
            EXPECT_EQ(board[0][c], block ? static_cast<char>('0' + Game().PieceColor()) : '.');
        }
    }

    // Returns a copy, so a preview taken at one moment can be compared with what the bitmap holds
    // later.
    std::vector<std::uint32_t> PreviewPixels() {
        const TBitmap* bitmap = form->Image1->Picture()->Bitmap();
        return {bitmap->Pixels(), bitmap->Pixels() + bitmap->Width() * bitmap->Height()};
    }

    int FilledCells() const {
        int n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) n += Game().Cell(r, c)->IsFilled() ? 1 : 0;
        return n;
    }

    // Entry i of both lists belongs to the same turn as long as no turn throws.
    std::vector<Millis> turnStarts, turnEnds;
};

// ---------------------------------------------------------------- levels

TEST_F(TurnsTest, LevelButtonsWalkTheTableBothWaysAndLeaveThePieceCountAlone) {
    // A rise by count sets the count to 0, so a value that is neither 0 nor 1 shows whether the
    // buttons touch it.
    Game().PieceCount() = 15;
    // Ten clicks up from level 1 go through the whole table and wrap from 10 to 1; the loop after
    // this one wraps the other way on its first click.
    for (int level : {2, 3, 4, 5, 6, 7, 8, 9, 10, 1}) {
        SCOPED_TRACE("> to level " + std::to_string(level));
        Click(form->SpeedButton4);
        ExpectLevel(level);
    }
    for (int level : {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}) {
        SCOPED_TRACE("< to level " + std::to_string(level));
        Click(form->SpeedButton3);
        ExpectLevel(level);
    }
    EXPECT_EQ(Game().PieceCount(), 15);
}

TEST_F(TurnsTest, FreshWindowTicksEverySecondUntilALevelButton) {
    // Compared with a plain 1000 and not through ExpectLevel, so nothing is said here about the
    // table's entry for level 1.
    EXPECT_EQ(form->Timer1->Interval(), 1000u);
    EXPECT_EQ(form->Label4->Caption(), "1");
    EXPECT_EQ(Game().Level(), 1);
    const Millis start = backend->Now();
    NewGame(3, 1);
    // Stops 200 ms into the fourth countdown, so that the click below has a countdown to restart.
    Advance(3200);
    EXPECT_EQ(turnStarts, (std::vector<Millis>{start + 1000, start + 2000, start + 3000}));
    Click(form->SpeedButton4);
    ExpectLevel(2);
    Advance(1000);
    // The click at 3200 starts a full new interval: 3200 + 444 = 3644, then 3644 + 444 = 4088. The
    // 200 ms already waited are lost, and the next tick would come after the 4200 at which the
    // clock stops.
    EXPECT_EQ(turnStarts, (std::vector<Millis>{start + 1000, start + 2000, start + 3000,
                                               start + 3644, start + 4088}));
}

TEST_F(TurnsTest, FreshWindowTicksEverySecondUntilThe21stPiece) {
    const Millis start = backend->Now();
    NewGame(3, 1);
    Key(VK_DOWN);
    // Stands in for twenty pieces brought in, so the next one makes the level rise.
    Game().PieceCount() = 20;
    Advance(1000);  // lands the square; the piece brought in is the 21st
    ExpectLevel(2);
    EXPECT_EQ(Game().PieceCount(), 0);
    Advance(1000);
    // The rise happens in the turn at 1000, and the 444 ms interval holds from there: 1444, then
    // 1888.
    EXPECT_EQ(turnStarts, (std::vector<Millis>{start + 1000, start + 1444, start + 1888}));
}

TEST_F(TurnsTest, LevelRisesOnEvery21stPieceCountedFromTheGamesStart) {
    NewGame(3, 1);
    // The new game brought in piece 1, so 19 landings make the count 20, which is still level 1.
    for (int piece = 2; piece <= 20; ++piece) Land();
    EXPECT_EQ(Game().PieceCount(), 20);
    EXPECT_EQ(Game().Level(), 1);
    EXPECT_EQ(form->Timer1->Interval(), 1000u) << "no level change yet";
    // The rise leaves the count at 0, not 1, although the 21st piece is on the board. The next
    // rise therefore takes 21 more landings.
    Land();  // the 21st piece
    ExpectLevel(2);
    EXPECT_EQ(Game().PieceCount(), 0);

    // A button between two rises moves the level but not the count.
    for (int piece = 1; piece <= 15; ++piece) Land();
    Click(form->SpeedButton4);
    ExpectLevel(3);
    // The count went on from 15 through the click, so five more landings reach 20 and the one
    // after them raises the level.
    for (int piece = 16; piece <= 20; ++piece) Land();
    ExpectLevel(3);
    Land();
    ExpectLevel(4);
    EXPECT_EQ(Game().PieceCount(), 0);
}

TEST_F(TurnsTest, RiseByCountFromLevel10GivesLevel1) {
    // One step down from level 1 wraps to 10, the quickest way there.
    Click(form->SpeedButton3);
    ExpectLevel(10);
    NewGame(3, 1);
    Game().PieceCount() = 20;
    Land();
    ExpectLevel(1);
    EXPECT_EQ(Game().PieceCount(), 0);
}

// ------------------------------------------------------- states and moves

TEST_F(TurnsTest, NoGameYetHasNoPieceAndNoTick) {
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->SpeedButton2->Visible());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_EQ(form->Image1->Picture()->Graphic(), nullptr) << "blank preview";
    EXPECT_EQ(Game().Score(), 0);
    EXPECT_EQ(Game().PieceCount(), 0);
    Advance(10000);
    EXPECT_TRUE(turnStarts.empty());
    EXPECT_EQ(FilledCells(), 0);
}

TEST_F(TurnsTest, NewGameEmptiesTheBoardAndBringsInThePreviewedPiece) {
    // Leftover blocks, one row full and one partly filled, which the new game has to clear away.
    FillRow(29, 3);
    FillRow(12, 4, 5);
    const Millis click = backend->Now();
    NewGame(6, 5);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->SpeedButton2->Visible());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_EQ(Game().PieceShape(), 6);
    EXPECT_EQ(Game().PieceColor(), 5);
    EXPECT_EQ(Game().PieceCount(), 1);
    ExpectOnlyTheNewPiece();
    EXPECT_NE(form->Image1->Picture()->Graphic(), nullptr) << "preview drawn";
    Advance(1000);
    // The first countdown starts with the click, and the piece appears at once without waiting for
    // a tick.
    EXPECT_EQ(turnStarts, std::vector<Millis>{click + 1000});
    EXPECT_EQ(Game().PieceRow(), -2);
}

TEST_F(TurnsTest, NewGameOverARunningGameGoesOnWithScoreAndCount) {
    ArrangeRemovalTurn(3, 3);
    Tick();
    ASSERT_EQ(Game().Score(), 20);
    // One piece from the new game and one brought in by the turn that removed the row.
    ASSERT_EQ(Game().PieceCount(), 2);
    const Millis due = form->Timer1->Due();
    // Uses up 400 ms of the running countdown. If the new game restarted it, the tick would come
    // 400 ms later than the due time noted above.
    Advance(400);
    NewGame(5, 6);
    ExpectOnlyTheNewPiece();
    EXPECT_EQ(Game().Score(), 20);
    EXPECT_EQ(form->Label2->Caption(), "20");
    EXPECT_EQ(Game().PieceCount(), 3);
    EXPECT_EQ(form->Timer1->Due(), due) << "the running countdown goes on";
    Advance(due - backend->Now());
    EXPECT_EQ(turnStarts.back(), due);
}

TEST_F(TurnsTest, NewGameOverARunningGameAtCount20RaisesTheLevelAndRestartsTheCountdown) {
    NewGame(3, 1);
    Advance(300);
    // Makes the new game's own piece the 21st, so the level rises inside the click.
    Game().PieceCount() = 20;
    const Millis click = backend->Now();
    NewGame(3, 2);
    ExpectLevel(2);
    EXPECT_EQ(Game().PieceCount(), 0);
    Advance(500);
    // Unlike a plain new game over a running one, the change of interval restarts the countdown:
    // the tick comes 444 ms after the click, not when the 700 ms left of the old countdown are
    // over.
    EXPECT_EQ(turnStarts, std::vector<Millis>{click + 444});
}

TEST_F(TurnsTest, PauseStopsTicksAndContinueWaitsAFullIntervalAtTheNewLevel) {
    NewGame(3, 1);
    // One tick at 1000, then 300 ms of the next countdown, which the pause throws away.
    Advance(1300);
    Click(form->SpeedButton2);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ДАЛЬШЕ");
    const int row = Game().PieceRow();
    Advance(5000);
    EXPECT_EQ(turnStarts.size(), 1u);
    EXPECT_EQ(Game().PieceRow(), row);

    Click(form->SpeedButton4);  // the level changes while paused
    ExpectLevel(2);
    // A level button sets the interval of a stopped timer without starting it.
    EXPECT_FALSE(form->Timer1->Enabled());
    Advance(2000);
    EXPECT_EQ(turnStarts.size(), 1u);

    const Millis resume = backend->Now();
    Click(form->SpeedButton2);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    Advance(444);
    // A full interval at the level chosen during the pause; the time waited before the pause does
    // not count.
    EXPECT_EQ(turnStarts.back(), resume + 444);
    EXPECT_EQ(Game().PieceRow(), row + 1);
}

TEST_F(TurnsTest, NewGameWhilePausedRunsUnderContinueCaption) {
    NewGame(3, 1);
    Click(form->SpeedButton2);
    ASSERT_EQ(form->SpeedButton2->Caption(), "ДАЛЬШЕ");
    // A new game starts the timer but leaves the caption alone, so the button still offers to
    // continue while the game runs.
    NewGame(4, 2);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ДАЛЬШЕ");
    ExpectOnlyTheNewPiece();
    Tick();
    EXPECT_EQ(Game().PieceRow(), -2);

    // The timer decides, not the caption: the next click pauses.
    Click(form->SpeedButton2);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ДАЛЬШЕ");
    Click(form->SpeedButton2);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
}

TEST_F(TurnsTest, TurnRunsWithTheTimerOffAndTheNextTickComesAFullIntervalAfterIt) {
    ArrangeRemovalTurn(3, 3);
    int yields = 0;
    bool timerOn = false, buttonHidden = false;
    {
        YieldProbe probe(*backend, [&] {
            // Yields outside the turn are skipped, because there the timer may rightly be on.
            if (!Game().TurnRunning()) return;
            ++yields;
            // One sighting at any yield is enough, so the flags gather over the turn and are
            // checked once after it.
            timerOn = timerOn || form->Timer1->Enabled();
            buttonHidden = buttonHidden || !form->SpeedButton2->Visible();
        });
        Tick();
    }
    // 580 is 29 * 20: one yield for each cell of all rows but one.
    EXPECT_EQ(yields, 580);
    EXPECT_FALSE(timerOn);
    EXPECT_FALSE(buttonHidden);
    ASSERT_EQ(turnEnds.size(), 1u);
    EXPECT_GE(turnEnds[0], turnStarts[0] + 580) << "each paint took 1 ms";
    EXPECT_TRUE(form->Timer1->Enabled());
    Tick();
    // The countdown runs from the turn's end. Counted from its start, a turn of 580 ms or more
    // would leave less than half of the interval to the player.
    EXPECT_EQ(turnStarts[1], turnEnds[0] + 1000);
}

// ---------------------------------------------------------------- the loss

TEST_F(TurnsTest, LossShowsTheBoxFirstThenEndsTheGame) {
    // Gives the game a score of 20, so that the loss has something to clear and the order of box
    // and clearing can be seen.
    ArrangeRemovalTurn(3, 3);
    Tick();
    ASSERT_EQ(Game().Score(), 20);
    Click(form->SpeedButton4);
    ArrangeLossTurn();  // a new game over the running one: score 20 goes on

    int boxes = 0;
    std::vector<std::uint32_t> preview;
    backend->OnBoxShown = [&](const HeadlessBackend::Box& box) {
        ++boxes;
        // Taken while the box is open, to show afterwards that the rest of the loss does not
        // redraw the preview.
        preview = PreviewPixels();
        EXPECT_EQ(box.text, "Вы проиграли!!!");
        EXPECT_EQ(box.caption, "Ну наконец то...");
        EXPECT_EQ(box.flags, 0u);
        // Nothing of the loss has happened yet.
        EXPECT_TRUE(form->SpeedButton2->Visible());
        EXPECT_EQ(Game().Score(), 20);
        EXPECT_NE(Game().PieceCount(), 0);
        EXPECT_FALSE(form->Timer1->Enabled());
        // The window takes no clicks while the box is open.
        PostClick(form->SpeedButton1);
        // The turn waits inside the box, so the answer has to come from this callback; Tick
        // returns only after it.
        backend->AnswerBox();
    };
    const Millis turn = form->Timer1->Due();
    Tick();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(backend->OpenBoxes(), 0);
    EXPECT_FALSE(form->SpeedButton2->Visible());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(Game().Score(), 0);
    EXPECT_EQ(Game().PieceCount(), 0);
    // The loss clears the score but does not rewrite its label, so the two differ until a row is
    // removed again.
    EXPECT_EQ(form->Label2->Caption(), "20");
    ExpectLevel(2);
    // The last position stays, the square that could not fall included.
    EXPECT_EQ(Board()[0], ".........66.........");
    EXPECT_EQ(Game().PieceShape(), 3);
    // Colour 7 is the piece set as next: it had become the current piece before the loss was
    // found.
    EXPECT_EQ(Game().PieceColor(), 7);
    EXPECT_EQ(PreviewPixels(), preview) << "the preview keeps the next piece";
    Advance(10000);
    EXPECT_EQ(turnStarts.back(), turn) << "no tick after the loss";
}

TEST_F(TurnsTest, NewGameAfterALossKeepsTheLevelAndTheOldScoreOnShow) {
    ArrangeRemovalTurn(3, 3);
    Tick();
    // A new game over the running one keeps the score, so the second removal brings it from 20 to
    // 40.
    ArrangeRemovalTurn(3, 3);
    Tick();
    ASSERT_EQ(form->Label2->Caption(), "40");
    Click(form->SpeedButton3);
    Click(form->SpeedButton3);  // level 9
    ArrangeLossTurn();
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) { backend->AnswerBox(); };
    Tick();
    ASSERT_FALSE(form->SpeedButton2->Visible());

    ArrangeRemovalTurn(3, 3);
    EXPECT_TRUE(form->SpeedButton2->Visible());
    EXPECT_TRUE(form->Timer1->Enabled());
    // The loss set the count to 0, so this is 1 and does not go on from the lost game.
    EXPECT_EQ(Game().PieceCount(), 1);
    ExpectLevel(9);
    EXPECT_EQ(form->Label2->Caption(), "40") << "the lost game's score until a row goes";
    Tick();
    EXPECT_EQ(Game().Score(), 20);
    // 20 and not 60: the score had been 0 since the loss, although the label still said 40.
    EXPECT_EQ(form->Label2->Caption(), "20");
    EXPECT_EQ(Game().PieceCount(), 2);
}

struct GameState {
    const char* name;
    // Brings a fresh window into the state. A plain function pointer, so the lambdas below can
    // capture nothing and reach the game through the public members of the fixture they are given.
    void (*enter)(TurnsTest&);
    bool running;
};

// GoogleTest finds this by the argument's type and prints the state's name in place of its raw
// bytes.
void PrintTo(const GameState& state, std::ostream* os) {
    *os << state.name;
}

class LevelButtonsInEachState : public TurnsTest,
                                public ::testing::WithParamInterface<GameState> {};

TEST_P(LevelButtonsInEachState, ActAndChangeNothingElse) {
    const GameState& state = GetParam();
    state.enter(*this);
    const bool shown = form->SpeedButton2->Visible();
    const std::string caption = form->SpeedButton2->Caption();
    const auto board = Board();
    // The lost state has already run a turn, so only turns added after this point count.
    const std::size_t turns = turnStarts.size();
    Click(form->SpeedButton4);
    Click(form->SpeedButton4);
    // Up, up and down from level 1 gives 3 and then 2, so both buttons are seen to act in each
    // state.
    ExpectLevel(3);
    Click(form->SpeedButton3);
    ExpectLevel(2);
    EXPECT_EQ(form->Timer1->Enabled(), state.running);
    EXPECT_EQ(form->SpeedButton2->Visible(), shown);
    EXPECT_EQ(form->SpeedButton2->Caption(), caption);
    EXPECT_EQ(Board(), board);
    // Time for several ticks at 444 ms, if the timer runs at all.
    Advance(5000);
    EXPECT_EQ(turnStarts.size() > turns, state.running);
}

INSTANTIATE_TEST_SUITE_P(
    States, LevelButtonsInEachState,
    ::testing::Values(GameState{"NoGameYet", [](TurnsTest&) {}, false},
                      GameState{"Running", [](TurnsTest& t) { t.NewGame(3, 1); }, true},
                      GameState{"Paused",
                                [](TurnsTest& t) {
                                    t.NewGame(3, 1);
                                    t.Click(t.form->SpeedButton2);
                                },
                                false},
                      GameState{"Lost",
                                [](TurnsTest& t) {
                                    t.ArrangeLossTurn();
                                    // Set before the tick, as the box opens inside it.
                                    t.backend->OnBoxShown = [&t](const HeadlessBackend::Box&) {
                                        t.backend->AnswerBox();
                                    };
                                    t.Tick();
                                },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnsTest, DestroyingTheWindowReleasesTheGridBeforeTheCells) {
    bool ran = false;
    auto destroy = form->OnDestroy;
    form->OnDestroy = [&](TObject* sender) {
        // The game's own handler goes first, so the checks see what it leaves behind.
        destroy(sender);
        ran = true;
        EXPECT_FALSE(Game().HasGrid());
        // 30 rows of 20 cells, still owned by the panel at this point. The grid refers to them, so
        // it has to be gone before they are.
        EXPECT_EQ(form->Panel1->ComponentCount(), 600) << "the cells go with the panel, later";
    };
    Application->Reset(std::make_unique<HeadlessBackend>());
    // The window and the old backend go with the reset, so the fixture's pointers to them are
    // cleared.
    form = nullptr;
    backend = nullptr;
    // Without this the test would pass even if the handler, and the checks in it, did not run.
    EXPECT_TRUE(ran);
}

// ------------------------------------- rows removed under a full row 0

TEST_F(TurnsTest, TurnWithAFullRow0RemovesScoresAndReturns) {
    ArrangeRemovalTurn(3, 3);
    // Filled after the arrangement, since starting a game empties the board.
    FillRow(0, 5);
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) {
        // The removal is scored before the game finds that the new square cannot fall.
        EXPECT_EQ(Game().Score(), 20);
        EXPECT_EQ(form->Label2->Caption(), "20");
        backend->AnswerBox();
    };
    struct EndlessShift : LoopEscape {};  // the loop lets it through
    int copies = 0;
    {
        YieldProbe probe(*backend, [&] {
            // The limit is 30 * 29 * 20 = 17400 cells, thirty times one whole shift of 580. A
            // shift that does not end is thus cut off by an exception and does not hang the test.
            if (Game().TurnRunning() && ++copies > kRows * (kRows - 1) * kColumns)
                throw EndlessShift{};
        });
        Tick();
    }
    // Exactly one shift: the full rows left at the top do not start another one.
    EXPECT_EQ(copies, (kRows - 1) * kColumns);
    ASSERT_EQ(backend->Boxes().size(), 1u) << "the square cannot fall under two full rows";
    BoardText want(kRows, std::string(kColumns, '.'));
    // Row 0 is copied into row 1 and stays as it was, so one full row at the top becomes two.
    want[0] = want[1] = std::string(kColumns, '5');
    want[27] = want[28] = want[29] = ".........2..........";
    EXPECT_EQ(Board(), want);
    EXPECT_EQ(form->Label2->Caption(), "20");
}

// ------------------------------------------- clicks while rows move down

// Runs the removal turn with a callback at every yield inside it; the
// callback gets the yield's number, from 1.
class MidTurnTest : public TurnsTest {
public:
    // The probe lives only as long as this call, so callbacks may refer to the caller's locals.
    // Yields outside the turn are not numbered, which makes a given number the same point of the
    // turn each time.
    void RunTurn(const std::function<void(int)>& atYield) {
        int yield = 0;
        YieldProbe probe(*backend, [&] {
            if (Game().TurnRunning()) atYield(++yield);
        });
        Tick();
    }
};

TEST_F(MidTurnTest, NewGameClickWaitsForTheTurnToEnd) {
    ArrangeRemovalTurn(3, 3);
    // Starts at the number of all cells, so the first count taken replaces it.
    int fewestFilled = 600;
    bool pending = false;
    RunTurn([&](int yield) {
        // The click is only queued here and handled after this callback, so its effect is looked
        // for from the next yield on.
        if (yield == 5) PostClick(form->SpeedButton1);
        if (yield > 5) {
            pending = pending || Game().NewGamePending();
            fewestFilled = std::min(fewestFilled, FilledCells());
            EXPECT_EQ(Game().PieceCount(), 1) << "no piece brought in inside the turn";
        }
    });
    EXPECT_TRUE(pending);
    EXPECT_GE(fewestFilled, 3) << "the board was emptied while rows moved";
    EXPECT_EQ(Game().Score(), 20);
    EXPECT_EQ(form->Label2->Caption(), "20");
    // 1 at the start, 2 when the turn brings in its piece, 3 when the waiting new game starts
    // after it.
    EXPECT_EQ(Game().PieceCount(), 3) << "the turn's piece, then the new game's";
    ExpectOnlyTheNewPiece();
    EXPECT_FALSE(Game().NewGamePending());
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->SpeedButton2->Visible());
    Tick();
    EXPECT_EQ(turnStarts.size(), 2u);
    // The new game starts at the turn's end, so its first tick also comes a full interval after
    // that.
    EXPECT_EQ(turnStarts[1], turnEnds[0] + 1000);
}

class PauseClicksInATurn : public MidTurnTest, public ::testing::WithParamInterface<int> {};

TEST_P(PauseClicksInATurn, FlipTheWishAndActAtTheTurnsEnd) {
    const int clicks = GetParam();
    ArrangeRemovalTurn(3, 3);
    bool timerOn = false;
    RunTurn([&](int yield) {
        // Posts one click at each of yields 10, 20 and 30, up to the number asked for: with 2
        // clicks, yield 30 gives 3 > 2 and posts nothing.
        if (yield % 10 == 0 && yield / 10 <= clicks) PostClick(form->SpeedButton2);
        timerOn = timerOn || form->Timer1->Enabled();
        // The clicks change only what will happen at the end; the caption stays until then.
        EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    });
    EXPECT_FALSE(timerOn) << "no tick could start a turn inside the turn";
    EXPECT_EQ(Game().Score(), 20);
    EXPECT_EQ(Game().PieceRow(), -3) << "the turn brought its piece in";
    // Each click flips the wish, so two cancel out and an odd number pauses.
    const bool paused = clicks % 2 == 1;
    EXPECT_EQ(form->Timer1->Enabled(), !paused);
    EXPECT_EQ(form->SpeedButton2->Caption(), paused ? "ДАЛЬШЕ" : "ПАУЗА");
    Advance(3000);
    // The turn itself, and in a running game three more at 1000 ms intervals.
    EXPECT_EQ(turnStarts.size(), paused ? 1u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Clicks, PauseClicksInATurn, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Clicks"; });

TEST_F(MidTurnTest, PauseClickIsDroppedWhenTheTurnEndsInALoss) {
    ArrangeRemovalTurn(3, 3);
    SetRows(0, {".........66........."});  // the square cannot fall
    bool boxShown = false;
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) {
        boxShown = true;
        // The wish is still waiting while the box is open; it is dropped only as the loss is
        // completed.
        EXPECT_TRUE(Game().PausePending());
        backend->AnswerBox();
    };
    RunTurn([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton2);
    });
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(Game().PausePending());
    EXPECT_FALSE(form->SpeedButton2->Visible());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_FALSE(form->Timer1->Enabled());
    Advance(5000);
    EXPECT_EQ(turnStarts.size(), 1u);
    NewGame(3, 3);
    // A wish that outlived the loss could pause the new game and change this caption.
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
}

TEST_F(MidTurnTest, NewGameClickStartsAGameAfterALoss) {
    ArrangeRemovalTurn(3, 3);
    SetRows(0, {".........66........."});
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) {
        // The waiting new game starts only after the box is answered and the loss has cleared the
        // score and count. That is why the count ends at 1 here, but at 3 when the turn ends
        // without a loss.
        EXPECT_TRUE(Game().NewGamePending());
        EXPECT_EQ(Game().Score(), 20) << "the box comes first";
        backend->AnswerBox();
    };
    RunTurn([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton1);
    });
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_TRUE(form->SpeedButton2->Visible());
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(Game().Score(), 0);
    EXPECT_EQ(Game().PieceCount(), 1);
    EXPECT_EQ(form->Label2->Caption(), "20");
    ExpectOnlyTheNewPiece();
}

TEST_F(MidTurnTest, LevelButtonsActAtOnceAndTheNewIntervalRunsFromTheTurnsEnd) {
    ArrangeRemovalTurn(3, 3);
    bool seen = false;
    RunTurn([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton4);
        // One yield after the post, the level, interval and label have changed, but the timer
        // stays off until the turn ends.
        if (yield == 6) {
            seen = true;
            ExpectLevel(2);
            EXPECT_FALSE(form->Timer1->Enabled());
            EXPECT_EQ(Game().Score(), 0) << "still inside the turn";
        }
        if (yield == 7) PostClick(form->SpeedButton3);
        if (yield == 8) ExpectLevel(1);
        // Goes from level 1 to 10. Its result is checked after the turn, where the next tick comes
        // 17 ms after the turn's end.
        if (yield == 9) PostClick(form->SpeedButton3);
    });
    EXPECT_TRUE(seen);
    ExpectLevel(10);
    Tick();
    EXPECT_EQ(turnStarts[1], turnEnds[0] + 17);
}

TEST_F(MidTurnTest, AboutBoxOpensAtOnceAndTheTurnWaitsForIt) {
    ArrangeRemovalTurn(3, 3);
    bool shown = false;
    backend->OnBoxShown = [&](const HeadlessBackend::Box& box) {
        shown = true;
        EXPECT_EQ(box.caption, "О программе . . .");
        // Unlike the new game and pause clicks, this one is not put off: the box opens between two
        // cell copies, with the row not yet scored.
        EXPECT_TRUE(Game().TurnRunning());
        EXPECT_EQ(Game().Score(), 0);
        backend->AnswerBox();
    };
    RunTurn([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton5);
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(Game().Score(), 20);
    EXPECT_TRUE(form->Timer1->Enabled());
}

// ------------------------------------------ failures of the class library

// Makes every new bitmap fail while it lives, as when the system runs out
// of resources.
struct FailingBitmaps {
    FailingBitmaps() {
        // The hook is static and so acts on all bitmaps of the program, not just those of one
        // test.
        TBitmap::AllocationHook = [](int, int) { return false; };
    }
    // Runs on an exception too, so the failure cannot leak into later tests.
    ~FailingBitmaps() { TBitmap::AllocationHook = nullptr; }
};

// A new game waits for the turn, then bitmaps fail while rows move: both the
// turn and the new game fail and are shown, and the game must go on.
TEST_F(MidTurnTest, FailureInsideATurnWithAClickWaitingEndsTheTurn) {
    ArrangeRemovalTurn(3, 3);
    // Both failures are shown in boxes, and each box needs an answer before the game can go on.
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) { backend->AnswerBox(); };
    {
        // Held outside the callback so that the failure lasts from yield 10 through the rest of
        // the turn and the new game after it. The end of this block lifts it, before the next new
        // game has to draw.
        std::unique_ptr<FailingBitmaps> failing;
        RunTurn([&](int yield) {
            if (yield == 5) PostClick(form->SpeedButton1);
            if (yield == 10) failing = std::make_unique<FailingBitmaps>();
        });
    }
    // Had the failed turn left this set, later clicks would go on waiting for a turn that is over.
    EXPECT_FALSE(Game().TurnRunning());
    EXPECT_FALSE(Game().NewGamePending());
    EXPECT_TRUE(form->Timer1->Enabled());
    NewGame(4, 4);
    ExpectOnlyTheNewPiece();
    Tick();
    EXPECT_EQ(Game().PieceRow(), -2);
}

}  // namespace
