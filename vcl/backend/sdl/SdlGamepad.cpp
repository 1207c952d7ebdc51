// Gamepads turned into arrow keys (SdlGamepad.h).
#include "vcl/backend/sdl/SdlGamepad.h"

#include <SDL.h>

namespace vcl {

namespace {

// The stick's axes are numbered after every button, as sources of a key.
constexpr int kAxisBase = SDL_CONTROLLER_BUTTON_MAX;

VirtualKey KeyOfButton(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return VK_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return VK_RIGHT;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_A:  // south: turns, as Up does
            return VK_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_B:  // east: drops, as Down does
            return VK_DOWN;
        default:
            return 0;
    }
}

// The face buttons a message box answers to.
PadButton FaceOf(int button) {
    return button == SDL_CONTROLLER_BUTTON_A   ? PadButton::South
           : button == SDL_CONTROLLER_BUTTON_B ? PadButton::East
                                               : PadButton::None;
}

}  // namespace

SdlGamepads::SdlGamepads() {
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Translate(const SDL_Event& event, WindowId window, Millis now,
                            std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // `which` is a device index here, an instance id everywhere else.
            if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            return;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(event.cdevice.which);
            if (it == pads_.end()) return;
            // What it held SDL has let go already: it reports every control
            // back at rest before it reports the pad gone.
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const VirtualKey key = KeyOfButton(event.cbutton.button);
            if (key == 0 || pads_.count(event.cbutton.which) == 0) return;
            const Source source{event.cbutton.which, event.cbutton.button};
            const std::size_t first = out.size();
            if (event.type == SDL_CONTROLLERBUTTONDOWN) {
                Press(source, key, window, now, out);
            } else {
                Release(source, window, out);
            }
            for (std::size_t i = first; i < out.size(); ++i)
                out[i].pad = FaceOf(event.cbutton.button);
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int axis = event.caxis.axis;
            if ((axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) ||
                pads_.count(event.caxis.which) == 0)
                return;
            const Source source{event.caxis.which, kAxisBase + axis};
            const int value = event.caxis.value;
            const VirtualKey toward = axis == SDL_CONTROLLER_AXIS_LEFTX
                                          ? (value < 0 ? VK_LEFT : VK_RIGHT)
                                          : (value < 0 ? VK_UP : VK_DOWN);
            auto held = held_.find(source);
            const int reach = value < 0 ? -value : value;
            if (held != held_.end() && held->second == toward && reach >= kRelease) return;
            if (held != held_.end()) Release(source, window, out);
            if (reach >= kPress) Press(source, toward, window, now, out);
            return;
        }
        default:
            return;
    }
}

void SdlGamepads::Press(Source source, VirtualKey key, WindowId window, Millis now,
                        std::vector<InputEvent>& out) {
    held_[source] = key;
    repeating_ = source;
    repeatWindow_ = window;
    nextRepeat_ = now + kRepeatDelay;
    if (window == kNoWindow) return;
    InputEvent down;
    down.kind = InputKind::KeyDown;
    down.window = window;
    down.key = key;
    out.push_back(down);
}

void SdlGamepads::Release(Source source, WindowId window, std::vector<InputEvent>& out) {
    auto it = held_.find(source);
    if (it == held_.end()) return;
    const VirtualKey key = it->second;
    held_.erase(it);
    if (repeating_ == source) repeating_.reset();
    if (window == kNoWindow) return;
    InputEvent up;
    up.kind = InputKind::KeyUp;
    up.window = window;
    up.key = key;
    out.push_back(up);
}

std::optional<Millis> SdlGamepads::NextRepeat() const {
    if (!repeating_) return std::nullopt;
    return nextRepeat_;
}

void SdlGamepads::Repeat(Millis now, std::vector<InputEvent>& out) {
    if (!repeating_ || now < nextRepeat_) return;
    // A repeat that came late is one repeat, not a burst.
    nextRepeat_ = now + kRepeatInterval;
    if (repeatWindow_ == kNoWindow) return;
    InputEvent down;
    down.kind = InputKind::KeyDown;
    down.window = repeatWindow_;
    down.key = held_.at(*repeating_);
    down.repeat = true;
    if (repeating_->second < kAxisBase) down.pad = FaceOf(repeating_->second);
    out.push_back(down);
}

}  // namespace vcl
