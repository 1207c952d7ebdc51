// The backend's timers and loops: a clock accurate enough for a 17 ms tick,
// the wait for input or the next due time, and the library's due work run
// from inside Windows' own modal loops (a frame dragged or sized, the system
// menu, a system box). <mmsystem.h> needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <climits>

#include "vcl/System.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

Millis Win32Backend::Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const std::int64_t ticks = counter.QuadPart;
    return static_cast<Millis>(ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_);
}

std::optional<InputEvent> Win32Backend::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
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
        DWORD timeout = INFINITE;
        if (deadline) {
            const Millis now = Now();
            if (now >= *deadline) return std::nullopt;
            timeout = static_cast<DWORD>(std::min<Millis>(*deadline - now, INFINITE - 1));
        }
        WaitUntilInputOr(timeout);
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
        raisedResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    if (waitTimer_ == nullptr) throw Exception(SystemError("Cannot make the wait's timer"));
}

void Win32Backend::StopTimers() {
    if (raisedResolution_) timeEndPeriod(1);
    raisedResolution_ = false;
    if (waitTimer_ != nullptr) CloseHandle(waitTimer_);
    waitTimer_ = nullptr;
}

void Win32Backend::WaitUntilInputOr(unsigned long milliseconds) {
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
    SetTimer(timerWindow, kOwnLoopTimer, period, nullptr);
}

}  // namespace vcl
