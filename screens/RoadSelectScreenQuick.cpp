/*
 * Adds the settings box to the track choice and carries its values between the controls and the
 * stored quick-race settings. Init reads the settings once and sets the controls from them; from
 * then on SetParams writes them back whole. The base OnSelectRoad calls SetParams, so each track
 * change also stores the settings, and a laps change takes the same route to refresh the laps
 * shown in the info panel.
 */
#include "screens/RoadSelectScreenQuick.h"

#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/ProfileServices.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/Panels.h"

// Item 0 is never compared, since it is also the fallback: 5 gives item 3, while both 1 and an
// unlisted 4 give 0.
int QuickCountItem(int value) {
    for (int i = 4; i > 0; --i)
        if (kQuickCounts[i] == value) return i;
    return 0;
}

void CRoadSelectScreenQuick::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CRoadSelectScreen::Init(graphic, input);
    SQuickSettings q;
    if (g_ProfileServices.pfnGetQuickSettings) g_ProfileServices.pfnGetQuickSettings(q);

    m_pSettingsFrame = new CFrameUI();
    const int fl = ScaleX(713), ft = 40 + ScaleY(255);
    m_pSettingsFrame->Init(RECT{fl, ft, fl + ScaleX(286), ft + ScaleY(370) - 40}, this);
    m_pSettingsFrame->SetCornerStyle(2);
    AddControl(m_pSettingsFrame);

    const int x = std::max(ScaleX(850), 150);
    // The width follows the horizontal scale but stops at 150: 125 at scale 1, 150 at scale 2.
    const int w = static_cast<int>(std::min(125 * m_fScaleX, 150.0f));
    const int y0 = ScaleY(345), r = ScaleY(31), L = m_iLineHeight;

    m_pLeague = new COptionComboBox();
    m_pLeague->Init(RECT{x, y0, x + w, y0 + L}, TextName("INT_MAP_QUICK_LIGA").c_str(), 0xF000);
    m_Leagues.clear();
    if (m_bAllLeagues || ScreenTournamentMode() == 2) {
        m_Leagues = {1, 2, 3, 4};
    } else if (g_ProfileServices.pfnGetQuickLeagues) {
        g_ProfileServices.pfnGetQuickLeagues(m_Leagues);
    }
    for (int league : m_Leagues) {
        char key[32];
        std::snprintf(key, sizeof(key), "INT_MAP_QUICK_LIGA%d", league);
        m_pLeague->AddString(TextName(key).c_str());
    }
    // Converts a league to its list position: with leagues 1 and 3 on offer, league 3 is item 1. A
    // league not on offer falls back to the first item, and an empty list gets no selection.
    const auto found = std::find(m_Leagues.begin(), m_Leagues.end(), q.iLeague);
    m_pLeague->SetCurSel(found != m_Leagues.end() ? static_cast<int>(found - m_Leagues.begin())
                                                  : (m_Leagues.empty() ? -1 : 0));
    AddControl(m_pLeague);

    m_pRating = new CCheckButton();
    const int rl = ScaleX(950), rt = y0 - ScaleY(31) + 4;
    m_pRating->Init(RECT{rl, rt, rl + 20, rt + 20}, TextName("INT_MAP_QUICK_RATING").c_str());
    m_pRating->m_uCommandId = 18010;
    m_pRating->SetTexture(SNameID("TEX_MENU_ELEMENTS"));
    m_pRating->m_FontKey = SNameID("small");
    m_pRating->m_bOn = q.iCustom == 0;
    AddControl(m_pRating);

    char text[16];
    m_pLaps = new COptionComboBox();
    // Laps has its own command code because the info panel shows the lap count and must follow a
    // change at once.
    m_pLaps->Init(RECT{x, y0 + r, x + w, y0 + r + L}, TextName("INT_MAP_QUICK_LAPS").c_str(), 18011);
    for (int v : kQuickCounts) {
        std::snprintf(text, sizeof(text), "%d", v);
        m_pLaps->AddString(text);
    }
    m_pLaps->SetCurSel(QuickCountItem(q.iLaps));
    AddControl(m_pLaps);

    m_pOpponents = new COptionComboBox();
    m_pOpponents->Init(RECT{x, y0 + 2 * r, x + w, y0 + 2 * r + L}, TextName("INT_MAP_QUICK_ENEMIES").c_str(), 0xF000);
    for (int v = 1; v <= 7; ++v) {
        std::snprintf(text, sizeof(text), "%d", v);
        m_pOpponents->AddString(text);
    }
    // The list starts at one opponent, so the item is the count less one; the clamp turns a stored
    // 0 into the first item.
    m_pOpponents->SetCurSel(std::clamp(q.iOpponents - 1, 0, 6));
    AddControl(m_pOpponents);

    m_pLives = new COptionComboBox();
    m_pLives->Init(RECT{x, y0 + 3 * r, x + w, y0 + 3 * r + L}, TextName("INT_MAP_QUICK_LIVES").c_str(), 0xF000);
    for (int v : kQuickCounts) {
        std::snprintf(text, sizeof(text), "%d", v);
        m_pLives->AddString(text);
    }
    m_pLives->SetCurSel(QuickCountItem(q.iLives));
    AddControl(m_pLives);

    // Has to wait until all lists exist: SetParams checks only m_pRating before it reads the laps,
    // opponents and lives lists of an unrated race.
    OnSelectRoad();
    OnChangeRating();
    XCATCH("CRoadSelectScreenQuick::Init()")
}

// A rated race has fixed values, so its three lists are hidden; they keep their selections for
// when the rating is switched off.
void CRoadSelectScreenQuick::OnChangeRating() {
    XTRY
    if (!m_pRating) return;
    for (COptionComboBox* list : {m_pLaps, m_pOpponents, m_pLives}) {
        if (!list) continue;
        if (m_pRating->m_bOn) list->Hide();
        else list->Show();
    }
    XCATCH("CRoadSelectScreenQuick::OnChangeRating")
}

void CRoadSelectScreenQuick::OnChangeLaps() {
    XTRY
    SetParams();
    OnSelectRoad();
    XCATCH("CRoadSelectScreenQuick::OnChangeLaps")
}

void CRoadSelectScreenQuick::SetParams() {
    XTRY
    if (!m_pRating) return;
    SQuickSettings q;
    q.iCustom = m_pRating->m_bOn ? 0 : 1;
    // Rated races always store 3 laps, 3 lives and 7 opponents, whatever the hidden lists hold.
    if (m_pRating->m_bOn) {
        q.iLaps = 3;
        q.iLives = 3;
        q.iOpponents = 7;
    } else {
        // The clamps turn a missing selection (-1) into the first item, which means 1 for each of
        // the three values.
        q.iOpponents = std::clamp(m_pOpponents->GetCurSel(), 0, 6) + 1;
        q.iLaps = kQuickCounts[std::clamp(m_pLaps->GetCurSel(), 0, 4)];
        q.iLives = kQuickCounts[std::clamp(m_pLives->GetCurSel(), 0, 4)];
    }
    const int item = m_pLeague ? m_pLeague->GetCurSel() : -1;
    // m_Leagues translates the item back to its league; without a valid item league 1 is stored.
    q.iLeague = item >= 0 && item < static_cast<int>(m_Leagues.size()) ? m_Leagues[static_cast<size_t>(item)] : 1;
    if (g_ProfileServices.pfnSetQuickSettings) g_ProfileServices.pfnSetQuickSettings(q);
    XCATCH("CRoadSelectScreenQuick::SetParams")
}

void CRoadSelectScreenQuick::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CRoadSelectScreen::OnCommand(code, param);
    // The base call has already asked the screen to finish; the settings are still written here,
    // before this command returns.
    if (code == 13001) SetParams();
    else if (code == 18010) OnChangeRating();
    else if (code == 18011) OnChangeLaps();
    XCATCH("CRoadSelectScreenQuick::OnCommand()")
}

void CRoadSelectScreenQuick::Render() {
    XTRY
    CRoadSelectScreen::Render();
    if (!m_pGraphic) return;
    const CXAnsiString caption = TextName("INT_MAP_QUICK_CAPTION");
    // Sits directly above the settings frame, whose top uses the same expression, and is measured
    // in the small font the base Render leaves set.
    m_pGraphic->DrawText(caption.c_str(), ScaleX(713), 40 + ScaleY(255) - m_pGraphic->TextHeight(), 0xFFFFFFFF);
    XCATCH("CRoadSelectScreenQuick::Render()")
}

IInterface* CreateRoadSelectScreenQuick() { return new CRoadSelectScreenQuick(); }
