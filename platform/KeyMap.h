#pragma once
// The one translation of SDL scancodes into the keyboard numbers the game uses: DirectInput
// scan codes (the input device's key codes 0-255, stored in configuration files and in the
// scan-code bits of key messages) and Windows virtual keys (wParam of key messages).
#include "platform/WinTypes.h"

// Virtual keys the game and the window layer name. Letters and digits are their upper-case
// ASCII codes ('A'..'Z', '0'..'9').
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;       // ;:
constexpr int VK_OEM_PLUS = 0xBB;    // =+
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;       // /?
constexpr int VK_OEM_3 = 0xC0;       // `~
constexpr int VK_OEM_4 = 0xDB;       // [{
constexpr int VK_OEM_5 = 0xDC;       // backslash
constexpr int VK_OEM_6 = 0xDD;       // ]}
constexpr int VK_OEM_7 = 0xDE;       // '"
constexpr int VK_OEM_102 = 0xE2;     // the extra key of 102-key keyboards

namespace platform {

// SDL scancode (SDL_Scancode value) -> DirectInput scan code; 0 when the key has none.
// Extended keys carry 0x80 (Right Ctrl 0x9D, Right Alt 0xB8, arrows 0xC8.., Print Screen 0xB7).
int SDLScancodeToDIK(int sdlScancode);
// DirectInput scan code -> SDL scancode; 0 (SDL_SCANCODE_UNKNOWN) when none.
int DIKToSDLScancode(int dik);
// SDL scancode -> virtual key of key messages; 0 when none. Modifiers give the shared keys
// (VK_SHIFT, VK_CONTROL, VK_MENU) as key messages do. The keypad gives VK_NUMPAD0.. and
// VK_DECIMAL with Num Lock on, the cursor keys (VK_HOME, VK_UP, ...) with it off.
int SDLScancodeToVK(int sdlScancode, bool numLock);

// lParam of a key message: repeat count 1, the DirectInput code's low seven bits as the scan
// code (bits 16-23), its 0x80 as the extended bit 24, bit 29 when Alt is held, bit 30 when
// the key was down before, bit 31 on release.
LPARAM MakeKeyLParam(int dik, bool altHeld, bool wasDown, bool released);
// The DirectInput code back from a key message's lParam.
int DIKFromKeyLParam(LPARAM lParam);

}  // namespace platform
