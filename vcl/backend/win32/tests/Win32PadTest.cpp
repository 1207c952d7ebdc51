// Gamepads on the Win32 backend, driving the real game: XInput pads of the
// test's own in place of XInput's (Win32Backend::SetPadReader), read by the
// real backend while the library's loop waits, on a virtual clock
// (Win32Backend::UseVirtualClock). The game's window is a real one (under
// Wine an X server's, which scripts/windows.sh --test starts) and its boxes
// are the system's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/GameFixture.h"
#include "vcl/backend/win32/Win32Backend.h"
#include "vcl/backend/win32/Win32Pads.h"

// <windows.h> goes last: its macros break the headers above. Its VK_ macros
// have the library's values.
// clang-format off
#include <windows.h>
#include <dbt.h>
#include <xinput.h>
// clang-format on

using namespace vcl;

namespace {

constexpr int kStartColumn = 8;  // where a piece enters
constexpr Millis kDelay = PlayTuning::kRepeatDelay;
constexpr Millis kInterval = PlayTuning::kRepeatInterval;

// Under Wine the windows are an X server's: without a display there are
// none. Windows itself always has its desktop.
bool WineWithoutDisplay() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    const char* display = std::getenv("DISPLAY");
    return wine && (display == nullptr || *display == 0);
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

// XInput pads of the test's own: each slot's XInput state, or no pad there.
// Every read is noted with its time.
class TestPads : public PadReader {
public:
    explicit TestPads(const Win32Backend::VirtualClock& clock) : clock_(clock) {}

    bool Read(int slot, PadModel::State& state) override {
        reads.push_back({clock_.now, slot});
        if (onRead) onRead(slot);
        const std::optional<XINPUT_GAMEPAD>& pad = slots[static_cast<std::size_t>(slot)];
        if (!pad) return false;
        state = XInputPadState(pad->wButtons, pad->sThumbLX, pad->sThumbLY);
        return true;
    }

    struct Reading {
        Millis at;
        int slot;
    };
    std::array<std::optional<XINPUT_GAMEPAD>, PadReader::kSlots> slots;
    std::vector<Reading> reads;
    // Called before a slot is read, to move the controls meanwhile.
    std::function<void(int slot)> onRead;

private:
    const Win32Backend::VirtualClock& clock_;
};

// The system's box this thread shows, if one is open.
HWND OpenBox() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window))
                *reinterpret_cast<HWND*>(param) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class Win32PadTest : public ::testing::Test {
protected:
    static constexpr unsigned kSeed = 12345;

    void SetUp() override {
        if (WineWithoutDisplay()) GTEST_SKIP() << "Wine has no X display (DISPLAY is not set)";
        // The designed size, whatever the monitor's DPI.
        _putenv_s("KIRPAL_SCALE", "1");
        auto made = std::make_unique<Win32Backend>();
        backend = made.get();
        clock.now = 1000000;
        backend->UseVirtualClock(&clock);
        auto reader = std::make_unique<TestPads>(clock);
        pads = reader.get();
        pads->slots[0] = XINPUT_GAMEPAD{};  // plugged in before the program started
        backend->SetPadReader(std::move(reader));
        form = StartGame(std::move(made), kSeed);
        // Every key that reaches the game, with its time.
        TKeyEvent game = form->OnKeyDown;
        form->OnKeyDown = [this, game](TObject* sender, WORD& key, TShiftState shift) {
            keys.push_back({key, clock.now});
            if (game) game(sender, key, shift);
        };
        ASSERT_EQ(GetAncestor(GetFocus(), GA_ROOT), Window())
            << "the game's window does not have the keyboard";
    }
    void TearDown() override {
        Application->Reset(nullptr);
        Form1 = nullptr;
    }

    HWND Window() const { return static_cast<HWND>(backend->NativeWindow(form->WindowHandle())); }
    TForm1Access Game() const { return TForm1Access{*form}; }

    void AdvanceTo(Millis at) { Application->RunUntil(at); }
    void Advance(Millis ms) { AdvanceTo(clock.now + ms); }
    // Runs the loop until the pads are read once more and the game has had
    // what the read found; returns when the read was.
    Millis NextRead() {
        const std::size_t before = pads->reads.size();
        for (Millis ms = 0; ms <= PolledPads::kPollInterval && pads->reads.size() == before; ++ms)
            Advance(1);
        EXPECT_GT(pads->reads.size(), before) << "the pads were not read within a poll interval";
        return pads->reads.empty() ? clock.now : pads->reads.back().at;
    }

    XINPUT_GAMEPAD& Pad(int slot) { return *pads->slots[static_cast<std::size_t>(slot)]; }
    Millis Button(int slot, WORD button, bool down) {
        WORD& buttons = Pad(slot).wButtons;
        buttons = static_cast<WORD>(down ? buttons | button : buttons & ~button);
        return NextRead();
    }
    void Press(int slot, WORD button) {
        Button(slot, button, true);
        Button(slot, button, false);
    }
    // XInput's stick: across is right-positive, along up-positive.
    void StickAcross(int slot, int value) {
        Pad(slot).sThumbLX = static_cast<SHORT>(value);
        NextRead();
    }
    void StickAlong(int slot, int value) {
        Pad(slot).sThumbLY = static_cast<SHORT>(value);
        NextRead();
    }
    void Plug(int slot) { pads->slots[static_cast<std::size_t>(slot)] = XINPUT_GAMEPAD{}; }
    void Unplug(int slot) {
        pads->slots[static_cast<std::size_t>(slot)].reset();
        NextRead();
    }
    // What the system sends every top-level window when a device comes or
    // goes.
    void DevicesChanged() { SendMessageW(Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); }

    // What the backend hands out until the deadline, each with its time.
    std::vector<std::pair<InputEvent, Millis>> TakeUntil(Millis deadline) {
        std::vector<std::pair<InputEvent, Millis>> got;
        while (std::optional<InputEvent> event = backend->WaitEvent(deadline))
            got.emplace_back(*event, clock.now);
        return got;
    }
    static std::vector<Millis> KeyDowns(const std::vector<std::pair<InputEvent, Millis>>& events,
                                        VirtualKey key, bool repeat) {
        std::vector<Millis> at;
        for (const auto& [event, when] : events)
            if (event.kind == InputKind::KeyDown && event.key == key && event.repeat == repeat)
                at.push_back(when);
        return at;
    }
    // When the game got the key.
    std::vector<Millis> KeysAt(WORD key) const {
        std::vector<Millis> at;
        for (const auto& [k, when] : keys)
            if (k == key) at.push_back(when);
        return at;
    }

    void SetNext(int shape, int color) {
        Game().NextShape() = shape;
        Game().NextColor() = color;
    }
    void NewGame(int shape, int color) {
        SetNext(shape, color);
        form->SpeedButton1->Click();
        Application->ProcessMessages();
    }
    // A running game with an upright bar at row 0, column 8.
    void RunningGame() {
        NewGame(1, 4);
        Advance(3000);
        ASSERT_EQ(Game().PieceRow(), 0);
        ASSERT_EQ(Game().PieceCol(), kStartColumn);
    }
    void Tick() { AdvanceTo(form->Timer1->Due()); }
    BoardText Board() const { return BoardOf(Game()); }
    void SetRows(int top, const BoardText& rows) { SetRowsOf(Game(), top, rows); }
    std::vector<int> ShapesNow() const {
        return std::vector<int>(std::begin(Shapes), std::end(Shapes));
    }

    // What a system box saw: once it has the keyboard, pad 0's buttons are
    // set from `buttons`, one entry a read of the pads (the last one stays).
    struct BoxSeen {
        std::string caption, text;
        int reads = 0;              // reads while the box had the keyboard
        bool closedByTest = false;  // still open long after: the test gave up
    };
    void OnBox(std::vector<WORD> buttons) {
        seen = BoxSeen{};
        pads->onRead = [this, buttons](int slot) {
            HWND box = OpenBox();
            if (slot != 0 || box == nullptr || GetAncestor(GetFocus(), GA_ROOT) != box) return;
            if (seen.reads == 0) {
                wchar_t text[512] = {};
                GetWindowTextW(box, text, 512);
                seen.caption = Utf8(text);
                GetDlgItemTextW(box, 0xFFFF, text, 512);  // a message box's text
                seen.text = Utf8(text);
            }
            const std::size_t at =
                std::min<std::size_t>(static_cast<std::size_t>(seen.reads), buttons.size() - 1);
            Pad(0).wButtons = buttons[at];
            ++seen.reads;
        };
        // A box nobody answers would hold the test for ever: after some
        // seconds the test closes it and fails.
        guarded = this;
        guard = SetTimer(nullptr, 0, 10000, &GiveUp);
    }
    static void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        if (HWND box = OpenBox()) {
            guarded->seen.closedByTest = true;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    // The box was answered by the pad, and is gone; then the player lets
    // go of the pad (the box may go before the release is read).
    void ExpectAnswered(const char* box) {
        KillTimer(nullptr, guard);
        EXPECT_FALSE(seen.closedByTest) << "the " << box << " box was not answered";
        EXPECT_GT(seen.reads, 0) << "the " << box << " box never had the keyboard";
        EXPECT_EQ(OpenBox(), nullptr);
        pads->onRead = nullptr;
        Pad(0).wButtons = 0;
        NextRead();
    }

    Win32Backend::VirtualClock clock;
    Win32Backend* backend = nullptr;
    TestPads* pads = nullptr;
    TForm1* form = nullptr;
    std::vector<std::pair<WORD, Millis>> keys;
    BoxSeen seen;
    UINT_PTR guard = 0;
    static inline Win32PadTest* guarded = nullptr;
};

TEST_F(Win32PadTest, DpadAndFaceButtonsAreTheArrowKeys) {
    RunningGame();  // with the pad plugged in before the start
    Press(0, XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    Press(0, XINPUT_GAMEPAD_DPAD_RIGHT);
    Press(0, XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn + 1);

    // Up and the south button each turn the piece.
    for (WORD button : {XINPUT_GAMEPAD_DPAD_UP, XINPUT_GAMEPAD_A}) {
        const std::vector<int> before = ShapesNow();
        Press(0, button);
        EXPECT_NE(ShapesNow(), before) << button;
    }

    // Down and the east button drop it to the floor.
    Press(0, XINPUT_GAMEPAD_B);
    EXPECT_FALSE(Game().CanFall());
    const int rested = Game().PieceRow();
    Press(0, XINPUT_GAMEPAD_DPAD_DOWN);
    EXPECT_EQ(Game().PieceRow(), rested);
    EXPECT_EQ(KeysAt(VK_DOWN).size(), 2u);

    // Other buttons are no keys.
    const std::size_t before = keys.size();
    for (WORD button : {XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y, XINPUT_GAMEPAD_START,
                        XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_LEFT_SHOULDER})
        Press(0, button);
    EXPECT_EQ(keys.size(), before);
}

TEST_F(Win32PadTest, StickActsPastItsDeadZoneOnce) {
    RunningGame();
    StickAcross(0, -PlayTuning::kStickPress + 1);  // inside the dead zone
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    StickAcross(0, -PlayTuning::kStickPress);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // Still held while it wavers above the release point: no new press.
    for (int value : {-32768, -PlayTuning::kStickRelease, -PlayTuning::kStickPress})
        StickAcross(0, value);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // Back to the middle, then across to the right in one move.
    StickAcross(0, 0);
    StickAcross(0, 32767);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    StickAcross(0, -32768);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    StickAcross(0, 0);
    // The right stick is no arrow; down on the left one (XInput's negative)
    // drops.
    Pad(0).sThumbRX = 32767;
    NextRead();
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    StickAlong(0, -32768);
    EXPECT_FALSE(Game().CanFall());
}

TEST_F(Win32PadTest, HeldDirectionRepeatsAsAHeldKeyUntilLetGo) {
    RunningGame();
    const Millis pressed = Button(0, XINPUT_GAMEPAD_DPAD_LEFT, true);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    AdvanceTo(pressed + kDelay - 1);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1) << "no repeat before the delay";
    AdvanceTo(pressed + kDelay + 2 * kInterval);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 4) << "the first repeat and two more";
    // The wait ends for each repeat as it falls due, between the reads.
    EXPECT_EQ(KeysAt(VK_LEFT),
              (std::vector<Millis>{pressed, pressed + kDelay, pressed + kDelay + kInterval,
                                   pressed + kDelay + 2 * kInterval}));
    Button(0, XINPUT_GAMEPAD_DPAD_LEFT, false);
    Advance(1000);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 4);
    // Held long, the piece slides to the wall and stays there.
    StickAcross(0, -32768);
    Advance(kDelay + 20 * kInterval);
    EXPECT_EQ(Game().PieceCol(), 0);
}

TEST_F(Win32PadTest, PadsObeyTheKeyRulesNoGamePausedOrUnderABox) {
    // Before the first game.
    Press(0, XINPUT_GAMEPAD_DPAD_LEFT);
    Press(0, XINPUT_GAMEPAD_B);
    EXPECT_EQ(KeysAt(VK_LEFT).size(), 1u) << "the key reached the game";
    EXPECT_EQ(Board(), Rows(0, {})) << "and did nothing";

    RunningGame();
    form->SpeedButton2->Click();  // pause
    Press(0, XINPUT_GAMEPAD_DPAD_LEFT);
    Press(0, XINPUT_GAMEPAD_B);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    EXPECT_EQ(Game().PieceRow(), 0);
    form->SpeedButton2->Click();  // on again

    // Under the about box the window takes no keys: Left pressed and let
    // go while it is open, then the south button answers it.
    const std::size_t before = keys.size();
    OnBox({XINPUT_GAMEPAD_DPAD_LEFT, 0, XINPUT_GAMEPAD_A, 0});
    form->SpeedButton5->Click();
    ExpectAnswered("about");
    EXPECT_GE(seen.reads, 3) << "Left answered the box";
    EXPECT_EQ(keys.size(), before) << "a key reached the game under the box";
    Advance(100);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Press(0, XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
}

TEST_F(Win32PadTest, SouthAndEastButtonsAnswerTheLossAndTheAboutBox) {
    for (WORD button : {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B}) {
        SCOPED_TRACE(button == XINPUT_GAMEPAD_A ? "south" : "east");
        // The button pressed and let go on the box as soon as it has the
        // keyboard.
        OnBox({button, 0});
        form->SpeedButton5->Click();
        EXPECT_EQ(seen.caption, "О программе . . .");
        ExpectAnswered("about");

        NewGame(3, 4);
        SetRows(0, {".........66........."});
        SetNext(3, 7);
        OnBox({button, 0});
        Tick();
        EXPECT_EQ(seen.text, "Вы проиграли!!!");
        ExpectAnswered("loss");
        EXPECT_FALSE(form->SpeedButton2->Visible()) << "the lost game ended";
    }
}

// Any of the system's boxes takes the face buttons as the library's own box
// does: south presses the default button, east Cancel, or the only button
// of a box without one; a button held since before the box does not.
TEST_F(Win32PadTest, SouthPressesTheDefaultButtonEastCancelOrTheOnlyOne) {
    struct Case {
        const char* what;
        unsigned flags;
        WORD held;              // as the box opens
        std::vector<WORD> pad;  // then, a read each
        int answer, atRead;     // the read that answers
    };
    const WORD south = XINPUT_GAMEPAD_A, east = XINPUT_GAMEPAD_B;
    const Case cases[] = {
        {"OK, south", MB_OK, 0, {south, 0}, IDOK, 1},
        {"OK, east", MB_OK, 0, {east, 0}, IDOK, 1},
        {"OK and Cancel, south", MB_OKCANCEL, 0, {south, 0}, IDOK, 1},
        {"OK and Cancel, east", MB_OKCANCEL, 0, {east, 0}, IDCANCEL, 1},
        {"No the default, south", MB_YESNO | MB_DEFBUTTON2, 0, {south, 0}, IDNO, 1},
        {"OK and Cancel, a hold then east",
         MB_OKCANCEL,
         south,
         {south, south, 0, east, 0},
         IDCANCEL,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pad(0).wButtons = c.held;
        NextRead();
        OnBox(c.pad);
        EXPECT_EQ(backend->RunBox({"Кирпал", c.what, c.flags, form->WindowHandle()}).value_or(0),
                  c.answer);
        EXPECT_GE(seen.reads, c.atRead);
        ExpectAnswered(c.what);
    }
}

TEST_F(Win32PadTest, AHeldDirectionServicedLateRepeatsOnceNotInABurst) {
    const Millis pressed = Button(0, XINPUT_GAMEPAD_DPAD_LEFT, true);
    ASSERT_EQ(KeysAt(VK_LEFT).size(), 1u);
    // The loop was busy: nobody asked until long after several repeats fell
    // due.
    clock.now = pressed + kDelay + 10 * kInterval;
    const Millis late = clock.now;
    EXPECT_EQ(KeyDowns(TakeUntil(late), VK_LEFT, true).size(), 1u)
        << "one repeat for all the time missed";
    EXPECT_EQ(KeyDowns(TakeUntil(late + kInterval - 1), VK_LEFT, true).size(), 0u);
    EXPECT_EQ(KeyDowns(TakeUntil(late + kInterval), VK_LEFT, true),
              std::vector<Millis>{late + kInterval})
        << "the next one a whole interval later";
}

TEST_F(Win32PadTest, PadsPluggedInDuringTheGameWorkAndUnpluggedOnesLetGo) {
    RunningGame();
    Plug(1);
    Press(1, XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn) << "a pad the system did not announce was read";
    DevicesChanged();
    Press(1, XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn + 1);

    // A direction held on a pad that goes away stops repeating.
    Button(0, XINPUT_GAMEPAD_DPAD_LEFT, true);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Unplug(0);
    Advance(1000);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Press(1, XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
}

TEST_F(Win32PadTest, PadsPlayOnlyWhileTheGameHasTheKeyboard) {
    RunningGame();
    Button(0, XINPUT_GAMEPAD_DPAD_LEFT, true);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // Another window takes the keyboard, as another program's would: the
    // held direction's repeats and the pad's presses no longer reach the
    // game.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetFocus(other);
    ASSERT_EQ(GetFocus(), other);
    Advance(kDelay + 5 * kInterval);
    Button(0, XINPUT_GAMEPAD_DPAD_LEFT, false);
    Press(0, XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // The game has it again.
    DestroyWindow(other);
    SetForegroundWindow(Window());
    SetFocus(Window());
    ASSERT_EQ(GetAncestor(GetFocus(), GA_ROOT), Window());
    Press(0, XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
}

// XInput has no events, so reading it wakes the program: only while a pad
// is connected, and then only its slot; slots without one are looked at
// when the program starts and for a while after the system says that its
// devices changed.
TEST_F(Win32PadTest, PadsAreReadOnlyWhileOneIsConnected) {
    ASSERT_GE(pads->reads.size(), 4u);
    for (int slot = 0; slot < PadReader::kSlots; ++slot) {
        EXPECT_EQ(pads->reads[slot].slot, slot) << "every slot is looked at once at the start";
        EXPECT_EQ(pads->reads[slot].at, pads->reads[0].at);
    }

    struct Case {
        const char* what;
        std::function<void()> arrange;
        Millis lasting;
        // The reads while it waits: `polls` of them, a poll interval apart
        // from `first` ms on, each of `slots` slots.
        Millis first;
        int polls, slots;
    };
    const Case cases[] = {
        {"a pad connected", [] {}, 1000, PolledPads::kPollInterval, 62, 1},
        {"no pad", [this] { Unplug(0); }, 10000, 0, 0, 0},
        {"a device changed", [this] { DevicesChanged(); }, 10000, 0,
         PolledPads::kSettleTime / PolledPads::kPollInterval + 1, PadReader::kSlots},
        {"no XInput",
         [this] {
             backend->SetPadReader(nullptr);
             pads = nullptr;
         },
         10000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        if (pads != nullptr) pads->reads.clear();
        const Millis start = clock.now;
        const long waits = clock.waits;
        EXPECT_TRUE(KeyDowns(TakeUntil(start + c.lasting), VK_LEFT, false).empty());
        EXPECT_EQ(clock.now, start + c.lasting);
        // The program wakes for each read but one at once, and at the end.
        EXPECT_EQ(clock.waits - waits, c.polls - (c.polls > 0 && c.first == 0 ? 1 : 0) + 1);
        if (pads == nullptr) continue;
        ASSERT_EQ(pads->reads.size(), static_cast<std::size_t>(c.polls * c.slots));
        for (std::size_t i = 0; i < pads->reads.size(); ++i) {
            const std::size_t poll = i / static_cast<std::size_t>(c.slots);
            EXPECT_EQ(pads->reads[i].at, start + c.first + poll * PolledPads::kPollInterval);
            EXPECT_EQ(pads->reads[i].slot, static_cast<int>(i % static_cast<std::size_t>(c.slots)));
        }
    }
}

// XInput, and the device libraries it loads, are left until the first frame
// is out: looked for at the first wait that waits (a program's start only
// looks for messages until it has drawn), and never where a reader was set
// before. Once loaded they stay, so the cases run in this order in one test.
TEST(XInputAtStart, IsLookedForAtTheFirstWaitThatWaits) {
    if (WineWithoutDisplay()) GTEST_SKIP() << "Wine has no X display (DISPLAY is not set)";
    _putenv_s("KIRPAL_SCALE", "1");
    auto xinput = [] {
        return GetModuleHandleW(L"xinput1_4.dll") != nullptr ||
               GetModuleHandleW(L"xinput9_1_0.dll") != nullptr;
    };
    ASSERT_FALSE(xinput()) << "XInput was loaded before this case";
    const std::vector<std::uint32_t> grey(60 * 40, 0xFF808080u);
    auto shownAndDrawn = [&grey](Win32Backend& backend) {
        WindowDesc desc;
        desc.caption = "Кирпал";
        desc.left = desc.top = 10;
        desc.clientWidth = 60;
        desc.clientHeight = 40;
        const WindowId id = backend.NewWindow(desc);
        backend.SetWindowVisible(id, true);
        while (backend.WaitEvent(backend.Now())) {
        }
        return id;
    };
    {
        Win32Backend backend;
        backend.SetPadReader(nullptr);
        const WindowId id = shownAndDrawn(backend);
        backend.Present(id, grey.data(), 60, 40, 60, {{0, 0, 60, 40}});
        (void)backend.WaitEvent(backend.Now() + 5);
        EXPECT_FALSE(xinput()) << "looked for although a reader was set";
    }
    Win32Backend backend;
    const WindowId id = shownAndDrawn(backend);
    backend.Present(id, grey.data(), 60, 40, 60, {{0, 0, 60, 40}});
    while (backend.WaitEvent(backend.Now())) {
    }
    EXPECT_FALSE(xinput()) << "looked for while only looking for messages";
    (void)backend.WaitEvent(backend.Now() + 5);
    EXPECT_TRUE(xinput()) << "not looked for at a wait";
}

TEST(XInputPadState, ButtonsAndTheLeftStickAsThePadModelReadsThem) {
    struct Button {
        WORD bit;
        int control;  // -1: plays nothing
    };
    const Button buttons[] = {
        {XINPUT_GAMEPAD_DPAD_LEFT, static_cast<int>(PadControl::Left)},
        {XINPUT_GAMEPAD_DPAD_RIGHT, static_cast<int>(PadControl::Right)},
        {XINPUT_GAMEPAD_DPAD_UP, static_cast<int>(PadControl::Up)},
        {XINPUT_GAMEPAD_DPAD_DOWN, static_cast<int>(PadControl::Down)},
        {XINPUT_GAMEPAD_A, static_cast<int>(PadControl::South)},
        {XINPUT_GAMEPAD_B, static_cast<int>(PadControl::East)},
        {XINPUT_GAMEPAD_X, -1},
        {XINPUT_GAMEPAD_Y, -1},
        {XINPUT_GAMEPAD_START, -1},
        {XINPUT_GAMEPAD_BACK, -1},
        {XINPUT_GAMEPAD_LEFT_THUMB, -1},
        {XINPUT_GAMEPAD_RIGHT_THUMB, -1},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, -1},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER, -1},
    };
    for (const Button& b : buttons) {
        const PadModel::State state = XInputPadState(b.bit, 0, 0);
        for (int c = 0; c < kPadControls; ++c)
            EXPECT_EQ(state.pressed[c], c == b.control) << "button " << b.bit << ", control " << c;
    }

    // XInput's stick is up-positive, the model's down-positive; XInput's
    // lowest value, the farthest down, has no opposite in the model's range
    // and is its farthest down.
    struct Stick {
        int thumbX, thumbY, across, down;
    };
    const Stick sticks[] = {
        {0, 0, 0, 0},
        {-32768, 32767, -32768, -32767},
        {32767, -32768, 32767, 32767},
        {12000, -16000, 12000, 16000},
    };
    for (const Stick& s : sticks) {
        const PadModel::State state = XInputPadState(0, s.thumbX, s.thumbY);
        EXPECT_EQ(state.stick[0], s.across) << s.thumbX << ", " << s.thumbY;
        EXPECT_EQ(state.stick[1], s.down) << s.thumbX << ", " << s.thumbY;
    }
}

}  // namespace
