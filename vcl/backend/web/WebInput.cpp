// The web backend's input: the page's events taken one at a time (a
// finger's marked as touch), and the key table from the browser's
// KeyboardEvent.code to the library's virtual-key codes.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "vcl/backend/Scaling.h"
#include "vcl/backend/web/WebBackend.h"

// clang-format off
EM_JS(void, kirpal_web_key, (const char* code, int key), {
    KirpalPage.keys.set(UTF8ToString(code), key);
});
// The oldest input waiting, as nine numbers; 0 when there is none.
EM_JS(int, kirpal_web_take, (int* out), {
    const event = KirpalPage.queue.shift();
    if (!event) return 0;
    for (let i = 0; i < 9; ++i) HEAP32[(out >> 2) + i] = event[i] | 0;
    return 1;
});
// clang-format on

namespace vcl {

// WebPage.js numbers the kinds and buttons so.
static_assert(static_cast<int>(InputKind::KeyDown) == 0 &&
              static_cast<int>(InputKind::KeyUp) == 1 &&
              static_cast<int>(InputKind::MouseMove) == 2 &&
              static_cast<int>(InputKind::MouseDown) == 3 &&
              static_cast<int>(InputKind::MouseUp) == 4 &&
              static_cast<int>(InputKind::MouseLeave) == 5);
static_assert(static_cast<int>(MouseButton::Left) == 0 &&
              static_cast<int>(MouseButton::Right) == 1 &&
              static_cast<int>(MouseButton::Middle) == 2);
static_assert(kShift == 1 && kAlt == 2 && kCtrl == 4 && kLeftButton == 8 && kRightButton == 16 &&
              kMiddleButton == 32);
// The page's own news, which is no input: the viewport or its pixel ratio
// changed; a gamepad was connected or disconnected.
constexpr int kViewChanged = 100;
constexpr int kPadsChanged = 101;

namespace {

struct KeyName {
    const char* code;  // KeyboardEvent.code: the key's place, whatever the layout
    VirtualKey key;
};

constexpr KeyName kKeys[] = {
    {"ArrowLeft", VK_LEFT},      {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT},    {"ArrowDown", VK_DOWN},
    {"Enter", VK_RETURN},        {"NumpadEnter", VK_RETURN},
    {"Escape", VK_ESCAPE},       {"Space", VK_SPACE},
    {"Backspace", VK_BACK},      {"Tab", VK_TAB},
    {"Home", VK_HOME},           {"End", VK_END},
    {"PageUp", VK_PRIOR},        {"PageDown", VK_NEXT},
    {"Insert", VK_INSERT},       {"Delete", VK_DELETE},
    {"ShiftLeft", VK_SHIFT},     {"ShiftRight", VK_SHIFT},
    {"ControlLeft", VK_CONTROL}, {"ControlRight", VK_CONTROL},
    {"AltLeft", VK_MENU},        {"AltRight", VK_MENU},
};

}  // namespace

void WebBackend::RegisterKeys() {
    for (const KeyName& k : kKeys) kirpal_web_key(k.code, k.key);
    // Letters, digits (the row and the keypad) and F1 to F12 by their place.
    for (char c = 'A'; c <= 'Z'; ++c) kirpal_web_key((std::string("Key") + c).c_str(), c);
    for (char c = '0'; c <= '9'; ++c) {
        kirpal_web_key((std::string("Digit") + c).c_str(), c);
        kirpal_web_key((std::string("Numpad") + c).c_str(), VK_NUMPAD0 + (c - '0'));
    }
    for (int f = 1; f <= 12; ++f) kirpal_web_key(("F" + std::to_string(f)).c_str(), VK_F1 + f - 1);
}

std::optional<InputEvent> WebBackend::Take() {
    for (;;) {
        if (!pending_.empty()) {
            const InputEvent next = pending_.front();
            pending_.pop_front();
            return next;
        }
        int raw[9];
        if (kirpal_web_take(raw) == 0) return std::nullopt;
        if (raw[0] == kViewChanged) {
            Refit();
            continue;
        }
        if (raw[0] == kPadsChanged) {
            PollPads(Now());
            continue;
        }
        InputEvent input;
        input.kind = static_cast<InputKind>(raw[0]);
        input.window = raw[1];
        input.key = static_cast<VirtualKey>(raw[4]);
        input.shift = static_cast<unsigned>(raw[5]);
        input.repeat = raw[6] != 0;
        input.button = static_cast<MouseButton>(raw[7]);
        input.touch = raw[8] != 0;
        // The page gives device pixels; the library's are k times as large.
        const int k = std::max(1, Scale(input.window));
        input.x = DesignedPosition(raw[2], k);
        input.y = DesignedPosition(raw[3], k);
        return input;
    }
}

}  // namespace vcl
