// Gamepads through SDL's game controller support, played as the shared
// model plays every backend's pads (vcl/backend/PlayInput.h): SDL's buttons
// and left stick handed to PadModel, which turns them into the arrow keys
// with a keyboard's repeat and marks the face buttons for boxes.
// Controllers plugged in later are opened when SDL reports them.
//
// It needs SDL's game controller subsystem only, not its video, and keeps no
// clock: the caller hands in the time. SdlBackend uses it with the real
// clock; its tests use it with a virtual one.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "vcl/backend/Backend.h"
#include "vcl/backend/PlayInput.h"

union SDL_Event;
struct _SDL_GameController;

namespace vcl {

class SdlGamepads {
public:
    // The shared model's repeat and the stick's press and release points.
    static constexpr Millis kRepeatDelay = PlayTuning::kRepeatDelay;
    static constexpr Millis kRepeatInterval = PlayTuning::kRepeatInterval;
    static constexpr int kPress = PlayTuning::kStickPress;
    static constexpr int kRelease = PlayTuning::kStickRelease;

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
    std::optional<Millis> NextRepeat() const { return model_.NextRepeat(); }
    // The repeat due at `now`, if one is, appended to `out`.
    void Repeat(Millis now, std::vector<InputEvent>& out) { model_.Repeat(now, out); }

    // Pads open now.
    std::size_t Count() const { return pads_.size(); }

private:
    bool started_ = false;
    std::map<int, _SDL_GameController*> pads_;  // by joystick instance id
    PadModel model_;
};

}  // namespace vcl
