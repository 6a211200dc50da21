/*
 * Adapts the quick race's track choice to a network session. Init switches the rating off and adds
 * the chat, and OnCommand replaces the inherited Back and Forward, passing on only other commands.
 * Those two must not reach the base class, which would finish the screen with its own result
 * codes.
 */
#include "screens/RoadSelectScreenNet.h"

#include "engine/Log.h"
#include "screens/NetSession.h"
#include "screens/ProfileServices.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/NetChat.h"

void CRoadSelectScreenNet::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CRoadSelectScreenQuick::Init(graphic, input);
    // A network race is never rated: the three lists show.
    if (m_pRating) {
        m_pRating->m_bOn = false;
        m_pRating->Hide();
    }
    // The quick Init hides the lists when the stored settings are rated, so they are shown again
    // with the rating off.
    OnChangeRating();

    m_pChat = new CNetChat();
    const int ct = ScaleY(667);
    m_pChat->Init(RECT{220, ct, 220 + ScaleX(624), ct + ScaleY(101)}, this);
    AddControl(m_pChat);
    XCATCH("CRoadSelectScreenNet::Init()")
}

void CRoadSelectScreenNet::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == 13000) {
        ReleaseNetSession();
        Finish(1011);
    } else if (code == 13001) {
        // Stores the controls' values first, because the record below is filled from the stored
        // settings.
        SetParams();
        if (INetSession* s = GetNetSession()) {
            // Starting from the session's current record keeps the fields not set here.
            SNetSessionGame game = s->GetGameData();
            game.track = g_ScreenServices.pfnGetCurrentTrack ? g_ScreenServices.pfnGetCurrentTrack() : SNameID();
            SQuickSettings q;
            if (g_ProfileServices.pfnGetQuickSettings) g_ProfileServices.pfnGetQuickSettings(q);
            game.iLeague = q.iLeague, game.iLaps = q.iLaps, game.iLives = q.iLives;
            game.iDifficulty = g_NetSessionHooks.pfnGetDifficulty ? g_NetSessionHooks.pfnGetDifficulty() : 0;
            game.iState = 2;
            s->SetGameData(game);
            s->SendGameData();
        }
        Finish(1036);
    } else {
        CRoadSelectScreenQuick::OnCommand(code, param);
    }
    XCATCH("CRoadSelectScreenNet::OnCommand()")
}

IInterface* CreateRoadSelectScreenNet() { return new CRoadSelectScreenNet(); }
