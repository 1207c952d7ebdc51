// Gamepads through SDL, played by the shared model (SdlGamepad.h).
#include "vcl/backend/sdl/SdlGamepad.h"

#include <SDL.h>

namespace vcl {

namespace {

// The controls that play, as SDL names them.
std::optional<PadControl> ControlOf(int button) {
    // Only these six buttons have a control; shoulder, stick, Start and other buttons come out
    // empty, and Translate drops them before the model hears of them.
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadControl::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadControl::Right;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadControl::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadControl::Down;
        case SDL_CONTROLLER_BUTTON_A:
            return PadControl::South;
        case SDL_CONTROLLER_BUTTON_B:
            return PadControl::East;
        default:
            return std::nullopt;
    }
}

}  // namespace

SdlGamepads::SdlGamepads() {
    // SDL counts the starts of a subsystem, so the result is kept and the destructor gives back
    // only a start that succeeded.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
    // Pads are closed while the subsystem still runs, since its shutdown may free the controllers
    // these pointers name.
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
            // Here `which` is the instance id, the map's key; a pad that never opened has no
            // entry, and its removal changes nothing.
            auto it = pads_.find(event.cdevice.which);
            if (it == pads_.end()) return;
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            // SDL has reported its controls back at rest already; whatever
            // is still held is let go.
            model_.Gone(event.cdevice.which, window, out);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const std::optional<PadControl> control = ControlOf(event.cbutton.button);
            // A pad that failed to open is not in the map, so its presses never reach the model.
            if (!control || pads_.count(event.cbutton.which) == 0) return;
            model_.Button(event.cbutton.which, *control, event.type == SDL_CONTROLLERBUTTONDOWN,
                          window, now, out);
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int axis = event.caxis.axis;
            if ((axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) ||
                pads_.count(event.caxis.which) == 0)
                return;
            // The model numbers the axes 0 for across and 1 for up and down. The value goes on
            // unscaled, from -32768 to 32767: a stick pushed fully up arrives as axis 1, -32768.
            model_.Stick(event.caxis.which, axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1,
                         event.caxis.value, window, now, out);
            return;
        }
        default:
            return;
    }
}

}  // namespace vcl
