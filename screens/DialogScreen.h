#pragma once
// CDialogScreen: the message box of the screen flow. An asking screen leaves one SScreenParam
// (text, kind of question, the code to come back with, where to write the answer) and finishes
// with 1021; the box shows it, writes the answer and finishes with the requested code, handing
// back a record with the request's iValue.
#include <cstdint>

#include "ui/toolkit/ScreenUI.h"

class CDialogWindow;

class CDialogScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CDialogScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void OnParam(std::intptr_t data) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnClickButton(int answer);

    CDialogWindow* m_pWindow = nullptr;
    std::int32_t m_iValue = -1;
    std::int32_t m_iCode = 0;
    std::int32_t* m_piAnswer = nullptr;
};

// Leaves a one-record question on the screen and finishes it with 1021.
void AskQuestion(CScreenUI* screen, int type, const char* text, int code, int value = -1);

IInterface* CreateDialogScreen();
