/*
 * Translates between SDL scancodes, DirectInput codes and virtual keys from a single constant
 * table, and packs DirectInput codes into the lParam of key messages and back. On first use
 * Tables() builds two indexes of pointers into kKeys, one by SDL scancode and one by DirectInput
 * code. The lookups check the range, take the row from an index and answer 0 when there is none.
 * The two lParam functions do not use the table; they only move bits, and their layouts have to
 * stay in step.
 */
#include "platform/KeyMap.h"

#include <SDL2/SDL_scancode.h>

namespace platform {
namespace {

// One physical key. The SDL scancode and the DirectInput code each have to be unique across the
// rows, because STables uses them as array indexes and a later duplicate would replace the earlier
// row. Virtual keys may repeat: both Shift keys (0x2A and 0x36) give VK_SHIFT, so a virtual key
// alone does not identify a row.
struct SKey {
    SDL_Scancode sdl;
    // Has to lie within 1..255: STables::byDik has 256 entries, and 0 is the answer for "no such
    // key".
    int dik;
    int vk;        // 0: none
    int vkNumOff;  // keypad keys with Num Lock off; 0: same as vk
};

// One row per key: SDL scancode, DirectInput code, virtual key.
constexpr SKey kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, VK_ESCAPE, 0},
    {SDL_SCANCODE_1, 0x02, '1', 0},
    {SDL_SCANCODE_2, 0x03, '2', 0},
    {SDL_SCANCODE_3, 0x04, '3', 0},
    {SDL_SCANCODE_4, 0x05, '4', 0},
    {SDL_SCANCODE_5, 0x06, '5', 0},
    {SDL_SCANCODE_6, 0x07, '6', 0},
    {SDL_SCANCODE_7, 0x08, '7', 0},
    {SDL_SCANCODE_8, 0x09, '8', 0},
    {SDL_SCANCODE_9, 0x0A, '9', 0},
    {SDL_SCANCODE_0, 0x0B, '0', 0},
    {SDL_SCANCODE_MINUS, 0x0C, VK_OEM_MINUS, 0},
    {SDL_SCANCODE_EQUALS, 0x0D, VK_OEM_PLUS, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E, VK_BACK, 0},
    {SDL_SCANCODE_TAB, 0x0F, VK_TAB, 0},
    {SDL_SCANCODE_Q, 0x10, 'Q', 0},
    {SDL_SCANCODE_W, 0x11, 'W', 0},
    {SDL_SCANCODE_E, 0x12, 'E', 0},
    {SDL_SCANCODE_R, 0x13, 'R', 0},
    {SDL_SCANCODE_T, 0x14, 'T', 0},
    {SDL_SCANCODE_Y, 0x15, 'Y', 0},
    {SDL_SCANCODE_U, 0x16, 'U', 0},
    {SDL_SCANCODE_I, 0x17, 'I', 0},
    {SDL_SCANCODE_O, 0x18, 'O', 0},
    {SDL_SCANCODE_P, 0x19, 'P', 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, VK_OEM_4, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, VK_OEM_6, 0},
    {SDL_SCANCODE_RETURN, 0x1C, VK_RETURN, 0},
    {SDL_SCANCODE_LCTRL, 0x1D, VK_CONTROL, 0},
    {SDL_SCANCODE_A, 0x1E, 'A', 0},
    {SDL_SCANCODE_S, 0x1F, 'S', 0},
    {SDL_SCANCODE_D, 0x20, 'D', 0},
    {SDL_SCANCODE_F, 0x21, 'F', 0},
    {SDL_SCANCODE_G, 0x22, 'G', 0},
    {SDL_SCANCODE_H, 0x23, 'H', 0},
    {SDL_SCANCODE_J, 0x24, 'J', 0},
    {SDL_SCANCODE_K, 0x25, 'K', 0},
    {SDL_SCANCODE_L, 0x26, 'L', 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, VK_OEM_1, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, VK_OEM_7, 0},
    {SDL_SCANCODE_GRAVE, 0x29, VK_OEM_3, 0},
    {SDL_SCANCODE_LSHIFT, 0x2A, VK_SHIFT, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, VK_OEM_5, 0},
    {SDL_SCANCODE_Z, 0x2C, 'Z', 0},
    {SDL_SCANCODE_X, 0x2D, 'X', 0},
    {SDL_SCANCODE_C, 0x2E, 'C', 0},
    {SDL_SCANCODE_V, 0x2F, 'V', 0},
    {SDL_SCANCODE_B, 0x30, 'B', 0},
    {SDL_SCANCODE_N, 0x31, 'N', 0},
    {SDL_SCANCODE_M, 0x32, 'M', 0},
    {SDL_SCANCODE_COMMA, 0x33, VK_OEM_COMMA, 0},
    {SDL_SCANCODE_PERIOD, 0x34, VK_OEM_PERIOD, 0},
    {SDL_SCANCODE_SLASH, 0x35, VK_OEM_2, 0},
    {SDL_SCANCODE_RSHIFT, 0x36, VK_SHIFT, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, VK_MULTIPLY, 0},
    {SDL_SCANCODE_LALT, 0x38, VK_MENU, 0},
    {SDL_SCANCODE_SPACE, 0x39, VK_SPACE, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, VK_CAPITAL, 0},
    {SDL_SCANCODE_F1, 0x3B, VK_F1, 0},
    {SDL_SCANCODE_F2, 0x3C, VK_F1 + 1, 0},
    {SDL_SCANCODE_F3, 0x3D, VK_F1 + 2, 0},
    {SDL_SCANCODE_F4, 0x3E, VK_F1 + 3, 0},
    {SDL_SCANCODE_F5, 0x3F, VK_F1 + 4, 0},
    {SDL_SCANCODE_F6, 0x40, VK_F1 + 5, 0},
    {SDL_SCANCODE_F7, 0x41, VK_F1 + 6, 0},
    {SDL_SCANCODE_F8, 0x42, VK_F1 + 7, 0},
    {SDL_SCANCODE_F9, 0x43, VK_F1 + 8, 0},
    {SDL_SCANCODE_F10, 0x44, VK_F1 + 9, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, VK_NUMLOCK, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, VK_SCROLL, 0},
    {SDL_SCANCODE_KP_7, 0x47, VK_NUMPAD0 + 7, VK_HOME},
    {SDL_SCANCODE_KP_8, 0x48, VK_NUMPAD0 + 8, VK_UP},
    {SDL_SCANCODE_KP_9, 0x49, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDL_SCANCODE_KP_MINUS, 0x4A, VK_SUBTRACT, 0},
    {SDL_SCANCODE_KP_4, 0x4B, VK_NUMPAD0 + 4, VK_LEFT},
    {SDL_SCANCODE_KP_5, 0x4C, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, 0x4D, VK_NUMPAD0 + 6, VK_RIGHT},
    {SDL_SCANCODE_KP_PLUS, 0x4E, VK_ADD, 0},
    {SDL_SCANCODE_KP_1, 0x4F, VK_NUMPAD0 + 1, VK_END},
    {SDL_SCANCODE_KP_2, 0x50, VK_NUMPAD0 + 2, VK_DOWN},
    {SDL_SCANCODE_KP_3, 0x51, VK_NUMPAD0 + 3, VK_NEXT},
    {SDL_SCANCODE_KP_0, 0x52, VK_NUMPAD0, VK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, 0x53, VK_DECIMAL, VK_DELETE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, VK_OEM_102, 0},
    {SDL_SCANCODE_F11, 0x57, VK_F1 + 10, 0},
    {SDL_SCANCODE_F12, 0x58, VK_F12, 0},
    {SDL_SCANCODE_F13, 0x64, VK_F1 + 12, 0},
    {SDL_SCANCODE_F14, 0x65, VK_F1 + 13, 0},
    {SDL_SCANCODE_F15, 0x66, VK_F1 + 14, 0},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15, 0},  // Kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xC1, 0},  // ABNT C1
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x1C, 0},  // Convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x1D, 0},  // No convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0, 0},     // Yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D, 0, 0},
    {SDL_SCANCODE_AUDIOPREV, 0x90, 0xB1, 0},
    {SDL_SCANCODE_AUDIONEXT, 0x99, 0xB0, 0},
    {SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN, 0},
    {SDL_SCANCODE_RCTRL, 0x9D, VK_CONTROL, 0},
    {SDL_SCANCODE_MUTE, 0xA0, 0xAD, 0},
    {SDL_SCANCODE_CALCULATOR, 0xA1, 0, 0},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2, 0xB3, 0},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, 0xB2, 0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0xAE, 0},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, 0xAF, 0},
    {SDL_SCANCODE_AC_HOME, 0xB2, 0xAC, 0},
    {SDL_SCANCODE_KP_COMMA, 0xB3, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, VK_DIVIDE, 0},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, VK_SNAPSHOT, 0},
    {SDL_SCANCODE_RALT, 0xB8, VK_MENU, 0},
    {SDL_SCANCODE_PAUSE, 0xC5, VK_PAUSE, 0},
    {SDL_SCANCODE_HOME, 0xC7, VK_HOME, 0},
    {SDL_SCANCODE_UP, 0xC8, VK_UP, 0},
    {SDL_SCANCODE_PAGEUP, 0xC9, VK_PRIOR, 0},
    {SDL_SCANCODE_LEFT, 0xCB, VK_LEFT, 0},
    {SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT, 0},
    {SDL_SCANCODE_END, 0xCF, VK_END, 0},
    {SDL_SCANCODE_DOWN, 0xD0, VK_DOWN, 0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, VK_NEXT, 0},
    {SDL_SCANCODE_INSERT, 0xD2, VK_INSERT, 0},
    {SDL_SCANCODE_DELETE, 0xD3, VK_DELETE, 0},
    {SDL_SCANCODE_LGUI, 0xDB, VK_LWIN, 0},
    {SDL_SCANCODE_RGUI, 0xDC, VK_RWIN, 0},
    {SDL_SCANCODE_APPLICATION, 0xDD, VK_APPS, 0},
    {SDL_SCANCODE_POWER, 0xDE, 0, 0},
    {SDL_SCANCODE_SLEEP, 0xDF, 0x5F, 0},
    {SDL_SCANCODE_AC_SEARCH, 0xE5, 0xAA, 0},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6, 0xAB, 0},
    {SDL_SCANCODE_AC_REFRESH, 0xE7, 0xA8, 0},
    {SDL_SCANCODE_AC_STOP, 0xE8, 0xA9, 0},
    {SDL_SCANCODE_AC_FORWARD, 0xE9, 0xA7, 0},
    {SDL_SCANCODE_AC_BACK, 0xEA, 0xA6, 0},
    {SDL_SCANCODE_COMPUTER, 0xEB, 0, 0},
    {SDL_SCANCODE_MAIL, 0xEC, 0xB4, 0},
    {SDL_SCANCODE_MEDIASELECT, 0xED, 0xB5, 0},
};

// Direct lookup by either number. Entries without a row stay null, and the pointers remain valid
// because kKeys lives as long as the program.
struct STables {
    const SKey* bySdl[SDL_NUM_SCANCODES] = {};
    const SKey* byDik[256] = {};
    STables() {
        // Both indexes are filled from the same rows, so a new row in kKeys is at once known in
        // both directions.
        for (const SKey& k : kKeys) {
            bySdl[k.sdl] = &k;
            byDik[k.dik] = &k;
        }
    }
};

const STables& Tables() {
    // Built on the first call; the language makes sure this happens once even when several threads
    // arrive together. Afterwards the tables are only read.
    static const STables tables;
    return tables;
}

}  // namespace

int SDLScancodeToDIK(int sdlScancode) {
    // Keeps the index inside bySdl. SDL_SCANCODE_UNKNOWN is 0 and is turned away here too.
    if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    const SKey* k = Tables().bySdl[sdlScancode];
    // A key SDL knows but kKeys does not list has a null entry and gives 0, the same answer as a
    // scancode out of range.
    return k ? k->dik : 0;
}

// The reverse of SDLScancodeToDIK for the listed keys: Right Ctrl gives 0x9D there, and 0x9D gives
// SDL_SCANCODE_RCTRL here.
int DIKToSDLScancode(int dik) {
    // A code above 255 would index past the end of byDik.
    if (dik <= 0 || dik > 255) return SDL_SCANCODE_UNKNOWN;
    const SKey* k = Tables().byDik[dik];
    return k ? k->sdl : SDL_SCANCODE_UNKNOWN;
}

// A result of 0 does not mean the key is unknown: the Yen key has the DirectInput code 0x7D but no
// virtual key, so the caller may still have a scan code to work with.
int SDLScancodeToVK(int sdlScancode, bool numLock) {
    if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    const SKey* k = Tables().bySdl[sdlScancode];
    if (!k) return 0;
    // Keypad 7 gives VK_NUMPAD0 + 7 (0x67) with Num Lock on and VK_HOME (0x24) with it off. Keypad
    // plus has 0 in vkNumOff and gives VK_ADD either way.
    return (!numLock && k->vkNumOff) ? k->vkNumOff : k->vk;
}

// Right Ctrl (0x9D) pressed without Alt gives 0x011D0001: count 1, 0x1D from bit 16 and the
// extended bit 24. Its release, with wasDown and released both set, adds bits 30 and 31 and gives
// 0xC11D0001.
LPARAM MakeKeyLParam(int dik, bool altHeld, bool wasDown, bool released) {
    DWORD bits = 1;
    bits |= static_cast<DWORD>(dik & 0x7F) << 16;
    // The extended bit is what separates keys that share their low seven bits, such as Left Ctrl
    // (0x1D) and Right Ctrl (0x9D).
    if (dik & 0x80) bits |= 1u << 24;
    if (altHeld) bits |= 1u << 29;
    if (wasDown) bits |= 1u << 30;
    // The constant is unsigned because bit 31 would be the sign bit of an int.
    if (released) bits |= 1u << 31;
    return static_cast<LPARAM>(bits);
}

// Undoes the packing of MakeKeyLParam: 0x011D0001 gives 0x1D, and bit 24 adds 0x80, which makes
// 0x9D. The repeat count and the Alt, previous-state and release bits are not looked at, so the
// press and the release of a key give the same code.
int DIKFromKeyLParam(LPARAM lParam) {
    auto bits = static_cast<DWORD>(lParam);
    return static_cast<int>(((bits >> 16) & 0x7F) | ((bits & (1u << 24)) ? 0x80 : 0));
}

}  // namespace platform
