#include "screens/RoadSelectScreenNet.h"

#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/NetSession.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/NetChat.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/Panels.h"

namespace {

constexpr std::uint16_t kNoCommand = 0xF000, kLapsCommand = 18011;

COptionComboBox* SettingsList(int x, int y, int w, int h, const char* caption, std::uint16_t command) {
    auto* list = new COptionComboBox();
    list->Init(RECT{x, y, x + w, y + h}, TextName(caption).c_str(), command);
    return list;
}

}  // namespace

int CRoadSelectScreenNet::CountIndex(int value) {
    for (int i = 4; i > 0; --i)
        if (kCounts[i] == value) return i;
    return 0;
}

void CRoadSelectScreenNet::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CRoadSelectScreen::Init(graphic, input);
    int league = 1, laps = 3, lives = 3, opponents = 7;
    if (g_NetSessionHooks.pfnGetRaceParams) g_NetSessionHooks.pfnGetRaceParams(league, laps, lives, opponents);

    m_pSettings = new CFrameUI();
    const int fl = ScaleX(713), ft = 40 + ScaleY(255);
    m_pSettings->Init(RECT{fl, ft, fl + ScaleX(286), ft + ScaleY(370) - 40}, nullptr);
    m_pSettings->SetCornerStyle(2);
    AddControl(m_pSettings);
    const int x = std::max(ScaleX(850), 150), w = static_cast<int>(std::min(125 * m_fScaleX, 150.0f));
    const int y0 = ScaleY(345), r = ScaleY(31), L = m_iLineHeight;
    // A network game offers all four leagues.
    m_pLeague = SettingsList(x, y0, w, L, "INT_MAP_QUICK_LIGA", kNoCommand);
    for (const char* key : {"INT_MAP_QUICK_LIGA1", "INT_MAP_QUICK_LIGA2", "INT_MAP_QUICK_LIGA3", "INT_MAP_QUICK_LIGA4"})
        m_pLeague->AddString(TextName(key).c_str());
    m_pLeague->SetCurSel(std::clamp(league, 1, 4) - 1);
    AddControl(m_pLeague);
    char text[16];
    m_pLaps = SettingsList(x, y0 + r, w, L, "INT_MAP_QUICK_LAPS", kLapsCommand);
    m_pLives = SettingsList(x, y0 + 3 * r, w, L, "INT_MAP_QUICK_LIVES", kNoCommand);
    for (int count : kCounts) {
        std::snprintf(text, sizeof(text), "%d", count);
        m_pLaps->AddString(text);
        m_pLives->AddString(text);
    }
    m_pLaps->SetCurSel(CountIndex(laps));
    m_pLives->SetCurSel(CountIndex(lives));
    m_pOpponentsList = SettingsList(x, y0 + 2 * r, w, L, "INT_MAP_QUICK_ENEMIES", kNoCommand);
    for (int n = 1; n <= 7; ++n) {
        std::snprintf(text, sizeof(text), "%d", n);
        m_pOpponentsList->AddString(text);
    }
    m_pOpponentsList->SetCurSel(std::clamp(opponents, 1, 7) - 1);
    AddControl(m_pLaps);
    AddControl(m_pOpponentsList);
    AddControl(m_pLives);
    OnSelectRoad();

    m_pChat = new CNetChat();
    const int ct = ScaleY(667);
    m_pChat->Init(RECT{220, ct, 220 + ScaleX(624), ct + ScaleY(101)}, this);
    AddControl(m_pChat);
    XCATCH("CRoadSelectScreenNet::Init()")
}

void CRoadSelectScreenNet::Render() {
    XTRY
    CRoadSelectScreen::Render();
    if (!m_pGraphic) return;
    SNameID font("big");
    m_pGraphic->SetFont(font);
    const CXAnsiString caption = TextName("INT_MAP_QUICK_CAPTION");
    m_pGraphic->DrawText(caption.c_str(), ScaleX(713), 40 + ScaleY(255) - m_pGraphic->TextHeight(), 0xFFFFFFFF);
    XCATCH("CRoadSelectScreenNet::Render()")
}

void CRoadSelectScreenNet::SetParams() {
    XTRY
    if (!m_pLeague || !m_pLaps || !m_pLives || !m_pOpponentsList) return;
    const int league = std::max(m_pLeague->GetCurSel() + 1, 1);
    const int laps = kCounts[std::clamp(m_pLaps->GetCurSel(), 0, 4)];
    const int lives = kCounts[std::clamp(m_pLives->GetCurSel(), 0, 4)];
    const int opponents = std::max(m_pOpponentsList->GetCurSel(), 0) + 1;
    // Never a rated race: the custom flag is always set.
    if (g_NetSessionHooks.pfnSetRaceParams) g_NetSessionHooks.pfnSetRaceParams(1, league, laps, lives, opponents);
    XCATCH("CRoadSelectScreenNet::SetParams")
}

void CRoadSelectScreenNet::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == 13000) {
        ReleaseNetSession();
        Finish(1011);
    } else if (code == 13001) {
        SetParams();
        if (INetSession* s = GetNetSession()) {
            SNetSessionGame game = s->GetGameData();
            game.track = g_ScreenServices.pfnGetCurrentTrack ? g_ScreenServices.pfnGetCurrentTrack() : SNameID();
            int opponents = 7;
            game.iLeague = 1, game.iLaps = 3, game.iLives = 3;
            if (g_NetSessionHooks.pfnGetRaceParams)
                g_NetSessionHooks.pfnGetRaceParams(game.iLeague, game.iLaps, game.iLives, opponents);
            game.iDifficulty = g_NetSessionHooks.pfnGetDifficulty ? g_NetSessionHooks.pfnGetDifficulty() : 0;
            game.iState = 2;
            s->SetGameData(game);
            s->SendGameData();
        }
        Finish(1036);
    } else {
        CRoadSelectScreen::OnCommand(code, param);
        if (code == kLapsCommand) OnSelectRoad();  // SetParams runs inside
    }
    XCATCH("CRoadSelectScreenNet::OnCommand()")
}

IInterface* CreateRoadSelectScreenNet() { return new CRoadSelectScreenNet(); }
