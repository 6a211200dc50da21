/*
 * Runs the life of the game's window, from creation through the frame loop to release of the
 * Direct3D device. Each turn of Run tests the device, then either restores it or does one Process
 * followed by a bounded message pump. Device, input and resource work is reached through the
 * nullable pointers in g_AppServices. Messages the pump dispatches come back through
 * ApplicationWndProc, which finds the application by g_pCurrentApp, so Init has to set that
 * pointer first. Both the frame loop and the wait for a lost device watch m_iQuit.
 */
#include "engine/Application.h"

#include <cstring>
#include <exception>

#include "engine/Log.h"
#include "engine/PumpHook.h"
#include "platform/KeyMap.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3D8.h"

SApplicationServices g_AppServices;
CApplication* g_pApp = nullptr;
CApplication* g_pCurrentApp = nullptr;

namespace {

// DirectInput codes of the keys that switch the keyboard layout.
constexpr int kLeftCtrl = 0x1D;
constexpr int kLeftAlt = 0x38;
// A right-hand code here is the left one plus 0x80: 0x1D + 0x80 = 0x9D for Ctrl, 0x38 + 0x80 =
// 0xB8 for Alt. The two Shift codes do not follow that pattern.
constexpr int kRightCtrl = 0x9D;
constexpr int kRightAlt = 0xB8;
constexpr int kLeftShift = 0x2A;
constexpr int kRightShift = 0x36;

IDirect3DDevice8* Device() { return g_AppServices.pfnGetDevice ? g_AppServices.pfnGetDevice() : nullptr; }

// Without a device there is nothing to lose.
HRESULT TestDevice() {
    IDirect3DDevice8* device = Device();
    // Reporting D3D_OK for a null device lets Run go on processing frames before a device exists,
    // and makes RestoreDevice and CheckDevice return at once.
    return device ? device->TestCooperativeLevel() : D3D_OK;
}

void TranslateAndDispatch(const MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

}  // namespace

CApplication::CApplication()
    : m_szClassName{},
      m_bTranslateKeys(false),
      m_cLastChar(0),
      m_hInstance(nullptr),
      m_hWnd(nullptr),
      m_iQuit(0),
      m_bPaused(false),
      m_fSavedFrameTime(0.0f),
      m_bSoftCursor(false),
      m_Cursor(),
      m_CursorAlt(),
      m_iCursorX(0),
      m_iCursorY(0),
      m_iCursorCopyX(0),
      m_iCursorCopyY(0),
      m_bActive(false) {}

CApplication::~CApplication() {
    // Clears the pointer only if it is still this object, because a later Init of another
    // application may have replaced it. The window procedure tests for null, so messages arriving
    // afterwards skip the application.
    if (g_pCurrentApp == this) g_pCurrentApp = nullptr;
}

bool CApplication::Init(HINSTANCE hInstance, HINSTANCE, char*, int nCmdShow, int, const char* szCaption) {
    XTRY
        // No COM to initialise on Linux.
        g_pCurrentApp = this;
        // The name takes 7 bytes with its terminator; m_szClassName holds 12, so a longer name
        // must stay within 11 characters.
        std::strcpy(m_szClassName, "DIZUD0");
        m_hInstance = hInstance;

        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ApplicationWndProc;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIconA(hInstance, "IDR_MAINFRAME");
        wc.hIconSm = LoadIconA(hInstance, "IDR_MAINFRAME");
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = m_szClassName;
        RegisterClassExA(&wc);  // fails harmlessly when an earlier Init registered it

        // Windows calls the window procedure from inside this call, before m_hWnd is assigned.
        // That is why g_pCurrentApp is set at the top, and why code reached from there cannot
        // count on m_hWnd yet.
        m_hWnd = CreateWindowExA(0, m_szClassName, szCaption, WS_OVERLAPPED | WS_MAXIMIZE, CW_USEDEFAULT, 0,
                                 CW_USEDEFAULT, 0, nullptr, nullptr, hInstance, nullptr);
        if (!m_hWnd) return false;
        ShowWindow(m_hWnd, nCmdShow);
        UpdateWindow(m_hWnd);

        m_iQuit = 0;
        m_bPaused = false;
        m_bSoftCursor = false;
        m_bTranslateKeys = false;
        return true;
    XCATCH("CApplication::Init")
}

void CApplication::Done() {
    XTRY
        if (g_AppServices.pfnReleaseDevice) g_AppServices.pfnReleaseDevice();
        // No COM to uninitialise on Linux.
    XCATCH("CApplication::Done")
}

void CApplication::Run() {
    XTRY
        while (m_iQuit == 0) {
            // A turn spent restoring runs no Process, so game code is not entered while the device
            // reports a failure.
            if (TestDevice() != D3D_OK) {
                RestoreDevice(nullptr);
            } else {
                Process();
                ProcessMessages(false);
            }
        }
    XCATCH("CApplication::Run")
}

void CApplication::Process() {}

void CApplication::InvalidateResources() {
    XTRY
        if (g_AppServices.pfnInvalidateDeviceObjects) g_AppServices.pfnInvalidateDeviceObjects();
    XCATCH("CApplication::InvalidateResources")
}

void CApplication::ResetResources() {
    XTRY
        if (g_AppServices.pfnRestoreDeviceObjects) g_AppServices.pfnRestoreDeviceObjects();
    XCATCH("CApplication::ResetResources")
}

void CApplication::ApplySettings() {}
void CApplication::OnActivateApp(bool) {}
void CApplication::OnActivate(bool) {}
void CApplication::OnQuit() {}

void CApplication::ProcessMessages(bool bAll) {
    XTRY
        if (g_pfnBeforePump) g_pfnBeforePump();
        IApplicationInput* input = g_AppServices.pInput;
        POINT pt{0, 0};
        // The position is read once per call, before any message is taken; without an input device
        // it is (0, 0).
        if (input) input->GetCursorPos(&pt);
        m_iCursorX = m_iCursorCopyX = pt.x;
        m_iCursorY = m_iCursorCopyY = pt.y;

        MSG msg;
        int taken = 0;
        // The limit keeps a flood of messages from holding up the frame: with 25 ordinary messages
        // queued, one call takes 10 and leaves 15 for later calls.
        while (bAll || taken < 10) {
            if (!PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) return;
            ++taken;
            switch (msg.message) {
            case WM_ACTIVATE:
                if (msg.wParam != 0 && input) input->Acquire();
                TranslateAndDispatch(msg);
                break;
            case WM_ACTIVATEAPP:
                if (msg.wParam == 1 && input) input->Acquire();
                TranslateAndDispatch(msg);
                break;
            case WM_CLOSE:
            case WM_QUIT:
                m_iQuit = 1;
                OnQuit();
                TranslateAndDispatch(msg);
                break;
            case WM_SYSCOMMAND:
                // Windows uses the low four bits of wParam internally for this message, so they
                // are masked off first: 0xF063 becomes 0xF060, which is SC_CLOSE.
                if ((msg.wParam & 0xFFF0) == SC_CLOSE) {
                    // Not dispatched: the default close would destroy the window under the device.
                    m_iQuit = 1;
                    OnQuit();
                    return;
                }
                TranslateAndDispatch(msg);
                break;
            case WM_KEYUP:
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                // Acting on the release gives one screenshot per press, however long the key is
                // held. This check and the layout switch stand before the m_bTranslateKeys return,
                // so both work in either mode.
                if (msg.message == WM_KEYUP && msg.wParam == VK_SNAPSHOT && g_AppServices.pfnWriteScreenshot)
                    g_AppServices.pfnWriteScreenshot();
                // Key states come from the input device, not from the message: either Ctrl or
                // either Alt down, together with either Shift pressed, selects the next layout.
                if (input &&
                    (input->IsKeyDown(kLeftCtrl) || input->IsKeyDown(kLeftAlt) || input->IsKeyDown(kRightCtrl) ||
                     input->IsKeyDown(kRightAlt)) &&
                    (input->IsKeyPressed(kLeftShift) || input->IsKeyPressed(kRightShift)))
                    ActivateKeyboardLayout(HKL_NEXT, 0);
                if (!m_bTranslateKeys) return;
                TranslateAndDispatch(msg);
                break;
            case WM_CHAR:
                // Every character queued is taken, not one a call: the keys come through the
                // input device at once, and a Return typed after a word at a few frames a second
                // acted on half the word, the rest arriving in later frames.
                m_cLastChar = static_cast<char>(msg.wParam & 0xFF);
                // The input device receives the whole wParam, while m_cLastChar keeps only its low
                // byte.
                if (input) input->AddChar(msg.wParam, msg.lParam);
                break;
            default:
                TranslateAndDispatch(msg);
                break;
            }
        }
    XCATCH("CApplication::ProcessMessages")
}

void CApplication::RestoreDevice(HANDLE hWait) {
    XTRY
        HRESULT hr = TestDevice();
        if (hr == D3D_OK) return;
        // Direct3D 8 refuses Reset while resources in the default pool still exist, so they are
        // released before anything else and rebuilt by ResetResources only after Reset succeeds.
        InvalidateResources();
        if (hWait) {
            WaitForSingleObject(hWait, INFINITE);
            ShowWindow(m_hWnd, SW_RESTORE);
            ShowWindow(m_hWnd, SW_SHOW);
            ApplySettings();
        }
        // A lost device cannot be reset until it reports D3DERR_DEVICENOTRESET, so this polls with
        // a 5 ms sleep. Messages are pumped inside the loop because otherwise a close request
        // could not set m_iQuit and end the wait. If the first test already gave that code, the
        // loop is skipped.
        while (hr != D3DERR_DEVICENOTRESET && m_iQuit == 0) {
            hr = TestDevice();
            ProcessMessages(false);
            Sleep(5);
        }
        Sleep(10);
        if (hr != D3DERR_DEVICENOTRESET) g_Log.Error("hr==D3DERR_DEVICENOTRESET");

        IDirect3DDevice8* device = Device();
        D3DPRESENT_PARAMETERS* params = g_AppServices.pfnGetPresentParams ? g_AppServices.pfnGetPresentParams() : nullptr;
        if (device && SUCCEEDED(device->Reset(params))) {
            ResetResources();
            return;
        }
        g_Log.Error("Application can`t restore to fullscreen mode");
        // Set before the throw, so the frame loop has its stop signal however the exception is
        // handled further up.
        m_iQuit = 1;
        throw std::exception();
    XCATCH("CApplication::RestoreDevice")
}

bool CApplication::CheckDevice(HANDLE hWait) {
    XTRY
        if (TestDevice() == D3D_OK) return false;
        RestoreDevice(hWait);
        return true;
    XCATCH("CApplication::CheckDevice")
}

void CApplication::RenderCursor() {
    XTRY
        if ((g_AppServices.pfnUseSystemCursor && g_AppServices.pfnUseSystemCursor()) || !m_bSoftCursor) return;
        // The pointed-at pixel lies 2 pixels in from the sprite's top left corner. A cursor at
        // (100, 50) gives the rectangle 98, 48 to 130, 80, which is 32 by 32. The position is the
        // one stored by the last ProcessMessages.
        RECT rc{m_iCursorX - 2, m_iCursorY - 2, m_iCursorX + 30, m_iCursorY + 30};
        if (g_AppServices.pfnDrawCursor) g_AppServices.pfnDrawCursor(rc, m_Cursor);
    XCATCH("CApplication::RenderCursor")
}

LRESULT ApplicationWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CApplication* app = g_pCurrentApp;
    switch (uMsg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        if (app) {
            app->m_bActive = wParam != 0;
            app->OnActivate(app->m_bActive);
        }
        // Leaves the switch rather than returning, so DefWindowProcA still runs; for WM_ACTIVATE
        // it gives the activated window the keyboard focus.
        break;
    case WM_ACTIVATEAPP:
        if (app) {
            app->m_bActive = wParam != 0;
            app->OnActivateApp(app->m_bActive);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
