// The SDL backend's input: SDL's events translated to the library's, keys
// through the table of virtual-key codes and gamepads through SdlGamepads.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlGamepad.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

namespace vcl {

namespace {

// Keys whose code follows from the key's place: a run of scancodes from
// `first` to `last` gives codes from `code` up.
struct KeyRun {
    SDL_Scancode first, last;
    VirtualKey code;
};
constexpr KeyRun kKeysByPlace[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_0, SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, VK_F1},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
};

// The keypad: digits with Num Lock on, the cursor block without.
struct KeypadKey {
    SDL_Scancode scancode;
    VirtualKey numLock, cursor;
};
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, VK_INSERT},  {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},   {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},      {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

// The virtual-key code of a key, 0 for keys the library has no use for.
// Letters and digits follow the layout where it is a Latin one and the key's
// place otherwise (a Cyrillic layout still gives 'A' for the key left of
// 'S'), as Windows does.
VirtualKey CodeOf(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return VirtualKey('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return VirtualKey('0' + (key.sym - SDLK_0));
    const SDL_Scancode sc = key.scancode;
    for (const KeyRun& run : kKeysByPlace)
        if (sc >= run.first && sc <= run.last) return VirtualKey(run.code + (sc - run.first));
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    for (const KeypadKey& pad : kKeypad)
        if (sc == pad.scancode) return numLock ? pad.numLock : pad.cursor;
    return 0;
}

unsigned KeyboardBits(Uint16 mod) {
    unsigned bits = 0;
    if (mod & KMOD_SHIFT) bits |= kShift;
    if (mod & KMOD_CTRL) bits |= kCtrl;
    if (mod & KMOD_ALT) bits |= kAlt;
    return bits;
}

unsigned ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return kLeftButton;
        case SDL_BUTTON_RIGHT:
            return kRightButton;
        case SDL_BUTTON_MIDDLE:
            return kMiddleButton;
        default:
            return 0;
    }
}

unsigned ButtonBitsOfState(Uint32 state) {
    unsigned bits = 0;
    if (state & SDL_BUTTON_LMASK) bits |= kLeftButton;
    if (state & SDL_BUTTON_RMASK) bits |= kRightButton;
    if (state & SDL_BUTTON_MMASK) bits |= kMiddleButton;
    return bits;
}

}  // namespace

WindowId SdlBackend::FromSdl(std::uint32_t sdlWindowId) const {
    auto it = bySdlId_.find(sdlWindowId);
    return it == bySdlId_.end() ? kNoWindow : it->second;
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return TranslateKey(event.key);
        case SDL_MOUSEMOTION: {
            buttons_ = ButtonBitsOfState(event.motion.state);
            InputEvent input;
            input.window = FromSdl(event.motion.windowID);
            if (input.window == kNoWindow) return std::nullopt;
            input.kind = InputKind::MouseMove;
            input.x = Designed(event.motion.x);
            input.y = Designed(event.motion.y);
            input.shift = KeyboardBits(SDL_GetModState()) | buttons_;
            // SDL reports a touch screen's finger as the mouse too.
            input.touch = event.motion.which == SDL_TOUCH_MOUSEID;
            return input;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return TranslateMouseButton(event.button);
        case SDL_WINDOWEVENT:
            return TranslateWindowEvent(event.window);
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return TranslatePad(event);
        case SDL_QUIT: {
            // With the hints SDL starts with (SetSdlHints) only a lost
            // display (Wayland reports it so) sends this.
            InputEvent input;
            input.kind = InputKind::Quit;
            return input;
        }
        default:
            return std::nullopt;
    }
}

std::optional<InputEvent> SdlBackend::TranslateKey(const SDL_KeyboardEvent& key) {
    InputEvent input;
    input.window = FromSdl(key.windowID);
    if (input.window == kNoWindow) return std::nullopt;
    // Without a window manager nobody else turns Alt+F4 into a close
    // request; with one, it never gets here.
    if (key.keysym.scancode == SDL_SCANCODE_F4 && (key.keysym.mod & KMOD_ALT)) {
        if (key.type == SDL_KEYUP || key.repeat) return std::nullopt;
        input.kind = InputKind::Close;
        return input;
    }
    input.key = CodeOf(key.keysym);
    if (input.key == 0) return std::nullopt;
    input.kind = key.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
    input.shift = KeyboardBits(key.keysym.mod) | buttons_;
    input.repeat = key.repeat != 0;
    return input;
}

std::optional<InputEvent> SdlBackend::TranslateMouseButton(const SDL_MouseButtonEvent& button) {
    const unsigned bit = ButtonBit(button.button);
    if (bit == 0) return std::nullopt;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    if (down) {
        buttons_ |= bit;
    } else {
        buttons_ &= ~bit;
    }
    InputEvent input;
    input.window = FromSdl(button.windowID);
    if (input.window == kNoWindow) return std::nullopt;
    input.kind = down ? InputKind::MouseDown : InputKind::MouseUp;
    input.x = Designed(button.x);
    input.y = Designed(button.y);
    input.button = bit == kLeftButton    ? MouseButton::Left
                   : bit == kRightButton ? MouseButton::Right
                                         : MouseButton::Middle;
    input.shift = KeyboardBits(SDL_GetModState()) | buttons_;
    input.touch = button.which == SDL_TOUCH_MOUSEID;
    return input;
}

std::optional<InputEvent> SdlBackend::TranslateWindowEvent(const SDL_WindowEvent& window) {
    system_->OnWindowEvent(window);
    InputEvent input;
    input.window = FromSdl(window.windowID);
    if (input.window == kNoWindow) return std::nullopt;
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            KeepKeyboardInBox(input.window);
            return std::nullopt;
        case SDL_WINDOWEVENT_CLOSE:
            input.kind = InputKind::Close;
            return input;
        case SDL_WINDOWEVENT_LEAVE:
            input.kind = InputKind::MouseLeave;
            return input;
        case SDL_WINDOWEVENT_EXPOSED:
            input.kind = InputKind::Expose;
            return input;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            input.kind = InputKind::Resize;
            // SDL makes the window a new surface, which holds nothing.
            handedOut_.erase(input.window);
            // Enough designed pixels to cover the new size.
            input.x = DesignedLength(window.data1);
            input.y = DesignedLength(window.data2);
            return input;
        default:
            return std::nullopt;
    }
}

std::optional<InputEvent> SdlBackend::TranslatePad(const SDL_Event& event) {
    // The pads act as the keyboard does: on the window that has it, and on
    // none while another program has it.
    SDL_Window* focused = SDL_GetKeyboardFocus();
    const WindowId target = focused ? FromSdl(SDL_GetWindowID(focused)) : kNoWindow;
    std::vector<InputEvent> keys;
    if (gamepads_ != nullptr) gamepads_->Translate(event, target, Now(), keys);
    if (keys.empty()) return std::nullopt;
    pending_.insert(pending_.end(), keys.begin() + 1, keys.end());
    return keys.front();
}

}  // namespace vcl
