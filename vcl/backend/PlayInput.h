// Play without a keyboard, the same on every backend: a gamepad's d-pad,
// left stick and face buttons, and a finger's gestures, turned into the
// arrow keys a player would press. A backend hands in the raw state (a pad's
// buttons and axes as its window system reports them, or polls them); the
// game sees only key events, so every rule for keys holds for them too.
// Nothing here keeps a clock or talks to a window system: the caller hands
// in the time.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "vcl/backend/Backend.h"

namespace vcl {

// What a player can tune, in one place.
struct PlayTuning {
    // A held direction repeats as a held key does.
    static constexpr Millis kRepeatDelay = 400;
    static constexpr Millis kRepeatInterval = 40;
    // Of a stick's 32767: a direction is held beyond kPress and let go again
    // below kRelease, so that a stick resting near the edge of the dead zone
    // does not chatter.
    static constexpr int kStickPress = 16000;
    static constexpr int kStickRelease = 12000;
    // A finger's travel, in the window's designed pixels: one column a cell
    // (15), a tap moves less than kTapSlop and lasts less than kTapTime, a
    // flick travels kFlickDistance down within kFlickTime, more down than
    // across.
    static constexpr int kDragColumn = 15;
    static constexpr int kTapSlop = 8;
    static constexpr Millis kTapTime = 350;
    static constexpr int kFlickDistance = 40;
    static constexpr Millis kFlickTime = 300;
};

// A standard pad's controls that play: the d-pad, and the south (A on most
// pads) and east (B) face buttons.
enum class PadControl { Left, Right, Up, Down, South, East };
constexpr int kPadControls = 6;

// Gamepads as the arrow keys. The d-pad and the left stick past its dead
// zone are the arrows; south is Up (turns) and east is Down (drops), their
// key events marked with the button, so that a message box takes them as its
// answer instead. The last direction pressed repeats while held, as on a
// keyboard.
class PadModel {
public:
    // A pad's whole state, for a backend that polls: each control pressed or
    // not, and the left stick's axes (across, down) from -32768 to 32767.
    struct State {
        std::array<bool, kPadControls> pressed{};
        std::array<int, 2> stick{};
    };

    // A control of `pad` went down or up. Key events for `window` at `now`
    // are appended to `out`; with no window (kNoWindow) the pad's state is
    // still followed but nothing is sent.
    void Button(int pad, PadControl control, bool down, WindowId window, Millis now,
                std::vector<InputEvent>& out);
    // The left stick's axis (0 across, 1 down) of `pad` moved to `value`.
    void Stick(int pad, int axis, int value, WindowId window, Millis now,
               std::vector<InputEvent>& out);
    // What changed since the pad's last poll, as Button and Stick would.
    void Poll(int pad, const State& state, WindowId window, Millis now,
              std::vector<InputEvent>& out);
    // The pad is gone: whatever it held is let go.
    void Gone(int pad, WindowId window, std::vector<InputEvent>& out);

    // When the held key's next repeat is due; nothing while none is held.
    std::optional<Millis> NextRepeat() const;
    // The repeat due at `now`, if one is, appended to `out`. A repeat that
    // comes late is one repeat, not a burst.
    void Repeat(Millis now, std::vector<InputEvent>& out);

private:
    // What holds a key: a pad and one of its controls (the stick's axes
    // numbered after the buttons).
    using Source = std::pair<int, int>;
    void Press(Source source, VirtualKey key, WindowId window, Millis now,
               std::vector<InputEvent>& out);
    void Release(Source source, WindowId window, std::vector<InputEvent>& out);

    std::map<Source, VirtualKey> held_;
    std::map<int, State> polled_;  // the last state of each polled pad
    // The key that repeats: the last one pressed, as on a keyboard.
    std::optional<Source> repeating_;
    WindowId repeatWindow_ = kNoWindow;
    Millis nextRepeat_ = 0;
};

// A finger on a window, as keys: a drag across presses Left or Right once
// for every cell width it travels, as it travels; a tap (short, hardly
// moving) is Up, which turns; a quick flick down is Down, which drops.
// Positions are the window's designed pixels.
class TouchGestures {
public:
    void Down(int x, int y, Millis now);
    // The keys the travel so far has pressed since the last call.
    std::vector<VirtualKey> Move(int x, int y, Millis now);
    // The finger lifted: the last keys of its travel, and its tap or flick.
    std::vector<VirtualKey> Up(int x, int y, Millis now);
    // The touch is taken away (a box opened): it presses nothing more.
    void Cancel() { active_ = false; }

private:
    bool active_ = false;
    bool moved_ = false;    // past the tap's slop: no tap any more
    bool flicked_ = false;  // one flick a touch
    int startX_ = 0, startY_ = 0;
    int anchorX_ = 0;  // where the next column's travel is counted from
    Millis start_ = 0;
};

}  // namespace vcl
