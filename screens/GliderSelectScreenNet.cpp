/*
 * Adapts the glider choice to a network session: the base class builds the screen, then Init
 * changes its buttons and adds the chat. OnCommand handles Back and Start itself, so the base
 * class's results for them are not used, and passes other codes on.
 */
#include "screens/GliderSelectScreenNet.h"

#include "engine/Log.h"
#include "screens/NetSession.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/NetChat.h"

void CGliderSelectScreenNet::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CGliderSelectScreen::Init(graphic, input);
    // Without a session the player counts as a client, so Back stays enabled.
    INetSession* s = GetNetSession();
    if (s && s->GetOwnPlayer().bServer) {
        if (m_pBack) m_pBack->SetEnabled(false);
    } else if (m_pStart) {
        m_pStart->SetText(TextName("INT_GLIDER_READY").c_str());
    }
    m_pChat = new CNetChat();
    const int ct = ScaleY(667);
    m_pChat->Init(RECT{220, ct, 220 + ScaleX(624), ct + ScaleY(101)}, this);
    AddControl(m_pChat);
    XCATCH("CGliderSelectScreenNet::Init()")
}

void CGliderSelectScreenNet::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == 14000) {
        // Escape and the joystick reach here too: with Back disabled (the server player) they
        // must not leave the session either.
        if (m_pBack && !m_pBack->m_bEnabled) return;
        CScreenUI::OnCommand(code, param);
        ReleaseNetSession();
        Finish(1011);
    } else if (code == 14001) {
        // Goes straight to CScreenUI, because CGliderSelectScreen would finish with 1010.
        CScreenUI::OnCommand(code, param);
        Finish(1035);
        if (INetSession* s = GetNetSession()) {
            // The colour is set before the send so that the record carries it.
            s->SetOwnColour(g_ScreenServices.pfnGetGliderColour ? g_ScreenServices.pfnGetGliderColour() : 0);
            s->SendPlayerData(4);
        }
    } else {
        CGliderSelectScreen::OnCommand(code, param);
    }
    XCATCH("CGliderSelectScreenNet::OnCommand()")
}

IInterface* CreateGliderSelectScreenNet() { return new CGliderSelectScreenNet(); }
