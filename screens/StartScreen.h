#pragma once
// CStartScreen: the main menu. Seven large buttons; the upper six slide in from the left one
// after another (each starts when the one above is half a button ahead) and sound once when
// they snap to their place; the exit button stands from the first frame.
#include <cstdint>

#include "ui/toolkit/ScreenUI.h"

class CImageButton;

class CStartScreen : public CScreenUI {
public:
    static constexpr int kButtons = 7;
    static constexpr int kAnimated = 6;

    SNameID GetGUID() override { return MakeGUID("CStartScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    void RenderButtonAnimation();
    void SetButtonAnimation(const RECT& target, CImageButton* button, CImageButton* previous, std::uint8_t& started,
                            std::uint8_t& arrived);

    CImageButton* m_pButtons[kButtons]{};
    RECT m_Targets[kButtons]{};
    std::int32_t m_iButtonWidth = 408;
    std::int32_t m_iButtonHeight = 51;
    std::uint8_t m_bStarted[kAnimated]{};
    std::uint8_t m_bArrived[kAnimated]{};
};

IInterface* CreateStartScreen();
