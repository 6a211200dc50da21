/*
 * Builds the track choice screen and its championship form, and keeps the carousel, the info panel
 * and the set-up's current track in step. Init puts the stage's tracks into m_pEntries, m_Tracks
 * and the carousel in the same order, so one index addresses all three. ProcessMessages notices a
 * changed carousel index and calls the virtual OnSelectRoad, which refills the panel and reports
 * the track through g_ScreenServices. Buttons and keys both end in OnCommand, which closes the
 * screen with a result code. The championship methods run the base version first, then deal with
 * the opponents.
 */
#include "screens/RoadSelectScreen.h"

#include <cstdio>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

// -1 equals no valid selection, so the first ProcessMessages that finds a selected track runs
// OnSelectRoad.
int CRoadSelectScreen::s_iLastIndex = -1;

namespace {

constexpr int kKeyLeft = 203, kKeyRight = 205, kKeyEnter = 28;
// Joystick and mouse codes share one numbering with the keys, since all of them go to
// IsKeyPressed.
constexpr int kJoyLeft = 640, kJoyRight = 641, kJoy1 = 513, kMouseLeft = 257;

// A bottom button with its three sprites on a 1024 x 1024 screen sheet (drawn as a caption
// until a screen puts it in image mode).
CImageButton* SheetButton(const RECT& r, const char* caption, std::uint16_t command, const char* sheet, int row,
                          int pressedRow, const char* click) {
    // The button is only created and dressed here; the caller still has to hand it to AddControl.
    auto* b = new CImageButton();
    b->Init(r, TextName(caption).c_str(), 0, command);
    b->SetDefaultTexture(SNameID(sheet));
    // The three rectangles have the same size and differ only in origin. For Back (row 279,
    // pressedRow 696) normal starts at 0,279, hover at 486,279 and pressed at 486,696.
    const RECT normal{0, row, 1024, row + 1024}, hover{486, row, 486 + 1024, row + 1024},
        pressed{486, pressedRow, 486 + 1024, pressedRow + 1024};
    // There is no sprite for the disabled state, so it borrows the normal one.
    b->m_Sprites[CImageButton::STATE_DISABLED] = normal;
    b->m_Sprites[CImageButton::STATE_NORMAL] = normal;
    b->m_Sprites[CImageButton::STATE_HOVER] = hover;
    b->m_Sprites[CImageButton::STATE_PRESSED] = pressed;
    b->SetSounds(SNameID(click), SNameID("SND_I_MENU_TOGGLE"));
    b->SetFont(SNameID("big"));
    b->m_TextOffset = POINT{0, 7};
    b->m_bNoHighlight = true;
    return b;
}

}  // namespace

// SheetButton has internal linkage, so this wrapper is what other screens call.
CImageButton* MakeSheetButton(const RECT& r, const char* caption, std::uint16_t command, const char* sheet, int row,
                              int pressedRow, const char* click) {
    return SheetButton(r, caption, command, sheet, row, pressedRow, click);
}

// The header only forward declares SSetupTrack, so the vector is held by pointer and is created
// and deleted in this file, where the type is complete. The screen owns it.
CRoadSelectScreen::CRoadSelectScreen() : m_pEntries(new std::vector<SSetupTrack>()) {}

CRoadSelectScreen::~CRoadSelectScreen() { delete m_pEntries; }

void CRoadSelectScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    m_pCarousel = new CControlListUI();
    const int cl = ScaleX(26), ct = ScaleY(110);
    m_pCarousel->Init(RECT{cl, ct, cl + ScaleX(972), ct + ScaleY(140)}, this);
    m_pCarousel->SetVisibleCount(5);

    SNameID caption;
    m_pEntries->clear();
    // Without the hook, or when it returns false, there is no stage; the list is then emptied
    // again in case it was partly filled, leaving no track to select.
    m_bHasStage = g_ScreenServices.pfnGetStageTracks && g_ScreenServices.pfnGetStageTracks(*m_pEntries, caption);
    if (!m_bHasStage) m_pEntries->clear();
    // Tournament mode 0 is the championship and 2 the network game; tests for "not 0" therefore
    // cover both the quick race and the network game.
    const bool network = ScreenTournamentMode() == 2;
    // The network game shares the quick race's stage but is its own kind of race.
    if (network) m_Caption = TextName("INT_MAP_NET_CAPTION");
    else if (!caption.IsEmpty()) m_Caption = TextName(caption.GetText());
    for (const SSetupTrack& t : *m_pEntries) {
        m_Tracks.Add(t.id);
        auto* item = new CControlListItemUI();
        item->Init(RECT{0, 0, 0, 0}, this, 0xF000);
        item->SetText(TextName(t.id.GetText()).c_str());
        STrackView view;
        if (g_ScreenServices.pfnGetTrackView && g_ScreenServices.pfnGetTrackView(t.id, view)) {
            item->m_Model = view.model;
            // Outside a network game a track already done gets its "disable" picture. If no view
            // is available the item keeps its name but has no picture.
            item->SetPicture(!network && t.bDone ? view.disable : view.preview, 128, 128);
        }
        item->m_Source = RECT{0, 0, 128, 128};
        item->m_iDisplay = CControlListItemUI::DISPLAY_PICTURE;
        m_pCarousel->AddItemControl(item);
    }
    // The first track still to race, then the set-up's own (in a championship only when not
    // done), else the first.
    int select = -1;
    // Example: with entries done, done, open this picks 2. If the set-up's current track is entry
    // 0, the next loop leaves 2 alone in a championship, but moves the choice to 0 in the other
    // modes.
    if (!network)
        for (int i = 0; i < static_cast<int>(m_pEntries->size()) && select < 0; ++i)
            if (!(*m_pEntries)[i].bDone) select = i;
    const SNameID current = g_ScreenServices.pfnGetCurrentTrack ? g_ScreenServices.pfnGetCurrentTrack() : SNameID();
    for (int i = 0; i < static_cast<int>(m_pEntries->size()); ++i) {
        const SSetupTrack& t = (*m_pEntries)[i];
        if (std::strcmp(t.id.GetText(), current.GetText()) == 0 && !(ScreenTournamentMode() == 0 && t.bDone)) select = i;
    }
    if (select < 0 && !m_pEntries->empty()) select = 0;
    if (select >= 0) m_pCarousel->SetCurSelect(select);
    AddControl(m_pCarousel);

    m_pRoadInfo = new CWindowRoadInfo();
    const int pl = ScaleX(26), pt = 20 + ScaleY(258);
    m_pRoadInfo->Init(RECT{pl, pt, pl + ScaleX(662), pt + ScaleY(366)}, this);
    AddControl(m_pRoadInfo);
    // This is a virtual call made before a derived Init has created its own controls, so every
    // override, and SetParams too, must cope with their null pointers. Derived classes call it
    // again once their controls exist.
    OnSelectRoad();

    const int top = ScaleY(693);
    m_pBack = SheetButton(RECT{ScaleX(26), top, ScaleX(26) + 200, top + 51}, "INT_BACK", 13000, "TEX_MENU_SCREEN_MAP",
                          279, 696, "SND_I_BACKWARD");
    m_pBack->m_iTextAlign = 4;
    m_pBack->m_TextMargins = RECT{32, 0, 0, 0};
    AddControl(m_pBack);
    // Forward is anchored to the right screen edge and Back to the left; only the margins scale,
    // while both buttons stay 200 by 51.
    const int right = w - ScaleX(26);
    m_pForward = SheetButton(RECT{right - 200, top, right, top + 51}, "INT_FORWARD", 13001, "TEX_MENU_SCREEN_MAP", 348,
                             765, "SND_I_FORWARD");
    m_pForward->m_iTextAlign = 5;
    m_pForward->m_TextMargins = RECT{0, 32, 0, 0};
    AddControl(m_pForward);
    // Comes after OnSelectRoad has reported the chosen track, but before a derived Init has added
    // its controls.
    if (g_ScreenServices.pfnRunStageStart) g_ScreenServices.pfnRunStageStart();
    XCATCH("CRoadSelectScreen::Init()")
}

// Brings everything that depends on the chosen track up to date. With no selection or no stage,
// m_Tracks offers no valid index and nothing changes.
void CRoadSelectScreen::OnSelectRoad() {
    XTRY
    const int i = m_pCarousel ? m_pCarousel->GetCurSelect() : -1;
    if (i < 0 || i >= m_Tracks.GetCount()) return;
    // Must come before the lap count is read below: the quick race hands its settings over here,
    // and pfnQuickLaps is asked afterwards.
    SetParams();
    const SNameID id = m_Tracks[i];
    STrackView view;
    if (m_pRoadInfo && g_ScreenServices.pfnGetTrackView && g_ScreenServices.pfnGetTrackView(id, view)) {
        m_pRoadInfo->SetRoadID(view.model);
        m_pRoadInfo->m_MapPicture = view.large;
    }
    CXAnsiString text;
    TextOf(id.GetText(), text);
    if (m_pRoadInfo) m_pRoadInfo->SetDescription(text.c_str());
    SetStat(i);
    int laps = 0;
    // A championship takes the laps from the stage entry, the other modes from the quick-race
    // settings. The finished mark is touched in a championship only.
    if (ScreenTournamentMode() == 0) {
        if (m_bHasStage) laps = (*m_pEntries)[i].iLaps;
        // A race of the stage already won carries the banner; the others say what wins them.
        if (m_pRoadInfo) m_pRoadInfo->m_bFinished = m_bHasStage && (*m_pEntries)[i].bDone;
    } else if (g_ScreenServices.pfnQuickLaps) {
        laps = g_ScreenServices.pfnQuickLaps();
    }
    if (ScreenTournamentMode() != 0 || m_bHasStage) SetNameCurTrack(TextName(id.GetText()).c_str(), laps);
    if (g_ScreenServices.pfnSelectTrack) g_ScreenServices.pfnSelectTrack(id);
    XCATCH("CRoadSelectScreen::OnSelectRoad()")
}

void CRoadSelectScreen::SetNameCurTrack(const char* name, int laps) {
    XTRY
    m_TrackName = name;
    char text[160];
    // snprintf cuts an overlong caption to fit the buffer; the normal result is the caption, a
    // colon and the number, such as "Laps: 3" for a caption of "Laps".
    std::snprintf(text, sizeof(text), "%s: %d", TextName("INT_MAP_LAPS").c_str(), laps);
    m_LapsText = text;
    XCATCH("CRoadSelectScreen::SetNameCurTrack()")
}

void CRoadSelectScreen::SetStat(int index) {
    XTRY
    if (index < 0 || index >= m_Tracks.GetCount() || !m_pRoadInfo) return;
    // The hook fills seven floats in the fixed order unpacked below, so the two must change
    // together. If it fails, the panel keeps the statistics it had.
    float v[7] = {};
    if (!g_ScreenServices.pfnGetTrackStat || !g_ScreenServices.pfnGetTrackStat(m_Tracks[index], v)) return;
    SRoadStatistics stat;
    stat.fBestLap = v[0];
    stat.fMaxSpeed = v[1];
    stat.fAvgSpeed = v[2];
    stat.fKills = v[3];
    stat.fKnockedOut = v[4];
    stat.fScore = v[5];
    stat.fAccuracy = v[6];
    m_pRoadInfo->SetStatistics(stat);
    XCATCH("CRoadSelectScreen::SetStat")
}

void CRoadSelectScreen::Render() {
    XTRY
    CScreenUI::Render();
    if (!m_pGraphic || !m_pRoadInfo) return;
    const RECT r = m_pRoadInfo->GetRect();
    SNameID big("big"), small("small");
    // The big font has to be set before TextWidth, because the width that right-aligns the laps
    // text depends on it. With a right edge of 688, a margin of 20 and a width of 60, the text
    // starts at 608.
    m_pGraphic->SetFont(big);
    const int y = r.top + ScaleY(10);
    m_pGraphic->DrawText(m_TrackName.c_str(), r.left + ScaleX(20), y, 0xFFFFFFFF);
    const int lapsX = r.right - ScaleX(20) - m_pGraphic->TextWidth(m_LapsText.c_str());
    m_pGraphic->DrawText(m_LapsText.c_str(), lapsX, y, 0xFFFFFFFF);
    // The derived Render methods draw their headings right after this one and rely on the small
    // font being left set.
    m_pGraphic->SetFont(small);
    XCATCH("CRoadSelectScreen::Render()")
}

void CRoadSelectScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    // The base call may already have run a command that finished the screen, so no further input
    // is taken after that.
    if (!m_pInput || !m_pCarousel || IsDone()) return;
    if (m_pInput->IsKeyPressed(kKeyLeft) || m_pInput->IsKeyPressed(kJoyLeft)) m_pCarousel->OnLeft();
    if (m_pInput->IsKeyPressed(kKeyRight) || m_pInput->IsKeyPressed(kJoyRight)) m_pCarousel->OnRight();
    // Comparing the index, not the keys, catches a selection changed in any way, including one
    // made by the base call above. A screen opening on the index last seen loses nothing, as Init
    // has already run OnSelectRoad.
    const int i = m_pCarousel->GetCurSelect();
    if (i >= 0 && i != s_iLastIndex) {
        OnSelectRoad();
        s_iLastIndex = i;
    }
    // m_bEnterProceeds holds back only the Enter key; the joystick button goes forward regardless.
    // OnCommand is virtual, so both take the same path as the derived screen's Forward button.
    if (m_pInput->IsKeyPressed(kJoy1) || (m_pInput->IsKeyPressed(kKeyEnter) && m_bEnterProceeds)) OnCommand(13001, 0);
    XCATCH("CRoadSelectScreen::ProcessMessages()")
}

void CRoadSelectScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (code == 13000) Finish(1011);
    else if (code == 13001) Finish(1016);
    XCATCH("CRoadSelectScreen::OnCommand()")
}

// --------------------------------------------------------------------- CRoadSelectScreenChamp

void CRoadSelectScreenChamp::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CRoadSelectScreen::Init(graphic, input);
    if (g_ScreenServices.pfnApplyProfileDifficulty) g_ScreenServices.pfnApplyProfileDifficulty();
    // The 40 is unscaled and lowers only the top edge, leaving room for the heading: at scale 1
    // the box runs from 295 to 625, and 625 is still 255 + 370.
    const int l = ScaleX(713), t = 40 + ScaleY(255);
    const RECT r{l, t, l + ScaleX(286), t + ScaleY(370) - 40};
    m_pOpponents = new CListUI();
    m_pOpponents->Init(r, this);
    if (m_pOpponents->m_pFrame) m_pOpponents->m_pFrame->SetCornerStyle(2);
    AddControl(m_pOpponents);
    m_pEnemyInfo = new CWindowEnemyInfo();
    // The panel takes the same rectangle as the list, so exactly one of the two may be visible at
    // a time; it starts hidden.
    m_pEnemyInfo->Init(r, this);
    m_pEnemyInfo->Hide();
    AddControl(m_pEnemyInfo);
    // The call made inside the base Init found no list to fill, so the opponents of the first
    // track are added now.
    OnSelectRoad();
    XCATCH("CRoadSelectScreenChamp::Init()")
}

void CRoadSelectScreenChamp::OnSelectRoad() {
    XTRY
    CRoadSelectScreen::OnSelectRoad();
    const int i = m_pCarousel ? m_pCarousel->GetCurSelect() : -1;
    if (!m_pOpponents || i < 0 || i >= static_cast<int>(m_pEntries->size()) || !m_bHasStage) return;
    // The rows are rebuilt in the order of the entry's opponents, because ProcessMessages uses the
    // selected row as an index into that vector.
    m_pOpponents->Clear();
    for (const SSetupOpponent& o : (*m_pEntries)[i].opponents) {
        auto* item = new CEnemyListItem();
        item->Init(RECT{0, 0, 0, 0});
        item->m_Caption = TextName(o.id.GetText());
        item->m_ClanIcon = SNameID(o.bClan ? "TEX_MENU_CLAN_ICONS_5" : "TEX_MENU_CLAN_ICONS");
        item->m_IconSource = RECT{0, 0, 29, 30};
        item->m_IconTexSize = POINT{29, 30};
        item->m_iStars = o.iStars;
        m_pOpponents->AddControl(item);
    }
    // An open panel belongs to an opponent of the previous track, so a track change goes back to
    // the list.
    if (m_pEnemyInfo) m_pEnemyInfo->Hide();
    m_pOpponents->Show();
    if (m_pOpponents->m_pScrollBar) m_pOpponents->m_pScrollBar->Hide();
    XCATCH("CRoadSelectScreenChamp::OnSelectRoad()")
}

void CRoadSelectScreenChamp::ProcessMessages() {
    XTRY
    CRoadSelectScreen::ProcessMessages();
    if (!m_pOpponents || !m_pCarousel || !m_pEnemyInfo || !m_pInput || IsDone()) return;
    const POINT m = GetMousePos();
    // While the panel covers the list, the hidden list must not react to clicks in the shared
    // rectangle.
    if (!m_pOpponents->m_bVisible || !m_pInput->IsKeyPressed(kMouseLeft) || !m_pOpponents->IsPointOverItem(m.x, m.y))
        return;
    const int i = m_pCarousel->GetCurSelect();
    const int k = m_pOpponents->m_iSelected;
    if (i < 0 || i >= static_cast<int>(m_pEntries->size()) || k < 0 ||
        k >= static_cast<int>((*m_pEntries)[i].opponents.size()))
        return;
    // Dropped before the list is hidden, so the hover pointer does not go on naming a control that
    // has left the screen.
    m_pHovered = nullptr;
    m_pOpponents->Hide();
    const SSetupOpponent& o = (*m_pEntries)[i].opponents[k];
    m_pEnemyInfo->m_NameText = TextName(o.id.GetText());
    m_pEnemyInfo->SetMechMindText(o.id);
    SGliderConfigView config;
    if (g_ScreenServices.pfnGetGliderConfig && g_ScreenServices.pfnGetGliderConfig(o.config, config))
        m_pEnemyInfo->m_GliderModel = config.model;
    m_pEnemyInfo->SetGliderData(o.config);
    m_pEnemyInfo->Show();
    XCATCH("CRoadSelectScreenChamp::ProcessMessages()")
}

void CRoadSelectScreenChamp::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CRoadSelectScreen::OnCommand(code, param);
    // Closes the opponent panel. The list was hidden, not cleared, so its rows are still there and
    // need no refill.
    if (code == 13002 && m_pEnemyInfo && m_pOpponents) {
        m_pEnemyInfo->Hide();
        m_pOpponents->Show();
    }
    XCATCH("CRoadSelectScreenChamp::OnCommand()")
}

void CRoadSelectScreenChamp::Render() {
    XTRY
    CRoadSelectScreen::Render();
    if (!m_pGraphic || !m_pOpponents) return;
    // While the opponent panel shows, the heading stands alone too.
    const RECT r = m_pOpponents->GetRect();
    const CXAnsiString heading = TextName("INT_MAP_OPPONENTS");
    m_pGraphic->DrawText(heading.c_str(), r.left, r.top - m_pGraphic->TextHeight(), 0xFFFFFFFF);
    const int i = m_pCarousel ? m_pCarousel->GetCurSelect() : -1;
    if (m_pRoadInfo && m_bHasStage && i >= 0 && i < static_cast<int>(m_pEntries->size()) && !(*m_pEntries)[i].bDone) {
        // Under the track's name: only a win takes a race out of the stage.
        const RECT p = m_pRoadInfo->GetRect();
        SNameID big("big"), small("small");
        // The big font is set only to measure the track name's line, so this text lands 2 pixels
        // below it. With a panel top of 278, an offset of 10 and a height of 24, y is 314.
        m_pGraphic->SetFont(big);
        const int y = p.top + ScaleY(10) + m_pGraphic->TextHeight() + 2;
        m_pGraphic->SetFont(small);
        const CXAnsiString win = TextName("INT_MAP_WIN_TO_PASS");
        // The black copy, one pixel right and down, is drawn first so that the yellow text lies
        // over it as its shadow.
        m_pGraphic->DrawText(win.c_str(), p.left + ScaleX(20) + 1, y + 1, 0xFF000000);
        m_pGraphic->DrawText(win.c_str(), p.left + ScaleX(20), y, 0xFFFFD400);
    }
    XCATCH("CRoadSelectScreenChamp::Render()")
}

IInterface* CreateRoadSelectScreenChamp() { return new CRoadSelectScreenChamp(); }
