// The message loop on the headless backend's virtual clock: the timer rules,
// the order messages are taken in, yields, modal message boxes, exceptions in
// handlers, Terminate, and how often the loop wakes up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/Text.h"
#include "vcl/backend/headless/HeadlessBackend.h"

namespace {

using namespace vcl;
using Box = HeadlessBackend::Box;
using Log = std::vector<std::string>;

// The backend's scripted events, by their short names.
InputEvent KeyEvent(WindowId window, WORD key) {
    return HeadlessBackend::KeyEvent(window, key);
}
InputEvent CloseEvent(WindowId window) {
    return HeadlessBackend::CloseEvent(window);
}

// A control that notes each time it is painted.
class Probe : public TGraphicControl {
public:
    Probe(TComponent* owner, Log& log) : TGraphicControl(owner), log_(log) {}
    void Paint(TCanvas& canvas) override {
        log_.push_back("paint");
        if (onPaint) onPaint();
        canvas.Brush.Color = clRed;
        canvas.FillRect(ClientRect());
    }
    std::function<void()> onPaint;

private:
    Log& log_;
};

// A shown and painted main window on a fresh headless backend.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        backend = headless.get();
        Application->Reset(std::move(headless));
        Application->CreateForm(form);
        form->SetClientSize(120, 90);
        form->Show();
        Application->ProcessMessages();
        window = form->WindowHandle();
        start = backend->Now();
    }
    void TearDown() override { Application->Reset(nullptr); }

    TTimer* NewTimer(unsigned interval, bool enabled = true) {
        auto* timer = new TTimer(form);
        timer->SetEnabled(enabled);
        timer->SetInterval(interval);
        return timer;
    }
    Probe* NewProbe() {
        auto* probe = new Probe(form, log);
        probe->SetBounds(10, 10, 20, 20);
        probe->SetParent(form);
        Application->ProcessMessages();
        log.clear();
        return probe;
    }

    HeadlessBackend* backend = nullptr;
    TForm* form = nullptr;
    WindowId window = kNoWindow;
    Millis start = 0;
    Log log;
};

// ---------------------------------------------------------------- timer rules

// Something done to the timer at a moment after it was made.
struct TimerStep {
    Millis at;
    std::function<void(TTimer&)> action;
};
struct TimerCase {
    const char* name;
    bool enabled;
    unsigned interval;
    std::vector<TimerStep> steps;
    Millis until;
    std::vector<Millis> ticks;  // when the ticks come, from the timer's creation
};

void Enable(TTimer& t) {
    t.SetEnabled(true);
}
void Disable(TTimer& t) {
    t.SetEnabled(false);
}
std::function<void(TTimer&)> Interval(unsigned ms) {
    return [ms](TTimer& t) { t.SetInterval(ms); };
}

using TimerRules = LoopTest;

TEST_F(TimerRules, TickTimesFollowEnabledAndInterval) {
    const std::vector<TimerCase> cases = {
        {"an enabled timer ticks each interval", true, 1000, {}, 3500, {1000, 2000, 3000}},
        {"a disabled timer never ticks", false, 1000, {}, 5000, {}},
        {"disabling stops the ticks", true, 1000, {{1500, Disable}}, 5000, {1000}},
        {"disabling just before a tick cancels it", true, 1000, {{999, Disable}}, 5000, {}},
        {"enabling starts a full interval", false, 1000, {{700, Enable}}, 3000, {1700, 2700}},
        {"enabling an enabled timer leaves its countdown alone",
         true,
         1000,
         {{600, Enable}, {1800, Enable}},
         3500,
         {1000, 2000, 3000}},
        {"disabling then enabling starts afresh",
         true,
         1000,
         {{600, Disable}, {800, Enable}},
         3000,
         {1800, 2800}},
        {"a new interval while enabled restarts the countdown",
         true,
         1000,
         {{600, Interval(300)}},
         1600,
         {900, 1200, 1500}},
        {"a longer interval while enabled restarts it too",
         true,
         1000,
         {{900, Interval(2000)}},
         5000,
         {2900, 4900}},
        {"the same interval while enabled changes nothing",
         true,
         1000,
         {{600, Interval(1000)}},
         2500,
         {1000, 2000}},
        {"a new interval while disabled is only stored",
         false,
         1000,
         {{500, Interval(300)}, {1000, Enable}},
         2000,
         {1300, 1600, 1900}},
        {"a new interval while disabled starts nothing",
         false,
         1000,
         {{500, Interval(300)}},
         3000,
         {}},
        {"the same interval while disabled changes nothing",
         false,
         1000,
         {{500, Interval(1000)}, {800, Enable}},
         3000,
         {1800, 2800}},
        {"interval 0 stops the ticks until another is set",
         true,
         1000,
         {{500, Interval(0)}, {2000, Interval(400)}},
         3000,
         {2400, 2800}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Millis t0 = backend->Now();
        TTimer* timer = NewTimer(c.interval, c.enabled);
        std::vector<Millis> ticks;
        timer->OnTimer = [&](TObject* sender) {
            EXPECT_EQ(sender, timer);
            ticks.push_back(backend->Now() - t0);
        };
        for (const TimerStep& step : c.steps) {
            Application->RunUntil(t0 + step.at);
            step.action(*timer);
        }
        Application->RunUntil(t0 + c.until);
        EXPECT_EQ(ticks, c.ticks);
        Free(timer);
    }
}

TEST_F(TimerRules, TicksComeOnlyWhileTheLoopRuns) {
    TTimer* timer = NewTimer(100);
    std::vector<Millis> ticks;
    timer->OnTimer = [&](TObject*) { ticks.push_back(backend->Now() - start); };

    // Time passing outside the loop, as in a long handler, brings no tick,
    // and when the loop runs again the missed ones do not pile up.
    backend->Advance(1000);
    EXPECT_TRUE(ticks.empty());
    Application->ProcessMessages();
    EXPECT_EQ(ticks, (std::vector<Millis>{1000}));
    Application->ProcessMessages();
    EXPECT_EQ(ticks.size(), 1u);

    // The next countdown started when that tick was delivered.
    Application->RunUntil(start + 1250);
    EXPECT_EQ(ticks, (std::vector<Millis>{1000, 1100, 1200}));
}

TEST_F(TimerRules, ATickNeverInterruptsAHandler) {
    TTimer* timer = NewTimer(100);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    int ticksSeenInHandler = -1;
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) {
        backend->Advance(350);  // work that outlasts several intervals
        ticksSeenInHandler = ticks;
    };
    backend->At(start + 50, KeyEvent(window, 'A'));
    Application->RunUntil(start + 420);
    EXPECT_EQ(ticksSeenInHandler, 0);
    // One tick once the handler is done, then one an interval after it.
    EXPECT_EQ(ticks, 1);
    Application->RunUntil(start + 500);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerRules, TheTimerDueFirstTicksFirst) {
    Log ticks;
    TTimer* slow = NewTimer(300);
    slow->OnTimer = [&](TObject*) { ticks.push_back("slow"); };
    TTimer* fast = NewTimer(200);
    fast->OnTimer = [&](TObject*) { ticks.push_back("fast"); };
    backend->Advance(500);  // both are due, fast since earlier
    Application->ProcessMessages();
    EXPECT_EQ(ticks, (Log{"fast", "slow"}));
}

// ---------------------------------------------------------------- retrieval order

TEST_F(LoopTest, InputComesBeforePaintAndPaintBeforeTicks) {
    Probe* probe = NewProbe();
    TTimer* timer = NewTimer(100);
    timer->OnTimer = [&](TObject*) {
        log.push_back("tick");
        probe->Invalidate();
    };
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        log.push_back(std::string("key ") + static_cast<char>(key));
    };
    // A key that arrives while the probe paints still goes before the tick
    // that has been due all along.
    probe->onPaint = [&] {
        if (std::count(log.begin(), log.end(), "paint") == 1) backend->Post(KeyEvent(window, 'B'));
    };
    backend->At(start + 100, KeyEvent(window, 'A'));
    backend->Advance(100);
    probe->Invalidate();

    // One message for each HandleMessage.
    for (int i = 0; i < 5; ++i) Application->HandleMessage();
    EXPECT_EQ(log, (Log{"key A", "paint", "key B", "tick", "paint"}));
}

TEST_F(LoopTest, ProcessMessagesHandlesClickPaintAndTickThenReturnsWithoutWaiting) {
    Probe* probe = NewProbe();
    auto* button = new TSpeedButton(form);
    button->SetBounds(50, 10, 40, 20);
    button->SetParent(form);
    button->OnClick = [&](TObject*) { log.push_back("click"); };
    TTimer* timer = NewTimer(100);
    timer->OnTimer = [&](TObject*) { log.push_back("tick"); };
    Application->ProcessMessages();
    log.clear();

    backend->ClickAt(start + 100, window, 60, 20);
    backend->Advance(100);
    probe->Invalidate();
    const long wakeups = backend->Wakeups(), waits = Application->Waits();
    const Millis now = backend->Now();

    Application->ProcessMessages();
    EXPECT_EQ(log, (Log{"click", "paint", "tick"}));
    EXPECT_FALSE(form->NeedsPaint());
    EXPECT_EQ(backend->Now(), now);
    EXPECT_EQ(backend->Wakeups(), wakeups);
    EXPECT_EQ(Application->Waits(), waits);

    // With nothing waiting it returns at once, even with no timer to wake it.
    Free(timer);
    log.clear();
    Application->ProcessMessages();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(backend->Now(), now);
}

TEST_F(LoopTest, ProcessMessagesTicksEachTimerAtMostOnce) {
    // A handler slower than its own interval: the timer is due again as soon
    // as the handler returns, yet a yield must still come back.
    TTimer* timer = NewTimer(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        backend->Advance(50);
    };
    backend->Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);

    // Running the loop up to a moment comes back too, a little late.
    const Millis from = backend->Now();
    Application->RunUntil(from + 100);
    EXPECT_GE(backend->Now(), from + 100);
    EXPECT_LE(backend->Now(), from + 200);
}

TEST_F(LoopTest, InputThatArrivesWhileAYieldPaintsComesBeforeTheTickAfterIt) {
    Probe* probe = NewProbe();
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { log.push_back("key"); };
    TTimer* timer = NewTimer(4);
    timer->OnTimer = [&](TObject*) { log.push_back("tick"); };
    // The paint takes 5 ms: the key comes in and the timer falls due meanwhile.
    backend->SetPresentCost(5);
    backend->At(start + 3, KeyEvent(window, 'A'));
    probe->Invalidate();
    Application->ProcessMessages();
    EXPECT_EQ(log, (Log{"paint", "key", "tick"}));
}

TEST_F(LoopTest, InputThatArrivesDuringAYieldsLastPaintIsNotLost) {
    Probe* probe = NewProbe();
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { log.push_back("key"); };
    backend->SetPresentCost(5);
    backend->At(start + 3, KeyEvent(window, 'A'));
    probe->Invalidate();
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_EQ(log, (Log{"paint", "key"}));
}

// Asking a real window system for input is a round of its event processing;
// work that yields after every cell must not pay it twice per cell.
TEST(LoopPolling, AYieldThatOnlyPaintsAsksTheBackendOnce) {
    struct Counting : HeadlessBackend {
        int asked = 0;
        std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override {
            ++asked;
            return HeadlessBackend::WaitEvent(deadline);
        }
    };
    auto owned = std::make_unique<Counting>();
    Counting& backend = *owned;
    Application->Reset(std::move(owned));
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetClientSize(120, 90);
    form->Show();
    Application->ProcessMessages();

    form->InvalidateClient(Rect(0, 0, 15, 15));
    const int presents = backend.GetWindow(form->WindowHandle()).presents;
    backend.asked = 0;
    Application->ProcessMessages();
    EXPECT_EQ(backend.GetWindow(form->WindowHandle()).presents, presents + 1);
    EXPECT_EQ(backend.asked, 1);

    // With nothing to paint it still asks, once.
    backend.asked = 0;
    Application->ProcessMessages();
    EXPECT_EQ(backend.asked, 1);
    Application->Reset(nullptr);
}

// ---------------------------------------------------------------- message boxes

// The loop's work as a backend runs it from inside a loop of its own: due
// ticks and paints, each timer at most once a call, and never input.
TEST_F(LoopTest, RunDueWorkRunsDueTicksAndPaintsButTakesNoInput) {
    Probe* probe = NewProbe();
    int fastTicks = 0, slowTicks = 0, keys = 0;
    TTimer* fast = NewTimer(10);
    fast->OnTimer = [&](TObject*) {
        ++fastTicks;
        probe->Invalidate();
    };
    NewTimer(100)->OnTimer = [&](TObject*) { ++slowTicks; };
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    backend->Post(KeyEvent(window, 'A'));
    backend->Advance(35);

    DueWork work = Application->RunDueWork();
    EXPECT_EQ(fastTicks, 1) << "three intervals late, one tick";
    EXPECT_EQ(slowTicks, 0);
    EXPECT_EQ(log, (Log{"paint"}));
    EXPECT_EQ(keys, 0);
    EXPECT_TRUE(backend->Pending()) << "input stays with the window system";
    EXPECT_EQ(work.next, std::optional<Millis>(start + 45)) << "the fast timer's next tick";
    EXPECT_FALSE(work.ended);

    // Nothing due, nothing run; the backend reaches the same work.
    log.clear();
    Application->RunDueWork();
    backend->Advance(10);
    work = backend->RunLoopWork();
    EXPECT_EQ(fastTicks, 2);
    EXPECT_EQ(log, (Log{"paint"}));
    EXPECT_EQ(work.next, std::optional<Millis>(start + 55));

    // The key comes with the loop's next message.
    Application->ProcessMessages();
    EXPECT_EQ(keys, 1);

    // A handler slower than its interval: the timer is due again as soon as
    // it returns, yet the call comes back, and the next one ticks again.
    fast->OnTimer = [&](TObject*) {
        if (++fastTicks < 5) backend->Advance(50);
    };
    backend->Advance(10);
    work = Application->RunDueWork();
    EXPECT_EQ(fastTicks, 3);
    ASSERT_TRUE(work.next);
    EXPECT_LE(*work.next, backend->Now());
    Application->RunDueWork();
    EXPECT_EQ(fastTicks, 4);

    // Once the program ends no tick comes, and the work says so.
    Application->Terminate();
    backend->Advance(200);
    work = Application->RunDueWork();
    EXPECT_TRUE(work.ended);
    EXPECT_FALSE(work.next);
    EXPECT_EQ(fastTicks, 4);
    EXPECT_EQ(slowTicks, 1);
}

// Each box case runs twice: with the box the library draws in a window and
// runs in its nested loop, and with the box run by the backend as a loop of
// its own (as a window system whose boxes are its own dialogs does), which
// calls the library's due work from there.
class BoxLoopTest : public LoopTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        backend->ownBoxes = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Boxes, BoxLoopTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "RunByTheBackend" : "DrawnByTheLibrary");
});

TEST_P(BoxLoopTest, MessageBoxKeepsTicksAndPaintsButDropsMainWindowInput) {
    Probe* probe = NewProbe();
    auto* button = new TSpeedButton(form);
    button->SetBounds(50, 10, 40, 20);
    button->SetParent(form);
    int clicks = 0, keys = 0, ticks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    TTimer* timer = NewTimer(100);
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        // A handler that yields takes the input that waits: a key for the
        // main window is dropped there too.
        if (ticks == 2) {
            backend->Post(KeyEvent(window, 'C'));
            Application->ProcessMessages();
        }
        probe->Invalidate();
    };
    Application->ProcessMessages();
    log.clear();

    Millis shownAt = 0;
    int presentsWhileOpen = 0;
    std::size_t formsWhileOpen = 0;
    backend->OnBoxShown = [&](const Box& box) {
        shownAt = box.shownAt;
        formsWhileOpen = Application->Forms().size();
        presentsWhileOpen = -backend->GetWindow(window).presents;
        backend->At(shownAt + 250, KeyEvent(window, 'A'));
        backend->ClickAt(shownAt + 260, window, 60, 20);
        backend->At(shownAt + 270, CloseEvent(window));
        backend->At(shownAt + 550, KeyEvent(box.window, VK_RETURN));
    };
    const int result = Application->MessageBox("Пауза", "Кирпал", MB_OK);
    presentsWhileOpen += backend->GetWindow(window).presents;

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(backend->Now(), shownAt + 550);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "paint"), 5);
    EXPECT_GE(presentsWhileOpen, 5);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(Application->Terminated()) << "the close request reached the main window";

    ASSERT_EQ(backend->Boxes().size(), 1u);
    const Box& box = backend->Boxes()[0];
    EXPECT_EQ(box.caption, "Кирпал");
    EXPECT_EQ(box.text, "Пауза");
    EXPECT_EQ(box.flags, MB_OK);
    EXPECT_FALSE(box.open);
    EXPECT_EQ(box.own, GetParam());
    EXPECT_EQ(formsWhileOpen, GetParam() ? 1u : 2u) << "the library's box form only when drawn";
    EXPECT_EQ(backend->GetWindow(box.window).desc.modalFor, window);
    EXPECT_EQ(Application->TopModal(), nullptr);

    // The dropped input is gone for good; new input reaches the window again.
    Application->ProcessMessages();
    EXPECT_EQ(keys, 0);
    backend->KeyDown(window, 'B');
    backend->Click(window, 60, 20);
    Application->ProcessMessages();
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(clicks, 1);
}

// A window system may let a click on the owner take the keyboard from the
// library's box (a compositor that cannot be asked to give it back): the
// keys that then come for the owner are the box's, and Enter answers it;
// the owner still takes none of them, nor the click.
TEST_F(LoopTest, KeysForTheOwnerOfALibraryBoxGoToTheBox) {
    int keys = 0;
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    Application->ProcessMessages();
    Millis shownAt = 0;
    backend->OnBoxShown = [&](const Box& box) {
        shownAt = box.shownAt;
        backend->ClickAt(shownAt + 100, window, 60, 20);
        backend->At(shownAt + 200, KeyEvent(window, VK_LEFT));
        backend->At(shownAt + 300, KeyEvent(window, VK_RETURN));
    };
    EXPECT_EQ(Application->MessageBox("Пауза", "Кирпал", MB_OK), IDOK);
    EXPECT_EQ(backend->Now(), shownAt + 300) << "Enter for the owner did not answer the box";
    EXPECT_EQ(keys, 0);
}

TEST_P(BoxLoopTest, APressHeldWhenABoxOpensIsForgottenAndTheNextClickActs) {
    auto button = [this](int left) {
        auto* b = new TSpeedButton(form);
        b->SetBounds(left, 10, 40, 20);
        b->SetParent(form);
        return b;
    };
    TSpeedButton* held = button(10);
    TSpeedButton* other = button(60);
    int heldClicks = 0, otherClicks = 0;
    held->OnClick = [&](TObject*) { ++heldClicks; };
    other->OnClick = [&](TObject*) { ++otherClicks; };

    backend->MouseMove(window, 20, 20);
    backend->MouseDown(window, 20, 20);
    Application->ProcessMessages();
    ASSERT_TRUE(held->Pressed());
    // The press is released over the box, then the box is answered.
    backend->OnBoxShown = [&](const Box& box) {
        backend->At(box.shownAt + 10,
                    HeadlessBackend::MouseEvent(InputKind::MouseMove, box.window, 3, 3));
        backend->At(box.shownAt + 10,
                    HeadlessBackend::MouseEvent(InputKind::MouseUp, box.window, 3, 3));
        backend->At(box.shownAt + 20, KeyEvent(box.window, VK_RETURN));
    };
    Application->MessageBox("Вы проиграли!!!", "Ну наконец то...", MB_OK);
    EXPECT_FALSE(held->Pressed()) << "the button is back at rest";

    backend->Click(window, 70, 20);
    Application->ProcessMessages();
    EXPECT_EQ(otherClicks, 1) << "one click after the box acts";
    EXPECT_EQ(heldClicks, 0);
}

TEST_P(BoxLoopTest, ABoxClosesWhenTheProgramEnds) {
    Millis shownAt = 0;
    backend->OnBoxShown = [&](const Box& box) { shownAt = box.shownAt; };
    int ticks = 0;
    NewTimer(100)->OnTimer = [&](TObject*) {
        if (++ticks == 2) Application->Terminate();
    };
    EXPECT_EQ(Application->MessageBox("Пауза", "Кирпал", MB_OK), IDOK);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(backend->Now(), shownAt + 200);
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(backend->OpenBoxes(), 0);
    EXPECT_FALSE(backend->GetWindow(backend->Boxes()[0].window).alive);
    // Asked for after the end, no box is shown.
    EXPECT_EQ(Application->MessageBox("Пауза", "Кирпал", MB_OK), IDOK);
    EXPECT_EQ(backend->Boxes().size(), 1u);
}

TEST_P(BoxLoopTest, MessageBoxClosesOnEachOfItsAnswers) {
    using Script = std::function<void(const Box&, Millis)>;
    auto key = [this](WORD k) -> Script {
        return [this, k](const Box& box, Millis at) { backend->At(at, KeyEvent(box.window, k)); };
    };
    // A pad's face button as the SDL backend reports it: the key it stands
    // for in the game, marked with the button.
    auto pad = [this](PadButton button, bool repeat) -> Script {
        return [this, button, repeat](const Box& box, Millis at) {
            InputEvent e = HeadlessBackend::KeyEvent(
                box.window, button == PadButton::South ? VK_UP : VK_DOWN, 0, repeat);
            e.pad = button;
            backend->At(at, e);
        };
    };
    auto box_form = [](const Box& box) {
        auto* form = dynamic_cast<TMessageForm*>(Application->FormOfWindow(box.window));
        if (form == nullptr) throw std::logic_error("no message form for the box");
        return form;
    };
    const struct {
        const char* name;
        Script answer;
        bool drawnOnly;  // the library's button, which a box of the backend's has not
    } answers[] = {
        {"Enter", key(VK_RETURN), false},
        {"Space", key(VK_SPACE), false},
        {"Escape", key(VK_ESCAPE), false},
        {"the OK button",
         [&](const Box& box, Millis at) {
             const TRect r = box_form(box)->OkButton()->FormRect();
             backend->ClickAt(at, box.window, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         },
         true},
        {"its Close button",
         [&](const Box& box, Millis at) { backend->At(at, CloseEvent(box.window)); }, false},
        // The library's box takes the pad; a box of the backend's, what its
        // system takes.
        {"a pad's south button", pad(PadButton::South, false), true},
        {"a pad's east button", pad(PadButton::East, false), true},
    };
    for (const auto& answer : answers) {
        if (answer.drawnOnly && GetParam()) continue;
        SCOPED_TRACE(answer.name);
        const std::size_t before = backend->Boxes().size();
        Millis shownAt = 0;
        backend->OnBoxShown = [&](const Box& box) {
            shownAt = box.shownAt;
            // Neither another key, nor a click beside the button, nor the
            // repeat of a pad's button held since before the box closes it.
            backend->At(shownAt + 10, KeyEvent(box.window, 'A'));
            backend->ClickAt(shownAt + 15, box.window, 2, 2);
            pad(PadButton::South, true)(box, shownAt + 16);
            backend->At(shownAt + 17, KeyEvent(box.window, VK_UP));
            answer.answer(box, shownAt + 20);
        };
        EXPECT_EQ(Application->MessageBox("Вы проиграли!!!", "Ну наконец то...", MB_OK), IDOK);
        EXPECT_EQ(backend->Now(), shownAt + 20);
        ASSERT_EQ(backend->Boxes().size(), before + 1);
        EXPECT_EQ(backend->OpenBoxes(), 0);
        EXPECT_FALSE(backend->GetWindow(backend->Boxes().back().window).alive);
        EXPECT_EQ(Application->TopModal(), nullptr);
    }
}

TEST_F(LoopTest, MessageBoxIsWideEnoughForItsCaptionTextAndButton) {
    // The caption as the box assumes a window manager draws it, and the room
    // of the frame's icon and buttons beside it.
    FontSpec captionFont;
    captionFont.face = "MS Sans Serif";
    captionFont.height = -15;
    captionFont.bold = true;
    const struct {
        std::string caption, text;
        bool captionDecides;
    } cases[] = {
        {"Ну наконец то...", "Вы проиграли!!!", true},
        {"О программе . . .", "Кирпал 1.0.0.0\nZumbra", true},
        {"Кирпал", "A much longer text than its caption, on a single long line", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0, textRight = 0, buttonWidth = 0;
        backend->OnBoxShown = [&](const Box& box) {
            auto* f = dynamic_cast<TMessageForm*>(Application->FormOfWindow(box.window));
            ASSERT_NE(f, nullptr);
            width = f->ClientWidth();
            for (int i = 0; i < f->ComponentCount(); ++i)
                if (auto* label = dynamic_cast<TLabel*>(f->Components(i))) {
                    TBitmap measure;
                    measure.Canvas()->Font = label->Font();
                    textRight = std::max(
                        textRight, label->Left() + measure.Canvas()->TextWidth(label->Caption()));
                }
            buttonWidth = f->OkButton()->Width();
            backend->AnswerBox();
        };
        Application->MessageBox(c.text, c.caption, MB_OK);
        const int captionNeeds = TextWidth(captionFont, c.caption) + 5 * 24;
        EXPECT_GE(width, captionNeeds);
        EXPECT_GE(width, textRight + 12) << "the text with its margin";
        EXPECT_GE(width, buttonWidth + 2 * 12) << "the button with its margins";
        if (c.captionDecides) {
            EXPECT_EQ(width, captionNeeds) << "no wider than the caption needs";
        } else {
            EXPECT_LE(width, std::max(captionNeeds, textRight + 14));
        }
    }
}

// ---------------------------------------------------------------- exceptions

TEST_F(LoopTest, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
    Application->SetTitle("Кирпал");
    TTimer* timer = NewTimer(100);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 2) throw EInvalidOperation("Tick two failed");
    };
    int keys = 0;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        ++keys;
        if (key == 'X') throw std::runtime_error("Key X is not bound.");
    };
    std::vector<Millis> shownAt;
    backend->OnBoxShown = [&](const Box& box) {
        shownAt.push_back(box.shownAt - start);
        backend->At(box.shownAt + 120, KeyEvent(box.window, VK_RETURN));
    };
    backend->At(start + 350, KeyEvent(window, 'X'));
    backend->At(start + 520, KeyEvent(window, 'Y'));

    Application->RunUntil(start + 600);

    ASSERT_EQ(backend->Boxes().size(), 2u);
    for (const Box& box : backend->Boxes()) {
        EXPECT_EQ(box.caption, "Кирпал");
        EXPECT_EQ(box.flags, MB_ICONERROR);
        EXPECT_FALSE(box.open);
    }
    EXPECT_EQ(backend->Boxes()[0].text, "Tick two failed.");
    EXPECT_EQ(backend->Boxes()[1].text, "Key X is not bound.");
    EXPECT_EQ(shownAt, (std::vector<Millis>{200, 350}));
    // Ticks went on during the boxes (at 300 and 400) and after them; so did
    // the keys.
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(keys, 2);
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(LoopTest, WhatIsNoStdExceptionIsShownAsAnUnknownErrorAndTheLoopGoesOn) {
    int keys = 0;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        ++keys;
        if (key == 'X') throw 42;
    };
    backend->OnBoxShown = [&](const Box& box) {
        backend->At(box.shownAt + 10, KeyEvent(box.window, VK_RETURN));
    };
    backend->At(start + 100, KeyEvent(window, 'X'));
    backend->At(start + 200, KeyEvent(window, 'Y'));
    Application->RunUntil(start + 300);

    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(backend->Boxes()[0].text, "An error of unknown kind was raised.");
    EXPECT_EQ(backend->Boxes()[0].flags, MB_ICONERROR);
    EXPECT_EQ(keys, 2) << "the key after the box was handled";
    EXPECT_FALSE(Application->Terminated());
}

// ---------------------------------------------------------------- Run and Terminate

TEST_F(LoopTest, RunReturnsOnlyAfterTheTerminatingHandlerFinishes) {
    Log events;
    TTimer* timer = NewTimer(100);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        events.push_back("tick " + std::to_string(++ticks));
        if (ticks != 3) return;
        // A handler that yields, as a long animation does; the window is
        // closed during one of its yields.
        for (int i = 0; i < 6; ++i) {
            backend->Advance(30);
            Application->ProcessMessages();
            if (Application->Terminated()) events.push_back("terminated");
        }
        events.push_back("handler done");
    };
    backend->At(start + 350, CloseEvent(window));

    Application->Run();
    events.push_back("run returned");

    // The close came at 360 during the second yield; the tick due at 400
    // never came, neither in the later yields nor in the main loop.
    const Log expected = {"tick 1",     "tick 2",     "tick 3",     "terminated",   "terminated",
                          "terminated", "terminated", "terminated", "handler done", "run returned"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(backend->Now(), start + 300 + 6 * 30);
    EXPECT_TRUE(Application->Terminated());
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 3);
}

// ---------------------------------------------------------------- waiting

TEST_F(LoopTest, TheLoopWakesOnlyForInputAndDueTimers) {
    TTimer* timer = NewTimer(1000);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    const long wakeups = backend->Wakeups(), waits = Application->Waits();
    Application->RunUntil(start + 10'000);
    EXPECT_EQ(ticks, 10);
    EXPECT_GE(backend->Wakeups() - wakeups, 10);
    EXPECT_LE(backend->Wakeups() - wakeups, 11);
    EXPECT_LE(Application->Waits() - waits, 11);

    // A disabled timer does not wake it; one key does, once.
    timer->SetEnabled(false);
    int keys = 0;
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    backend->At(start + 15'000, KeyEvent(window, 'A'));
    const long idle = backend->Wakeups();
    Application->RunUntil(start + 20'000);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(backend->Wakeups() - idle, 2);  // the key, then the deadline
}

TEST_F(LoopTest, RunWaitsForTheNextTickInsteadOfSpinning) {
    TTimer* timer = NewTimer(1000);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    backend->At(start + 10'500, CloseEvent(window));
    const long wakeups = backend->Wakeups();
    Application->Run();
    EXPECT_EQ(ticks, 10);
    EXPECT_LE(backend->Wakeups() - wakeups, 11);
    EXPECT_EQ(backend->Now(), start + 10'500);
}

TEST_F(LoopTest, WaitingWithNothingToWaitForIsReported) {
    // Nothing scripted and no timer: the real loop would sleep for ever; the
    // headless one says so instead of hanging the test.
    EXPECT_THROW(Application->HandleMessage(), HeadlessStall);
}

// The class library opens no window system of its own: a program that forgot
// to install one hears at once what to call, before any window exists.
TEST(LoopBackend, AskingBeforeOneIsInstalledSaysWhatToCall) {
    Application->Reset(nullptr);
    EXPECT_FALSE(Application->HasBackend());
    for (const auto& ask : std::vector<std::function<void()>>{
             [] { Application->Initialize(); }, [] { Application->Now(); },
             [] { Application->ProcessMessages(); }}) {
        try {
            ask();
            ADD_FAILURE() << "no error without a backend";
        } catch (const EInvalidOperation& e) {
            EXPECT_NE(e.Message().find("call Application->SetBackend("), std::string::npos)
                << e.Message();
        }
    }
    Application->Reset(std::make_unique<HeadlessBackend>());
    EXPECT_NO_THROW(Application->Initialize());
}

}  // namespace
