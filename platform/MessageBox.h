#pragma once
// Message boxes. Every box is also written to standard error as "caption: text". Where it goes
// besides:
//  - a hook installed with platform::SetMessageBoxHook answers it (tests);
//  - VELKOR_MESSAGEBOX_LOG=<file>: the line is appended to that file and the first button is
//    the answer (end-to-end runs, where nobody can click);
//  - VELKOR_MESSAGEBOX=stderr, or no display: standard error only, first button;
//  - otherwise an SDL message box with the icon and buttons asked for.
// Texts are code page 1251.
#include <functional>

#include "platform/WinWindow.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Returns the button chosen (IDOK, IDYES, ...).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
inline int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

namespace platform {

using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
// An empty hook restores the normal routing.
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
