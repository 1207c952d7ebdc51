// The system's virtual-key codes and the modifier bits of an input event:
// the numbers every backend translates to and every key handler compares.
#pragma once

#include <cstdint>

namespace vcl {

using VirtualKey = std::uint16_t;

// The codes are Windows' own. Where <windows.h> came first it defines them
// as macros with these very values, and those stand; elsewhere they are
// ours. Either way the game compares with the designed names.

#ifndef VK_BACK
constexpr VirtualKey VK_BACK = 0x08;
#endif
#ifndef VK_TAB
constexpr VirtualKey VK_TAB = 0x09;
#endif
#ifndef VK_CLEAR
constexpr VirtualKey VK_CLEAR = 0x0C;  // keypad 5 with Num Lock off
#endif
#ifndef VK_RETURN
constexpr VirtualKey VK_RETURN = 0x0D;
#endif
#ifndef VK_SHIFT
constexpr VirtualKey VK_SHIFT = 0x10;
#endif
#ifndef VK_CONTROL
constexpr VirtualKey VK_CONTROL = 0x11;
#endif
#ifndef VK_MENU
constexpr VirtualKey VK_MENU = 0x12;  // Alt
#endif
#ifndef VK_ESCAPE
constexpr VirtualKey VK_ESCAPE = 0x1B;
#endif
#ifndef VK_SPACE
constexpr VirtualKey VK_SPACE = 0x20;
#endif
#ifndef VK_PRIOR
constexpr VirtualKey VK_PRIOR = 0x21;  // Page Up
#endif
#ifndef VK_NEXT
constexpr VirtualKey VK_NEXT = 0x22;  // Page Down
#endif
#ifndef VK_END
constexpr VirtualKey VK_END = 0x23;
#endif
#ifndef VK_HOME
constexpr VirtualKey VK_HOME = 0x24;
#endif
#ifndef VK_LEFT
constexpr VirtualKey VK_LEFT = 0x25;
#endif
#ifndef VK_UP
constexpr VirtualKey VK_UP = 0x26;
#endif
#ifndef VK_RIGHT
constexpr VirtualKey VK_RIGHT = 0x27;
#endif
#ifndef VK_DOWN
constexpr VirtualKey VK_DOWN = 0x28;
#endif
#ifndef VK_INSERT
constexpr VirtualKey VK_INSERT = 0x2D;
#endif
#ifndef VK_DELETE
constexpr VirtualKey VK_DELETE = 0x2E;
#endif
// Digits and letters are their ASCII capitals: '0' to '9', 'A' to 'Z'.
#ifndef VK_NUMPAD0
constexpr VirtualKey VK_NUMPAD0 = 0x60;  // to VK_NUMPAD0 + 9
#endif
#ifndef VK_DECIMAL
constexpr VirtualKey VK_DECIMAL = 0x6E;
#endif
#ifndef VK_F1
constexpr VirtualKey VK_F1 = 0x70;  // to VK_F1 + 11 (F12)
#endif
#ifndef VK_F12
constexpr VirtualKey VK_F12 = 0x7B;
#endif
static_assert(VK_LEFT == 37 && VK_UP == 38 && VK_RIGHT == 39 && VK_DOWN == 40,
              "the game reads the arrows as 37 to 40");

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
