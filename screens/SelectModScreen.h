#pragma once
// CSelectModScreen: after a championship race that granted a modification, two offered
// attributes turn in a carousel; confirming raises the chosen one's level by one (1001).
#include "ui/toolkit/ScreenUI.h"

class CFrameUI;
class CImageButton;
class CControlListUI;

class CSelectModScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CSelectModScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CFrameUI* m_pFrame = nullptr;
    CImageButton* m_pConfirm = nullptr;
    CControlListUI* m_pCarousel = nullptr;
    RECT m_FrameRect{0, 0, 0, 0};
    RECT m_Spare1{0, 0, 0, 0};
    RECT m_Spare2{0, 0, 0, 0};
    RECT m_CarouselRect{0, 0, 0, 0};
    RECT m_TextRect{0, 0, 0, 0};
    int m_iOffer[2] = {0, 1};
};

IInterface* CreateSelectModScreen();
