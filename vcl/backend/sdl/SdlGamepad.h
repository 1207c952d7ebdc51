// Gamepads as the arrow keys, through SDL's game controller support: the
// d-pad, and the left stick past a dead zone, act as the arrow keys; the
// south button (A on most pads) as Up and the east button (B) as Down, their
// key events marked with the button, so that a message box takes them as its
// answer instead. A held direction repeats as a held key does. The keys reach a window as
// ordinary key events, so whatever the program does with keys holds for
// them too. Controllers plugged in later are opened when SDL reports them.
//
// It needs SDL's game controller subsystem only, not its video, and keeps no
// clock: the caller hands in the time. SdlBackend uses it with the real
// clock; its tests use it with a virtual one.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "vcl/backend/Backend.h"

union SDL_Event;
struct _SDL_GameController;

namespace vcl {

class SdlGamepads {
public:
    // As a keyboard repeats a held key.
    static constexpr Millis kRepeatDelay = 400;
    static constexpr Millis kRepeatInterval = 40;
    // Of the stick's 32767: a direction is held beyond kPress and let go
    // again below kRelease, so that a stick resting near the edge of the dead
    // zone does not chatter.
    static constexpr int kPress = 16000;
    static constexpr int kRelease = 12000;

    // Starts SDL's game controller subsystem; without it (no joystick support
    // on the system) there are simply no pads.
    SdlGamepads();
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Turns a controller event into key events for `window` at `now`,
    // appended to `out`; other events, and controls that change no key, add
    // nothing. With no window (kNoWindow) the pads' state is still followed
    // but nothing is sent.
    void Translate(const SDL_Event& event, WindowId window, Millis now,
                   std::vector<InputEvent>& out);
    // When the held key's next repeat is due; nothing while none is held.
    std::optional<Millis> NextRepeat() const;
    // The repeat due at `now`, if one is, appended to `out`.
    void Repeat(Millis now, std::vector<InputEvent>& out);

    // Pads open now.
    std::size_t Count() const { return pads_.size(); }

private:
    // What holds a key: a pad and one of its controls (a button, or a
    // stick axis, numbered after the buttons).
    using Source = std::pair<int, int>;
    void Press(Source source, VirtualKey key, WindowId window, Millis now,
               std::vector<InputEvent>& out);
    void Release(Source source, WindowId window, std::vector<InputEvent>& out);

    bool started_ = false;
    std::map<int, _SDL_GameController*> pads_;  // by joystick instance id
    std::map<Source, VirtualKey> held_;
    // The key that repeats: the last one pressed, as on a keyboard.
    std::optional<Source> repeating_;
    WindowId repeatWindow_ = kNoWindow;
    Millis nextRepeat_ = 0;
};

}  // namespace vcl
