// The floor for start-up on Windows: a bare program that shows a client area
// of the game's size at the game's place, filled with the board's grey, and
// waits to be closed. It does the system work the game's window needs and
// nothing more: a window class, the game's frame styles, a top-down 32-bit
// DIB section copied to the window with BitBlt in WM_PAINT (as the Win32
// backend presents), and a message loop. It is built as kirpal.exe is (the
// runtime static, no symbols, unused sections gone, the GUI subsystem) and
// carries the game's manifest, so that the system treats both windows alike
// (per-monitor DPI awareness; the common controls it names cost nothing
// measurable before a box is shown).
//   bare_win32          the window, until it is closed
//   bare_win32 hold     no window: keeps Wine's desktop for bench/windows.sh
// With KIRPAL_STARTUP_TRACE=1 it tells its start-up stages on standard error
// through the game's own trace (vcl/StartupTrace.h).
#include <windows.h>

#include <cstring>

#include "vcl/StartupTrace.h"

namespace {

constexpr int kLeft = 289, kTop = 124, kWidth = 390, kHeight = 470;
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

HDC surface = nullptr;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            const RECT& r = paint.rcPaint;
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, surface, r.left, r.top,
                   SRCCOPY);
            EndPaint(hwnd, &paint);
            vcl::TraceStartup(vcl::StartupStage::Presented);  // the first time only
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
    if (std::strcmp(arguments, "hold") == 0) {
        // A thread with a message queue keeps Wine's desktop, which Wine
        // closes a second after its last program ends; Windows always has
        // one. Shows nothing; ended from outside.
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        }
        return 0;
    }
    vcl::TraceStartup(vcl::StartupStage::Main);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    windowClass.lpszClassName = L"BareWindow";
    if (RegisterClassExW(&windowClass) == 0) return 1;
    vcl::TraceStartup(vcl::StartupStage::WindowSystem);

    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    HWND hwnd = CreateWindowExW(kExStyle, windowClass.lpszClassName, L"bare", kStyle, kLeft, kTop,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
    if (hwnd == nullptr) return 1;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(hwnd);
    surface = CreateCompatibleDC(screen);
    HBITMAP pixels = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(hwnd, screen);
    if (surface == nullptr || pixels == nullptr) return 1;
    HGDIOBJ previous = SelectObject(surface, pixels);
    auto* pixel = static_cast<DWORD*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) pixel[i] = 0x808080;
    ShowWindow(hwnd, SW_SHOW);
    vcl::TraceStartup(vcl::StartupStage::Shown);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    SelectObject(surface, previous);
    DeleteObject(pixels);
    DeleteDC(surface);
    return 0;
}
