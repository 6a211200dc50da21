/*
 * Answers message boxes, either by showing one through SDL or by choosing a button unattended.
 * MessageBoxA writes the text to standard error, then tries the hook, the log file and the
 * standard-error mode in that order, and the first that applies decides the answer. The hook is
 * the only state kept between calls, and g_hookLock guards it.
 */
#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CodePage1251.h"

namespace {

std::mutex g_hookLock;
platform::MessageBoxHook g_hook;

struct SButton {
    int id;
    const char* text;
};

// The list is never empty, and its order matters: the first button is the unattended answer and
// the Return key's default.
std::vector<SButton> ButtonsFor(UINT type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    default: return {{IDOK, "OK"}};
    }
}

Uint32 IconFlags(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wl && *wl);
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "Error";
    std::string line = platform::Cp1251ToUtf8(c) + ": " + platform::Cp1251ToUtf8(t);
    std::fprintf(stderr, "%s\n", line.c_str());

    platform::MessageBoxHook hook;
    {
        // The hook is copied and the lock released before the call, so a hook may itself open a
        // box or replace the hook without deadlocking.
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_hook;
    }
    if (hook) return hook(t, c, type);

    std::vector<SButton> buttons = ButtonsFor(type);
    if (const char* log = std::getenv("VELKOR_MESSAGEBOX_LOG"); log && *log) {
        if (std::FILE* f = std::fopen(log, "ab")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
        return buttons.front().id;
    }
    const char* mode = std::getenv("VELKOR_MESSAGEBOX");
    if ((mode && std::strcmp(mode, "stderr") == 0) || !HaveDisplay()) return buttons.front().id;

    std::string utfText = platform::Cp1251ToUtf8(t);
    std::string utfCaption = platform::Cp1251ToUtf8(c);
    std::vector<SDL_MessageBoxButtonData> sdlButtons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape means Cancel where there is one, No for a Yes/No pair, and OK for a single
        // button, which then carries both defaults.
        if (buttons[i].id == IDCANCEL || (buttons.size() <= 2 && i + 1 == buttons.size()))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        sdlButtons.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].text});
    }
    SDL_MessageBoxData data{};
    data.flags = IconFlags(type);
    data.window = platform::GetSDLWindow(owner);
    data.title = utfCaption.c_str();
    data.message = utfText.c_str();
    data.numbuttons = static_cast<int>(sdlButtons.size());
    data.buttons = sdlButtons.data();
    int chosen = buttons.front().id;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) return buttons.front().id;
    // SDL reports -1 when the box is closed without a button; that counts as the last one, Cancel
    // or No.
    return chosen < 0 ? (buttons.size() > 1 ? buttons.back().id : IDOK) : chosen;
}

namespace platform {

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

}  // namespace platform
