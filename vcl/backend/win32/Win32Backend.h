// Real windows on Windows: User32 windows with the designed frame, the
// library drawing straight into each window's DIB section, GDI copying the
// presented rectangles, window messages translated to the library's input
// (the key codes are Windows' own virtual-key codes already), gamepads read
// through XInput while one is connected (Win32Pads.h), and waiting in
// MsgWaitForMultipleObjectsEx until the next due timer.
//
// This backend is a library of its own (vcl_win32), the only code besides
// app/ and vcl/platform/Win32Platform.cpp that includes <windows.h>. The
// program gets it from OpenProgramBackend (Win32Program.cpp).
//
// What it can do beyond every backend (Backend::Capabilities): close
// requests, the system's own message boxes, drawing in the window's DIB
// section (at factor 1). The title bar is Windows' own, which the
// library's measure matches, so it is not measured.
//
// Its files split by concern, as the other backends' do:
//   Win32Window.cpp        the window class; windows and their properties
//                          (create, destroy, show, caption, icon, placing)
//   Win32Input.cpp         window messages translated to the library's
//                          input
//   Win32Present.cpp       the DIB sections, presenting and WM_PAINT
//   Win32MessageBoxes.cpp  the system's own message box
//   Win32Loop.cpp          the clock, the timers (the timer resolution, the
//                          wait for input or the next due time) and the library's
//                          work run from inside Windows' own modal loops
//                          (moving, sizing, the system menu, a system box);
//                          the gamepads read while it waits
//   Win32Pads.cpp          XInput's gamepads, found at run time, and their
//                          polling
//   Win32Dpi.cpp           the monitor's DPI and work area: the factor and
//                          the place of each window
//   Win32Program.cpp       the program's backend
//
// What the platform gives rather than this code: the frame and its buttons,
// the system menu, Alt+F4, the message boxes' look and their keys.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vcl/backend/Backend.h"
#include "vcl/backend/win32/Win32Pads.h"

namespace vcl {

constexpr unsigned kWin32Capabilities = kCloseRequests | kOwnBoxes | kDrawingInPlace;

class Win32Backend : public Backend {
public:
    unsigned Capabilities() const override { return kWin32Capabilities; }

    // Registers the window class and, where the system has no
    // high-resolution waitable timer, raises the timer resolution (given
    // back in the destructor). Throws EInvalidOperation while another
    // Win32Backend exists: the window procedure reaches the one backend.
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    // Win32Window.cpp
    WindowId NewWindow(const WindowDesc& desc) override;
    void DeleteWindow(WindowId id) override;
    void SetWindowVisible(WindowId id, bool visible) override;
    void SetCaption(WindowId id, const std::string& caption) override;
    // The native window behind an id (an HWND), null for unknown ids; for
    // tests that look at the real window.
    void* NativeWindow(WindowId id) const;

    // Win32Present.cpp
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override;
    // The window's DIB section itself at factor 1.
    WindowPixels DrawingPixels(WindowId id, int width, int height) override;

    // Win32MessageBoxes.cpp
    // The system's own box, owned by the window, while the library's due
    // work goes on behind it.
    std::optional<int> RunBox(const BoxDesc& box) override;

    // Win32Loop.cpp
    Millis Now() override;
    // Also reads the gamepads and wakes for them (Win32Pads.h): their keys
    // are the keyboard's, for the window that has it.
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override;

    // For tests, which the program never calls: the pads read from `reader`
    // instead of XInput's (null: none), looked at anew from the next wait.
    void SetPadReader(std::unique_ptr<PadReader> reader);
    // For tests: a clock of the test's own in place of the system's (null:
    // the system's again). It stands still but for the backend's waits,
    // each of which moves it on to the wait's end unless a message is
    // there already (the messages are still the system's), and for the
    // test's own moves.
    struct VirtualClock {
        Millis now = 0;
        long waits = 0;  // the waits that moved it on: the backend's wake-ups
    };
    void UseVirtualClock(VirtualClock* clock) { clock_ = clock; }

    struct Window;
    // The window procedure's way in (Win32Input.cpp); public for the
    // procedure, which is a plain function.
    std::intptr_t HandleMessage(Window& window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam);

private:
    Window* Find(WindowId id) const;
    // Win32Present.cpp
    void MakeSurface(Window& window);
    void FreeSurface(Window& window);
    void PaintFromSurface(Window& window);
    // Win32Loop.cpp
    void StartTimers();
    void StopTimers();
    // Waits until a message arrives or the milliseconds (INFINITE: none)
    // pass.
    void WaitUntilInputOr(unsigned long milliseconds);
    void BeginOwnLoop(Window& window);
    void EndOwnLoop(Window& window);
    void RunLibraryWork();
    // Reads the pads when they are due (or at once when not `whenDue`):
    // their keys for the window that has the keyboard, or inside a system
    // box its answer.
    void PollPads(bool whenDue = true);
    // WM_DEVICECHANGE: a pad may have come or gone.
    void PadsChanged();
    // Ours that has the keyboard focus; none while another program has it.
    WindowId KeyboardWindow() const;
    static constexpr unsigned kOwnLoopTimer = 1;
    // While no library timer runs, a look now and then all the same.
    static constexpr unsigned kOwnLoopIdlePeriod = 1000;
    // Win32Dpi.cpp
    int ScaleForMonitor(const Window& window, unsigned dpi, const struct tagRECT& work);
    void PlaceOnMonitor(Window& window, int* left, int* top, int* width, int* height);
    void OnDpiChanged(Window& window, unsigned dpi, const void* suggested);
    // Win32Input.cpp
    void Push(const InputEvent& event) { queue_.push_back(event); }
    void PushMouse(Window& window, InputKind kind, MouseButton button, std::intptr_t lParam);
    // The window procedure's parts: each takes what it knows and says so.
    bool TakeMouse(Window& window, unsigned message, std::intptr_t lParam);
    bool TakeKey(Window& window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    std::optional<std::intptr_t> TakeWindowMessage(Window& window, unsigned message,
                                                   std::uintptr_t wParam, std::intptr_t lParam);
    void Resized(Window& window, int width, int height);

    std::map<WindowId, std::unique_ptr<Window>> windows_;
    std::deque<InputEvent> queue_;
    WindowId nextId_ = 1;
    void* waitTimer_ = nullptr;  // a HANDLE
    bool raisedResolution_ = false;
    int ownLoops_ = 0;  // Windows' modal loops we are inside
    std::int64_t frequency_ = 1;
    // The window (an HWND) whose timer brings the library's work into
    // Windows' own loops.
    void* loopTimerWindow_ = nullptr;
    int boxes_ = 0;  // system boxes open (RunBox)
    std::unique_ptr<PolledPads> pads_;
    // XInput is looked for at the first wait that waits, once nothing is
    // left to hand out (after the first frame, in a program's start):
    // loading it and the device libraries under it takes milliseconds the
    // window's start should not wait for. A reader set before then stays.
    bool xinputPending_ = true;
    VirtualClock* clock_ = nullptr;
};

}  // namespace vcl
