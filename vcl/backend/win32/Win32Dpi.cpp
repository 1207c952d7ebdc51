// What only Windows needs for the factor and the place of each window: the
// monitor's DPI and work area, and the frame around a client area at a DPI.
#include <windows.h>

#include <cstdio>

#include "vcl/System.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

namespace {

// Functions of Windows 10 that older systems (and some Wine versions) lack,
// found at run time so that the program still starts there.
template <typename Function>
Function Optional(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = LoadLibraryW(module);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

unsigned MonitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpi = Optional<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (getDpi != nullptr && getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0)
        return y;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

// How far the frame reaches beyond the client area on each side, at a DPI
// (left and top negative).
RECT FrameInsets(DWORD style, DWORD exStyle, unsigned dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = Optional<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT r{0, 0, 0, 0};
    if (adjust == nullptr || !adjust(&r, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return r;
}

// The outer size of a frame around a client area, at a DPI.
SIZE FrameSize(DWORD style, DWORD exStyle, int clientWidth, int clientHeight, unsigned dpi) {
    const RECT insets = FrameInsets(style, exStyle, dpi);
    return SIZE{clientWidth + insets.right - insets.left,
                clientHeight + insets.bottom - insets.top};
}

}  // namespace

// The factor for a monitor: its DPI over 96 (or KIRPAL_SCALE, GDK_SCALE),
// lowered until the whole frame fits the work area; a factor asked for that
// does not fit is told on standard error.
int Win32Backend::ScaleForMonitor(const Window& window, unsigned dpi, const RECT& work) {
    const RECT inside = FrameInsets(window.style, window.exStyle, dpi);
    FrameExtents extents{-inside.left, inside.right, -inside.top, inside.bottom};
    const std::string dpiText = std::to_string(dpi);
    std::string warning;
    const int k = ChooseScale(ScaleHintsFromEnvironment(dpiText.c_str()),
                              WinRect{work.left, work.top, work.right, work.bottom},
                              window.desc.clientWidth, window.desc.clientHeight, extents, &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    return k;
}

// The factor and the frame's place: the monitor's DPI over 96, lowered until
// the whole frame fits the work area; the frame at the designed place times
// the factor (an owned box centred over its owner), moved into the work area.
void Win32Backend::PlaceOnMonitor(Window& window, int* left, int* top, int* width, int* height) {
    const WindowDesc& desc = window.desc;
    const Window* owner = Find(window.owner);
    RECT ownerRect{};
    if (owner != nullptr) GetWindowRect(owner->hwnd, &ownerRect);
    const POINT at = owner != nullptr ? POINT{ownerRect.left, ownerRect.top} : POINT{*left, *top};
    HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    const unsigned dpi = MonitorDpi(monitor);
    int k = owner != nullptr ? owner->scale : ScaleForMonitor(window, dpi, work);
    const SIZE frame =
        FrameSize(window.style, window.exStyle, desc.clientWidth * k, desc.clientHeight * k, dpi);
    window.scale = k;
    *width = frame.cx;
    *height = frame.cy;
    if (owner != nullptr && desc.centerOnOwner) {
        *left = (ownerRect.left + ownerRect.right - frame.cx) / 2;
        *top = (ownerRect.top + ownerRect.bottom - frame.cy) / 2;
    } else {
        *left = desc.left * k;
        *top = desc.top * k;
    }
    FitFrame(WinRect{work.left, work.top, work.right, work.bottom}, frame.cx, frame.cy, left, top);
}

// The window moved to a monitor of another DPI: a new factor for it, the
// size Windows suggests for the frame, and everything drawn anew.
void Win32Backend::OnDpiChanged(Window& window, unsigned dpi, const void* suggested) {
    const RECT* r = static_cast<const RECT*>(suggested);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), &info);
    const int k = ScaleForMonitor(window, dpi, info.rcWork);
    if (k != window.scale) {
        window.scale = k;
        MakeSurface(window);
    }
    const SIZE frame = FrameSize(window.style, window.exStyle, window.desc.clientWidth * k,
                                 window.desc.clientHeight * k, dpi);
    SetWindowPos(window.hwnd, nullptr, r->left, r->top, frame.cx, frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InputEvent expose;
    expose.kind = InputKind::Expose;
    expose.window = window.id;
    Push(expose);
}

}  // namespace vcl
