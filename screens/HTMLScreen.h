#pragma once
// CHTMLScreen: one text-database page as mark-up in a framed window, the page's name as the
// frame's header, one button that closes it (1001 ends the dialog). The page key comes as the
// dialog's start parameter: a pointer to an SNameID.
#include "ui/toolkit/ScreenUI.h"

class CHTMLWnd;
class CFrameUI;
class CImageButton;

class CHTMLScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CHTMLScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void SetParam(std::intptr_t value) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CHTMLWnd* m_pText = nullptr;
    CFrameUI* m_pFrame = nullptr;
    CImageButton* m_pClose = nullptr;
    RECT m_FrameRect{0, 0, 0, 0};
    SNameID m_Page;
};

IInterface* CreateHTMLScreen();
