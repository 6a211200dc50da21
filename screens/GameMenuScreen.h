#pragma once
// CGameMenuScreen: the pause menu over the frozen race. Four buttons slide in at 1000 pixels a
// second, each starting when the one above is half a button ahead; Exit stands at the bottom.
// The dialog itself resumes on Escape and F10 (it knows this screen by its id).
#include <cstdint>

#include "ui/toolkit/ScreenUI.h"

class CImageButton;

class CGameMenuScreen : public CScreenUI {
public:
    static constexpr int kMoving = 4;

    SNameID GetGUID() override { return MakeGUID("CGameMenuScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void RenderButtonAnimation();

    CImageButton* m_pButtons[kMoving]{};
    RECT m_Targets[kMoving]{};
    std::int32_t m_iButtonWidth = 485;
    std::int32_t m_iButtonHeight = 51;
    std::uint8_t m_bStarted[kMoving]{};
    float m_fCarry[kMoving]{};  // sub-pixel movement not yet applied
};

IInterface* CreateGameMenuScreen();
