#pragma once
// CApplication: the application shell. It registers the window class, creates the one window
// of the process, pumps its messages, runs the frame loop and keeps the Direct3D device usable
// across a lost device. The game's application object derives from it.
#include "engine/NameID.h"
#include "platform/WinWindow.h"

class IDirect3DDevice8;
struct D3DPRESENT_PARAMETERS;

// What the shell asks of the input device (the input device implements it).
class IApplicationInput {
public:
    virtual ~IApplicationInput() = default;
    virtual void Acquire() = 0;
    // The system cursor in screen coordinates.
    virtual void GetCursorPos(POINT* point) = 0;
    // DirectInput scan codes.
    virtual bool IsKeyPressed(int code) = 0;
    virtual bool IsKeyDown(int code) = 0;
    virtual void AddChar(WPARAM wParam, LPARAM lParam) = 0;
};

// Services of other parts that the shell calls at their places. Each is set by the part that
// provides it; while one is null the shell skips that step (a null input means "no input
// device", a null device "no device yet").
struct SApplicationServices {
    IApplicationInput* pInput = nullptr;
    IDirect3DDevice8* (*pfnGetDevice)() = nullptr;
    // The presentation parameters RestoreDevice resets the device with.
    D3DPRESENT_PARAMETERS* (*pfnGetPresentParams)() = nullptr;
    // Done: releases the Direct3D device and its objects.
    void (*pfnReleaseDevice)() = nullptr;
    // The resource engine's device objects around a reset.
    void (*pfnInvalidateDeviceObjects)() = nullptr;
    void (*pfnRestoreDeviceObjects)() = nullptr;
    // Print Screen released: a BMP screenshot of the back buffer.
    void (*pfnWriteScreenshot)() = nullptr;
    // The option UseSystemCursor (no software cursor when on).
    bool (*pfnUseSystemCursor)() = nullptr;
    // Draws the 32 x 32 cursor sprite in rect with the texture (nothing while it is not loaded).
    void (*pfnDrawCursor)(const RECT& rect, SNameID& texture) = nullptr;
};
extern SApplicationServices g_AppServices;

class CApplication {
public:
    CApplication();
    virtual ~CApplication();

    // Registers the class and creates the window; false only when the window cannot be
    // created. The previous instance, the command line and the reserved integer are unused.
    virtual bool Init(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow, int iReserved,
                      const char* szCaption);
    // Releases the device.
    virtual void Done();
    // The frame loop, until the quit flag is set.
    virtual void Run();
    // One turn of the game; empty here.
    virtual void Process();
    virtual void InvalidateResources();
    virtual void ResetResources();
    // Called after the window comes back from a wait on an outside event.
    virtual void ApplySettings();
    virtual void OnActivateApp(bool bActive);
    virtual void OnActivate(bool bActive);
    virtual void OnQuit();

    // Pumps window messages: at most 10 per call unless bAll.
    void ProcessMessages(bool bAll);
    // Handles a lost device; hWait (may be null) is an event waited on before the reset.
    void RestoreDevice(HANDLE hWait);
    // RestoreDevice when the device reports anything but success; true then.
    bool CheckDevice(HANDLE hWait);
    // Draws the software cursor.
    void RenderCursor();

    char m_szClassName[12];
    bool m_bTranslateKeys;      // false: a key message ends the pump undispatched
    char m_cLastChar;           // the last character of a WM_CHAR
    HINSTANCE m_hInstance;
    HWND m_hWnd;
    int m_iQuit;                // non-zero ends Run (and the race loop)
    bool m_bPaused;
    float m_fSavedFrameTime;
    bool m_bSoftCursor;         // the cursor sprite is drawn by RenderCursor
    SNameID m_Cursor;           // "TEX_INT_CURSOR"
    SNameID m_CursorAlt;        // "TEX_INT_CURSOR_BLUE"
    int m_iCursorX, m_iCursorY;
    int m_iCursorCopyX, m_iCursorCopyY;
    bool m_bActive;
};

// The game's application object, created and deleted by the entry function.
extern CApplication* g_pApp;
// The running application as the shell sees it, set by CApplication::Init.
extern CApplication* g_pCurrentApp;

// The window procedure of the application's class.
LRESULT ApplicationWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
