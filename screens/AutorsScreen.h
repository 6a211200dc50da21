#pragma once
// CAutorsScreen: the credits. The authors' texts creep upwards at 30 pixels a second after a
// pause of 3 seconds; Back, or 100 seconds, return to the main menu (1011).
#include "ui/toolkit/ScreenUI.h"

class CHTMLWnd;
class CImageButton;

class CAutorsScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CAutorsScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CHTMLWnd* m_pText = nullptr;
    float m_fElapsed = 0;
    float m_fScroll = 0;  // pixels not yet scrolled
    CImageButton* m_pBack = nullptr;
};

IInterface* CreateAutorsScreen();
