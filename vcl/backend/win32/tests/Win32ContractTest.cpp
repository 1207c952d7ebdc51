// The backend contract (tests/contract/BackendContract.h) on the Win32
// backend, on Windows or under Wine with an X display. The harness looks at
// the windows through User32 and GDI, as another part of the program could:
// the presented pixels are copied out of the window's device context. Keys
// are pressed with SendInput, as the keyboard presses them: they go to
// whichever window has the focus and take TranslateMessage's and the
// window procedure's way; a click is SendInput's too, at the screen's point,
// so that the system (and under Wine the window manager) takes it as the
// player's. The close request is the frame's close button's system command.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/contract/BackendContract.h"
#include "vcl/backend/win32/Win32Backend.h"

// <windows.h> goes last: its macros break the headers above. Its VK_ macros
// have the library's values.
#include <windows.h>

namespace {

using vcl::VirtualKey;
using vcl::WindowId;
using vcl::WinRect;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// Under Wine the windows are an X server's: without a display there are
// none to look at. Windows itself always has its desktop.
bool WineWithoutDisplay() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    const char* display = std::getenv("DISPLAY");
    return wine && (display == nullptr || *display == 0);
}

// The keys of the cursor block are extended keys; a press of one without
// the flag would be the number pad's.
bool Extended(VirtualKey key) {
    switch (key) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_HOME:
            return true;
        default:
            return false;
    }
}

class Win32Harness : public contract::Harness {
public:
    std::unique_ptr<vcl::Backend> Make(std::string* why) override {
        if (WineWithoutDisplay()) {
            *why = "Wine has no X display (DISPLAY is not set)";
            return nullptr;
        }
        // The designed size, whatever the monitor's DPI.
        _putenv_s("KIRPAL_SCALE", "1");
        auto made = std::make_unique<vcl::Win32Backend>();
        backend_ = made.get();
        return made;
    }

    std::string Caption(WindowId id) override {
        const HWND window = H(id);
        if (window == nullptr) return {};
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        return Utf8(text);
    }
    bool Shown(WindowId id) override {
        const HWND window = H(id);
        return window != nullptr && IsWindow(window) && IsWindowVisible(window);
    }
    bool Exists(WindowId id) override {
        const HWND window = H(id);
        return window != nullptr && IsWindow(window);
    }
    // Copied out of the window's client area into a bitmap of known layout
    // (top-down, 0x00RRGGBB), whatever the screen's format.
    std::vector<std::uint32_t> ReadBack(WindowId id, const WinRect& rect) override {
        std::vector<std::uint32_t> pixels;
        const HWND window = H(id);
        if (window == nullptr) return pixels;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = rect.Width();
        info.bmiHeader.biHeight = -rect.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(window);
        HDC copy = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (copy != nullptr && bitmap != nullptr) {
            HGDIOBJ previous = SelectObject(copy, bitmap);
            if (BitBlt(copy, 0, 0, rect.Width(), rect.Height(), screen, rect.left, rect.top,
                       SRCCOPY)) {
                GdiFlush();
                const auto* rows = static_cast<const std::uint32_t*>(bits);
                for (int i = 0; i < rect.Width() * rect.Height(); ++i)
                    pixels.push_back(rows[i] & 0xFFFFFF);
            }
            SelectObject(copy, previous);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (copy != nullptr) DeleteDC(copy);
        ReleaseDC(window, screen);
        return pixels;
    }

    // The system sends the keys to the window that has the focus.
    void PressKey(WindowId, VirtualKey key) override { Send(key, false); }
    void ReleaseKey(WindowId, VirtualKey key) override { Send(key, true); }
    // A key pressed again while down is the keyboard's auto-repeat: the
    // system marks it as a repeat of the key it knows is down.
    void HoldKey(WindowId, VirtualKey key) override {
        for (int i = 0; i < 3; ++i) Send(key, false);
        Send(key, true);
    }
    // What the frame's close button sends.
    void RequestClose(WindowId id) override { PostMessageW(H(id), WM_SYSCOMMAND, SC_CLOSE, 0); }
    // The pointer moved to the point on the primary screen, whose absolute
    // coordinates run from 0 to 65535 edge to edge, and the left button
    // pressed and let go there.
    void Click(WindowId id, int x, int y) override {
        POINT at{x, y};
        ASSERT_TRUE(ClientToScreen(H(id), &at)) << "window " << id << " has no client area";
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        INPUT inputs[3] = {};
        for (INPUT& input : inputs) input.type = INPUT_MOUSE;
        inputs[0].mi.dx = MulDiv(at.x, 65535, width - 1);
        inputs[0].mi.dy = MulDiv(at.y, 65535, height - 1);
        inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ASSERT_EQ(SendInput(3, inputs, sizeof inputs[0]), 3u) << "click not sent";
    }

    // The system's box: a dialog of its own class, owned by the owner's
    // window, which takes no input meanwhile.
    bool BoxModalFor(WindowId owner) override {
        Boxes boxes{H(owner), 0, nullptr};
        if (boxes.owner == nullptr || IsWindowEnabled(boxes.owner)) return false;
        EnumThreadWindows(GetCurrentThreadId(), &CountBox, reinterpret_cast<LPARAM>(&boxes));
        return boxes.count == 1;
    }
    void AnswerBox() override {
        Send(VK_RETURN, false);
        Send(VK_RETURN, true);
    }
    // The keys go to the foreground window's focus: the box must be in
    // front, with the focus on it or on one of its buttons.
    bool BoxHasKeyboard(WindowId owner) override {
        Boxes boxes{H(owner), 0, nullptr};
        if (boxes.owner == nullptr) return false;
        EnumThreadWindows(GetCurrentThreadId(), &CountBox, reinterpret_cast<LPARAM>(&boxes));
        if (boxes.count != 1 || boxes.box == nullptr) return false;
        const HWND focus = GetFocus();
        return GetForegroundWindow() == boxes.box &&
               (focus == boxes.box || IsChild(boxes.box, focus));
    }
    bool RunsBoxes() const override { return true; }

    // Generous: the machine may be busy with other programs, and Wine's
    // server sits between the program and the X server.
    vcl::Millis Lateness() const override { return 250; }

private:
    struct Boxes {
        HWND owner;
        int count;
        HWND box;  // the last one counted
    };
    static BOOL CALLBACK CountBox(HWND window, LPARAM param) {
        auto* boxes = reinterpret_cast<Boxes*>(param);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
            GetWindow(window, GW_OWNER) == boxes->owner) {
            ++boxes->count;
            boxes->box = window;
        }
        return TRUE;
    }

    // The window behind an id, remembered so that a destroyed one can still
    // be asked about; null for one never seen alive.
    HWND H(WindowId id) {
        if (backend_ != nullptr)
            if (void* native = backend_->NativeWindow(id)) known_[id] = static_cast<HWND>(native);
        auto it = known_.find(id);
        return it == known_.end() ? nullptr : it->second;
    }

    void Send(VirtualKey key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(key);
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u) << "key " << key << " not sent";
    }

    vcl::Win32Backend* backend_ = nullptr;
    std::map<WindowId, HWND> known_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(contract, BackendContract,
                         testing::Values(contract::HarnessCase{
                             "win32",
                             [] { return std::unique_ptr<contract::Harness>(new Win32Harness); }}),
                         contract::CaseName);
