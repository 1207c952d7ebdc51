// The Win32 backend's window class and its windows with their properties:
// creation, destruction, showing, caption and icon.
#include <algorithm>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

namespace {

// The window procedure reaches the backend through this; there is one.
Win32Backend* g_backend = nullptr;

// Larger than any screen; stops absurd sizes before GDI allocates for them.
constexpr int kMaxWindowSide = 16384;

// CreateWindowExW hands NewWindow's Window pointer to WM_NCCREATE, where it is stored in the
// window's user data; later messages fetch it from there and go to HandleMessage. DeleteWindow
// clears it again.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<Win32Backend::Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        window = static_cast<Win32Backend::Window*>(create->lpCreateParams);
        // Set here because messages reach HandleMessage before CreateWindowExW has returned the
        // handle to NewWindow.
        window->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    // Some messages have no Window to go to: WM_GETMINMAXINFO can come before WM_NCCREATE, and
    // those of DestroyWindow come after DeleteWindow has cleared the pointer.
    if (window == nullptr || g_backend == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return static_cast<LRESULT>(g_backend->HandleMessage(*window, message, wParam, lParam));
}

// Styles of the frames the library asks for: the main window's sizeable
// frame with the system menu and minimise; a message box's fixed dialog
// frame with the system menu only.
void FrameStyles(const WindowDesc& desc, DWORD* style, DWORD* exStyle) {
    *style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    *exStyle = 0;
    if (desc.resizable) *style |= WS_THICKFRAME;
    if (desc.minimizable && !desc.isMessageBox) *style |= WS_MINIMIZEBOX;
    if (desc.maximizable && !desc.isMessageBox) *style |= WS_MAXIMIZEBOX;
    // WS_OVERLAPPED is zero, so the real difference is WS_POPUP and the dialog frame here against
    // the taskbar button that WS_EX_APPWINDOW gives below.
    if (desc.isMessageBox || desc.modalFor != kNoWindow) {
        *style |= WS_POPUP;
        *exStyle |= WS_EX_DLGMODALFRAME;
    } else {
        *style |= WS_OVERLAPPED;
        *exStyle |= WS_EX_APPWINDOW;
    }
}

// An icon of the window's picture, with its alpha.
HICON MakeIcon(const RawImage& image) {
    // The copy below writes as many pixels as the vector holds into a bitmap of width x height, so
    // the two must agree: a 32x32 icon needs exactly 1024. The side limit also keeps the sizes
    // small for GDI.
    if (image.width <= 0 || image.height <= 0 || image.width > 1024 || image.height > 1024 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        throw EInvalidGraphic("The window icon is " + std::to_string(image.width) + "x" +
                              std::to_string(image.height) + " but holds " +
                              std::to_string(image.pixels.size()) + " pixels");
    // The V5 header can name an alpha mask, which the plain BITMAPINFOHEADER cannot. The masks
    // describe pixels of the form 0xAARRGGBB, so they are copied without conversion.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) throw EOutOfResources(SystemError("Cannot make the window icon"));
    std::copy(image.pixels.begin(), image.pixels.end(), static_cast<std::uint32_t*>(bits));
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not the icon was
    // made.
    DeleteObject(colour);
    DeleteObject(mask);
    if (icon == nullptr) throw EOutOfResources(SystemError("Cannot make the window icon"));
    return icon;
}

}  // namespace

// Converts in two passes, the first only measuring. The length is passed explicitly, so no
// terminator is counted: the two bytes of "é" give a string of one unit. A failed measurement
// gives an empty string.
std::wstring Utf16(const std::string& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

// A length of -1 makes the system count the terminator too: "A" measures 2, an empty text 1 and a
// failure 0, hence the test for 1 or less.
std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    // Drops the terminator that the conversion wrote as the last character.
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// Reads the calling thread's last error, so call it straight after the failed call, before another
// one can overwrite the code. An unknown code is given as its number.
std::string SystemError(const std::string& what) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, to be
    // released with LocalFree; it stays null on failure. Inserts are ignored because no arguments
    // are passed for them.
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? Utf8(text) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break, which would spoil a caller's own
    // sentence: "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return what + ": " + message;
}

// g_backend is set last, so a constructor that throws leaves it null and another backend can still
// be tried.
Win32Backend::Win32Backend() {
    if (g_backend != nullptr)
        throw EInvalidOperation("A Win32Backend exists already: there is one window procedure");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without this style the second press of a double click would arrive as a plain button-down
    // message.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    // The program's own icon where the executable carries it.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception(SystemError("Cannot register the window class"));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Kept at 1 or more, so that it can serve as a divisor.
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    StartTimers();
    // With a null reader Poll returns at once and NextWake gives no time, so pads_ can be called
    // while there are no pads.
    pads_ = std::make_unique<PolledPads>(nullptr);
    g_backend = this;
}

// Windows go first, while the backend still stands and because a class cannot be unregistered
// while it has windows. DeleteWindow erases its entry, which ends the loop.
Win32Backend::~Win32Backend() {
    while (!windows_.empty()) DeleteWindow(windows_.begin()->first);
    StopTimers();
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    g_backend = nullptr;
}

// The map holds each Window by unique_ptr, so the pointer stays good while other windows come and
// go, until DeleteWindow erases this one.
Win32Backend::Window* Win32Backend::Find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

void* Win32Backend::NativeWindow(WindowId id) const {
    const Window* window = Find(id);
    return window != nullptr ? window->hwnd : nullptr;
}

// The window enters windows_ only once everything has succeeded, so until then Find does not know
// it, though its messages already arrive. A failure leaves nextId_ unchanged.
WindowId Win32Backend::NewWindow(const WindowDesc& desc) {
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0 || desc.clientWidth > kMaxWindowSide ||
        desc.clientHeight > kMaxWindowSide)
        throw EInvalidOperation("A window of " + std::to_string(desc.clientWidth) + "x" +
                                std::to_string(desc.clientHeight) + " cannot be made");
    auto window = std::make_unique<Window>();
    window->id = nextId_;
    window->desc = desc;
    FrameStyles(desc, &window->style, &window->exStyle);
    // Recorded only when the owner is found, so a stale modalFor does not lead to a missing window
    // below.
    if (const Window* owner = Find(desc.modalFor)) window->owner = owner->id;
    int left = desc.left, top = desc.top, width = 0, height = 0;
    PlaceOnMonitor(*window, &left, &top, &width, &height);
    HWND ownerHwnd = window->owner != kNoWindow ? Find(window->owner)->hwnd : nullptr;
    HWND hwnd = CreateWindowExW(window->exStyle, kWindowClass, Utf16(desc.caption).c_str(),
                                window->style, left, top, width, height, ownerHwnd, nullptr,
                                GetModuleHandleW(nullptr), window.get());
    if (hwnd == nullptr) throw EOutOfResources(SystemError("Cannot create a window"));
    window->hwnd = hwnd;
    // On failure the native window must go before its Window: DestroyWindow still sends messages
    // to it, and the unique_ptr frees it only as the exception leaves.
    try {
        MakeSurface(*window);
        if (desc.icon != nullptr) {
            // One icon serves both sizes. WM_SETICON does not pass ownership, so DeleteWindow
            // destroys it after the window that shows it.
            window->bigIcon = MakeIcon(*desc.icon);
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->bigIcon));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->bigIcon));
        }
    } catch (...) {
        DestroyWindow(hwnd);
        FreeSurface(*window);
        throw;
    }
    const WindowId id = nextId_++;
    // Moving the unique_ptr leaves the Window at the same address, which the native window's user
    // data depends on.
    windows_[id] = std::move(window);
    return id;
}

void Win32Backend::DeleteWindow(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    Window& window = *it->second;
    // The owner is enabled before this window goes; were it still disabled, the system would pass
    // it over and activate some other window, perhaps another program's.
    if (window.ownerDisabled) {
        if (Window* owner = Find(window.owner)) EnableWindow(owner->hwnd, TRUE);
        window.ownerDisabled = false;
    }
    // The procedure no longer reaches a window that is going away.
    SetWindowLongPtrW(window.hwnd, GWLP_USERDATA, 0);
    DestroyWindow(window.hwnd);
    FreeSurface(window);
    if (window.bigIcon != nullptr) DestroyIcon(window.bigIcon);
    windows_.erase(it);
    // Whatever of it still waits in the queue is for nobody now.
    std::erase_if(queue_, [id](const InputEvent& event) { return event.window == id; });
}

// ownerDisabled records that this window disabled its owner, so showing it twice disables the
// owner once, and hiding or deleting it undoes just that.
void Win32Backend::SetWindowVisible(WindowId id, bool visible) {
    Window* window = Find(id);
    if (window == nullptr) return;
    Window* owner = Find(window->owner);
    if (visible) {
        // An owned window is modal: its owner takes no input meanwhile.
        if (owner != nullptr && !window->ownerDisabled) {
            EnableWindow(owner->hwnd, FALSE);
            window->ownerDisabled = true;
        }
        ShowWindow(window->hwnd, SW_SHOW);
        SetForegroundWindow(window->hwnd);
        SetFocus(window->hwnd);
        return;
    }
    // Enabled before the hiding, since a disabled owner could not take the activation or the
    // focus.
    if (owner != nullptr && window->ownerDisabled) {
        EnableWindow(owner->hwnd, TRUE);
        window->ownerDisabled = false;
    }
    // Asked before hiding, which itself moves the foreground. The owner is brought forward only if
    // this window was in front, so that the player's other programs keep the focus.
    const bool hadFocus = GetForegroundWindow() == window->hwnd;
    ShowWindow(window->hwnd, SW_HIDE);
    if (hadFocus && owner != nullptr) {
        SetForegroundWindow(owner->hwnd);
        SetFocus(owner->hwnd);
    }
}

void Win32Backend::SetCaption(WindowId id, const std::string& caption) {
    Window* window = Find(id);
    if (window == nullptr) return;
    window->desc.caption = caption;
    SetWindowTextW(window->hwnd, Utf16(caption).c_str());
}

}  // namespace vcl
