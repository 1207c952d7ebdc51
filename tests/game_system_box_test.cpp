// The game behind the about box, both as the library draws it and as a
// window system with boxes of its own runs it (as Windows runs its own
// MessageBoxW): with ownBoxes the headless backend runs the box as a loop of
// its own and calls the class library's due work from inside it. Either way
// the game goes on behind the box, takes no keys or clicks meanwhile, and
// goes on after it; a loss behind it opens the loss box on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/GameFixture.h"

namespace {

using namespace vcl;
using Box = HeadlessBackend::Box;

struct BoxKind {
    const char* name;
    bool own;  // the window system's box, not the library's TMessageForm
};

void PrintTo(const BoxKind& kind, std::ostream* os) {
    *os << kind.name;
}

class AboutBoxTest : public GameTest, public ::testing::WithParamInterface<BoxKind> {
public:
    void SetUp() override {
        GameTest::SetUp();
        backend->ownBoxes = GetParam().own;
        // Every key, click and turn that reaches the game, and where the
        // piece was at the start and end of each turn.
        auto keyDown = form->OnKeyDown;
        form->OnKeyDown = [this, keyDown](TObject* sender, WORD& key, TShiftState shift) {
            ++keys;
            keyDown(sender, key, shift);
        };
        for (TSpeedButton* button :
             {form->SpeedButton1, form->SpeedButton2, form->SpeedButton3, form->SpeedButton4}) {
            auto click = button->OnClick;
            button->OnClick = [this, click](TObject* sender) {
                ++clicks;
                click(sender);
            };
        }
        auto turn = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [this, turn](TObject* sender) {
            turns.push_back({Game().PieceRow(), Game().PieceCol(), 0, 0});
            turn(sender);
            turns.back().rowAfter = Game().PieceRow();
            turns.back().colAfter = Game().PieceCol();
        };
    }

    // Scripts a whole left click on the middle of a control.
    void ClickAt(Millis at, const TControl* control) {
        const TRect r = control->FormRect();
        backend->ClickAt(at, Window(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    struct Turn {
        int rowBefore, colBefore, rowAfter, colAfter;
    };
    int keys = 0, clicks = 0;
    std::vector<Turn> turns;
};

TEST_P(AboutBoxTest, GameGoesOnBehindTheAboutBoxWhichTakesAwayKeysAndClicks) {
    const bool own = GetParam().own;
    Click(form->SpeedButton3);  // level 10: a tick every 17 ms
    NewGame(3, 4);
    clicks = 0;
    int rowAtOpen = 0, colAtOpen = 0, presentsAtOpen = 0;
    std::size_t formsAtOpen = 0;
    backend->OnBoxShown = [&](const Box& box) {
        rowAtOpen = Game().PieceRow();
        colAtOpen = Game().PieceCol();
        presentsAtOpen = backend->GetWindow(Window()).presents;
        formsAtOpen = Application->Forms().size();
        const WORD arrows[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
        for (int i = 0; i < 48; ++i)
            backend->At(box.shownAt + 5 + 20 * i,
                        HeadlessBackend::KeyEvent(Window(), arrows[i % 4], 0, i % 8 >= 4));
        ClickAt(box.shownAt + 333, form->SpeedButton1);  // new game
        ClickAt(box.shownAt + 444, form->SpeedButton2);  // pause
        ClickAt(box.shownAt + 555, form->SpeedButton4);  // level down
        backend->At(box.shownAt + 666, HeadlessBackend::CloseEvent(Window()));
        backend->At(box.shownAt + 1000, HeadlessBackend::KeyEvent(box.window, VK_RETURN));
    };
    Click(form->SpeedButton5);

    // The box was the one asked for, recorded and answered.
    ASSERT_EQ(backend->Boxes().size(), 1u);
    const Box& box = backend->Boxes()[0];
    EXPECT_EQ(box.own, own);
    EXPECT_EQ(box.caption, "О программе . . .");
    EXPECT_EQ(box.text, "Кирпал 1.0.0.0\nZumbra");
    EXPECT_EQ(box.flags, 0x20u);
    EXPECT_EQ(backend->GetWindow(box.window).desc.modalFor, Window());
    EXPECT_FALSE(box.open);
    EXPECT_EQ(backend->Now(), box.shownAt + 1000);
    EXPECT_EQ(formsAtOpen, Application->Forms().size() + (own ? 0 : 1))
        << "the library's box form only when the library drew the box";

    // Pieces fell and landed behind it, painted as they went.
    EXPECT_GE(turns.size(), 50u);
    EXPECT_GE(Game().PieceCount(), 2) << "a piece landed behind the box";
    EXPECT_GE(backend->GetWindow(Window()).presents - presentsAtOpen,
              static_cast<int>(turns.size()));
    // No key, click or close request reached the game: between two turns
    // nothing moved or turned the piece, and the game, its level and its
    // window are as they were.
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(Application->Terminated());
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns[0].rowBefore, rowAtOpen);
    EXPECT_EQ(turns[0].colBefore, colAtOpen);
    for (std::size_t i = 1; i < turns.size(); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        EXPECT_EQ(turns[i].rowBefore, turns[i - 1].rowAfter);
        EXPECT_EQ(turns[i].colBefore, turns[i - 1].colAfter);
    }
    EXPECT_TRUE(std::equal(std::begin(Shapes), std::end(Shapes), InitialShapes))
        << "nothing turned";
    EXPECT_EQ(form->Label4->Caption(), "10");
    EXPECT_EQ(form->SpeedButton2->Caption(), "ПАУЗА");
    EXPECT_TRUE(form->Timer1->Enabled());

    // After it the game goes on and takes keys again.
    const int row = Game().PieceRow(), col = Game().PieceCol();
    const std::size_t turnsBefore = turns.size();
    Tick();
    EXPECT_EQ(turns.size(), turnsBefore + 1);
    EXPECT_EQ(Game().PieceRow(), row + 1);
    Key(VK_LEFT);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(Game().PieceCol(), col - 1) << "keys act once the box is closed";
}

TEST_P(AboutBoxTest, LossBehindTheAboutBoxOpensTheLossBoxOnTopOfIt) {
    const bool own = GetParam().own;
    Click(form->SpeedButton3);  // level 10
    NewGame(3, 4);
    SetRows(0, {".........66........."});  // the next tick loses the game
    SetNext(3, 5);
    WindowId about = kNoWindow;
    Millis lossShownAt = 0;
    backend->OnBoxShown = [&](const Box& box) {
        if (about == kNoWindow) {
            about = box.window;
            return;
        }
        lossShownAt = box.shownAt;
        EXPECT_EQ(box.own, own);
        EXPECT_EQ(box.caption, "Ну наконец то...");
        EXPECT_EQ(box.text, "Вы проиграли!!!");
        // The library's box owns the next one; a box the window system runs
        // is no window of the library's, so the main window owns it then.
        EXPECT_EQ(backend->GetWindow(box.window).desc.modalFor, own ? Window() : about);
        EXPECT_EQ(backend->OpenBoxes(), 2);
        // The about box, now behind the loss box, takes no answer.
        backend->Post(HeadlessBackend::KeyEvent(about, VK_RETURN));
        backend->AnswerBox();
        backend->At(box.shownAt + 300, HeadlessBackend::KeyEvent(about, VK_RETURN));
    };
    Click(form->SpeedButton5);
    ASSERT_EQ(backend->Boxes().size(), 2u);
    EXPECT_EQ(backend->Boxes()[0].caption, "О программе . . .");
    EXPECT_EQ(backend->OpenBoxes(), 0);
    EXPECT_EQ(backend->Now(), lossShownAt + 300) << "the about box stayed open until answered";
    EXPECT_FALSE(backend->Pending());
    EXPECT_FALSE(form->SpeedButton2->Visible());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(Game().Score(), 0);

    // A new game starts as after any loss.
    clicks = 0;
    NewGame(3, 4);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, AboutBoxTest,
                         ::testing::Values(BoxKind{"DrawnByTheLibrary", false},
                                           BoxKind{"RunByTheWindowSystem", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
