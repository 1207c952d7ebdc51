// A virtual game controller for the tests that drive the SDL backend's pads.
#pragma once

#include <SDL.h>

// Plugs in a virtual pad with every button and axis of a game controller and
// returns its device index (negative when SDL refuses; SDL_GetError says why).
inline int AttachVirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}
