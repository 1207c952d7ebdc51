// The Win32 backend's message boxes: the system's own MessageBoxW, owned by
// the form, with the library's due ticks and paints run from inside the
// box's own loop, so that a running game goes on behind it.
#include "vcl/System.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

std::optional<int> Win32Backend::ShowSystemBox(WindowId owner, const std::string& caption,
                                               const std::string& text, unsigned flags) {
    Window* window = Find(owner);
    HWND ownerHwnd = window != nullptr ? window->hwnd : nullptr;
    if (window != nullptr) BeginOwnLoop(*window);
    const int answer = MessageBoxW(ownerHwnd, Utf16(text).c_str(), Utf16(caption).c_str(),
                                   flags | MB_SETFOREGROUND);
    // The owner may have gone while the box was open (a close handled by the
    // library's work in the box's loop).
    if (Window* still = Find(owner)) EndOwnLoop(*still);
    if (answer == 0) throw Exception(SystemError("Cannot show a message box"));
    return answer;
}

void Win32Backend::RunLibraryWork() {
    if (loopWork_) loopWork_();
}

}  // namespace vcl
