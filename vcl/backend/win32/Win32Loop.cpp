// The backend's timers and loops: a clock accurate enough for a 17 ms tick,
// the wait for input, the pads or the next due time, and the library's due
// work run from inside Windows' own modal loops (a frame dragged or sized,
// the system menu, a system box). <mmsystem.h> needs <windows.h> before it;
// only its constants and types are used, winmm.dll being loaded on demand.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

namespace {

// The pads' keys while a system box has the keyboard go to the box, which
// is no window of ours.
constexpr WindowId kSystemBox = -1;

// The system's box with the keyboard, if one of this thread's has it.
HWND BoxWithKeyboard() {
    HWND focus = GetFocus();
    HWND root = focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
    if (root == nullptr) return nullptr;
    wchar_t name[8] = {};
    GetClassNameW(root, name, 8);
    return lstrcmpW(name, L"#32770") == 0 ? root : nullptr;
}

// A button the box shows (a box may keep those it does not use, hidden).
bool ShownButton(HWND control) {
    wchar_t name[8] = {};
    GetClassNameW(control, name, 8);
    return lstrcmpiW(name, L"Button") == 0 &&
           (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The button a pad's face button presses on the box, as the library's own
// box takes them: south what Enter presses (the button with the focus, else
// the default one), east Cancel, or the only button of a box without one
// (OK on every box of the game's). 0: none.
int ButtonFor(HWND box, PadButton face) {
    if (face == PadButton::None) return 0;
    if (face == PadButton::South) {
        HWND focus = GetFocus();
        if (focus != nullptr && GetParent(focus) == box && ShownButton(focus))
            return GetDlgCtrlID(focus);
        const LRESULT defined = SendMessageW(box, DM_GETDEFID, 0, 0);
        return HIWORD(defined) == DC_HASDEFID ? LOWORD(defined) : IDOK;
    }
    struct Buttons {
        int shown = 0, last = 0;
        bool cancel = false;
    } buttons;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
            if (!ShownButton(child)) return TRUE;
            auto* found = reinterpret_cast<Buttons*>(param);
            ++found->shown;
            found->last = GetDlgCtrlID(child);
            found->cancel = found->cancel || found->last == IDCANCEL;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&buttons));
    if (buttons.cancel) return IDCANCEL;
    return buttons.shown == 1 ? buttons.last : 0;
}

void PressButton(HWND box, int button) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// The system tick's period, from winmm.dll, which is loaded only where no
// high-resolution timer is: imported, it (and what it imports) would be
// loaded at every start, before the first frame. Found once, kept loaded
// for the program's life. Null where the DLL or either function is missing.
struct TimePeriod {
    using Function = MMRESULT(WINAPI*)(UINT);
    Function begin = nullptr, end = nullptr;
};

const TimePeriod& SystemTimePeriod() {
    static const TimePeriod period = [] {
        TimePeriod found;
        HMODULE module = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return found;
        auto function = [module](const char* name) {
            return reinterpret_cast<TimePeriod::Function>(
                reinterpret_cast<void*>(GetProcAddress(module, name)));
        };
        found.begin = function("timeBeginPeriod");
        found.end = function("timeEndPeriod");
        if (found.begin == nullptr || found.end == nullptr) {
            FreeLibrary(module);
            found = TimePeriod{};
        }
        return found;
    }();
    return period;
}

}  // namespace

Millis Win32Backend::Now() {
    if (clock_ != nullptr) return clock_->now;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const std::int64_t ticks = counter.QuadPart;
    return static_cast<Millis>(ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_);
}

std::optional<InputEvent> Win32Backend::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
        PollPads();
        MSG message;
        // Every message waiting is handed to its window first: the procedure
        // turns what the library reads into input in arrival order.
        while (queue_.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                InputEvent quit;
                quit.kind = InputKind::Quit;
                return quit;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!queue_.empty()) {
            const InputEvent next = queue_.front();
            queue_.pop_front();
            return next;
        }
        const Millis now = Now();
        if (deadline && now >= *deadline) return std::nullopt;
        // About to wait, with nothing left to hand out: a frame presented
        // is on the screen (Wine puts it there as messages are looked for),
        // and XInput may be looked for without holding it back.
        if (xinputPending_) {
            xinputPending_ = false;
            pads_ = std::make_unique<PolledPads>(OpenXInput());
            continue;
        }
        // A connected pad is read again soon, and a held one repeats: the
        // wait ends for them too. Without pads it waits as long as it may.
        std::optional<Millis> wake = deadline;
        if (const std::optional<Millis> pads = pads_->NextWake())
            wake = wake ? std::min(*wake, *pads) : *pads;
        DWORD timeout = INFINITE;
        if (wake)
            timeout =
                *wake > now ? static_cast<DWORD>(std::min<Millis>(*wake - now, INFINITE - 1)) : 0;
        WaitUntilInputOr(timeout);
    }
}

void Win32Backend::SetPadReader(std::unique_ptr<PadReader> reader) {
    xinputPending_ = false;
    pads_ = std::make_unique<PolledPads>(std::move(reader));
}

void Win32Backend::PadsChanged() {
    pads_->DevicesChanged(Now());
    // Inside Windows' own loop the pads are looked at on the loop's timer.
    if (loopTimerWindow_ != nullptr)
        SetTimer(static_cast<HWND>(loopTimerWindow_), kOwnLoopTimer, USER_TIMER_MINIMUM, nullptr);
}

WindowId Win32Backend::KeyboardWindow() const {
    HWND focus = GetFocus();
    if (focus == nullptr) return kNoWindow;
    HWND root = GetAncestor(focus, GA_ROOT);
    for (const auto& [id, window] : windows_)
        if (window->hwnd == root) return id;
    return kNoWindow;
}

// The pads' keys go where the keyboard's would: to the window that has it,
// or to nobody while the program is in the background. While a system box
// is open the windows behind it take none; a south or east button pressed
// on the box answers it (ButtonFor).
void Win32Backend::PollPads(bool whenDue) {
    const Millis now = Now();
    if (whenDue && !pads_->Due(now)) return;
    HWND box = boxes_ > 0 ? BoxWithKeyboard() : nullptr;
    const WindowId window = box != nullptr ? kSystemBox : KeyboardWindow();
    std::vector<InputEvent> keys;
    pads_->Poll(now, window, keys, whenDue);
    for (const InputEvent& key : keys) {
        if (key.window == kSystemBox) {
            if (box == nullptr || key.kind != InputKind::KeyDown || key.repeat) continue;
            if (const int button = ButtonFor(box, key.pad)) {
                PressButton(box, button);
                box = nullptr;  // answered
            }
            continue;
        }
        // A repeat goes only to the window that has the keyboard now, as
        // the keyboard's own does.
        if (boxes_ == 0 && Find(key.window) != nullptr && (!key.repeat || key.window == window))
            Push(key);
    }
}

void Win32Backend::StartTimers() {
    // A high-resolution waitable timer (Windows 10, 1803 on) wakes within a
    // millisecond; elsewhere the system's tick is raised to 1 ms for the
    // program's life, or the 17 ms tick would come every 31 ms.
    constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    waitTimer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (waitTimer_ == nullptr) {
        waitTimer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        const TimePeriod& period = SystemTimePeriod();
        raisedResolution_ = period.begin != nullptr && period.begin(1) == TIMERR_NOERROR;
    }
    if (waitTimer_ == nullptr) throw Exception(SystemError("Cannot make the wait's timer"));
}

void Win32Backend::StopTimers() {
    // Raised only when both functions were found.
    if (raisedResolution_) SystemTimePeriod().end(1);
    raisedResolution_ = false;
    if (waitTimer_ != nullptr) CloseHandle(waitTimer_);
    waitTimer_ = nullptr;
}

void Win32Backend::WaitUntilInputOr(unsigned long milliseconds) {
    if (clock_ != nullptr) {
        // A test's clock: a message there already ends the wait at once,
        // else the time passes as if waited. A wait for messages alone
        // still waits for one.
        const DWORD timeout = milliseconds == INFINITE ? INFINITE : 0;
        if (MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_TIMEOUT) {
            clock_->now += milliseconds;
            ++clock_->waits;
        }
        return;
    }
    DWORD count = 0;
    HANDLE handles[1] = {};
    if (milliseconds != INFINITE) {
        // Relative due times are negative, in 100 ns units.
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
        if (SetWaitableTimer(waitTimer_, &due, 0, nullptr, nullptr, FALSE)) {
            handles[0] = waitTimer_;
            count = 1;
        }
    }
    // Without the timer, the wait's own timeout, to the system's tick.
    const DWORD timeout = count == 1 ? INFINITE : milliseconds;
    const DWORD result =
        MsgWaitForMultipleObjectsEx(count, handles, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_FAILED) throw Exception(SystemError("Waiting for input failed"));
    if (count == 1) CancelWaitableTimer(waitTimer_);
}

// While Windows runs a loop of its own (the frame dragged or sized, the
// system menu open) a timer on the window brings the library's due ticks
// and paints in.
void Win32Backend::BeginOwnLoop(Window& window) {
    if (ownLoops_++ > 0) return;
    loopTimerWindow_ = window.hwnd;
    SetTimer(window.hwnd, kOwnLoopTimer, USER_TIMER_MINIMUM, nullptr);
}

void Win32Backend::EndOwnLoop(Window&) {
    if (ownLoops_ == 0 || --ownLoops_ > 0) return;
    if (loopTimerWindow_ != nullptr) KillTimer(static_cast<HWND>(loopTimerWindow_), kOwnLoopTimer);
    loopTimerWindow_ = nullptr;
}

// From the owner's timer inside Windows' own loop: the library's due work,
// the timer set again for when more falls due, and a box closed once the
// program has ended.
void Win32Backend::RunLibraryWork() {
    // The box's answer may come from a pad; Windows' other loops read none.
    if (boxes_ > 0) PollPads(false);
    const DueWork work = RunLoopWork();
    HWND timerWindow = static_cast<HWND>(loopTimerWindow_);
    if (timerWindow == nullptr) return;
    if (work.ended) {
        // The system box is the owner's last active popup.
        HWND popup = GetLastActivePopup(timerWindow);
        if (popup != nullptr && popup != timerWindow) PostMessageW(popup, WM_COMMAND, IDOK, 0);
        return;
    }
    UINT period = kOwnLoopIdlePeriod;
    if (work.next) {
        const Millis now = Now();
        period =
            *work.next > now ? static_cast<UINT>(std::min<Millis>(*work.next - now, period)) : 1;
    }
    if (boxes_ > 0 && pads_->NextWake())
        period = std::min<UINT>(period, static_cast<UINT>(PolledPads::kPollInterval));
    SetTimer(timerWindow, kOwnLoopTimer, period, nullptr);
}

}  // namespace vcl
