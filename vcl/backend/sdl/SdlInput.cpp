// The SDL backend's input: the clock, waiting for events, and SDL's events
// translated to the library's, keys through the table of virtual-key codes
// and gamepads through SdlGamepads.
#include <SDL.h>

#include <algorithm>
#include <climits>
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

Millis SdlBackend::Now() {
    return SDL_GetTicks64();
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<Millis> deadline) {
    // Peeking instead of SDL_PollEvent: a poll stops at the marker SDL
    // leaves where its last pump ended and can report nothing while events
    // wait behind it.
    auto take = [](SDL_Event* event) {
        return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    };
    SDL_Event event;
    for (;;) {
        if (pending_.empty()) {
            std::vector<InputEvent> repeats;
            gamepads_->Repeat(Now(), repeats);
            pending_.insert(pending_.end(), repeats.begin(), repeats.end());
        }
        if (!pending_.empty()) {
            const InputEvent next = pending_.front();
            pending_.pop_front();
            return next;
        }
        bool got = take(&event);
        if (!got) {
            SDL_PumpEvents();
            got = take(&event);
        }
        // With a pad present SDL has to look at it, which the display's
        // connection would never wake for: SDL's own wait polls it then.
        const bool pads = gamepads_->Count() > 0 || SDL_NumJoysticks() > 0;
        if (!got && !windows_.empty() && !pads) {
            const DisplayWait waited =
                system_->WaitOnDisplay(windows_.begin()->second, deadline, Now());
            if (waited == DisplayWait::Passed) return std::nullopt;
            if (waited == DisplayWait::Woken) continue;
        }
        if (!got) {
            // The window system's housekeeping may end the wait early.
            std::optional<Millis> until = system_->HousekeepingDue(Now());
            if (!until || (deadline && *deadline < *until)) until = deadline;
            if (!WaitInSdl(until, &event, &got)) {
                if (until == deadline) return std::nullopt;
                system_->Housekeep(Now());
                continue;
            }
            if (!got) continue;
        }
        if (std::optional<InputEvent> input = Translate(event)) return input;
    }
}

// SDL's wait, which also polls the pads. A held pad direction wakes it for
// its next repeat, and only then: an idle program uses no processor time.
bool SdlBackend::WaitInSdl(std::optional<Millis> deadline, SDL_Event* event, bool* got) {
    std::optional<Millis> wake = deadline;
    if (const std::optional<Millis> repeat = gamepads_->NextRepeat())
        wake = wake ? std::min(*wake, *repeat) : *repeat;
    if (!wake) {
        // Blocks in the window system's own wait.
        if (SDL_WaitEvent(event) == 0) throw Exception(SdlError("Waiting for input failed"));
        *got = true;
        return true;
    }
    const Millis now = Now();
    if (deadline && now >= *deadline) return false;
    *got = false;
    if (now >= *wake) return true;  // a repeat is due
    const Millis left = std::min<Millis>(*wake - now, INT_MAX);
    // Nothing arrived in time: the caller checks the clock again, as the
    // wait may end a tick early.
    *got = SDL_WaitEventTimeout(event, static_cast<int>(left)) != 0;
    return true;
}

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
    gamepads_->Translate(event, target, Now(), keys);
    if (keys.empty()) return std::nullopt;
    pending_.insert(pending_.end(), keys.begin() + 1, keys.end());
    return keys.front();
}

}  // namespace vcl
