/*
 * Runs a message box as a screen of its own and carries the answer back to the asker. AskQuestion
 * packs the question and finishes the asking screen with 1021; OnParam unpacks such an array into
 * the window, and a button command ends in OnClickButton, which stores the answer and finishes
 * with the code the asker supplied. Init must run before OnParam, which uses the window unchecked.
 */
#include "screens/DialogScreen.h"

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/widgets/Panels.h"

void CDialogScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    const int bw = static_cast<int>(400 * m_fScaleX);
    const int bh = static_cast<int>(250 * m_fScaleY);
    // Centres the box: at 1024 x 768 with both scales 1, left is 312 and top is 259.
    const int left = static_cast<int>(w - 400 * m_fScaleX) >> 1;
    const int top = static_cast<int>(h - 250 * m_fScaleY) >> 1;
    m_pWindow = new CDialogWindow();
    m_pWindow->Init(RECT{left, top, left + bw, top + bh}, this);
    m_pWindow->m_iButtonKind = 1;
    m_pWindow->CalcRect();
    AddControl(m_pWindow);
    XCATCH("CDialogScreen::Init()")
}

void CDialogScreen::OnParam(std::intptr_t data) {
    XTRY
    auto* array = reinterpret_cast<CScreenParamArray*>(data);
    if (!array || array->GetCount() == 0) return;
    m_piAnswer = (*array)[0].piAnswer;
    // Zero stands for no answer yet, as the buttons give 1 to 4.
    if (m_piAnswer) *m_piAnswer = 0;
    // Each entry overwrites the one before, so the last decides text, value, code and buttons,
    // while the answer pointer comes from the first.
    for (const SScreenParam& p : *array) {
        m_pWindow->m_Message = p.sText;
        m_pWindow->CalcRect();
        m_iValue = p.iValue;
        m_iCode = p.iCode;
        m_pWindow->m_iButtonKind = p.iType == 2 ? 2 : p.iType == 3 ? 4 : 0;
        m_pWindow->CalcRect();
    }
    array->RemoveAll();
    XCATCH("CDialogScreen::OnParam()")
}

void CDialogScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    // Command 17002, for example, becomes answer 3.
    if (code >= 17000 && code <= 17003) OnClickButton(static_cast<int>(code - 17000) + 1);
    XCATCH("CDialogScreen::OnCommand()")
}

void CDialogScreen::OnClickButton(int answer) {
    XTRY
    if (IsDone()) return;  // one answer per box
    if (m_piAnswer) *m_piAnswer = answer;
    CScreenParamArray* back = NewScreenParamArray();
    SScreenParam reply;
    reply.iValue = m_iValue;
    back->Add(reply);
    SetParamArray(back);
    Finish(m_iCode);
    XCATCH("CDialogScreen::OnClickButton")
}

void AskQuestion(CScreenUI* screen, int type, const char* text, int code, int value) {
    CScreenParamArray* array = NewScreenParamArray();
    SScreenParam p;
    p.iType = type;
    p.iValue = value;
    p.iCode = code;
    p.sText = text;
    // Questions asked this way share one global, cleared when the next box receives its
    // parameters, so read the answer before asking again.
    p.piAnswer = &g_iDialogAnswer;
    array->Add(p);
    screen->SetParamArray(array);
    screen->Finish(1021);
}

IInterface* CreateDialogScreen() { return new CDialogScreen(); }
