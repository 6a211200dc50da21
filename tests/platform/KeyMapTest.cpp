// The one SDL scancode <-> DirectInput code table, and the virtual keys of key messages.
#include <gtest/gtest.h>

#include <SDL2/SDL_keyboard.h>

#include <set>

#include "platform/KeyMap.h"

TEST(KeyMap, EveryMappedKeyRoundTripsBothWays) {
    std::set<int> diks;
    int mapped = 0;
    // Starts at 1 because scancode 0 is SDL_SCANCODE_UNKNOWN; a result of 0 likewise means that
    // the key has no DirectInput code.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        int dik = platform::SDLScancodeToDIK(sc);
        if (dik == 0) continue;
        ++mapped;
        // The set refuses a code it already holds, which proves that the mapping is one to one;
        // without that the way back would be ambiguous.
        EXPECT_TRUE(diks.insert(dik).second) << "two SDL keys share DirectInput code " << dik;
        EXPECT_EQ(platform::DIKToSDLScancode(dik), sc) << dik;
    }
    // The same check from the other side finds reverse entries that the first loop had no reason
    // to visit.
    for (int dik = 1; dik < 256; ++dik) {
        int sc = platform::DIKToSDLScancode(dik);
        if (sc != SDL_SCANCODE_UNKNOWN) {
            EXPECT_EQ(platform::SDLScancodeToDIK(sc), dik);
        }
    }
    // The round trips alone would also pass with a nearly empty table, so a minimum size is asked
    // for.
    EXPECT_GE(mapped, 100);  // the whole 104-key keyboard
    // Out-of-range arguments on either side give the unmapped value and must not index past the
    // table.
    EXPECT_EQ(platform::SDLScancodeToDIK(-1), 0);
    EXPECT_EQ(platform::SDLScancodeToDIK(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(platform::DIKToSDLScancode(0x100), SDL_SCANCODE_UNKNOWN);
}

TEST(KeyMap, KeysTheGameNamesHaveTheirDirectInputCodesAndVirtualKeys) {
    struct Case {
        SDL_Scancode sc;
        int dik;
        int vk;
    };
    // Left and right modifiers have DirectInput codes of their own but share one virtual key: 0x1D
    // and 0x9D both give VK_CONTROL. The same goes for the two Enter keys, 0x1C and 0x9C.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, VK_ESCAPE},    {SDL_SCANCODE_1, 0x02, '1'},
        {SDL_SCANCODE_0, 0x0B, '0'},               {SDL_SCANCODE_Q, 0x10, 'Q'},
        {SDL_SCANCODE_RETURN, 0x1C, VK_RETURN},    {SDL_SCANCODE_LCTRL, 0x1D, VK_CONTROL},
        {SDL_SCANCODE_A, 0x1E, 'A'},               {SDL_SCANCODE_LSHIFT, 0x2A, VK_SHIFT},
        {SDL_SCANCODE_Z, 0x2C, 'Z'},               {SDL_SCANCODE_RSHIFT, 0x36, VK_SHIFT},
        {SDL_SCANCODE_LALT, 0x38, VK_MENU},        {SDL_SCANCODE_SPACE, 0x39, VK_SPACE},
        {SDL_SCANCODE_F1, 0x3B, VK_F1},            {SDL_SCANCODE_F12, 0x58, VK_F12},
        {SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN},  {SDL_SCANCODE_RCTRL, 0x9D, VK_CONTROL},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5, VK_DIVIDE}, {SDL_SCANCODE_PRINTSCREEN, 0xB7, VK_SNAPSHOT},
        {SDL_SCANCODE_RALT, 0xB8, VK_MENU},        {SDL_SCANCODE_PAUSE, 0xC5, VK_PAUSE},
        {SDL_SCANCODE_HOME, 0xC7, VK_HOME},        {SDL_SCANCODE_UP, 0xC8, VK_UP},
        {SDL_SCANCODE_PAGEUP, 0xC9, VK_PRIOR},     {SDL_SCANCODE_LEFT, 0xCB, VK_LEFT},
        {SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT},      {SDL_SCANCODE_END, 0xCF, VK_END},
        {SDL_SCANCODE_DOWN, 0xD0, VK_DOWN},        {SDL_SCANCODE_PAGEDOWN, 0xD1, VK_NEXT},
        {SDL_SCANCODE_INSERT, 0xD2, VK_INSERT},    {SDL_SCANCODE_DELETE, 0xD3, VK_DELETE},
        {SDL_SCANCODE_GRAVE, 0x29, VK_OEM_3},      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, VK_NUMLOCK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SDLScancodeToDIK(c.sc), c.dik) << SDL_GetScancodeName(c.sc);
        // True stands for Num Lock on, which matters only for keypad keys such as those below.
        EXPECT_EQ(platform::SDLScancodeToVK(c.sc, true), c.vk) << SDL_GetScancodeName(c.sc);
    }
    // The keypad follows Num Lock as Windows does.
    EXPECT_EQ(platform::SDLScancodeToVK(SDL_SCANCODE_KP_7, true), VK_NUMPAD0 + 7);
    EXPECT_EQ(platform::SDLScancodeToVK(SDL_SCANCODE_KP_7, false), VK_HOME);
    EXPECT_EQ(platform::SDLScancodeToVK(SDL_SCANCODE_KP_PERIOD, false), VK_DELETE);
}

TEST(KeyMap, KeyLParamCarriesTheCodeAndStateBits) {
    // The samples include codes from 0x80 up, which need all eight bits to survive the trip
    // through the message parameter.
    for (int dik : {0x01, 0x1D, 0x7F, 0x9D, 0xB7, 0xC8}) {
        LPARAM lp = platform::MakeKeyLParam(dik, false, false, false);
        EXPECT_EQ(platform::DIKFromKeyLParam(lp), dik);
        EXPECT_GE(lp, 0) << "bits above 31 stay clear";
    }
    auto bits = static_cast<DWORD>(platform::MakeKeyLParam(0x38, true, true, true));
    // Made up of repeat count 1 in the low word, code 0x38 from bit 16, and the three flags in
    // bits 29 to 31 (0xE0000000).
    EXPECT_EQ(bits, 0xE0380001u);
}
