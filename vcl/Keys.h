// The system's virtual-key codes and the modifier bits of an input event:
// the numbers every backend translates to and every key handler compares.
#pragma once

#include <cstdint>

namespace vcl {

using VirtualKey = std::uint16_t;

constexpr VirtualKey VK_BACK = 0x08;
constexpr VirtualKey VK_TAB = 0x09;
constexpr VirtualKey VK_CLEAR = 0x0C;  // keypad 5 with Num Lock off
constexpr VirtualKey VK_RETURN = 0x0D;
constexpr VirtualKey VK_SHIFT = 0x10;
constexpr VirtualKey VK_CONTROL = 0x11;
constexpr VirtualKey VK_MENU = 0x12;  // Alt
constexpr VirtualKey VK_ESCAPE = 0x1B;
constexpr VirtualKey VK_SPACE = 0x20;
constexpr VirtualKey VK_PRIOR = 0x21;  // Page Up
constexpr VirtualKey VK_NEXT = 0x22;   // Page Down
constexpr VirtualKey VK_END = 0x23;
constexpr VirtualKey VK_HOME = 0x24;
constexpr VirtualKey VK_LEFT = 0x25;
constexpr VirtualKey VK_UP = 0x26;
constexpr VirtualKey VK_RIGHT = 0x27;
constexpr VirtualKey VK_DOWN = 0x28;
constexpr VirtualKey VK_INSERT = 0x2D;
constexpr VirtualKey VK_DELETE = 0x2E;
// Digits and letters are their ASCII capitals: '0' to '9', 'A' to 'Z'.
constexpr VirtualKey VK_NUMPAD0 = 0x60;  // to VK_NUMPAD0 + 9
constexpr VirtualKey VK_DECIMAL = 0x6E;
constexpr VirtualKey VK_F1 = 0x70;  // to VK_F1 + 11 (F12)
constexpr VirtualKey VK_F12 = 0x7B;

// Modifier keys and mouse buttons held during an input event, as the
// backends report them; TShiftStateBit (vcl/Classes.h) names the same bits.
enum ShiftBits : unsigned {
    kShift = 1u << 0,
    kAlt = 1u << 1,
    kCtrl = 1u << 2,
    kLeftButton = 1u << 3,
    kRightButton = 1u << 4,
    kMiddleButton = 1u << 5,
};

}  // namespace vcl
