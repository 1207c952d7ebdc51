// The backend contract's cases (BackendContract.h). The seam's operations
// are called directly; message boxes and the loop's work go through the
// class library's loop with the backend installed, as the program runs them.
#include "tests/contract/BackendContract.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

// Where the window system is missing the cases skip and say why; a strict
// build (CI) requires it, so that a broken display cannot turn them green.
#ifdef KIRPAL_STRICT
#define SKIP_WITHOUT(why) GTEST_FAIL() << (why) << ", which a strict build requires"
#else
#define SKIP_WITHOUT(why) GTEST_SKIP() << (why)
#endif

using namespace vcl;

namespace {

// How long a case waits for what the window system is to deliver; only a
// broken backend takes it, and the case then fails instead of hanging.
constexpr Millis kGiveUp = 5000;

// A control painted all in one colour, which a timer changes.
class Swatch : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    void Paint(TCanvas& canvas) override {
        canvas.Brush.Color = colour;
        canvas.FillRect(ClientRect());
    }
    TColor colour = clBlack;
};

// Colours as TColor (0x00BBGGRR) and as a window shows them (0xRRGGBB).
constexpr TColor kSwatchColours[] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0};
std::uint32_t Shown(TColor colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// A pattern no two neighbouring pixels share.
std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
           static_cast<std::uint32_t>(y * 4) << 8 | 0x5A;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// In the browser there are no threads to watch from: the page's driver
// (tests/web/contract.mjs) gives up on a run that does not finish.
class BackendContract::Watchdog {
public:
    explicit Watchdog(std::string) {}
};
#else
// Ends the program with a message when a case that runs the library's loop
// is still running after a minute: a backend that waits for input alone
// while a box is open would otherwise hang it, as no tick comes to answer
// the box or give up on it.
class BackendContract::Watchdog {
public:
    explicit Watchdog(std::string name) : name_(std::move(name)), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        std::fprintf(stderr,
                     "%s: still running after a minute; the loop is stuck waiting (are due "
                     "ticks run while a box is open?)\n",
                     name_.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
#endif

namespace {

// Runs the library's loop until `done` holds or the clock passes kGiveUp.
void RunLoopUntil(const std::function<bool()>& done) {
    const Millis giveUp = Application->Now() + kGiveUp;
    while (!done() && Application->Now() < giveUp)
        Application->RunUntil(std::min(Application->Now() + 20, giveUp));
}

}  // namespace

void BackendContract::SetUp() {
    harness = GetParam().make();
    std::string why;
    std::unique_ptr<Backend> made = harness->Make(&why);
    if (!made) SKIP_WITHOUT(why);
    backend = made.get();
    Application->Reset(std::move(made));
}

BackendContract::BackendContract() = default;
BackendContract::~BackendContract() = default;

void BackendContract::TearDown() {
    watchdog_.reset();
    Application->Reset(nullptr);
    backend = nullptr;
}

WindowId BackendContract::NewShown(int width, int height, const std::string& caption) {
    WindowDesc desc;
    desc.caption = caption;
    desc.left = 40;
    desc.top = 30;
    desc.clientWidth = width;
    desc.clientHeight = height;
    const WindowId id = backend->NewWindow(desc);
    backend->SetWindowVisible(id, true);
    // Painted at once, as the library paints a window it shows: a Wayland
    // compositor maps (and gives the keyboard to) a window only once it has
    // something to show.
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(width) * height, 0xFF202020);
    backend->Present(id, blank.data(), width, height, width, {{0, 0, width, height}});
    Drain();
    return id;
}

void BackendContract::Drain() {
    while (backend->WaitEvent(backend->Now())) {
    }
}

std::optional<InputEvent> BackendContract::NextKey() {
    const Millis giveUp = backend->Now() + kGiveUp;
    while (std::optional<InputEvent> event = backend->WaitEvent(giveUp))
        if (event->kind == InputKind::KeyDown || event->kind == InputKind::KeyUp) return event;
    return std::nullopt;
}

// ---------------------------------------------------------------- windows

TEST_P(BackendContract, WindowsAreCreatedCaptionedShownAndDestroyed) {
    WindowDesc desc;
    desc.caption = "Кирпал — ёж, ЩИ";
    desc.left = 60;
    desc.top = 50;
    desc.clientWidth = 120;
    desc.clientHeight = 90;
    const WindowId id = backend->NewWindow(desc);
    const WindowId other = backend->NewWindow(desc);
    ASSERT_NE(id, kNoWindow);
    EXPECT_NE(other, id);
    EXPECT_TRUE(harness->Exists(id));
    EXPECT_FALSE(harness->Shown(id)) << "a new window starts hidden";
    EXPECT_EQ(harness->Caption(id), "Кирпал — ёж, ЩИ");

    backend->SetWindowVisible(id, true);
    EXPECT_TRUE(harness->Shown(id));
    EXPECT_FALSE(harness->Shown(other));
    backend->SetCaption(id, "Пауза — «Кирпал»");
    EXPECT_EQ(harness->Caption(id), "Пауза — «Кирпал»");
    backend->SetWindowVisible(id, false);
    EXPECT_FALSE(harness->Shown(id));
    backend->SetWindowVisible(id, true);
    EXPECT_TRUE(harness->Shown(id)) << "shown again";

    backend->DeleteWindow(id);
    EXPECT_FALSE(harness->Exists(id));
    EXPECT_TRUE(harness->Exists(other));
    // Ids that are gone or never were are ignored.
    for (WindowId gone : {id, WindowId{9999}}) {
        backend->SetWindowVisible(gone, true);
        backend->SetCaption(gone, "x");
        backend->DeleteWindow(gone);
    }
    EXPECT_NE(backend->NewWindow(desc), id) << "ids are not reused";
}

TEST_P(BackendContract, APresentedRectangleReadsBackAsPresented) {
    if (const std::optional<std::string> why = harness->CannotReadBack())
        GTEST_SKIP() << "the test harness cannot read the pixels back: " << *why;
    const int w = 64, h = 48;
    const WindowId id = NewShown(w, h);
    const std::vector<std::uint32_t> grey(w * h, 0xFF404040);
    backend->Present(id, grey.data(), w, h, w, {{0, 0, w, h}});
    // Padded rows, so that a pitch taken for the width shows.
    const int pitch = w + 7;
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    const WinRect rect{10, 5, 30, 25};
    backend->Present(id, frame.data(), w, h, pitch, {rect});

    const std::vector<std::uint32_t> shown = harness->ReadBack(id, {0, 0, w, h});
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside =
                x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            const std::uint32_t want = (inside ? Pattern(x, y) : 0xFF404040) & 0xFFFFFF;
            if (shown[y * w + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown[y * w + x]
                              << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------- the clock and waiting

TEST_P(BackendContract, TheClockNeverGoesBack) {
    const WindowId id = NewShown(32, 32);
    const std::vector<std::uint32_t> pixels(32 * 32, 0xFF808080);
    Millis last = backend->Now();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        switch (i % 4) {
            case 0:
                backend->WaitEvent(backend->Now() + 1 + i % 3);
                break;
            case 1:
                backend->WaitEvent(0);  // long past: only polls
                break;
            case 2:
                backend->Present(id, pixels.data(), 32, 32, 32, {{0, 0, 32, 32}});
                break;
            default:
                break;
        }
        const Millis now = backend->Now();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST_P(BackendContract, WaitEventReturnsNothingAtItsDeadlineNeitherEarlyNorLate) {
    NewShown(32, 32);
    for (Millis wait : {0, 1, 25, 120}) {
        SCOPED_TRACE(wait);
        const Millis deadline = backend->Now() + wait;
        // What the window system sends on its own comes out on the way.
        int events = 0;
        while (backend->WaitEvent(deadline)) ASSERT_LT(++events, 1000) << "the wait never ends";
        const Millis now = backend->Now();
        EXPECT_GE(now, deadline) << "nothing came back early";
        EXPECT_LE(now - deadline, harness->Lateness()) << "nothing came back late";
    }
}

TEST_P(BackendContract, WaitEventReturnsAtOnceWhenInputWaits) {
    const WindowId id = NewShown(32, 32);
    harness->PressKey(id, VK_SPACE);
    const Millis before = backend->Now();
    const std::optional<InputEvent> key = NextKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, VK_SPACE);
    EXPECT_LE(backend->Now() - before, harness->Lateness()) << "input waited for the deadline";
    harness->ReleaseKey(id, VK_SPACE);
    EXPECT_TRUE(NextKey());
}

// ---------------------------------------------------------------- input

TEST_P(BackendContract, KeysArriveWithTheirVirtualKeyCodesAndRepeats) {
    const WindowId id = NewShown(60, 40);
    const VirtualKey keys[] = {VK_LEFT,   VK_UP,    VK_RIGHT,  VK_DOWN, VK_RETURN,
                               VK_ESCAPE, VK_SPACE, VK_BACK,   'A',     'Z',
                               '0',       '7',      VK_F1 + 1, VK_HOME};  // VK_F1 + 1: F2
    for (VirtualKey key : keys) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        harness->PressKey(id, key);
        harness->ReleaseKey(id, key);
        const std::optional<InputEvent> down = NextKey(), up = NextKey();
        ASSERT_TRUE(down && up);
        EXPECT_EQ(down->kind, InputKind::KeyDown);
        EXPECT_EQ(up->kind, InputKind::KeyUp);
        for (const InputEvent& e : {*down, *up}) {
            EXPECT_EQ(e.window, id);
            EXPECT_EQ(e.key, key);
            EXPECT_EQ(e.shift, 0u);
            EXPECT_FALSE(e.repeat);
        }
    }
    // Held down: the first press, then repeats, then one release.
    harness->HoldKey(id, VK_DOWN);
    std::vector<InputEvent> held;
    while (std::optional<InputEvent> e = NextKey()) {
        held.push_back(*e);
        if (e->kind == InputKind::KeyUp) break;
    }
    ASSERT_GE(held.size(), 4u);
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        const bool last = i + 1 == held.size();
        EXPECT_EQ(held[i].kind, last ? InputKind::KeyUp : InputKind::KeyDown);
        EXPECT_EQ(held[i].repeat, i > 0 && !last);
        EXPECT_EQ(held[i].key, VK_DOWN);
        EXPECT_EQ(held[i].window, id);
    }
}

TEST_P(BackendContract, ACloseRequestArrivesAsOne) {
    if (!backend->Can(kCloseRequests))
        GTEST_SKIP() << "no " << CapabilityName(kCloseRequests) << ": "
                     << backend->WhyNot(kCloseRequests);
    if (const std::optional<std::string> why = harness->CannotRequestClose())
        GTEST_SKIP() << "the test harness cannot ask for a close: " << *why;
    const WindowId id = NewShown(60, 40);
    const WindowId other = NewShown(60, 40);
    harness->RequestClose(id);
    std::vector<InputEvent> closes;
    const Millis giveUp = backend->Now() + kGiveUp;
    while (closes.empty() && backend->Now() < giveUp)
        while (std::optional<InputEvent> e = backend->WaitEvent(giveUp))
            if (e->kind == InputKind::Close || e->kind == InputKind::Quit) {
                closes.push_back(*e);
                break;
            }
    // And nothing more of the kind after it.
    const Millis settle = backend->Now() + std::max<Millis>(harness->Lateness(), 50);
    while (std::optional<InputEvent> e = backend->WaitEvent(settle))
        if (e->kind == InputKind::Close || e->kind == InputKind::Quit) closes.push_back(*e);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].kind, InputKind::Close);
    EXPECT_EQ(closes[0].window, id);
    // Closing is the program's to decide: the window stays until it does.
    EXPECT_TRUE(harness->Exists(id));
    EXPECT_TRUE(harness->Shown(id));
    EXPECT_TRUE(harness->Shown(other));
}

// ---------------------------------------------------------------- boxes and the loop's work

void BackendContract::ShowMainForm() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    watchdog_ =
        std::make_unique<Watchdog>(std::string(test->test_suite_name()) + "." + test->name());
    Application->CreateForm(form);
    // Wider than a box, which is centred over it, so that the box hides
    // none of its corners.
    form->SetClientSize(400, 300);
    form->Show();
    Application->ProcessMessages();
    owner = form->WindowHandle();
    form->OnKeyDown = [this](TObject*, WORD&, TShiftState) { ++keys; };
}

TTimer* BackendContract::TickInBox(unsigned interval, std::function<void(int)> onTick) {
    auto* timer = new TTimer(form);
    timer->SetInterval(interval);
    timer->OnTimer = [this, onTick = std::move(onTick), interval](TObject*) {
        ++ticks;
        onTick(ticks);
        if (static_cast<Millis>(ticks) * interval > kGiveUp) Application->Terminate();
    };
    return timer;
}

TEST_P(BackendContract, ABoxIsModalForItsOwnerAndAnswered) {
    ShowMainForm();
    bool modal = false, boxWindowIsTheLibrarys = false;
    TickInBox(40, [&](int tick) {
        if (tick == 1) {
            modal = harness->BoxModalFor(owner);
            boxWindowIsTheLibrarys = Application->TopModal() != nullptr;
            harness->PressKey(owner, 'A');
            harness->ReleaseKey(owner, 'A');
        }
        if (tick == 3) harness->AnswerBox();
    });
    EXPECT_EQ(Application->MessageBox("Ответ?", "Кирпал", MB_OK), IDOK);
    EXPECT_FALSE(Application->Terminated()) << "the box was never answered";
    EXPECT_TRUE(modal) << "the box was modal for its owner";
    EXPECT_EQ(boxWindowIsTheLibrarys, !harness->RunsBoxes());
    EXPECT_EQ(backend->Can(kOwnBoxes), harness->RunsBoxes())
        << "the backend declares " << (backend->Can(kOwnBoxes) ? "" : "no ")
        << CapabilityName(kOwnBoxes);
    EXPECT_EQ(keys, 0) << "a key reached the owner while the box was open";
    EXPECT_FALSE(harness->BoxModalFor(owner)) << "the box is gone";
    EXPECT_LE(ticks, 5) << "answered at the third tick, closed soon after";

    // The owner has the keyboard again.
    harness->PressKey(owner, VK_LEFT);
    harness->ReleaseKey(owner, VK_LEFT);
    RunLoopUntil([&] { return keys > 0; });
    EXPECT_EQ(keys, 1);
}

// A player who clicks the game while a box is open finds the keyboard still
// in the box: Enter answers it, and the game took no click.
TEST_P(BackendContract, AClickOnTheOwnerLeavesTheKeyboardInTheBox) {
    ShowMainForm();
    int clicked = 0;
    auto* button = new TSpeedButton(form);
    button->SetBounds(8, 8, 60, 30);
    button->OnClick = [&](TObject*) { ++clicked; };
    button->SetParent(form);
    Application->ProcessMessages();
    std::optional<bool> held;
    int answeredAt = 0;
    TickInBox(20, [&](int tick) {
        if (tick == 2) harness->Click(owner, 20, 20);  // a corner the box leaves free
        // The window manager's answer to the click, and the backend's to
        // that, take a few round trips: up to a second.
        if (tick > 4 && !held && (harness->BoxHasKeyboard(owner) || tick == 50)) {
            held = harness->BoxHasKeyboard(owner);
            answeredAt = tick;
            harness->AnswerBox();
        }
    });
    EXPECT_EQ(Application->MessageBox("Ответ?", "Кирпал", MB_OK), IDOK);
    EXPECT_FALSE(Application->Terminated())
        << "Enter after a click on the owner did not answer the box";
    EXPECT_EQ(clicked, 0) << "the owner took a click while its box was open";
    EXPECT_LE(ticks, answeredAt + 10) << "answered at tick " << answeredAt << ", closed long after";
    if (const std::optional<std::string> why = harness->CannotKeepKeyboardInBox()) {
        std::printf("[ note     ] the keyboard's place after the click is not checked: %s\n",
                    why->c_str());
    } else {
        EXPECT_TRUE(held.value_or(false))
            << "the owner kept the keyboard its click took from the box";
    }
    // And once the box is gone the keys are the owner's, with no click.
    harness->PressKey(owner, VK_RIGHT);
    harness->ReleaseKey(owner, VK_RIGHT);
    RunLoopUntil([&] { return keys > 0; });
    EXPECT_EQ(keys, 1) << "the next key after the box did not reach its owner";
}

TEST_P(BackendContract, DueTicksAndPaintsRunWhileABoxIsOpen) {
    if (const std::optional<std::string> why = harness->CannotReadBack())
        GTEST_SKIP() << "the test harness cannot read the pixels back: " << *why;
    ShowMainForm();
    auto* swatch = new Swatch(form);
    swatch->SetBounds(4, 4, 30, 20);
    swatch->SetParent(form);
    Application->ProcessMessages();
    int shownAtTick = 0;
    TickInBox(30, [&](int tick) {
        // The colour the last tick chose, painted and presented since.
        if (tick > 1 && harness->ReadBack(owner, {10, 10, 11, 11}) ==
                            std::vector<std::uint32_t>{Shown(swatch->colour)})
            ++shownAtTick;
        swatch->colour = kSwatchColours[tick % 4];
        swatch->Invalidate();
        if (tick == 6) harness->AnswerBox();
    });
    Application->MessageBox("Идёт игра", "Кирпал", MB_OK);
    EXPECT_FALSE(Application->Terminated()) << "the box was never answered";
    EXPECT_GE(ticks, 6);
    EXPECT_EQ(shownAtTick, ticks - 1) << "each tick's paint was on screen by the next";
}
