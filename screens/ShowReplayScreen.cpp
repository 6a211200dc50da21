/*
 * Puts a closing question and replay controls over a running replay. Init extends the base finish
 * screen with its own caption, exit text and control panel, and Render leaves out the drawing
 * after a spell without input. Continue opens the question, whose result arrives later in OnParam
 * through the global g_iDialogAnswer.
 */
#include "screens/ShowReplayScreen.h"

#include <string>

#include "engine/Log.h"
#include "screens/DialogScreen.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"

// Only the first "%s" is replaced: "Replay %s 100%" with "Ann" gives "Replay Ann 100%". A null
// format counts as empty, and a null text just removes the mark.
std::string FormatOneString(const char* format, const char* text) {
    // The format comes from the text database: never handed to printf.
    std::string f = format ? format : "";
    const size_t at = f.find("%s");
    if (at != std::string::npos) f.replace(at, 2, text ? text : "");
    return f;
}

void CShowReplayScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CBaseFinishScreen::Init(graphic, input);
    if (m_pContinue) m_pContinue->SetText(TextName("INT_EXIT").c_str());
    const std::string pilot = g_ScreenServices.pfnPlayerSecondName ? g_ScreenServices.pfnPlayerSecondName() : "";
    m_Caption = FormatOneString(TextName("INT_REPLAY_SHOW_CAPTION").c_str(), pilot.c_str()).c_str();
    m_bFadeIn = 0;
    AddReplayControlPanel(55);
    SetIgnorySleepingControls();
    XCATCH("CShowReplayScreen::Init")
}

void CShowReplayScreen::Render() {
    XTRY
    const float idle = g_ScreenServices.pfnIdleTime ? g_ScreenServices.pfnIdleTime() : 0.0f;
    // From 5 seconds of idle time the screen is not drawn, as long as m_bAutoHide is set. Without
    // the idle hook the time is 0 and it stays visible.
    m_bDrawn = !(idle >= 5.0f && m_bAutoHide);
    if (m_bDrawn) CBaseFinishScreen::Render();
    XCATCH("CShowReplayScreen::Render")
}

void CShowReplayScreen::Continue() {
    XTRY
    AskQuestion(this, 3, TextName("INT_REPLAY_SHOW_CONFIRMATION").c_str(), 1027);
    XCATCH("CShowReplayScreen::Continue")
}

void CShowReplayScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CBaseFinishScreen::OnCommand(code, param);
    if (code == 12005 && !IsDone()) {
        // The stream goes back to position 0 before the screen finishes, so the replay can be read
        // from its start again.
        if (g_ScreenServices.pfnRewindStream) g_ScreenServices.pfnRewindStream();
        Finish(1008);
    }
    XCATCH("CShowReplayScreen::OnCommand()")
}

void CShowReplayScreen::OnParam(std::intptr_t data) {
    XTRY
    auto* array = reinterpret_cast<CScreenParamArray*>(data);
    // Without parameters the answer is left untouched.
    if (!array || array->GetCount() == 0) return;
    // Each handled answer is reset to 0 so that a later call does not act on it again. Answer 1
    // keeps the controls on display from now on, 2 changes nothing else, and 3 and 4 leave the
    // screen with their own application state.
    switch (g_iDialogAnswer) {
    case 1:
        m_bAutoHide = false;
        g_iDialogAnswer = 0;
        break;
    case 2: g_iDialogAnswer = 0; break;
    case 3:
        Finish(1001);
        ScreenSetAppState(7);
        g_iDialogAnswer = 0;
        break;
    case 4:
        Finish(1020);
        ScreenSetAppState(14);
        g_iDialogAnswer = 0;
        break;
    default: break;
    }
    array->RemoveAll();
    XCATCH("CShowReplayScreen::OnParam()")
}

IInterface* CreateShowReplayScreen() { return new CShowReplayScreen(); }
