// The arrow keys and the about box on the real main window: when keys act,
// held keys, the hard drop and what runs inside its yields (ticks, clicks,
// more keys), the about box and how it is answered, the message box windows,
// and closing the window while a drop or a row shift is under way. The game
// going on behind the about box is in game_system_box_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/GameFixture.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"

namespace {

using namespace vcl;
using Box = HeadlessBackend::Box;

// Templates as 4 x 4 grids, rows from the top, '#' a block.
constexpr const char* kSquare = "..../.##./.##./....";
constexpr const char* kThreeAndOne = "..../###./..#./....";        // template 1
// A block at row r, column c of the grid goes to row c, column 3 - r: the one at 1,0 comes to 0,2
// and the one at 2,2 to 2,1.
constexpr const char* kThreeAndOneTurned = "..#./..#./.##./....";  // after one quarter turn

// Scripts a whole left click on the middle of a control at one moment.
void ClickAt(HeadlessBackend& backend, Millis at, WindowId window, const TControl* control) {
    // FormRect gives the control's place in its window, which is the frame the scripted click is
    // given in.
    const TRect r = control->FormRect();
    backend.ClickAt(at, window, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Null when the box's window does not belong to a TMessageForm.
TMessageForm* BoxForm(const Box& box) {
    return dynamic_cast<TMessageForm*>(Application->FormOfWindow(box.window));
}

// Thrown from a probe when a loop that should have ended runs on; a
// LoopEscape, so the loop lets it end the test.
struct RunsForEver : vcl::LoopEscape {};

// Wraps the form's key and timer handlers so that tests can see what ran inside what. The members
// are public because the case tables hold lambdas and functions outside the class that reach the
// fixture through a KeysTest&.
class KeysTest : public GameTest {
public:
    void SetUp() override {
        GameTest::SetUp();
        keysHandled = keyDepth = deepestKey = 0;
        turns.clear();
        // Note every key the window's handler gets and whether one is
        // being handled, and the piece at the start and end of each turn.
        auto keyDown = form->OnKeyDown;
        // The real handler is captured by value and still does the work; this one only counts
        // around it. keyDepth is above 1 when a key arrives in a yield of another key's handler.
        form->OnKeyDown = [this, keyDown](TObject* sender, WORD& key, TShiftState shift) {
            ++keysHandled;
            deepestKey = std::max(deepestKey, ++keyDepth);
            // Lowers the depth in a destructor, so that it is right again even when a LoopEscape
            // thrown by a probe passes through the handler.
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{keyDepth};
            keyDown(sender, key, shift);
        };
        auto turn = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [this, turn](TObject* sender) {
            // The position after the turn is not known yet and is filled in below. The last field
            // tells whether the tick came while a key was being handled.
            turns.push_back({Game().PieceRow(), Game().PieceCol(), 0, 0, keyDepth > 0});
            turn(sender);
            // back() is this turn's entry as long as no other turn starts inside it.
            turns.back().rowAfter = Game().PieceRow();
            turns.back().colAfter = Game().PieceCol();
        };
    }
    void TearDown() override {
        // A test's hook may refer to its local variables, which are gone by now, so it is removed
        // before the base class takes the window down.
        Application->OnMessageDispatched = nullptr;
        GameTest::TearDown();
    }

    // A new game whose piece has stepped down until its box is all on the
    // board, where it can turn.
    void NewGameAtRow0(int shape, int color) {
        NewGame(shape, color);
        // A new piece starts at row -3, and three ticks one second apart bring it to row 0.
        Advance(3000);
        ASSERT_EQ(Game().PieceRow(), 0);
    }
    // Moves the clock to the fall timer's next tick, so that the loop
    // running now delivers it.
    void BringTheTickDue() {
        // Only the clock moves here. A tick that is already due needs nothing, and the handler
        // runs when the loop next looks at its timers.
        if (form->Timer1->Due() > backend->Now())
            backend->Advance(form->Timer1->Due() - backend->Now());
    }
    // Presses Down and calls atYield in each yield of the drop that follows
    // a painted change, numbered from 1; returns how many there were.
    int Drop(const std::function<void(int)>& atYield = {}) {
        int yields = 0;
        YieldProbe probe(*backend, [&] {
            // Yields outside a key's handler do not belong to the drop and are not counted.
            if (keyDepth == 0) return;
            ++yields;
            // The callback may be empty, and calling an empty std::function throws.
            if (atYield) atYield(yields);
        });
        Key(VK_DOWN);
        return yields;
    }
    // The board after ArrangeRemovalTurn's turn: the bar's three upper
    // blocks moved down.
    static BoardText AfterRemoval() {
        // The bar's lowest block completed row 29 and went with it, so its blocks from rows 26 to
        // 28 now stand in rows 27 to 29. Static, because the case tables below call it before any
        // fixture exists.
        return Rows(27, {".........2..........", ".........2..........", ".........2.........."});
    }

    struct Turn {
        int rowBefore, colBefore, rowAfter, colAfter;
        bool insideKey;
    };
    int keysHandled = 0, keyDepth = 0, deepestKey = 0;
    std::vector<Turn> turns;
};

// ------------------------------------------------------- when keys act

const std::vector<WORD> kArrows = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};

struct IgnoredKeysCase {
    const char* name;
    // Brings the game into the state under test. A plain function pointer, so the lambdas in the
    // table cannot capture and get the fixture as an argument.
    void (*enter)(KeysTest&);
    std::vector<WORD> keys;
};

// Prints the name in failures; googletest would otherwise show the bytes of the struct.
void PrintTo(const IgnoredKeysCase& c, std::ostream* os) {
    *os << c.name;
}

const IgnoredKeysCase kIgnoredKeysCases[] = {
    {"NoGameYet", [](KeysTest&) {}, kArrows},
    {"Paused",
     [](KeysTest& t) {
         t.NewGameAtRow0(1, 4);
         t.Click(t.form->SpeedButton2);
     },
     kArrows},
    {"Lost",
     [](KeysTest& t) {
         // The bar cannot fall onto row 1; the next bar cannot either and
         // shows in row 0, where Left or Right could move it.
         t.NewGame(0, 4);
         // The gap in column 5 keeps row 1 from being removed as a full row while it still stops
         // the bar.
         t.FillRow(1, 3, 5);
         t.SetNext(0, 7);
         // The loss message is modal, so the tick below would not return until the box is
         // answered.
         t.backend->OnBoxShown = [&t](const Box&) { t.backend->AnswerBox(); };
         t.Tick();
         ASSERT_EQ(t.backend->Boxes().size(), 1u);
     },
     kArrows},
    // Home (36) and 41 border the arrows; 0x125 and 0x128 are arrows in
    // their low byte.
    {"RunningOtherKeys",
     [](KeysTest& t) { t.NewGameAtRow0(1, 4); },
     {0, VK_RETURN, VK_SPACE, VK_HOME, 41, 'A', 0x125, 0x128}},
};

class KeysIgnored : public KeysTest, public ::testing::WithParamInterface<IgnoredKeysCase> {};

TEST_P(KeysIgnored, KeysChangeNothingOutsideARunningGameAndOtherKeysNeverDo) {
    const IgnoredKeysCase& c = GetParam();
    c.enter(*this);
    const auto board = Board();
    // The position is compared as well as the board, since a piece could be moved without being
    // painted.
    const int row = Game().PieceRow(), col = Game().PieceCol();
    for (WORD key : c.keys) {
        SCOPED_TRACE("key " + std::to_string(key));
        Key(key);
        // The same key again, this time as the repeat of a held key.
        Key(key, 0, true);
        EXPECT_EQ(Board(), board);
        EXPECT_EQ(Game().PieceRow(), row);
        EXPECT_EQ(Game().PieceCol(), col);
        // A turn changes the shape templates, so they are compared with their initial state; the
        // board alone would not show a turn that was not painted.
        EXPECT_TRUE(std::equal(std::begin(Shapes), std::end(Shapes), InitialShapes))
            << "nothing turned";
    }
    // Two for each key in the case. Without this the test would also pass if the keys got lost on
    // the way to the handler.
    EXPECT_EQ(keysHandled, 2 * static_cast<int>(c.keys.size())) << "every key reached the window";
}

INSTANTIATE_TEST_SUITE_P(States, KeysIgnored, ::testing::ValuesIn(kIgnoredKeysCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, KeysInsideATurnChangeNothing) {
    ArrangeRemovalTurn();
    int keysInTurn = 0;
    {
        int yield = 0;
        YieldProbe probe(*backend, [&] {
            if (!Game().TurnRunning()) return;
            // Removing row 29 copies 29 * 20 = 580 cells with a yield after each, so yields 570 to
            // 573 fall near the end of the shift. Each of them sends one arrow: Left, Right, Up,
            // Down.
            ++yield;
            // Late in the shift, when the bar's column is clear beside it.
            if (yield >= 570 && yield < 574) backend->KeyDown(Window(), kArrows[yield - 570]);
        });
        const int before = keysHandled;
        Tick();
        keysInTurn = keysHandled - before;
    }
    // The arrows did reach the handler during the turn; the checks below show that they had no
    // effect.
    EXPECT_EQ(keysInTurn, 4);
    EXPECT_EQ(Board(), AfterRemoval());
    // The next piece stands at its starting place, neither moved aside nor dropped.
    EXPECT_EQ(Game().PieceRow(), -3);
    EXPECT_EQ(Game().PieceCol(), 8);
    EXPECT_EQ(Game().Score(), 20);
}

class ArrowsWithModifiers : public KeysTest, public ::testing::WithParamInterface<unsigned> {};

// One piece goes through all four arrows: from column 8 to 7, back over 8 to 9, a quarter turn in
// place, then the drop.
TEST_P(ArrowsWithModifiers, ActAsThePlainArrow) {
    const unsigned shift = GetParam();
    NewGameAtRow0(1, 4);
    Key(VK_LEFT, shift);
    EXPECT_EQ(Game().PieceCol(), 7);
    Key(VK_RIGHT, shift);
    Key(VK_RIGHT, shift);
    EXPECT_EQ(Game().PieceCol(), 9);
    Key(VK_UP, shift);
    EXPECT_EQ(Board(), Painted({}, kThreeAndOneTurned, 0, 9, 4));
    Key(VK_DOWN, shift);
    // The turned piece has its lowest blocks in row 2 of its grid, so with the box at row 27 they
    // lie on row 29, the floor.
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_EQ(Board(), Painted({}, kThreeAndOneTurned, 27, 9, 4));
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ArrowsWithModifiers,
                         ::testing::Values(0u, kShift, kCtrl, kShift | kCtrl, kAlt,
                                           kCtrl | kLeftButton),
                         [](const auto& info) {
                             // Joins the names of the bits that are set, so Shift with Ctrl
                             // becomes ShiftCtrl. Without any bit it is None, as googletest does
                             // not accept an empty name.
                             std::string name;
                             for (const auto& [bit, what] :
                                  {std::pair{kShift, "Shift"}, std::pair{kCtrl, "Ctrl"},
                                   std::pair{kAlt, "Alt"}, std::pair{kLeftButton, "LeftButton"}})
                                 if (info.param & bit) name += what;
                             return name.empty() ? std::string("None") : name;
                         });

// ----------------------------------------------------------- held keys

struct HeldLeftCase {
    const char* name;
    // The contents of row 2, one character a column: '.' for empty, otherwise the tile's digit.
    const char* row2;
    // The box column where the piece must stop. The square fills columns 1 and 2 of its grid, so
    // at the wall the box ends at -1 with its blocks in columns 0 and 1; next to a filled cell in
    // column 4 it ends at 4.
    int lastCol;
};

void PrintTo(const HeldLeftCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldLeft : public KeysTest, public ::testing::WithParamInterface<HeldLeftCase> {};

TEST_P(HeldLeft, MovesOnceAPressAndRepeatUpToTheWallOrAFilledCell) {
    const HeldLeftCase& c = GetParam();
    NewGameAtRow0(3, 2);  // the square's blocks in rows 1 and 2, columns 9 and 10
    for (int col = 0; col < kColumns; ++col)
        if (c.row2[col] != '.') Game().Cell(2, col)->SetColor(c.row2[col] - '0');
    // As a keyboard sends it: the press, then a repeat every 30 ms once
    // 250 ms have passed; all within one interval of the fall timer.
    const Millis pressed = backend->Now();
    std::vector<Millis> times{pressed};
    // Twelve repeats from 250 to 580 ms after the press, so all 13 key-downs fit between two ticks
    // that are a second apart.
    for (int k = 0; k < 12; ++k) times.push_back(pressed + 250 + 30 * k);
    for (std::size_t i = 0; i < times.size(); ++i)
        backend->At(times[i], HeadlessBackend::KeyEvent(Window(), VK_LEFT, 0, i > 0));
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Runs just far enough to handle one more key-down, so that each step can be checked by
        // itself.
        Application->RunUntil(times[i]);
        // Column 7 after the first key-down, 6 after the second, and so on down to lastCol. The
        // wall is reached with the ninth; the four after it must change nothing.
        EXPECT_EQ(Game().PieceCol(), std::max(8 - static_cast<int>(i) - 1, c.lastCol))
            << "after key-down " << i + 1;
    }
    EXPECT_EQ(keysHandled, 13);
    // These are the three ticks that brought the piece to row 0.
    EXPECT_EQ(turns.size(), 3u) << "no tick came while the key was held";
    EXPECT_EQ(Board(), Painted(Rows(2, {c.row2}), kSquare, 0, c.lastCol, 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldLeft,
                         ::testing::Values(HeldLeftCase{"ToTheWall", "....................", -1},
                                           HeldLeftCase{"ToAFilledCell", "....5...............",
                                                        4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the drop

TEST_F(KeysTest, DropYieldsAfterEachRowMovedAndNeverAfterTheStepThatFails) {
    NewGame(3, 4);
    // One yield for each of the 30 rows moved. The step that finds the floor adds none.
    EXPECT_EQ(Drop(), 30) << "rows -3 to 27";
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_EQ(Game().PieceCount(), 1) << "the drop does not land the piece";

    // The piece rests: Down makes one step that fails and does not yield, so
    // input queued behind the key is handled only after the key's handler.
    Application->ProcessMessages();
    const auto board = Board();
    int dispatched = 0, dispatchedInsideKey = 0;
    Application->OnMessageDispatched = [&] {
        ++dispatched;
        // A yield in the key's handler would dispatch the mouse move queued behind the key while
        // the depth is still above 0.
        if (keyDepth > 0) ++dispatchedInsideKey;
    };
    backend->KeyDown(Window(), VK_DOWN);
    backend->MouseMove(Window(), 5, 5);
    Application->ProcessMessages();
    // The key of the first drop and this one.
    EXPECT_EQ(keysHandled, 2);
    EXPECT_GE(dispatched, 3) << "key down, key up, mouse move";
    EXPECT_EQ(dispatchedInsideKey, 0);
    EXPECT_EQ(Board(), board);
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_FALSE(form->NeedsPaint()) << "nothing was repainted";
}

struct SideStepCase {
    const char* name;
    const char* row29;
    // Whether the piece has room below it after the step to the left.
    bool overGap;
};

void PrintTo(const SideStepCase& c, std::ostream* os) {
    *os << c.name;
}

class SideStepAfterADrop : public KeysTest, public ::testing::WithParamInterface<SideStepCase> {};

TEST_P(SideStepAfterADrop, OverAGapLetsTheNextTickMoveThePieceDown) {
    const SideStepCase& c = GetParam();
    NewGame(3, 4);
    SetNext(3, 5);
    SetRows(29, {c.row29});
    Key(VK_DOWN);
    // The square stands in columns 9 and 10, and in both cases column 10 of row 29 is filled. It
    // therefore rests with its blocks in rows 27 and 28.
    ASSERT_EQ(Game().PieceRow(), 26);
    // The blocks are now over columns 8 and 9, which are both empty in the first case and both
    // filled in the second.
    Key(VK_LEFT);
    ASSERT_EQ(Game().PieceCol(), 7);
    Tick();
    if (c.overGap) {
        EXPECT_EQ(Game().PieceRow(), 27) << "moved down, not landed";
        // The count goes up when the next piece comes into play, so an unchanged count means that
        // the piece has not landed.
        EXPECT_EQ(Game().PieceCount(), 1);
        EXPECT_EQ(Board(), Painted(Rows(29, {c.row29}), kSquare, 27, 7, 4));
        Tick();
        EXPECT_EQ(Game().PieceCount(), 2) << "landed on the floor one tick later";
    } else {
        EXPECT_EQ(Game().PieceCount(), 2) << "landed where the drop left it";
        EXPECT_EQ(Game().PieceRow(), -3);
        EXPECT_EQ(Game().PieceColor(), 5);
        EXPECT_EQ(Board(), Painted(Rows(29, {c.row29}), kSquare, 26, 7, 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SideStepAfterADrop,
                         ::testing::Values(SideStepCase{"OverAGap", "..........1111111111", true},
                                           SideStepCase{"StillOverFilledCells",
                                                        "........111111111111", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------- what runs inside a drop

struct TickInDropCase {
    const char* name;
    bool (*when)(KeysTest&, int yield);  // the tick comes at the first yield where this holds
    // How many pieces have come into play by the end of the drop: 1 if the tick only moved the
    // piece, 2 if it landed it.
    int pieceCount;
    BoardText board;
};

void PrintTo(const TickInDropCase& c, std::ostream* os) {
    *os << c.name;
}

class TickInADrop : public KeysTest, public ::testing::WithParamInterface<TickInDropCase> {};

TEST_P(TickInADrop, MovesOrLandsThePieceAndTheDropGoesOn) {
    const TickInDropCase& c = GetParam();
    NewGame(3, 4);
    SetNext(3, 5);
    bool ticked = false;
    const int yields = Drop([&](int yield) {
        if (ticked || !c.when(*this, yield)) return;
        // Set before the clock moves, so that later yields bring no second tick.
        ticked = true;
        BringTheTickDue();
    });
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_TRUE(turns[0].insideKey);
    EXPECT_EQ(Game().PieceCount(), c.pieceCount);
    EXPECT_EQ(Board(), c.board);
    // The first piece has 30 rows to go, and the row the tick moves it is one the drop does not
    // yield for, hence 29. When the tick lands the piece at rest, the next one falls from -3 to
    // 25, on top of the first, for 28 more.
    EXPECT_EQ(yields, c.pieceCount == 1 ? 29 : 30 + 28) << "each row once, by key or tick";
    EXPECT_TRUE(form->Timer1->Enabled());
    Tick();
    EXPECT_EQ(Game().PieceCount(), c.pieceCount + 1) << "the next tick lands the piece";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickInADrop,
    ::testing::Values(
        // The tick moves the piece a row.
        TickInDropCase{"PieceStillFalling", [](KeysTest&, int yield) { return yield == 10; }, 1,
                       Painted({}, kSquare, 27, 8, 4)},
        // The tick lands it, and the next piece is dropped too.
        TickInDropCase{"PieceAtRest", [](KeysTest& t, int) { return !t.Game().CanFall(); }, 2,
                       Painted(Painted({}, kSquare, 27, 8, 4), kSquare, 25, 8, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, TickInTheMiddleOfADropThatLosesTheGameEndsTheDrop) {
    NewGame(3, 4);
    // Moves the square from column 8 to 13, so that it falls in columns 14 and 15, clear of the
    // blocks put in row 0 below.
    for (int i = 0; i < 5; ++i) Key(VK_RIGHT);
    SetRows(0, {".........66........."});  // the next square cannot fall
    SetNext(3, 5);
    bool boxInsideTheDrop = false;
    backend->OnBoxShown = [&](const Box& box) {
        // The tick that loses the game runs in a yield of the drop, so its box opens while the
        // key's handler has not returned.
        boxInsideTheDrop = keyDepth > 0;
        EXPECT_EQ(box.text, "Вы проиграли!!!");
        backend->AnswerBox();
    };
    bool ticked = false;
    Drop([&](int) {
        // The first yield with the piece at rest. The tick brought due here lands it, and the next
        // square finds its way blocked at once.
        if (!ticked && !Game().CanFall()) {
            ticked = true;
            BringTheTickDue();
        }
    });
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_TRUE(boxInsideTheDrop);
    // The drop went on with the new piece, which could not move from its starting row.
    EXPECT_EQ(Game().PieceRow(), -3) << "the drop's next step failed";
    EXPECT_EQ(Game().PieceColor(), 5);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->SpeedButton2->Visible());
    EXPECT_EQ(Board(), Painted(Rows(0, {".........66........."}), kSquare, 27, 13, 4));
}

struct KeyInDropCase {
    const char* name;
    WORD key;
    // The piece's template when the drop ends, which only Up changes.
    const char* grid;
    int col;
};

void PrintTo(const KeyInDropCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyInADrop : public KeysTest, public ::testing::WithParamInterface<KeyInDropCase> {};

TEST_P(KeyInADrop, ActsOnThePieceAndTheDropGoesOn) {
    const KeyInDropCase& c = GetParam();
    NewGame(1, 6);
    const int yields = Drop([&](int yield) {
        if (yield == 5) backend->KeyDown(Window(), c.key);  // box at row 2
    });
    // The second key causes no additional yield. For Down the inner drop takes over the rows that
    // are left, 5 + 25 = 30, and the outer one then finds the piece at rest.
    EXPECT_EQ(yields, 30);
    EXPECT_EQ(keysHandled, 2);
    // The second key was handled inside the first, not queued until the drop had ended.
    EXPECT_EQ(deepestKey, 2);
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_EQ(Game().PieceCount(), 1);
    EXPECT_EQ(Board(), Painted({}, c.grid, 27, c.col, 6));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyInADrop,
                         ::testing::Values(KeyInDropCase{"Left", VK_LEFT, kThreeAndOne, 7},
                                           KeyInDropCase{"Right", VK_RIGHT, kThreeAndOne, 9},
                                           KeyInDropCase{"Up", VK_UP, kThreeAndOneTurned, 8},
                                           // a drop nested in the drop
                                           KeyInDropCase{"Down", VK_DOWN, kThreeAndOne, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pausing stops the fall timer but not the drop, which moves the piece itself and needs no ticks.
TEST_F(KeysTest, PauseInTheMiddleOfADropLetsThePieceRunToRestAndStaysPaused) {
    NewGame(3, 4);
    Drop([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton2);
    });
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ДАЛЬШЕ");
    // Long enough for five ticks if the timer were still running.
    Advance(5000);
    EXPECT_TRUE(turns.empty());
    EXPECT_EQ(Game().PieceCount(), 1) << "at rest, not landed";
    EXPECT_EQ(Board(), Painted({}, kSquare, 27, 8, 4));

    Click(form->SpeedButton2);
    // The tick after the game goes on is the one that lands the piece, which shows that the pause
    // left it ready to land.
    Tick();
    EXPECT_EQ(Game().PieceCount(), 2);
}

TEST_F(KeysTest, NewGameInTheMiddleOfADropDropsTheNewGamesFirstPiece) {
    NewGame(3, 4);
    // One cell short of full, so the row would not be removed by itself. If it stayed, the new
    // piece would come to rest above it and not at row 27.
    SetRows(29, {"1111111111111111111."});  // the new game empties it
    SetNext(1, 6);
    Drop([&](int yield) {
        // The drop works on whatever piece is current at each step, so after the new game it goes
        // on with that game's piece.
        if (yield == 5) PostClick(form->SpeedButton1);
    });
    EXPECT_EQ(Game().PieceShape(), 1);
    EXPECT_EQ(Game().PieceRow(), 27);
    EXPECT_EQ(Game().PieceCount(), 2) << "the count goes on over a new game";
    EXPECT_EQ(Board(), Painted({}, kThreeAndOne, 27, 8, 6)) << "nothing left of the old game";
    EXPECT_TRUE(form->Timer1->Enabled());
}

TEST_F(KeysTest, AboutBoxInTheMiddleOfADropHoldsTheDropWhileTicksGoOn) {
    NewGame(3, 4);
    int rowAtOpen = 0;
    backend->OnBoxShown = [&](const Box& box) {
        rowAtOpen = Game().PieceRow();
        // The answer comes 2.5 seconds after the box opens, which leaves time for two ticks.
        backend->At(box.shownAt + 2500, HeadlessBackend::KeyEvent(box.window, VK_RETURN));
    };
    Drop([&](int yield) {
        if (yield == 5) PostClick(form->SpeedButton5);
    });
    ASSERT_EQ(backend->Boxes().size(), 1u);
    // Five yields down from row -3.
    EXPECT_EQ(rowAtOpen, 2);
    ASSERT_EQ(turns.size(), 2u) << "ticks went on behind the box";
    EXPECT_EQ(turns[0].rowBefore, rowAtOpen) << "the drop waited";
    // One row lower than at the first tick, and that row is the first tick's own doing. A drop
    // still running would have taken the piece to the floor.
    EXPECT_EQ(turns[1].rowBefore, rowAtOpen + 1);
    EXPECT_EQ(Game().PieceRow(), 27) << "and went on after the box";
    EXPECT_EQ(Game().PieceCount(), 1);
}

// ------------------------------------------------------- the about box

TEST_F(KeysTest, AboutBoxNamesTheProductVersionAndCompanyUnderAQuestionMark) {
    // The click below returns only after the box has been answered, so the answer is scripted as
    // soon as the box appears.
    backend->OnBoxShown = [&](const Box& box) {
        backend->At(box.shownAt + 10, HeadlessBackend::KeyEvent(box.window, VK_RETURN));
    };
    Click(form->SpeedButton5);
    ASSERT_EQ(backend->Boxes().size(), 1u);
    const Box& box = backend->Boxes()[0];
    EXPECT_EQ(box.caption, "О программе . . .");
    EXPECT_EQ(box.text, "Кирпал 1.0.0.0\nZumbra");
    // The value of MB_ICONQUESTION; MB_OK adds nothing to it.
    EXPECT_EQ(box.flags, 0x20u);
    // The backend keeps the record of a closed window, so its description can still be read here.
    const WindowDesc& desc = backend->GetWindow(box.window).desc;
    EXPECT_EQ(desc.modalFor, Window());
    EXPECT_TRUE(desc.centerOnOwner);
    EXPECT_FALSE(desc.resizable);
    EXPECT_EQ(backend->OpenBoxes(), 0);
    EXPECT_FALSE(backend->GetWindow(box.window).alive);
}

// What each of the program's boxes shows: a question mark for the about box,
// a stop sign for an error, no icon for the loss; a line of text each.
TEST_F(KeysTest, MessageBoxWindowShowsTheIconOfItsFlagsItsLinesAndAnOkButton) {
    enum class Icon { None, Blue, Red };
    const struct {
        const char* name;
        std::string text;
        unsigned flags;
        Icon icon;
        std::vector<std::string> lines;
    } cases[] = {
        {"about",
         "Кирпал 1.0.0.0\nZumbra",
         MB_ICONQUESTION,
         Icon::Blue,
         {"Кирпал 1.0.0.0", "Zumbra"}},
        {"loss", "Вы проиграли!!!", MB_OK, Icon::None, {"Вы проиграли!!!"}},
        {"error",
         "Out of system resources.",
         MB_ICONERROR,
         Icon::Red,
         {"Out of system resources."}},
        {"error without text", "", MB_ICONERROR, Icon::Red, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> labels;
        int images = 0, width = 0;
        TRect ok;
        std::string okCaption;
        // Runs while the box is open. What is needed from its form is copied to the locals above,
        // to be checked after the box has closed.
        backend->OnBoxShown = [&](const Box& box) {
            TMessageForm* f = BoxForm(box);
            ASSERT_NE(f, nullptr);
            // The text is expected as one label a line, in the order of the lines.
            for (int i = 0; i < f->ComponentCount(); ++i) {
                if (auto* label = dynamic_cast<TLabel*>(f->Components(i)))
                    labels.push_back(label->Caption());
                if (dynamic_cast<TImage*>(f->Components(i)) != nullptr) ++images;
            }
            ok = f->OkButton()->FormRect();
            okCaption = f->OkButton()->Caption();
            width = f->ClientWidth();
            backend->At(box.shownAt + 10, HeadlessBackend::KeyEvent(box.window, VK_RETURN));
        };
        Application->MessageBox(c.text, "Кирпал", c.flags);
        EXPECT_EQ(labels, c.lines);
        EXPECT_EQ(okCaption, "OK");
        // One pixel of tolerance covers the halving of odd widths.
        EXPECT_NEAR((ok.Left + ok.Right) / 2, width / 2, 1) << "the button is centred";
        EXPECT_EQ(images, c.icon == Icon::None ? 0 : 1);
        if (c.icon == Icon::None) continue;
        // A point of the icon's disc beside its sign, as the window shows it.
        const RawImage& screen = backend->GetWindow(backend->Boxes().back().window).screen;
        // The index below uses the client width as the length of a screen row, so the two have to
        // be equal.
        ASSERT_EQ(screen.width, width);
        // The point at x 16, y 28, in an image stored row by row.
        const std::uint32_t pixel = screen.pixels[static_cast<std::size_t>(28 * width + 16)];
        // Red is in bits 16 to 23 of the pixel and blue in the lowest eight.
        const int red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
        if (c.icon == Icon::Blue) {
            EXPECT_GT(blue, red + 100) << "a blue question mark";
        } else {
            EXPECT_GT(red, blue + 100) << "a red stop sign";
        }
    }
}

struct AnswerCase {
    const char* name;
    // Scripts the answer for the moment at. It is called while the box is open, so the box's form
    // and button can be looked up.
    void (*answer)(KeysTest&, const Box&, Millis at);
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

void AnswerWithKey(KeysTest& t, const Box& b, Millis at, WORD key) {
    t.backend->At(at, HeadlessBackend::KeyEvent(b.window, key));
}

const AnswerCase kAnswers[] = {
    {"Enter", [](KeysTest& t, const Box& b, Millis at) { AnswerWithKey(t, b, at, VK_RETURN); }},
    {"Space", [](KeysTest& t, const Box& b, Millis at) { AnswerWithKey(t, b, at, VK_SPACE); }},
    {"Escape", [](KeysTest& t, const Box& b, Millis at) { AnswerWithKey(t, b, at, VK_ESCAPE); }},
    {"TheOkButton", [](KeysTest& t, const Box& b,
                       Millis at) { ClickAt(*t.backend, at, b.window, BoxForm(b)->OkButton()); }},
    {"ItsCloseButton", [](KeysTest& t, const Box& b,
                          Millis at) { t.backend->At(at, HeadlessBackend::CloseEvent(b.window)); }},
};

class AboutBoxAnswer : public KeysTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AboutBoxAnswer, ClosesTheBoxAndLeavesTheGameRunning) {
    const AnswerCase& a = GetParam();
    NewGame(3, 4);
    Millis shownAt = 0;
    backend->OnBoxShown = [&](const Box& box) {
        shownAt = box.shownAt;
        // An arrow for the box is no answer.
        backend->At(shownAt + 100, HeadlessBackend::KeyEvent(box.window, VK_LEFT));
        a.answer(*this, box, shownAt + 1500);
    };
    Click(form->SpeedButton5);
    // The clock stands exactly at the scripted answer: the arrow did not close the box early, and
    // nothing kept it open longer.
    EXPECT_EQ(backend->Now(), shownAt + 1500);
    EXPECT_EQ(backend->OpenBoxes(), 0);
    EXPECT_EQ(Application->TopModal(), nullptr);
    // Neither the arrow nor the answering key came through to the main window's handler.
    EXPECT_EQ(keysHandled, 0);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_EQ(Game().PieceRow(), -2) << "one tick behind the box";
    Key(VK_LEFT);
    EXPECT_EQ(Game().PieceCol(), 7) << "keys act again";
}

INSTANTIATE_TEST_SUITE_P(Answers, AboutBoxAnswer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- closing the window

struct CloseCase {
    const char* name;
    void (*arrange)(KeysTest&);
    // Asked at each yield, so that the close is timed by the work itself and not by the clock.
    bool (*working)(KeysTest&);  // true while the work to interrupt runs
    std::size_t turns;
    int score, pieceCount;
    BoardText board;
    // Whether the turn also loses the game, which hides the pause button.
    bool lost;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

BoardText LostAfterRemoval() {
    auto board = KeysTest::AfterRemoval();
    // Each removal copies row 0 into row 1 and leaves row 0 itself as it is, so the two blocks
    // appear in both rows.
    board[0] = board[1] = ".........66.........";  // row 0 stays and is copied down
    return board;
}

// A free function, so that the case table can hold its address.
bool TurnRunning(KeysTest& t) {
    return t.Game().TurnRunning();
}

class CloseInTheMiddle : public KeysTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseInTheMiddle, OfADropOrARowShiftEndsTheLoopOnlyAfterIt) {
    const CloseCase& c = GetParam();
    c.arrange(*this);
    std::vector<std::string> events;
    // A minute on the backend's clock, far more than the few ticks needed. If the close did not
    // end the loop, the probe would throw after this and the test would stop.
    const Millis limit = backend->Now() + 60'000;
    {
        int yield = 0;
        YieldProbe probe(*backend, [&] {
            if (backend->Now() > limit) throw RunsForEver{};
            // The order of the conditions matters: the count goes up only while the work runs, so
            // the window is closed at the fifth yield inside it.
            if (c.working(*this) && ++yield == 5) {
                backend->Close(Window());
                events.push_back("close");
            }
        });
        // The end of the key's or the tick's handler.
        auto workDone = [&] {
            events.push_back(Application->Terminated() ? "work done, terminated" : "work done");
        };
        auto onKey = form->OnKeyDown;
        // Wraps the fixture's own wrapper, so the event is noted after the key's handler, nested
        // yields included, has returned.
        form->OnKeyDown = [&](TObject* sender, WORD& key, TShiftState shift) {
            onKey(sender, key, shift);
            workDone();
        };
        auto onTimer = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [&](TObject* sender) {
            onTimer(sender);
            workDone();
        };
        // The key or tick is handled in this loop, and it returns once the application has
        // terminated and the work in progress is done.
        Application->Run();
        events.push_back("run returned");
        // The wrappers refer to locals of this test, so the earlier handlers are put back before
        // those go away.
        form->OnKeyDown = onKey;
        form->Timer1->OnTimer = onTimer;
    }
    // A loop that ended at the close itself would give another order, and one that went on to a
    // further tick would add an entry.
    EXPECT_EQ(events, (std::vector<std::string>{"close", "work done, terminated", "run returned"}));
    // The work ran to its end after the close, and nothing ran after it.
    EXPECT_EQ(turns.size(), c.turns);
    EXPECT_EQ(Game().Score(), c.score);
    EXPECT_EQ(Game().PieceCount(), c.pieceCount);
    EXPECT_EQ(Board(), c.board);
    EXPECT_TRUE(backend->Boxes().empty());
    EXPECT_EQ(form->SpeedButton2->Visible(), !c.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseInTheMiddle,
    ::testing::Values(CloseCase{"Drop",
                                [](KeysTest& t) {
                                    t.NewGame(3, 4);
                                    // Only queued here; the key is handled once Run starts.
                                    t.backend->KeyDown(t.Window(), VK_DOWN);
                                },
                                [](KeysTest& t) { return t.keyDepth > 0; }, 0, 0, 1,
                                Painted({}, kSquare, 27, 8, 4), false},
                      CloseCase{"RowShift", [](KeysTest& t) { t.ArrangeRemovalTurn(); },
                                TurnRunning, 1, 20, 2, KeysTest::AfterRemoval(), false},
                      // No box is shown for the loss: the window has closed.
                      CloseCase{"RowShiftOfALostGame",
                                [](KeysTest& t) {
                                    t.ArrangeRemovalTurn();
                                    // The two blocks stop the next piece from falling, so the turn
                                    // that removes the row also loses the game.
                                    t.SetRows(0, {".........66........."});
                                },
                                TurnRunning, 1, 0, 0, LostAfterRemoval(), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
