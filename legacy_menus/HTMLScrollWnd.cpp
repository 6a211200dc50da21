/*
 * Couples a mark-up text view with a vertical scroll bar and draws the frame round both. The
 * text's own offset is the reference: after a wheel step, or a press on an arrow or the track, the
 * bar is set from it, and after a reported drag the text moves by the difference. ProcessMessages
 * makes this exchange once per call and also enables or disables the bar. Init creates the bar;
 * until then the exchange does nothing.
 */
#include "legacy_menus/HTMLScrollWnd.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"

CHTMLScrollWnd::CHTMLScrollWnd() = default;

void CHTMLScrollWnd::InsetText() {
    if (!m_pHTML || !m_pScroll) return;
    const int t = m_pScroll->m_iArrowThickness;
    // A 300 by 200 window at the origin with 17-pixel arrows gives the text 8, 8, 274, 191, clear
    // of the frame and the bar.
    m_pHTML->SetRect(RECT{m_Rect.left + 8, m_Rect.top + 8, m_Rect.right - t - 9, m_Rect.bottom - 9});
}

void CHTMLScrollWnd::Init(const RECT& rect, IUI* owner) {
    XTRY
    m_pScroll = new CScrollControl();
    m_pScroll->Init(rect, 1, owner);
    CHTMLWnd::Init(rect, owner);
    m_Rect = rect;
    m_bFrame = true;
    CGroupControl::AddControl(m_pScroll);
    // Needs m_Rect and the bar's arrow thickness, so it comes after both are set.
    InsetText();
    XCATCH("CHTMLScrollWnd::Init")
}

void CHTMLScrollWnd::SetGroupRect(const RECT& rect) {
    if (m_pScroll) m_pScroll->SetRect(rect);
    m_Rect = rect;
}

void CHTMLScrollWnd::Move(int dx, int dy) {
    CHTMLWnd::Move(dx, dy);
    // Recomputed from m_Rect, so it has to follow the base class's move.
    InsetText();
}

void CHTMLScrollWnd::OnCommand(std::uint32_t code, UICommandParam param) {
    if (m_pParent) m_pParent->OnCommand(code, param);
}

void CHTMLScrollWnd::OnWheel(float delta) {
    CHTMLWnd::OnWheel(delta);
    if (!m_pHTML || !m_pScroll) return;
    int pos = 0, total = 0, page = 0;
    m_pHTML->GetScrollInfo(false, &pos, &total, &page);
    m_pScroll->SetPos(pos);
}

void CHTMLScrollWnd::ProcessMessages() {
    XTRY
    if (!m_pHTML || !m_pScroll || !m_pOwner || !m_pOwner->m_pInput) return;
    IInput* in = m_pOwner->m_pInput;
    POINT p{0, 0};
    in->GetCursorPos(&p);
    // Taken before the messages run, so a drag recorded later in this call is answered on the next
    // one.
    const bool changed = m_pScroll->TakeChanged();
    CHTMLWnd::ProcessMessages();
    int pos = 0, total = 0, page = 0;
    m_pHTML->GetScrollInfo(false, &pos, &total, &page);
    CScrollControl* bar = m_pScroll;
    if (total > page) {
        bool settle = true;
        if (bar->m_bEnabled) {
            bar->GetPos();
            if (bar->m_iRange == total - page) settle = false;
        }
        if (settle) {
            // The thumb is sized before it is placed because its place depends on its length, and
            // the range goes in before the position, which is clamped to it. With page 200 and
            // total 800 the thumb length is 50 and the range 600.
            bar->SetEnabled(true);
            // A window shorter than nothing has a negative page and may have no text at all.
            const int f = total > 0 ? static_cast<int>(static_cast<long long>(page) * page / total) : 0;
            const int w = bar->m_Rect.right - bar->m_Rect.left, h = bar->m_Rect.bottom - bar->m_Rect.top;
            const int freeLength = h > w ? h - 44 : w - 34;
            if (freeLength != f + 7) bar->SetThumbSize(f);
            bar->SetRange(total - page);
            bar->SetPos(pos);
        }
    } else {
        m_pHTML->Scroll(-10000000);
        bar->SetEnabled(false);
    }
    const bool live = bar->m_bVisible && bar->m_bEnabled;
    if (live) bar->ProcessMessages();
    if (!live || !(in->IsKeyDown(UI_KEY_LBUTTON) || changed)) return;
    auto inside = [&](const IControl* c) { return c && UIPointInRect(c->m_Rect, p.x, p.y); };
    // Holding the button repeats the step on each call: 20 for an arrow, 200 for the track on
    // either side of the thumb.
    if (inside(bar->m_pFirst)) m_pHTML->Scroll(-20);
    else if (inside(bar->m_pSecond)) m_pHTML->Scroll(20);
    else if (UIPointInRect(bar->m_Rect, p.x, p.y) && bar->m_pThumb) {
        if (p.y < bar->m_pThumb->m_Rect.top) m_pHTML->Scroll(-200);
        else if (p.y >= bar->m_pThumb->m_Rect.bottom) m_pHTML->Scroll(200);
    }
    if (page >= total) return;
    // After a drag the bar leads: a bar at 120 with the text at 90 scrolls the text by 30.
    // Otherwise the bar takes the text's new offset.
    if (changed) {
        const int d = bar->GetPos();
        if (d != pos) m_pHTML->Scroll(d - pos);
    } else {
        m_pHTML->GetScrollInfo(false, &pos, &total, &page);
        bar->SetPos(pos);
    }
    XCATCH("CHTMLScrollWnd::ProcessMessages")
}

void CHTMLScrollWnd::Render() {
    XTRY
    if (!m_bVisible) return;
    if (m_pHTML) m_pHTML->Render();
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bFrame || !m_pScroll) return;
    const bool tinted = m_pScroll->m_pSecond && m_pScroll->m_pSecond->GetKind() == 32;
    const DWORD c = tinted ? 0xFFACF0F4 : 0xFFFFFFFF;
    const RECT& r = m_Rect;
    const int t = m_pScroll->m_iArrowThickness;
    SNameID tex("TEX_INT_UI1");
    const RECT corner{r.left, r.top, r.left + 7, r.top + 7};
    const RECT src = tinted ? LegacySpriteSource(347, 796, corner) : LegacySpriteSource(692, 0, corner);
    g->DrawImage(tex, corner, src, 11);
    g->DrawImage(tex, RECT{r.left, r.bottom - 7, r.left + 7, r.bottom}, LegacyMirrorY(src), 11);
    // With the right edge at 300 and 17-pixel arrows the line stops at 289, where the stub of a
    // disabled bar flush with that edge begins.
    if (m_bTopLine) g->FillRect(RECT{r.left + 7, r.top, r.right - t + 6, r.top + 1}, c);
    g->FillRect(RECT{r.left + 7, r.bottom - 1, r.right - t + 6, r.bottom}, c);
    g->FillRect(RECT{r.left, r.top + 7, r.left + 1, r.bottom - 7}, c);
    m_pScroll->Render();
    XCATCH("CHTMLWnd::Render")
}
