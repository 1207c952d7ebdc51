// The Win32 backend's input: window messages translated to the library's
// input. <dbt.h> needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <dbt.h>
#include <windowsx.h>
// clang-format on

#include <algorithm>

#include "vcl/System.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

unsigned KeyboardBits() {
    unsigned bits = 0;
    if (GetKeyState(VK_SHIFT) < 0) bits |= kShift;
    if (GetKeyState(VK_CONTROL) < 0) bits |= kCtrl;
    if (GetKeyState(VK_MENU) < 0) bits |= kAlt;
    return bits;
}

void Win32Backend::PushMouse(Window& window, InputKind kind, MouseButton button,
                             std::intptr_t lParam) {
    InputEvent input;
    input.kind = kind;
    input.window = window.id;
    input.x = DesignedPosition(GET_X_LPARAM(lParam), window.scale);
    input.y = DesignedPosition(GET_Y_LPARAM(lParam), window.scale);
    input.button = button;
    input.shift = KeyboardBits() | window.buttons;
    Push(input);
}

namespace {

// The library's button and its bit for a button message, if it is one.
bool ButtonOf(unsigned message, MouseButton* button, unsigned* bit, bool* down) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            *button = MouseButton::Left;
            *bit = kLeftButton;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
            *button = MouseButton::Right;
            *bit = kRightButton;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_MBUTTONUP:
            *button = MouseButton::Middle;
            *bit = kMiddleButton;
            break;
        default:
            return false;
    }
    *down = message != WM_LBUTTONUP && message != WM_RBUTTONUP && message != WM_MBUTTONUP;
    return true;
}

}  // namespace

// The window procedure's work: input for the library first, then what the
// window itself must answer; the rest is the system's.
std::intptr_t Win32Backend::HandleMessage(Window& window, unsigned message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    if (TakeMouse(window, message, lParam) || TakeKey(window, message, wParam, lParam)) return 0;
    if (const std::optional<std::intptr_t> answer =
            TakeWindowMessage(window, message, wParam, lParam))
        return *answer;
    return static_cast<std::intptr_t>(DefWindowProcW(window.hwnd, message, wParam, lParam));
}

bool Win32Backend::TakeMouse(Window& window, unsigned message, std::intptr_t lParam) {
    HWND hwnd = window.hwnd;
    MouseButton button = MouseButton::Left;
    unsigned bit = 0;
    bool down = false;
    if (ButtonOf(message, &button, &bit, &down)) {
        // The window keeps the pointer while a button is held, so that the
        // release comes here even outside it.
        if (down) {
            if (window.buttons == 0) SetCapture(hwnd);
            window.buttons |= bit;
        } else {
            window.buttons &= ~bit;
            if (window.buttons == 0 && GetCapture() == hwnd) ReleaseCapture();
        }
        PushMouse(window, down ? InputKind::MouseDown : InputKind::MouseUp, button, lParam);
        return true;
    }
    switch (message) {
        case WM_MOUSEMOVE:
            if (!window.trackingLeave) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                window.trackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            PushMouse(window, InputKind::MouseMove, MouseButton::Left, lParam);
            return true;
        case WM_MOUSELEAVE: {
            window.trackingLeave = false;
            InputEvent leave;
            leave.kind = InputKind::MouseLeave;
            leave.window = window.id;
            Push(leave);
            return true;
        }
        case WM_CAPTURECHANGED:
            // Another window took the pointer (a box opened): the buttons
            // held are released as far as this window knows.
            if (reinterpret_cast<HWND>(lParam) != hwnd) window.buttons = 0;
            return true;
        default:
            return false;
    }
}

// Keys as they are: Windows' virtual-key codes are the library's. Alt+F4
// and the system menu's keys (WM_SYS*) reach the library and stay the
// system's too.
bool Win32Backend::TakeKey(Window& window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    if (!system && message != WM_KEYDOWN && message != WM_KEYUP) return false;
    const bool isDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    InputEvent input;
    input.window = window.id;
    input.kind = isDown ? InputKind::KeyDown : InputKind::KeyUp;
    input.key = static_cast<VirtualKey>(wParam);
    input.shift = KeyboardBits() | window.buttons;
    // Bit 30: the key was down before, so this is an auto-repeat.
    input.repeat = isDown && (lParam & (1 << 30)) != 0;
    Push(input);
    return !system;
}

std::optional<std::intptr_t> Win32Backend::TakeWindowMessage(Window& window, unsigned message,
                                                             std::uintptr_t wParam,
                                                             std::intptr_t lParam) {
    InputEvent input;
    input.window = window.id;
    switch (message) {
        case WM_CLOSE:
            // A request; the library decides, and destroys the window.
            input.kind = InputKind::Close;
            Push(input);
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) Resized(window, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_PAINT:
            PaintFromSurface(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the surface covers the whole client area
        case WM_DPICHANGED:
            OnDpiChanged(window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            BeginOwnLoop(window);
            return 0;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            EndOwnLoop(window);
            return 0;
        case WM_TIMER:
            if (wParam != kOwnLoopTimer) return std::nullopt;
            RunLibraryWork();
            return 0;
        case WM_DEVICECHANGE:
            // Sent to every top-level window when a device comes or goes,
            // a pad perhaps; the system's answer stays the default one.
            if (wParam == DBT_DEVNODES_CHANGED) PadsChanged();
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// A new client size: a surface of it, and the library told in whole
// designed pixels, rounded up so that it draws every screen pixel.
void Win32Backend::Resized(Window& window, int width, int height) {
    InputEvent input;
    input.kind = InputKind::Resize;
    input.window = window.id;
    input.x = DesignedSize(width, window.scale);
    input.y = DesignedSize(height, window.scale);
    if (input.x <= 0 || input.y <= 0) return;
    if (input.x == window.desc.clientWidth && input.y == window.desc.clientHeight) return;
    window.desc.clientWidth = input.x;
    window.desc.clientHeight = input.y;
    MakeSurface(window);
    Push(input);
}

}  // namespace vcl
