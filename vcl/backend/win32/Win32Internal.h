// What the Win32 backend's files share: the window's native state and a few
// conversions. Included only by the backend's own files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "vcl/backend/win32/Win32Backend.h"

namespace vcl {

struct Win32Backend::Window {
    WindowId id = kNoWindow;
    HWND hwnd = nullptr;
    WindowDesc desc;
    DWORD style = 0, exStyle = 0;
    int scale = 1;  // every library pixel is scale x scale on screen
    // The DIB section the window shows: client size times the scale.
    HDC surfaceDc = nullptr;
    HBITMAP surface = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    std::uint32_t* bits = nullptr;  // 0xAARRGGBB, top-down
    int surfaceWidth = 0, surfaceHeight = 0;
    bool fresh = true;           // nothing drawn in the surface yet
    bool trackingLeave = false;  // TrackMouseEvent asked for WM_MOUSELEAVE
    unsigned buttons = 0;        // mouse buttons down, as ShiftBits
    HICON bigIcon = nullptr, smallIcon = nullptr;
    WindowId owner = kNoWindow;
    bool ownerDisabled = false;
};

// The window class of every window of the backend.
inline constexpr wchar_t kWindowClass[] = L"KirpalWindow";

// UTF-8 to UTF-16 and back; invalid input gives what the system makes of it.
std::wstring Utf16(const std::string& text);
std::string Utf8(const wchar_t* text);

// "what: the system's message for GetLastError()".
std::string SystemError(const std::string& what);

// The current state of Shift, Ctrl and Alt as ShiftBits.
unsigned KeyboardBits();

}  // namespace vcl
