// Play without a keyboard as every backend plays it: a finger's travel as
// keys (a table of gestures), a polled pad's changes as keys, and a finger on
// the real game headless, where a tap on a button is a click and a gesture on
// the board is the key it stands for.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/GameFixture.h"
#include "vcl/Dialogs.h"
#include "vcl/backend/PlayInput.h"

using namespace vcl;

namespace {

using Keys = std::vector<VirtualKey>;

struct Step {
    char what;  // 'd' down, 'm' move, 'u' up, 'c' cancelled
    int x, y;
    Millis at;
    Keys keys;  // what this step presses
};

TEST(TouchGestures, AFingersTravelPressesTheArrowKeysAsItGoes) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a tap turns", {{'d', 100, 100, 0, {}}, {'u', 102, 101, 120, {VK_UP}}}},
        {"a press held long is nothing", {{'d', 100, 100, 0, {}}, {'u', 100, 100, 400, {}}}},
        {"a tap that wandered is nothing",
         {{'d', 100, 100, 0, {}}, {'m', 109, 100, 50, {}}, {'u', 100, 100, 100, {}}}},
        {"three cell widths left: one column a cell, as it travels",
         {{'d', 200, 100, 0, {}},
          {'m', 186, 100, 20, {}},
          {'m', 185, 101, 30, {VK_LEFT}},
          {'m', 160, 102, 60, {VK_LEFT}},
          {'m', 155, 102, 80, {VK_LEFT}},
          {'u', 154, 102, 300, {}}}},
        {"a pixel short of a second column",
         {{'d', 200, 100, 0, {}}, {'m', 171, 100, 40, {VK_LEFT}}, {'u', 171, 100, 200, {}}}},
        {"a fast drag is as many columns at once",
         {{'d', 100, 100, 0, {}}, {'m', 146, 100, 10, {VK_RIGHT, VK_RIGHT, VK_RIGHT}}}},
        {"across and back",
         {{'d', 100, 100, 0, {}},
          {'m', 130, 100, 40, {VK_RIGHT, VK_RIGHT}},
          {'m', 100, 100, 80, {VK_LEFT, VK_LEFT}},
          {'u', 100, 100, 500, {}}}},
        {"a flick down drops, once",
         {{'d', 100, 100, 0, {}},
          {'m', 102, 145, 80, {VK_DOWN}},
          {'m', 103, 200, 120, {}},
          {'u', 103, 210, 150, {}}}},
        {"a flick seen as the finger lifts",
         {{'d', 100, 100, 0, {}}, {'u', 100, 150, 100, {VK_DOWN}}}},
        {"a slow drag down is nothing",
         {{'d', 100, 100, 0, {}},
          {'m', 100, 130, 200, {}},
          {'m', 100, 160, 400, {}},
          {'u', 100, 160, 450, {}}}},
        {"a flick more across than down is columns only",
         {{'d', 100, 100, 0, {}}, {'u', 160, 145, 100, {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}}}},
        {"a touch taken away presses nothing more",
         {{'d', 100, 100, 0, {}},
          {'c', 0, 0, 10, {}},
          {'m', 160, 100, 20, {}},
          {'u', 100, 100, 30, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchGestures finger;
        for (const Step& s : c.steps) {
            Keys keys;
            if (s.what == 'd') finger.Down(s.x, s.y, s.at);
            if (s.what == 'm') keys = finger.Move(s.x, s.y, s.at);
            if (s.what == 'u') keys = finger.Up(s.x, s.y, s.at);
            if (s.what == 'c') finger.Cancel();
            EXPECT_EQ(keys, s.keys) << "at " << s.at << " ms";
        }
    }
}

// A backend that polls (the browser's Gamepad API, XInput) hands in the
// whole state each time; only what changed presses or lets go.
TEST(PadModel, APolledPadPressesWhatChangedAndLetsGoOfAllWhenGone) {
    PadModel pads;
    const WindowId window = 7;
    std::vector<InputEvent> out;
    PadModel::State state;
    auto poll = [&](Millis now) {
        out.clear();
        pads.Poll(0, state, window, now, out);
        return out;
    };
    auto is = [](const InputEvent& e, InputKind kind, VirtualKey key, PadButton pad) {
        return e.kind == kind && e.key == key && e.pad == pad && e.window == 7;
    };

    state.pressed[static_cast<int>(PadControl::Left)] = true;
    ASSERT_EQ(poll(0).size(), 1u);
    EXPECT_TRUE(is(out[0], InputKind::KeyDown, VK_LEFT, PadButton::None));
    EXPECT_TRUE(poll(16).empty()) << "the same state again";

    state.pressed[static_cast<int>(PadControl::South)] = true;
    ASSERT_EQ(poll(32).size(), 1u);
    EXPECT_TRUE(is(out[0], InputKind::KeyDown, VK_UP, PadButton::South));

    // The stick, with its dead zone and the release point below the press.
    state.stick[1] = PlayTuning::kStickPress - 1;
    EXPECT_TRUE(poll(48).empty());
    state.stick[1] = PlayTuning::kStickPress;
    ASSERT_EQ(poll(64).size(), 1u);
    EXPECT_TRUE(is(out[0], InputKind::KeyDown, VK_DOWN, PadButton::None));
    state.stick[1] = PlayTuning::kStickRelease;
    EXPECT_TRUE(poll(80).empty()) << "still held above the release point";
    state.stick[1] = PlayTuning::kStickRelease - 1;
    ASSERT_EQ(poll(96).size(), 1u);
    EXPECT_TRUE(is(out[0], InputKind::KeyUp, VK_DOWN, PadButton::None));

    // Gone with Left and South held: both let go, the face button marked.
    out.clear();
    pads.Gone(0, window, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(is(out[0], InputKind::KeyUp, VK_LEFT, PadButton::None));
    EXPECT_TRUE(is(out[1], InputKind::KeyUp, VK_UP, PadButton::South));
    EXPECT_FALSE(pads.NextRepeat()) << "nothing held repeats";
    // Back again with nothing held: it starts from rest.
    state = PadModel::State{};
    EXPECT_TRUE(poll(200).empty());
}

TEST(PadModel, TheLastDirectionHeldRepeatsOnceEvenWhenAskedLate) {
    PadModel pads;
    std::vector<InputEvent> out;
    pads.Button(0, PadControl::Right, true, 1, 1000, out);
    ASSERT_EQ(pads.NextRepeat(), 1000 + PlayTuning::kRepeatDelay);
    out.clear();
    pads.Repeat(1000 + PlayTuning::kRepeatDelay - 1, out);
    EXPECT_TRUE(out.empty()) << "not due yet";
    // Asked long after several repeats fell due: one repeat, then on time.
    const Millis late = 1000 + PlayTuning::kRepeatDelay + 5 * PlayTuning::kRepeatInterval;
    pads.Repeat(late, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].repeat);
    EXPECT_EQ(out[0].key, VK_RIGHT);
    EXPECT_EQ(pads.NextRepeat(), late + PlayTuning::kRepeatInterval);
    // Let go: nothing more.
    pads.Button(0, PadControl::Right, false, 1, late + 1, out);
    EXPECT_FALSE(pads.NextRepeat());
}

// A finger on the real window: the backend marks its events as a finger's,
// the library does the rest.
class TouchTest : public GameTest {
protected:
    void Finger(InputKind kind, int x, int y) {
        InputEvent event = HeadlessBackend::MouseEvent(kind, Window(), x, y);
        event.touch = true;
        backend->At(backend->Now(), event);
        Application->ProcessMessages();
    }
    // A tap at a control's centre, or at a point.
    void Tap(int x, int y) {
        Finger(InputKind::MouseDown, x, y);
        Advance(50);
        Finger(InputKind::MouseUp, x, y);
    }
    void Tap(TControl* control) {
        const TRect r = control->FormRect();
        Tap((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // A drag across the board, a cell width (15 pixels) every 20 ms.
    void Drag(int fromX, int y, int cells) {
        Finger(InputKind::MouseDown, fromX, y);
        const int step = cells < 0 ? -15 : 15;
        for (int i = 1; i <= (cells < 0 ? -cells : cells); ++i) {
            Advance(20);
            Finger(InputKind::MouseMove, fromX + i * step, y);
        }
        Finger(InputKind::MouseUp, fromX + cells * 15, y);
    }
    std::vector<int> ShapesNow() const { return {std::begin(Shapes), std::end(Shapes)}; }
    // The middle of the board, in the window's pixels.
    static constexpr int kBoardX = 160, kBoardY = 200;
};

TEST_F(TouchTest, ATapOnAButtonClicksItAndGesturesOnTheBoardAreTheArrows) {
    SetNext(1, 4);
    Tap(form->SpeedButton1);  // НОВАЯ ИГРА
    Advance(3000);
    ASSERT_EQ(Game().PieceRow(), 0) << "the tap on НОВАЯ ИГРА started no game";
    const int column = Game().PieceCol();
    Drag(kBoardX + 60, kBoardY, -3);
    EXPECT_EQ(Game().PieceCol(), column - 3) << "three cell widths to the left";
    Drag(kBoardX, kBoardY, 1);
    EXPECT_EQ(Game().PieceCol(), column - 2);

    const std::vector<int> upright = ShapesNow();
    Tap(kBoardX, kBoardY);
    EXPECT_NE(ShapesNow(), upright) << "a tap on the board turns the piece";

    // A flick down drops it to its resting place at the floor.
    Finger(InputKind::MouseDown, kBoardX, kBoardY);
    Advance(50);
    Finger(InputKind::MouseMove, kBoardX, kBoardY + 60);
    Finger(InputKind::MouseUp, kBoardX, kBoardY + 60);
    EXPECT_FALSE(Game().CanFall()) << "the piece was not dropped";
}

TEST_F(TouchTest, AMouseClickOnTheBoardStillDoesNothingAndNeitherDoGesturesWithoutAGame) {
    // Before any game: gestures are keys, and keys act only in a game.
    Drag(kBoardX, kBoardY, -3);
    Tap(kBoardX, kBoardY);
    EXPECT_FALSE(Game().TurnRunning());
    NewGame(1, 4);
    Advance(3000);
    const int column = Game().PieceCol();
    const std::vector<int> shapes = ShapesNow();
    backend->Click(Window(), kBoardX, kBoardY);
    Application->ProcessMessages();
    EXPECT_EQ(Game().PieceCol(), column);
    EXPECT_EQ(ShapesNow(), shapes) << "a mouse click on a cell turned the piece";
}

TEST_F(TouchTest, ATapOnABoxsButtonAnswersIt) {
    NewGame(1, 4);
    bool shown = false;
    backend->OnBoxShown = [&](const HeadlessBackend::Box& box) {
        shown = true;
        const auto* message = dynamic_cast<TMessageForm*>(Application->FormOfWindow(box.window));
        ASSERT_NE(message, nullptr) << box.caption;
        const TRect r = message->OkButton()->FormRect();
        for (InputKind kind : {InputKind::MouseDown, InputKind::MouseUp}) {
            InputEvent tap = HeadlessBackend::MouseEvent(kind, box.window, (r.Left + r.Right) / 2,
                                                         (r.Top + r.Bottom) / 2);
            tap.touch = true;
            backend->At(backend->Now() + 50, tap);
        }
    };
    Tap(form->SpeedButton5);  // ?
    EXPECT_TRUE(shown) << "no about box";
    EXPECT_EQ(backend->OpenBoxes(), 0) << "the tap on OK did not answer it";
}

}  // namespace
