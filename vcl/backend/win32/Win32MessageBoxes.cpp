// The Win32 backend's message boxes: the system's own MessageBoxW, owned by
// the form, with the library's due ticks and paints run from inside the
// box's own loop, so that a running game goes on behind it, and the pads
// read for its answer as the library's own box takes theirs.
#include "vcl/System.h"
#include "vcl/backend/win32/Win32Internal.h"

namespace vcl {

std::optional<int> Win32Backend::RunBox(const BoxDesc& box) {
    Window* window = Find(box.owner);
    HWND ownerHwnd = window != nullptr ? window->hwnd : nullptr;
    if (window != nullptr) BeginOwnLoop(*window);
    // The box's loop sends the owner's timer messages on to it, so the
    // library's ticks and paints go on behind the box, and the pads are
    // read for its answer.
    ++boxes_;
    const int answer = MessageBoxW(ownerHwnd, Utf16(box.text).c_str(), Utf16(box.caption).c_str(),
                                   box.flags | MB_SETFOREGROUND);
    --boxes_;
    // The owner may have gone while the box was open.
    if (Window* still = Find(box.owner)) EndOwnLoop(*still);
    if (answer == 0) throw Exception(SystemError("Cannot show a message box"));
    return answer;
}

}  // namespace vcl
