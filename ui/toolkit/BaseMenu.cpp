/*
 * Runs a menu as a modal loop and passes input and drawing on to the controls it owns. DoModal
 * sets the menu up, then draws a frame, presents it and handles input until the menu is done, a
 * race exit is requested or the application quits. Input takes two passes: ProcessMessages
 * delivers hovering and button events, RunControl the key and mouse work. Handlers may remove
 * controls during a pass, so a CWalk counts the passes and deletion waits for the last to end. The
 * hooks in BaseMenuServices are optional and tested before use.
 */
#include "ui/toolkit/BaseMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/RaceExitRequest.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/WinWindow.h"
#include "resources/GraphicInterface.h"
#include "resources/ResourceEngine.h"
#include "ui/toolkit/Control.h"

SBaseMenuServices& BaseMenuServices() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static SBaseMenuServices services;
    return services;
}

// ---- CBaseControl ----

bool CBaseControl::IsInside(int x, int y) const {
    // The edges are sorted, so a rectangle with swapped corners still works. The far edges are
    // outside: 10 to 20 holds 10 but not 20.
    const int l = std::min(m_Rect.left, m_Rect.right), r = std::max(m_Rect.left, m_Rect.right);
    const int t = std::min(m_Rect.top, m_Rect.bottom), b = std::max(m_Rect.top, m_Rect.bottom);
    return x >= l && x < r && y >= t && y < b;
}

void CBaseControl::ProcessMessages(int x, int y) {
    XTRY
    IInput* input = g_pInput;
    if (IsInside(x, y)) {
        m_fHoverTime += UIFrameTime();
        // Asked for again in each frame, because the menu clears m_pToolTip at the start of its
        // pass. Leaving the control sets the time back to 0.
        if (m_fHoverTime > 0.5f && !m_ToolTip.IsEmpty() && m_pOwner) m_pOwner->m_pToolTip = this;
        OnMouseOver();
        // A handler may remove this very control. The menu's walk puts off the deletion, so the
        // lines after the call can still use the object.
        if (input && input->IsKeyPressed(UI_KEY_LBUTTON)) OnMouseDown();
        if (input && input->IsKeyReleased(UI_KEY_LBUTTON)) OnMouseUp();
    } else {
        m_fHoverTime = 0;
        // Lets a control end a drag whose button was released elsewhere.
        if (input && input->IsKeyReleased(UI_KEY_LBUTTON)) OnMouseUpOutside();
    }
    XCATCH("CBaseControl::ProcessMessages()")
}

// ---- CBaseMenu ----

// Counts a walk over the list; the last one to end deletes what was removed meanwhile.
class CBaseMenu::CWalk {
public:
    explicit CWalk(CBaseMenu& m) : m_Menu(m) { ++m_Menu.m_iWalking; }
    ~CWalk() { m_Menu.EndWalk(); }
    // A copy would lower the counter a second time for a single increase.
    CWalk(const CWalk&) = delete;
    CWalk& operator=(const CWalk&) = delete;

private:
    CBaseMenu& m_Menu;
};

CBaseMenu::CBaseMenu() = default;

// Control destructors can still reach the menu through m_pOwner, as CHtmlControl's does; the
// menu's members exist until this body ends.
CBaseMenu::~CBaseMenu() {
    for (CBaseControl* c : m_Controls) delete c;
    for (CBaseControl* c : m_Removed) delete c;
}

void CBaseMenu::EndWalk() {
    // Walks can nest when a handler starts another pass; an inner end must leave the objects to
    // the outer one.
    if (--m_iWalking > 0) return;
    std::vector<CBaseControl*> gone;
    // Emptied before deleting, so a destructor that removes further controls does not alter the
    // list being run through.
    gone.swap(m_Removed);
    for (CBaseControl* c : gone) delete c;
}

// Compares addresses without following the pointer, so it may be asked about a control that is
// already deleted.
bool CBaseMenu::HasControl(const CBaseControl* control) const {
    return std::find(m_Controls.begin(), m_Controls.end(), control) != m_Controls.end();
}

POINT CBaseMenu::MousePos() {
    return g_pApp ? POINT{g_pApp->m_iCursorX, g_pApp->m_iCursorY} : POINT{0, 0};
}

// The menu takes ownership. Null and a control already in the list are ignored; listed twice, it
// would be deleted twice.
void CBaseMenu::AddControl(CBaseControl* control) {
    XTRY
    if (!control || HasControl(control)) return;
    m_Controls.push_back(control);
    control->m_pOwner = this;
    XCATCH("CBaseMenu::AddControl")
}

// Does nothing for a control that is not in the list. With destroy false the caller gets the
// ownership back.
void CBaseMenu::RemoveControl(CBaseControl* control, bool destroy) {
    XTRY
    auto it = std::find(m_Controls.begin(), m_Controls.end(), control);
    if (it == m_Controls.end()) return;
    // These three pointers must not outlive the control's place in the list.
    if (m_pToolTip == control) m_pToolTip = nullptr;
    if (m_pExclusive == control) m_pExclusive = nullptr;
    if (m_pTextInput == control) m_pTextInput = nullptr;
    m_Controls.erase(it);
    if (!destroy) return;
    // A button that removes itself in its own OnMouseUp is still running here, so it is parked
    // until the walk ends.
    if (m_iWalking > 0) m_Removed.push_back(control);
    else delete control;
    XCATCH("CBaseMenu::RemoveControl")
}

void CBaseMenu::ClearControls() {
    // Works on a copy, since RemoveControl erases from m_Controls.
    std::vector<CBaseControl*> all = m_Controls;
    for (CBaseControl* c : all) RemoveControl(c, true);
}

void CBaseMenu::ProcessMessages() {
    XTRY
    m_pToolTip = nullptr;
    if (g_pInput) g_pInput->Update();
    if (g_pApp) g_pApp->ProcessMessages(false);
    // Read after the application has handled its messages, which may have moved the cursor.
    const POINT m = MousePos();
    CWalk walk(*this);
    // An exclusive control takes the whole pass, without a look at its visibility, and the others
    // get nothing.
    if (m_pExclusive) {
        m_pExclusive->ProcessMessages(m.x, m.y);
        return;
    }
    // Membership is tested again at each step, because an earlier control's handler may have
    // removed this one. Disabled controls are still served here; RunControl skips them.
    for (CBaseControl* c : WalkList())
        if (HasControl(c) && c->m_bVisible) c->ProcessMessages(m.x, m.y);
    XCATCH("CBaseMenu::ProcessMessages")
}

void CBaseMenu::RunControl() {
    XTRY
    CWalk walk(*this);
    // Kept in a local, because ProcessKeys may change m_pExclusive.
    if (CBaseControl* only = m_pExclusive) {
        only->ProcessKeys();
        // The keys may have let the control go (or removed it).
        if (m_pExclusive == only) only->ProcessMouse();
        return;
    }
    for (CBaseControl* c : WalkList()) {
        if (!HasControl(c) || !c->m_bVisible || !c->m_bEnabled) continue;
        c->ProcessKeys();
        // ProcessKeys may have removed the control, which must then get no further call.
        if (HasControl(c)) c->ProcessMouse();
    }
    XCATCH("CBaseMenu::RunControl")
}

void CBaseMenu::RenderControl() {
    XTRY
    CWalk walk(*this);
    for (CBaseControl* c : WalkList())
        if (HasControl(c) && c->m_bVisible) c->Render();
    XCATCH("CBaseMenu::RenderControls")
}

// The factor swings between 0.6 and 1.0, a little more than once a second. Red stays at 0x50 while
// green and blue pulse together: at 0 seconds the factor is 0.8 and the result 0x005066CC.
DWORD CBaseMenu::PulseColour(double seconds) {
    const double s = 0.8 + 0.2 * std::sin(8.0 * seconds);
    return 0x00500000u + (static_cast<DWORD>(std::trunc(128.0 * s)) << 8) + static_cast<DWORD>(std::trunc(255.0 * s));
}

// Places the box up and left of the cursor and keeps 2 pixels free for the frame at the right and
// top. With a width of 50 on a screen of 1024, a cursor at 100 gives left 96, and one at 1000
// gives 972, so the box ends at 1022.
RECT CBaseMenu::ToolTipRect(int mx, int my, int w, int h, int screenW) {
    const int left = std::min(mx + w - 2, screenW) - w - 2;
    const int top = std::max(my + 2 - h, 0) + 2;
    return RECT{left, top, left + w, top + h};
}

void CBaseMenu::RenderToolTips() {
    XTRY
    IGraphicInterface* g = m_pGraphic;
    if (!m_pToolTip || m_pToolTip->m_ToolTip.IsEmpty() || !g) return;
    const char* text = m_pToolTip->m_ToolTip.c_str();
    SNameID font("FT_DEFAULT");
    g->SetFont(font);
    // The extra 4 pixels leave a margin of 2 on either side of the text.
    const int w = g->TextWidth(text) + 4, h = g->TextHeight() + 4;
    int sw = 0, sh = 0;
    g->GetScreenSize(&sw, &sh);
    const POINT m = MousePos();
    const RECT r = ToolTipRect(m.x, m.y, w, h, sw);
    // The frame: nine pieces of the default interface texture, the corners and edges 2 pixels
    // thick outside the box cut from its darker check, the centre from its light ground.
    SNameID texture("TEX_INT_DEFAULT");
    g->SetColor(0xFFFFFFFFu);
    const int x[4] = {r.left - 2, r.left, r.right, r.right + 2}, y[4] = {r.top - 2, r.top, r.bottom, r.bottom + 2};
    const int u[4] = {0, 2, 30, 32}, v[4] = {0, 2, 30, 32};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const RECT dest{x[column], y[row], x[column + 1], y[row + 1]};
            if (row == 1 && column == 1) g->DrawImage(texture, dest, RECT{34, 2, 62, 30}, -1);
            else g->DrawImage(texture, dest, RECT{u[column], v[row], u[column + 1], v[row + 1]}, -1);
        }
    // The black copy, one pixel down and right, is the shadow and must be drawn before the text.
    g->DrawText(text, r.left + 3, r.top + 3, 0xFF000000);
    g->DrawText(text, r.left + 2, r.top + 2, 0xFFFFFF80);
    XCATCH("CBaseMenu::RenderToolTips")
}

void CBaseMenu::Render() {
    XTRY
    const float dt = g_FrameTimer.GetFrameTime();
    g_ResourceEngine.AddTime(dt);
    m_dwPulseColor = PulseColour(g_FrameTimer.GetTime());
    // Without a device the scene calls are skipped, but the timers at the end still advance.
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (device) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    SBaseMenuServices& host = BaseMenuServices();
    XTRY
    if (host.setFog) host.setFog();
    RenderBackGround();
    if (host.setFog) host.setFog();
    XCATCH("CBaseMenu::RenderBackGround")
    if (m_pToolTip) RenderToolTips();
    // Drawn after the tooltip so that the cursor lies on top.
    if (g_pApp) g_pApp->RenderCursor();
    // The counter's switch is the developer one the race's frame reads too.
    if (g_OptionsManager.GetInt("ShowFPS", "DEVELOP") == 1 && m_pGraphic) {
        char fps[32];
        std::snprintf(fps, sizeof(fps), "FPS=%d", g_FrameTimer.GetFPS());
        SNameID font("FT_DEFAULT");
        m_pGraphic->SetFont(font);
        m_pGraphic->DrawText(fps, 172, 1, 0x80FFFF00);
    }
    if (device) device->EndScene();
    g_ResourceEngine.BeginFrame();
    // Closes the frame's timing; the next Render reads the time measured here.
    g_FrameTimer.Update();
    if (g_pApp) g_pApp->m_fSavedFrameTime = g_FrameTimer.GetFrameTime();
    XCATCH("CBaseMenu::Render")
}

void CBaseMenu::RenderMap(int, bool draw) {
    XTRY
    SBaseMenuServices& host = BaseMenuServices();
    // The hook is called even when nothing is to be drawn; only the veil is left out then.
    if (host.renderRaceView) host.renderRaceView(draw);
    if (!draw) return;
    FadeVeil(g_FrameTimer.GetFrameTime());
    XCATCH("CBaseMenu::RenderMap")
}

// The veil takes a quarter of a second to rise and half that to fall: with dt 0.05 the value goes
// up by 0.2 or down by 0.4. The limits make it land exactly on 0, which DoModal waits for.
void CBaseMenu::FadeVeil(float dt) {
    XTRY
    if (m_bDone) m_fMapFade = std::max(0.0f, m_fMapFade - 8.0f * dt);
    else m_fMapFade = std::min(1.0f, m_fMapFade + 4.0f * dt);
    RenderVeil(m_fMapFade * 0.5f, g_FrameTimer.GetTime());
    XCATCH("CBaseMenu::FadeVeil")
}

// At x = 0.5 the coarse factor is 0x7F8080B0, the grey 88 and the fine factor 0xA7000000. At x = 1
// the coarse layer is left out and the grey is 0.
CBaseMenu::SVeil CBaseMenu::Veil(float x, double seconds) {
    x = std::clamp(x, 0.0f, 1.0f);
    SVeil v{};
    v.bCoarse = x < 1.0f;
    v.dwCoarseFactor = (static_cast<DWORD>(std::trunc(255.0f * x)) << 24) | 0x8080B0u;
    // 32 steps a second, running through the shifts (0,0), (64,0), (0,64) and (64,64) in turn.
    const long n = static_cast<long>(std::trunc(seconds * 32.0));
    v.coarseShift = POINT{(n & 1) ? 64 : 0, (n % 4) >= 2 ? 64 : 0};
    // BLENDFACTORALPHA keeps the texture by 1 - alpha: alpha 255 - grey leaves texture x grey.
    const DWORD grey = static_cast<DWORD>(std::trunc(176.0f * (1.0f - x)));
    v.dwFineFactor = (255u - grey) << 24;
    return v;
}

void CBaseMenu::RenderVeil(float x, double seconds) {
    XTRY
    if (!m_pGraphic) return;
    const SVeil v = Veil(x, seconds);
    int sw = 0, sh = 0;
    m_pGraphic->GetScreenSize(&sw, &sh);
    const RECT screen{0, 0, sw, sh};
    SNameID texture("TEX_INT_DEFAULT");
    if (v.bCoarse) {
        m_pGraphic->SetColor(v.dwCoarseFactor);
        // The source is as large as the screen against a 128 by 128 sheet, so the pattern repeats
        // and is not stretched.
        const RECT source{v.coarseShift.x, v.coarseShift.y, v.coarseShift.x + sw, v.coarseShift.y + sh};
        m_pGraphic->DrawImageFlip(texture, screen, POINT{128, 128}, source, SHADER_MULTIPLY);
    }
    m_pGraphic->SetColor(v.dwFineFactor);
    m_pGraphic->DrawImageFlip(texture, screen, POINT{16, 16}, RECT{0, 0, sw, sh}, SHADER_MULTIPLY);
    // The texture factor is shared with every later 2D draw.
    m_pGraphic->SetColor(0xFFFFFFFFu);
    XCATCH("CBaseMenu::RenderVeil")
}

namespace {
bool s_bCursorShown = false;  // the application's cursor-shown flag
bool UseSystemCursor() { return g_AppServices.pfnUseSystemCursor && g_AppServices.pfnUseSystemCursor(); }
}  // namespace

// Windows counts ShowCursor calls. The flag is shared by all menus, so a second menu opening
// before a PostProcess adds no call.
void CBaseMenu::PreProcess() {
    if (!m_bCursorHandling || s_bCursorShown) return;
    s_bCursorShown = true;
    // Without the system cursor only the drawn one shows.
    ShowCursor(UseSystemCursor() ? TRUE : FALSE);
}

void CBaseMenu::PostProcess(bool) {
    if (!m_bCursorHandling || !s_bCursorShown) return;
    s_bCursorShown = false;
    ShowCursor(FALSE);
}

// Sets up, runs and leaves the menu, returning m_iResult. The outer loop goes round again only for
// a restart with loop set; with loop false a single frame is run.
std::int32_t CBaseMenu::DoModal(std::intptr_t param, bool loop, bool fresh) {
    XTRY
    SBaseMenuServices& host = BaseMenuServices();
    m_fMapFade = 0;
    m_iFramesRun = 0;
    if (host.pauseGame) host.pauseGame(true);
    if (g_pSoundManager) {
        if (fresh) g_pSoundManager->Done();
        else g_pSoundManager->StopAll();
    }
    PreProcess();
    for (;;) {
        XTRY
        m_bRestart = false;
        m_bDone = false;
        // A stale exit request would end the menu before its first frame, as in the dialog.
        // The application's quit stays: a window closed before or during the menu ends it and
        // then the program.
        ClearRaceExit();
        m_iResult = 0;
        if (host.disableLights) host.disableLights();
        const double t0 = g_FrameTimer.GetTime();
        // Shown only for a fresh start, and only once loading has taken more than a quarter of a
        // second.
        const auto waitScreen = [&] {
            if (fresh && g_FrameTimer.GetTime() - t0 > 0.25 && host.drawWaitScreen) host.drawWaitScreen();
        };
        Init();
        // Two frames bracket the loads: the first asks for the textures, the second (drawn with
        // them) for the models.
        Render();
        waitScreen();
        if (host.waitForTextures) host.waitForTextures();
        Render();
        waitScreen();
        if (host.waitForModels) host.waitForModels();
        ResetTimer();
        // Comes after Init, so SetParam finds the controls built; 0 means no parameter.
        if (param != 0) SetParam(param);
        // Keeps the loading time from counting as one very long first frame.
        g_FrameTimer.Reset();
        XCATCH("Init")
        XTRY
        bool first = true;
        while (!m_bDone && !GetRaceExitRequest().bRequested && !(g_pApp && g_pApp->m_iQuit)) {
            // A true result skips drawing and input for this turn, and the loop conditions are
            // tested again.
            if (g_pApp && g_pApp->CheckDevice(nullptr)) continue;
            Render();
            if (graph.m_lpDevice) graph.m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
            ++m_iFramesRun;
            ProcessMessages();
            RunControl();
            // Runs after the first full frame of each start, restarts included.
            if (first) ProcessMusic(false);
            first = false;
            if (g_pSoundManager) g_pSoundManager->Commit();
            if (!loop) break;
        }
        XCATCH("Cycle")
        if (m_bRestart) ClearControls();
        // On a restart the controls have just been cleared, so Init builds them anew.
        if (!(m_bRestart && loop)) break;
    }
    XTRY
    // The veil fades out before the race comes back. A loop left by the exit request has
    // no done flag, and the veil would rise instead: it is set here. Bounded all the same,
    // since a frame without time moves nothing.
    m_bDone = true;
    // A menu that never raised the veil has 0 here and draws no further frame. From 1.0 at 0.02
    // seconds a frame the value drops by 0.16 each time and is gone after 7 frames.
    for (int guard = 0; m_fMapFade != 0 && guard < 1000; ++guard) Render();
    PostProcess(true);
    if (host.pauseGame) host.pauseGame(false);
    XCATCH("PostProcess")
    return m_iResult;
    XCATCH("CBaseMenu::DoModal")
}
