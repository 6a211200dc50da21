#pragma once
// CScreenUI: the base of every full-screen menu. Lays out in a 1024 x 768 design space
// (each scaled product truncated on its own), owns one root group, draws the common frame
// (bands, veil, scan lines, lines, logo, caption) and moves the focus over the root's
// buttons.
#include <cstdint>

#include "engine/XString.h"
#include "ui/toolkit/ScreenParam.h"
#include "ui/toolkit/UI.h"

class IGroupControl;
class CImageButton;

class CScreenUI : public CUI {
public:
    CScreenUI();
    ~CScreenUI() override;

    SNameID GetGUID() override { return MakeGUID("CScreenUI"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Done() {}
    virtual void OnParam(std::intptr_t data) { (void)data; }

    // The screen owns the array from here on; an array it held before is freed.
    void SetParamArray(CScreenParamArray* array);
    // Hands the array over to the caller (the dialog), leaving none.
    CScreenParamArray* TakeParamArray();

    void AddControl(IControl* control);
    int GetControlCount() const;
    IControl* GetControl(int index) const;
    IControl* GetCurrentControl() const;
    int GetFocusedControl() const;
    void SetFocusedControl(int index, bool flag);
    void SetCurElement(int index);
    void SetNextElement();
    void SetPrevElement();
    void InitSound();
    void DrawDecorativeLine();
    void DrawScreenCaption();
    // The standard menu button look (sheet, the screen's sounds, caption placing, big font).
    void SetStandartButtonData(CImageButton* button);

    // Design x / y to pixels, truncated toward zero.
    int ScaleX(float x) const { return static_cast<int>(x * m_fScaleX); }
    int ScaleY(float y) const { return static_cast<int>(y * m_fScaleY); }

    SNameID m_ClickSound;
    SNameID m_ToggleSound;
    IGroupControl* m_pRootGroup;
    SNameID m_SpareKey;
    std::int32_t m_iCurElement;
    float m_fScaleX;
    float m_fScaleY;
    RECT m_CaptionRect;
    CXAnsiString m_Caption;
    SNameID m_CaptionFont;
    float m_fFade;
    std::uint8_t m_bFadeIn;
    std::uint8_t m_bShowLogo;
    std::int32_t m_iLineHeight;
    std::intptr_t m_HandOver;  // a value the screen leaves for the next one
    CScreenParamArray* m_pParams = nullptr;  // hand-over records, owned

private:
    // Moves the focus by one step until it rests on an enabled button; one round at most.
    void StepToButton(bool forward);
};
