/*
 * Runs the records dialog: a row of tabs picks one of three record lists, and a text pane beside
 * the list describes the selected entry. A tab's command reaches CRecordsDialog::OnCommand, which
 * sets the caption and calls SetType on the table; SetType swaps the visible list and refills the
 * pane. Selection goes the other way: the table polls the visible list in ProcessMessages and
 * rewrites the pane when the index changes. Init builds the children and has to run before the tab
 * handlers, which use the caption and table pointers unchecked.
 */
#include "legacy_menus/RecordsDialog.h"

#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/Buttons.h"

namespace {
constexpr std::uint16_t kTabGame = 3975, kTabTrack = 3976, kTabTotal = 3977, kLoad = 3978, kSend = 3979;
}

void CTextLabel::Init(const RECT& rect, const char* text) {
    InitDefaults();
    m_Rect = rect;
    m_Text = text ? text : "";
    m_iAlignText = 2;
    m_FontKey = SNameID("small");
}

void CTextLabel::Render() {
    if (m_bVisible) RenderText();
}

// ---------------------------------------------------------------------------------------------

void CRecordsTable::Init(const RECT& rect, IUI* owner) {
    XTRY
    const int W = rect.right - rect.left, H = rect.bottom - rect.top, h = W / 2;
    CGroupControl::Init(owner);
    // Set before the children are added, because AddControl moves a child by the group's top-left
    // corner; the pane and list rectangles below are relative to it.
    m_Rect = rect;
    m_SavedRect2 = rect;
    m_pPane = new CHTMLScrollWnd();
    m_pPane->Init(RECT{0, 0, h, H}, owner);
    AddControl(m_pPane);
    // Rows are added here and nowhere else in the table's code, so the lists show what m_Tables
    // holds when Init runs.
    for (int t = 0; t < 3; ++t) {
        m_pLists[t] = new CPlayersList();
        m_pLists[t]->Init(RECT{h, 0, 2 * h, H}, owner, h);
        // Bounded by the capacity as well as the count, so an oversized iCount cannot read past
        // aRecords.
        for (int i = 0; i < m_Tables[t].iCount && i < SLegacyRecordTable::kCapacity; ++i)
            m_pLists[t]->AddItem(m_Tables[t].aRecords[i]);
        AddControl(m_pLists[t]);
        // List 0 stays visible, which agrees with the starting value 0 of m_iType.
        if (t > 0) m_pLists[t]->Hide();
    }
    SetTexture(SNameID("TEX_INT_UI1"));
    XCATCH("CRecordsTable::Init()")
}

// Reopening returns to the first list. SetType runs after the base call so that its hiding of the
// other two lists has the last word.
void CRecordsTable::Show() {
    CGroupControl::Show();
    SetType(0);
}

void CRecordsTable::HideElements() {
    for (CPlayersList* l : m_pLists)
        if (l) l->Hide();
}

// Types outside 0 to 2 are ignored, because m_iType later indexes m_pLists without a check.
void CRecordsTable::SetType(int type) {
    XTRY
    if (type < 0 || type > 2) return;
    m_iType = type;
    HideElements();
    if (m_pLists[type]) m_pLists[type]->Show();
    // The pane is refilled at once, looking up the index last read by ProcessMessages in the newly
    // shown list.
    ShowPlayerInfo();
    XCATCH("CRecordsTable::SetType()")
}

void CRecordsTable::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    // Read after the base call, so a click the list handled in this frame is already counted.
    CPlayersList* list = m_pLists[m_iType];
    m_iSelected = list ? list->m_iSelected : -1;
    // The markup is rebuilt when the index changes, not once a frame. With nothing selected (-1)
    // the pane keeps its text.
    if (m_iSelected != -1 && m_iSelected != m_iShown) {
        ShowPlayerInfo();
        m_iShown = m_iSelected;
    }
    XCATCH("CRecordsTable::ProcessMessages()")
}

void CRecordsTable::ShowPlayerInfo() {
    XTRY
    CPlayersList* list = m_pLists[m_iType];
    // The reset record stays in use when the index lies outside the list, so the pane then shows
    // reset values under rank 0. Row index 3 gives rank 4.
    SLegacyRecord r{};
    r.Reset();
    if (list && m_iSelected >= 0 && m_iSelected < list->m_Table.iCount) r = list->m_Table.aRecords[m_iSelected];
    const int rank = m_iSelected + 1;
    char caption[96], text[512];
    // The precision stops reading a name after 31 characters, even without a terminator. The
    // longest caption is 14 + 6 + 31 + 7 = 58 characters, which fits the buffer of 96.
    std::snprintf(caption, sizeof(caption), "<color=00ff00>Name: %.31s<color>", r.szName);
    switch (m_iType) {
    case 0:
        std::snprintf(text, sizeof(text),
                      "Score: %d<br>Glider: %.31s<br>MaxSpeed: %3.1f<br>MidSpeed: %3.1f<br>EnemyKill: %d<br>Player Rank: %d",
                      r.iGameScore, r.szGlider, r.fMaxSpeed, r.fMidSpeed, r.iKills, rank);
        break;
    case 1:
        std::snprintf(text, sizeof(text),
                      "Score: %d<br>BestTimeCircle: %3.1f<br>BestTimeRoad: %3.1f<br>MaxRoadSpeed: %3.1f<br>MidRoadSpeed: "
                      "%3.1f<br>Player Rank: %d",
                      r.iTrackScore, r.fBestLap, r.fBestRace, r.fMaxRoadSpeed, r.fMidRoadSpeed, rank);
        break;
    default: std::snprintf(text, sizeof(text), "Score: %d<br>Player Rank: %d", r.iTotalScore, rank); break;
    }
    if (!m_pPane) return;
    // Cleared first so that the new entry replaces the previous one.
    m_pPane->HTMLClear();
    m_pPane->AddText(text, caption, nullptr, -1, nullptr, true, true);
    XCATCH("CRecordsTable::ShowPlayerInfo()")
}

// ---------------------------------------------------------------------------------------------

void CRecordsDialog::AddTab(CRecordsDialog* dialog, const char* caption, const RECT& rect, std::uint16_t command) {
    XTRY
    auto* tab = new CDialogTabButton();
    tab->SetClickSound(SNameID());
    tab->Init(rect, caption, 0, command);
    // The command number is also stored as the sprite kind, so renumbering the tab constants
    // changes both.
    tab->m_iSpriteKind = command;
    tab->SetFont(SNameID("small"));
    dialog->AddControl(tab);
    XCATCH("CRecordsDialog::AddTab()")
}

void CRecordsDialog::Init(const RECT& rect, IUI* owner) {
    XTRY
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    CGroupControl::Init(rect, owner);
    AddTab(this, LegacyCp("Рекорды по игре").c_str(), RECT{10, 10, 160, 30}, kTabGame);
    AddTab(this, LegacyCp("Рекорды по трассам").c_str(), RECT{180, 10, 330, 30}, kTabTrack);
    AddTab(this, LegacyCp("Глобальные рекорды").c_str(), RECT{350, 10, 500, 30}, kTabTotal);
    // Keep this in step with the label below: it spans 40 to 70, and RenderDetail draws its second
    // line m_iCaptionSpacing under the first, at 70.
    m_iCaptionSpacing = 30;
    m_pCaption = new CTextLabel();
    m_pCaption->Init(RECT{0, 40, W, 70}, LegacyCp("Рекорды по игре").c_str());
    m_pCaption->m_dwTextColor = 0xFFFFFFFF;
    AddControl(m_pCaption);
    m_pTable = new CRecordsTable();
    m_pTable->Init(RECT{20, 80, W - 20, H - 50}, owner);
    AddControl(m_pTable);
    auto button = [&](int x0, int x1, const char* caption, std::uint16_t command) {
        auto* b = new CDialogButton();
        b->Init(RECT{x0, rect.bottom - 40, x1, rect.bottom - 15}, caption, 0, command);
        b->SetFont(SNameID("small"));
        b->SetEnabled(true);
        AddControl(b);
        return b;
    };
    m_pLoad = button(20, 160, LegacyCp("Загрузить рекорды").c_str(), kLoad);
    m_pSend = button(200, 340, LegacyCp("Отправить рекорды").c_str(), kSend);
    XCATCH("CRecordsDialog::Init()")
}

// Closes the dialog without deleting its children. The rectangle stays empty until something sets
// it again, so making the dialog visible is not enough to reopen it.
void CRecordsDialog::Done() {
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Rect = RECT{0, 0, 0, 0};
}

void CRecordsDialog::RenderFrame() {
    XTRY
    DrawLegacyDialogFrame(m_pOwner ? m_pOwner->m_pGraphic : nullptr, m_Rect, m_TextureKey);
    XCATCH("CRecordsDialog::RenderFrame()")
}

void CRecordsDialog::RenderDetail() {
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    const RECT& r = m_Rect;
    g->FillRect(RECT{r.left, r.top + 40, r.right, r.top + 41}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.top + 40 + m_iCaptionSpacing, r.right, r.top + 41 + m_iCaptionSpacing}, 0xFFFFFFFF);
}

void CRecordsDialog::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible) return;
    // Background first, then the two caption lines, then the children, so that the controls end up
    // on top.
    g->FillRect(m_Rect, m_dwBackground);
    RenderDetail();
    CGroupControl::Render();
    XCATCH("CRecordsDialog::Render()")
}

// The caption and the type number are chosen separately here, so both must change together if the
// lists are reordered.
void CRecordsDialog::ShowGameRecords() {
    m_pCaption->SetText(LegacyCp("Рекорды по игре").c_str());
    m_pTable->SetType(0);
}
void CRecordsDialog::ShowTrackRecords() {
    m_pCaption->SetText(LegacyCp("Рекорды по трассам").c_str());
    m_pTable->SetType(1);
}
void CRecordsDialog::ShowGlobalRecords() {
    m_pCaption->SetText(LegacyCp("Глобальные рекорды").c_str());
    m_pTable->SetType(2);
}

void CRecordsDialog::OnCommand(std::uint32_t code, UICommandParam) {
    XTRY
    if (code == kTabGame) ShowGameRecords();
    else if (code == kTabTrack) ShowTrackRecords();
    else if (code == kTabTotal) ShowGlobalRecords();
    XCATCH("CRecordsDialog::OnCommand()")
}

void CRecordsDialog::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    IInput* in = m_pOwner ? m_pOwner->m_pInput : nullptr;
    // Closing comes after the base call, so the children process this frame's input before the
    // dialog is hidden and disabled.
    if (in && in->IsKeyReleased(1)) Done();
    XCATCH("CRecordsDialog::ProcessMessages()")
}
