// The headless backend's input: the script of timed input events, as a test
// writes it.
#include <algorithm>

#include "vcl/backend/headless/HeadlessBackend.h"

namespace vcl {

// Builds input events and files them in the script, which is sorted by due time. Posting goes
// through this method, which raises a past time to the present: with the clock at 1000, an event
// asked for at 400 is due at 1000. Events with equal times keep the order they were added in, so a
// press and its release can share one moment.
void HeadlessBackend::At(Millis time, const InputEvent& event) {
    script_.emplace(std::max(time, now_), event);
}

InputEvent HeadlessBackend::KeyEvent(WindowId window, VirtualKey key, unsigned shift, bool repeat) {
    InputEvent e;
    e.kind = InputKind::KeyDown;
    e.window = window;
    e.key = key;
    e.shift = shift;
    e.repeat = repeat;
    return e;
}

InputEvent HeadlessBackend::MouseEvent(InputKind kind, WindowId window, int x, int y) {
    InputEvent e;
    e.kind = kind;
    e.window = window;
    e.x = x;
    e.y = y;
    // A press carries its button; moves and releases keep the default shift.
    if (kind == InputKind::MouseDown) e.shift = kLeftButton;
    return e;
}

void HeadlessBackend::KeyDown(WindowId window, VirtualKey key, unsigned shift, bool repeat) {
    InputEvent e = KeyEvent(window, key, shift, repeat);
    Post(e);
    // The release reuses the press's key and shift, is taken after it, and never counts as a
    // repeat.
    e.kind = InputKind::KeyUp;
    e.repeat = false;
    Post(e);
}

void HeadlessBackend::MouseMove(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseMove, window, x, y));
}

void HeadlessBackend::MouseDown(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseDown, window, x, y));
}

void HeadlessBackend::MouseUp(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseUp, window, x, y));
}

void HeadlessBackend::ClickAt(Millis time, WindowId window, int x, int y) {
    // The order matters: all three fall on the same time and are delivered as listed.
    for (InputKind kind : {InputKind::MouseMove, InputKind::MouseDown, InputKind::MouseUp})
        At(time, MouseEvent(kind, window, x, y));
}

InputEvent HeadlessBackend::CloseEvent(WindowId window) {
    InputEvent e;
    e.kind = InputKind::Close;
    e.window = window;
    return e;
}

void HeadlessBackend::Close(WindowId window) {
    Post(CloseEvent(window));
}

}  // namespace vcl
