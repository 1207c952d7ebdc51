// Gamepads and gestures turned into arrow keys (PlayInput.h).
#include "vcl/backend/PlayInput.h"

#include <cstdlib>

#include "vcl/Keys.h"

namespace vcl {

namespace {

// The stick's axes are numbered after every control, as sources of a key.
constexpr int kStickBase = kPadControls;

VirtualKey KeyOf(PadControl control) {
    switch (control) {
        case PadControl::Left:
            return VK_LEFT;
        case PadControl::Right:
            return VK_RIGHT;
        case PadControl::Up:
        case PadControl::South:  // turns, as Up does
            return VK_UP;
        case PadControl::Down:
        case PadControl::East:  // drops, as Down does
            return VK_DOWN;
    }
    // All six enumerators return above, so only a value outside the enum gets here, and 0 stands
    // for no key.
    return 0;
}

// The face buttons a message box answers to.
PadButton FaceOf(int control) {
    return control == static_cast<int>(PadControl::South)  ? PadButton::South
           : control == static_cast<int>(PadControl::East) ? PadButton::East
                                                           : PadButton::None;
}

InputEvent KeyEvent(InputKind kind, WindowId window, VirtualKey key) {
    InputEvent event;
    event.kind = kind;
    event.window = window;
    event.key = key;
    return event;
}

}  // namespace

void PadModel::Button(int pad, PadControl control, bool down, WindowId window, Millis now,
                      std::vector<InputEvent>& out) {
    const Source source{pad, static_cast<int>(control)};
    // Events the caller already had in `out` keep their marks: only those from this index on are
    // this call's own.
    const std::size_t first = out.size();
    if (down) {
        // Letting a second down through would send another KeyDown and start the repeat delay
        // afresh.
        if (held_.count(source) != 0) return;  // already down
        Press(source, KeyOf(control), window, now, out);
    } else {
        Release(source, window, out);
    }
    for (std::size_t i = first; i < out.size(); ++i) out[i].pad = FaceOf(source.second);
}

void PadModel::Stick(int pad, int axis, int value, WindowId window, Millis now,
                     std::vector<InputEvent>& out) {
    // Other axes of the pad press nothing.
    if (axis != 0 && axis != 1) return;
    const Source source{pad, kStickBase + axis};
    // A value of 0 counts as right or down here, which does no harm: a reach of 0 is below both
    // thresholds, so it can only let a key go.
    const VirtualKey toward =
        axis == 0 ? (value < 0 ? VK_LEFT : VK_RIGHT) : (value < 0 ? VK_UP : VK_DOWN);
    auto held = held_.find(source);
    const int reach = std::abs(value);
    // From rest, 13000 presses nothing; after 16000 has pressed the key, 13000 keeps it held and
    // 11999 lets it go.
    if (held != held_.end() && held->second == toward && reach >= PlayTuning::kStickRelease) return;
    // Must come before the press, as a source has one entry in held_. A jump from -20000 to 20000
    // sends Left up, then Right down; pressing first would overwrite Left and its KeyUp would be
    // lost.
    if (held != held_.end()) Release(source, window, out);
    if (reach >= PlayTuning::kStickPress) Press(source, toward, window, now, out);
}

void PadModel::Poll(int pad, const State& state, WindowId window, Millis now,
                    std::vector<InputEvent>& out) {
    // A pad polled for the first time gets a blank state here, so whatever it already holds is
    // reported as newly pressed.
    State& last = polled_[pad];
    for (int c = 0; c < kPadControls; ++c)
        if (state.pressed[c] != last.pressed[c])
            Button(pad, static_cast<PadControl>(c), state.pressed[c], window, now, out);
    for (int axis = 0; axis < 2; ++axis)
        if (state.stick[axis] != last.stick[axis])
            Stick(pad, axis, state.stick[axis], window, now, out);
    last = state;
}

void PadModel::Gone(int pad, WindowId window, std::vector<InputEvent>& out) {
    for (auto it = held_.begin(); it != held_.end();) {
        // The iterator steps on before Release erases this entry; erasing from a map leaves
        // iterators to the other entries valid.
        const Source source = (it++)->first;
        if (source.first != pad) continue;
        const std::size_t first = out.size();
        Release(source, window, out);
        for (std::size_t i = first; i < out.size(); ++i) out[i].pad = FaceOf(source.second);
    }
    // A pad that comes back under the same number is compared with a blank state again.
    polled_.erase(pad);
}

void PadModel::Press(Source source, VirtualKey key, WindowId window, Millis now,
                     std::vector<InputEvent>& out) {
    // Recorded even when there is no window, so that the later release finds its entry and a
    // repeated down is still recognised.
    held_[source] = key;
    repeating_ = source;
    repeatWindow_ = window;
    nextRepeat_ = now + PlayTuning::kRepeatDelay;
    if (window != kNoWindow) out.push_back(KeyEvent(InputKind::KeyDown, window, key));
}

void PadModel::Release(Source source, WindowId window, std::vector<InputEvent>& out) {
    auto it = held_.find(source);
    if (it == held_.end()) return;
    const VirtualKey key = it->second;
    held_.erase(it);
    // Only the newest press repeats. Once it is let go, an older key still held does not take the
    // repeat over.
    if (repeating_ == source) repeating_.reset();
    if (window != kNoWindow) out.push_back(KeyEvent(InputKind::KeyUp, window, key));
}

std::optional<Millis> PadModel::NextRepeat() const {
    if (!repeating_) return std::nullopt;
    return nextRepeat_;
}

void PadModel::Repeat(Millis now, std::vector<InputEvent>& out) {
    if (!repeating_ || now < nextRepeat_) return;
    // Counted from `now`, not from the missed time: a repeat due at 400 but asked for at 1000
    // gives one event, and the next is due at 1040. It is set before the window check so that
    // NextRepeat moves on even when nothing is sent.
    nextRepeat_ = now + PlayTuning::kRepeatInterval;
    if (repeatWindow_ == kNoWindow) return;
    // The lookup cannot fail: Press sets repeating_ along with its entry in held_, and Release
    // clears it when that entry goes.
    InputEvent down = KeyEvent(InputKind::KeyDown, repeatWindow_, held_.at(*repeating_));
    down.repeat = true;
    down.pad = FaceOf(repeating_->second);
    out.push_back(down);
}

void TouchGestures::Down(int x, int y, Millis now) {
    active_ = true;
    moved_ = flicked_ = false;
    startX_ = anchorX_ = x;
    startY_ = y;
    start_ = now;
}

std::vector<VirtualKey> TouchGestures::Move(int x, int y, Millis now) {
    std::vector<VirtualKey> keys;
    if (!active_) return keys;
    // Once set, this stays for the whole touch, so a finger that wanders off and returns to its
    // start is no tap.
    if (std::abs(x - startX_) >= PlayTuning::kTapSlop ||
        std::abs(y - startY_) >= PlayTuning::kTapSlop)
        moved_ = true;
    // The anchor moves by whole columns and the rest of the travel carries over. From 100 to 137
    // gives two Rights and leaves the anchor at 130; the next Right comes at 145, the first Left
    // at 115.
    for (; x - anchorX_ >= PlayTuning::kDragColumn; anchorX_ += PlayTuning::kDragColumn)
        keys.push_back(VK_RIGHT);
    for (; anchorX_ - x >= PlayTuning::kDragColumn; anchorX_ -= PlayTuning::kDragColumn)
        keys.push_back(VK_LEFT);
    const int down = y - startY_;
    // Measured from where the touch began, not from the anchor: 45 down and 10 across within 300
    // ms is a flick, 45 down and 50 across is not.
    if (!flicked_ && now - start_ <= PlayTuning::kFlickTime && down >= PlayTuning::kFlickDistance &&
        down > std::abs(x - startX_)) {
        flicked_ = true;
        keys.push_back(VK_DOWN);
    }
    return keys;
}

std::vector<VirtualKey> TouchGestures::Up(int x, int y, Millis now) {
    // The last stretch of travel goes through Move first, since it may still set moved_ and so
    // rule out the tap tested next.
    std::vector<VirtualKey> keys = Move(x, y, now);
    if (active_ && !moved_ && now - start_ < PlayTuning::kTapTime) keys.push_back(VK_UP);
    active_ = false;
    return keys;
}

}  // namespace vcl
