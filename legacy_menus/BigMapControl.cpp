/*
 * Keeps a view point in world units over the landscape map that the radar draws, and turns input
 * into moves of that point. ProcessMessages applies keys, waypoint clicks and panning, clamps the
 * view, sets the radar's zoom and then matches the scroll bars. Render hands the view to the radar
 * and draws the frame round the map. One screen pixel is worth 10 / zoom world units throughout,
 * so mouse, bars and clicked points agree. Init comes first, as it makes the bars and prepares the
 * radar's big map, which the destructor closes again.
 */
#include "legacy_menus/BigMapControl.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/math/ScalarOps.h"
#include "presentation/Radar.h"
#include "resources/GraphicInterface.h"
#include "scene/RenderCamera.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "world/Location.h"

namespace {

constexpr int kKeyLeft = 203, kKeyRight = 205, kKeyUp = 200, kKeyDown = 208;
constexpr int kKeyPadPlus = 78, kKeyPadMinus = 74, kKeyShiftL = 42, kKeyShiftR = 54;
// World units per call of ProcessMessages while an arrow key is held, whatever the frame time: 16
// pixels of map at zoom 1, 32 at zoom 2.
constexpr float kKeyStep = 160.0f;

// The right and bottom edges lie outside: a rectangle from 0 to 10 takes 0 to 9.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A float count of units as a bar's int (truncated; huge or not-a-number values kept in range).
int BarInt(float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9f, 1e9f)) : 0; }

}  // namespace

CBigMapControl::CBigMapControl() { m_bMoving = false; }

CBigMapControl::~CBigMapControl() {
    if (CRadar* radar = GetRadar()) radar->DoneBigMap();
}

// Virtual, so a derived class can give ClampView other bounds.
void CBigMapControl::LandscapeSize(int& width, int& height) const {
    width = g_Location.GetWidth();
    height = g_Location.GetHeight();
}

void CBigMapControl::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    SetTexture(SNameID("TEX_INT_UI1"));
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // The bars lay themselves out from the origin; added, they move by the control's corner
    // and lie along the right edge and along the bottom.
    m_pVertical = new CScrollControl();
    m_pVertical->Init(RECT{L, T, R, B - 16}, 1, owner);
    AddControl(m_pVertical);
    m_pHorizontal = new CScrollControl();
    m_pHorizontal->Init(RECT{L, B - T - 17, R - 15, B - T}, 2, owner);
    AddControl(m_pHorizontal);
    for (CScrollControl* bar : {m_pVertical, m_pHorizontal}) bar->SetEnabled(true);
    // FollowBar measures with this rectangle, so it is set before SyncScrollBars below. It is 21
    // pixels smaller than the control each way: a 500 x 400 control leaves 479 x 379 of map.
    m_MapRect = MapRectOf(rect);
    if (CRadar* radar = GetRadar()) radar->InitBigMap(m_MapRect.right - m_MapRect.left, m_MapRect.bottom - m_MapRect.top);
    m_View = g_RenderCamera.position;
    m_bPanning = false;
    SyncScrollBars();
    XCATCH("CBigMapControl::Init")
}

// Writes the view into one bar. A bar position is in world units from the explored minimum, which
// SyncScrollBars and OnCommand add back when the player moves the bar.
void CBigMapControl::FollowBar(CScrollControl* bar, bool vertical, float minimum, float maximum) {
    const float span = maximum - minimum;
    // Nothing explored on this axis yet: a bar of range 0 with a full thumb.
    const RECT& r = bar->m_Rect;
    const int h = r.bottom - r.top, w = r.right - r.left;
    const int track = h > w ? h - 44 : w - 34;
    if (!(span > 0.0f)) {
        bar->SetRange(0);
        bar->SetPos(0);
        bar->SetThumbSize(track);
        return;
    }
    CRadar* radar = GetRadar();
    const float zoom = radar ? radar->m_fBigMapZoom : 1.0f;
    const float view = vertical ? m_View.y : m_View.x;
    const float shown = static_cast<float>(vertical ? m_MapRect.bottom - m_MapRect.top : m_MapRect.right - m_MapRect.left);
    bar->SetRange(BarInt(span));
    // The view may lie anywhere on the landscape, also before the explored part; the bar then
    // stands at 0.
    bar->SetPos(std::max(BarInt(view - minimum), 0));
    // The thumb takes the share of the track that the window shows of the explored span. With 479
    // pixels at zoom 1, a span of 9580 units and a track of 400 it is 479 * 400 * 10 / 9580 = 200,
    // half the track.
    bar->SetThumbSize(BarInt(shown / zoom * static_cast<float>(track) * 10.0f / span));
}

// Works in one direction per call: a bar the player moved is read into the view and the method
// leaves, else both bars are written from the view. If both were moved, the horizontal one keeps
// its change for the next call.
void CBigMapControl::SyncScrollBars() {
    XTRY
    CRadar* radar = GetRadar();
    if (!radar || !m_pVertical || !m_pHorizontal) return;
    const D3DXVECTOR3 lo = radar->m_ExploredMin, hi = radar->m_ExploredMax;
    // A bar moved by the player moves the view, unless its axis has nothing explored.
    if (m_pVertical->TakeChanged()) {
        if (hi.y > lo.y) m_View.y = lo.y + static_cast<float>(m_pVertical->GetPos());
        return;
    }
    if (m_pHorizontal->TakeChanged()) {
        if (hi.x > lo.x) m_View.x = lo.x + static_cast<float>(m_pHorizontal->GetPos());
        return;
    }
    FollowBar(m_pVertical, true, lo.y, hi.y);
    FollowBar(m_pHorizontal, false, lo.x, hi.x);
    XCATCH("CBigMapControl::SyncScrollBars")
}

// Keeps the view between 0 and the landscape's size: 256 grid steps give a limit of 2560. Only the
// centre is held, so the map window may reach past the edge.
void CBigMapControl::ClampView() {
    int w = 0, h = 0;
    LandscapeSize(w, h);
    const float maxX = static_cast<float>(w) * 10.0f, maxY = static_cast<float>(h) * 10.0f;
    // Not-a-number fails both tests: it lands on 0.
    m_View.x = m_View.x >= 0.0f ? std::min(m_View.x, maxX) : 0.0f;
    m_View.y = m_View.y >= 0.0f ? std::min(m_View.y, maxY) : 0.0f;
}

void CBigMapControl::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CRadar* radar = GetRadar();
    // The parameter is just compared until it has matched one of the bars, so a command that
    // carries something else is not followed as a pointer.
    auto* bar = reinterpret_cast<CScrollControl*>(param);
    const bool vertical = bar && bar == m_pVertical, horizontal = bar && bar == m_pHorizontal;
    if (radar && (vertical || horizontal)) {
        float& axis = vertical ? m_View.y : m_View.x;
        // Ten pixels of map at any zoom: 100 units at zoom 1, 50 at zoom 2.
        const float step = 100.0f / radar->m_fBigMapZoom;
        const float lo = vertical ? radar->m_ExploredMin.y : radar->m_ExploredMin.x;
        const float hi = vertical ? radar->m_ExploredMax.y : radar->m_ExploredMax.x;
        if (code == LEGACY_SCROLL_BACK) axis -= step;
        else if (code == LEGACY_SCROLL_FORWARD) axis += step;
        else if (code == LEGACY_SCROLL_DRAGGED && hi > lo) axis = static_cast<float>(bar->GetPos()) + lo;
    }
    ClampView();
    XCATCH("CBigMapControl::OnCommand")
}

// From zoom 1, a d of 120 gives 1.05 and 60 gives about 1.025, before the clamp. A d that is not
// finite leaves only the clamp.
float CBigMapControl::WheelZoom(float zoom, float d) {
    // Powers of 1.05 per notch, so a part of a notch zooms the same way, only less.
    if (d != 0.0f && std::isfinite(d)) zoom *= std::pow(1.05f, d / 120.0f);
    return std::clamp(zoom, CRadar::kBigMapMinZoom, CRadar::kBigMapMaxZoom);
}

// The view sits at the middle of the map rectangle, so the scaled offset from the middle is added
// to it. A point 100 pixels right of the middle at zoom 2 lies 500 units beyond m_View.x. The
// height is simply the view's.
D3DXVECTOR3 CBigMapControl::PointAt(POINT p) const {
    const CRadar* radar = GetRadar();
    const float s = 10.0f / (radar ? radar->m_fBigMapZoom : 1.0f);
    const float w = static_cast<float>(m_MapRect.right - m_MapRect.left), h = static_cast<float>(m_MapRect.bottom - m_MapRect.top);
    return D3DXVECTOR3((static_cast<float>(p.x - m_MapRect.left) - w * 0.5f) * s + m_View.x,
                       (static_cast<float>(p.y - m_MapRect.top) - h * 0.5f) * s + m_View.y, m_View.z);
}

void CBigMapControl::ProcessMessages() {
    XTRY
    IInput* in = m_pOwner ? m_pOwner->m_pInput : nullptr;
    CRadar* radar = GetRadar();
    if (!in || !radar) {
        CGroupControl::ProcessMessages();
        return;
    }
    // The control may have moved with its parent since the last frame.
    m_MapRect = MapRectOf(m_Rect);
    auto held = [&](int k) { return in->IsKeyDown(k) || in->IsKeyPressed(k); };
    if (held(kKeyLeft)) m_View.x -= kKeyStep;
    if (held(kKeyRight)) m_View.x += kKeyStep;
    if (held(kKeyUp)) m_View.y -= kKeyStep;
    if (held(kKeyDown)) m_View.y += kKeyStep;
    POINT cursor{0, 0};
    in->GetCursorPos(&cursor);
    if (in->IsKeyPressed(UI_KEY_RBUTTON) && Inside(m_MapRect, cursor)) {
        const D3DXVECTOR3 p = PointAt(cursor);
        UISound(EUISoundRequest::Play, SNameID("SND_I_BEARING"));
        if (in->IsKeyDown(kKeyShiftL) || in->IsKeyDown(kKeyShiftR)) {
            if (radar->m_bRingMode) radar->AddWaypoint(p);
            else radar->m_Waypoint = p;
        } else {
            radar->SetWaypoint(&p, true, false);
        }
    }
    // The press must fall on the map, but the drag then goes on outside it until the button is
    // released. Storing the cursor makes the first step zero, and clearing m_bMoving stops a glide
    // that would pull the view back to m_Target.
    if (in->IsKeyPressed(UI_KEY_LBUTTON) && Inside(m_MapRect, cursor)) {
        m_bPanning = true;
        m_LastMouse = cursor;
        m_bMoving = false;
    }
    if (in->IsKeyReleased(UI_KEY_LBUTTON)) m_bPanning = false;
    if (m_bPanning) {
        // The view moves against the mouse, so the map follows the cursor: 10 pixels to the right
        // at zoom 1 take 100 units off m_View.x.
        const float s = 10.0f / radar->m_fBigMapZoom;
        m_View.x -= static_cast<float>(cursor.x - m_LastMouse.x) * s;
        m_View.y -= static_cast<float>(cursor.y - m_LastMouse.y) * s;
        m_LastMouse = cursor;
    }
    ClampView();
    float mouse[3] = {0, 0, 0};
    in->GetMousePos(mouse);
    float zoom = WheelZoom(radar->m_fBigMapZoom, mouse[2]);
    if (held(kKeyPadPlus)) zoom = std::min(zoom * 1.05f, CRadar::kBigMapMaxZoom);
    // 0.952381 is 1 / 1.05, so a step out undoes a step in.
    if (held(kKeyPadMinus)) zoom = std::max(zoom * 0.952381f, CRadar::kBigMapMinZoom);
    radar->m_fBigMapZoom = zoom;
    // Comes after the clamp and the new zoom, since the bar positions depend on the one and the
    // thumb sizes on the other.
    SyncScrollBars();
    CGroupControl::ProcessMessages();
    XCATCH("CBigMapControl::ProcessMessages")
}

void CBigMapControl::RenderMap() {
    XTRY
    CRadar* radar = GetRadar();
    if (!radar) return;
    if (m_bMoving) {
        const D3DXVECTOR3 d(m_Target.x - m_View.x, m_Target.y - m_View.y, 0.0f);
        float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // The negated test also stops on a not-a-number distance, and it keeps the division below
        // away from 0.
        if (!(distance >= 10.0f)) {
            m_bMoving = false;
        } else {
            const float dt = g_FrameTimer.GetFrameTime();
            const D3DXVECTOR3 unit(d.x / distance, d.y / distance, 0.0f);
            Damp(&distance, dt, 10.0f, 1e10f);
            // A fixed pull on top of the damping, so the last stretch does not crawl; the floor of
            // 0 prevents overshooting. With dt 0.02, a damped distance of 50 becomes 48.
            distance = std::max(distance - dt * 100.0f, 0.0f);
            m_View = D3DXVECTOR3(m_Target.x - unit.x * distance, m_Target.y - unit.y * distance, m_Target.z);
        }
    }
    m_MapRect = MapRectOf(m_Rect);
    radar->SetBMVector(m_View);
    radar->RenderBigMap(m_MapRect.left, m_MapRect.top, 0.9f);
    XCATCH("CBigMapControl::RenderMap")
}

void CBigMapControl::Render() {
    XTRY
    if (!m_bVisible) return;
    CGroupControl::Render();
    // The map goes over the children, and the frame and emblem below go over the map.
    RenderMap();
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    const int L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    // One 7 x 7 sprite serves both corners, mirrored on both axes for the lower right one.
    const RECT corner{L, T, L + 7, T + 7}, far{R - 15, B - 17, R - 8, B - 10};
    g->DrawImage(m_TextureKey, corner, LegacySpriteSource(692, 0, corner), 11);
    g->DrawImage(m_TextureKey, far, LegacyMirrorY(LegacyMirrorX(LegacySpriteSource(692, 0, far))), 11);
    const int barBottom = m_pHorizontal ? m_pHorizontal->m_Rect.bottom : B;
    const int barRight = m_pVertical ? m_pVertical->m_Rect.right : R;
    g->FillRect(RECT{R - 15, B - 10, R - 8, barBottom}, 0x26FFFFFF);
    g->FillRect(RECT{R - 8, B - 16, barRight, B}, 0x26FFFFFF);
    g->FillRect(RECT{L, T + 7, L + 1, B - 7}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 7, T, R - 7, T + 1}, 0xFFFFFFFF);
    SNameID emblem("TEX_INT_UII");
    const RECT e{L + 12, T + 12, L + 87, T + 87};
    g->DrawImage(emblem, e, LegacySpriteSource(184, 638, e), 11);
    XCATCH("CBigMapControl::Render")
}
