#pragma once
// The one window of the process on SDL2, its class, window procedure, placement and cursor.
// A window is headless (no SDL window, a message queue only) when SDL video cannot start
// (no display) or when tests ask for it; its messages and calls behave the same.
#include "platform/WinMessages.h"

struct SDL_Window;

struct SPlatformIcon;
struct SPlatformBrush;
struct SPlatformMenu;
struct SPlatformKeyboardLayout;
using HICON = SPlatformIcon*;
using HCURSOR = SPlatformIcon*;
using HBRUSH = SPlatformBrush*;
using HMENU = SPlatformMenu*;
using HGDIOBJ = void*;
using HKL = SPlatformKeyboardLayout*;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Window styles. WS_POPUP means a borderless window; other windows get a caption and frame.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// Get/SetWindowLong
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_STYLE = -16;

// Resources: the program has no resource section, so icons load as null and the arrow
// cursor and stock brush are tokens the window layer recognises.
inline const char* MAKEINTRESOURCEA(int id) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id)); }
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
constexpr int BLACK_BRUSH = 4;

inline const HKL HKL_NEXT = reinterpret_cast<HKL>(static_cast<std::uintptr_t>(1));
inline const HKL HKL_PREV = reinterpret_cast<HKL>(static_cast<std::uintptr_t>(0));

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;

// lParam of WM_CREATE.
struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

// The instance handle of the program (its only module).
HINSTANCE GetModuleHandleA(const char* moduleName);

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);

// Sends WM_CREATE before it returns; a window procedure answering -1 fails the creation.
// The window starts hidden unless WS_VISIBLE is given. CW_USEDEFAULT as width gives 1024 x 768.
// Sizes are client sizes: the window system draws its frame outside them.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY and WM_NCDESTROY, drops the window's queued messages and closes its SDL
// window. The handle is invalid afterwards (calls with it fail instead of crashing).
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; Alt+F4
// (WM_SYSKEYDOWN with VK_F4) posts WM_SYSCOMMAND SC_CLOSE; SC_MINIMIZE and SC_RESTORE show
// the window so.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// HWND_TOPMOST and HWND_NOTOPMOST keep the window above others or not; positions are
// screen coordinates of the client area's corner.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// GWL_STYLE: WS_POPUP removes the frame (its absence brings it back); WS_VISIBLE shows the window.
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG GetWindowLongA(HWND window, int index);
BOOL GetClientRect(HWND window, RECT* rect);
// For the desktop window: the bounds of the first display.
BOOL GetWindowRect(HWND window, RECT* rect);
HWND GetDesktopWindow();
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The caption is code page 1251.
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* text, int size);

// The cursor is shown while the display counter is >= 0; returns the new counter.
int ShowCursor(BOOL show);
// Keeps the mouse inside a screen rectangle (null frees it).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// The mouse belongs to the window until ReleaseCapture, also while the pointer is outside it
// (SDL_CaptureMouse on an SDL window). SetCapture returns the window that held it before
// (null when none); destroying the capturing window releases the capture.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Linux keeps the keyboard layout to the desktop: switching only counts the requests
// (platform::GetKeyboardLayoutSwitches) and succeeds.
HKL ActivateKeyboardLayout(HKL layout, UINT flags);

inline HINSTANCE GetModuleHandle(const char* name) { return GetModuleHandleA(name); }
inline ATOM RegisterClassEx(const WNDCLASSEXA* c) { return RegisterClassExA(c); }
inline HICON LoadIcon(HINSTANCE i, const char* n) { return LoadIconA(i, n); }
inline HCURSOR LoadCursor(HINSTANCE i, const char* n) { return LoadCursorA(i, n); }
inline HWND CreateWindowEx(DWORD ex, const char* cls, const char* name, DWORD style, int x, int y, int w, int h,
                           HWND parent, HMENU menu, HINSTANCE inst, void* param) {
    return CreateWindowExA(ex, cls, name, style, x, y, w, h, parent, menu, inst, param);
}
inline LRESULT DefWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
inline LONG SetWindowLong(HWND w, int i, LONG v) { return SetWindowLongA(w, i, v); }
inline LONG GetWindowLong(HWND w, int i) { return GetWindowLongA(w, i); }
inline BOOL SetWindowText(HWND w, const char* t) { return SetWindowTextA(w, t); }

namespace platform {

// The SDL window behind a window handle; null for a headless window (tests without a
// display) or a null handle. SDL windows are made with SDL_WINDOW_OPENGL, double buffering,
// a 24-bit depth and an 8-bit stencil buffer, so a GL context can be created on them.
SDL_Window* GetSDLWindow(HWND window);

// Windows created from now on are headless (true) or on SDL video when a display is there
// (false, the default; also headless when VELKOR_HEADLESS is set).
void SetHeadlessWindows(bool headless);
bool IsHeadlessWindow(HWND window);
// The desktop that headless windows report (1024 x 768 unless set).
void SetHeadlessDesktopSize(int width, int height);

// The device presents a back buffer of this size stretched over the window's client area;
// ClientToBackBuffer maps a client point into its pixels (unchanged while none is set).
void SetBackBufferSize(HWND window, int width, int height);
BOOL ClientToBackBuffer(HWND window, POINT* point);

// How often ActivateKeyboardLayout was asked to switch.
int GetKeyboardLayoutSwitches();

}  // namespace platform
