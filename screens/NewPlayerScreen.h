#pragma once
// New profile: a name, one of four difficulties, Create. The profiles that exist are listed on
// the left; clicking one leaves for the profile choice with it selected. Without profiles the
// lower-left button is Exit (1001), else Cancel (1020); a name in use is refused with a notice
// (1021, coming back as a fresh screen with 1019); a created profile ends the dialog with 1006.
#include <cstdint>
#include <string>

#include "engine/XArray.h"
#include "ui/toolkit/ScreenUI.h"

class CImageButton;
class CImageRadioButton;
class CListUI;
class CTextInputBox;

class CNewPlayerScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CNewPlayerScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnParam(std::intptr_t data) override;

    void OnSwitchLevel(CImageRadioButton* button);
    bool IsCreate();
    int GetLevel();
    bool IsNameUsed(const char* name);

    CImageButton* m_pCancel = nullptr;
    CImageButton* m_pCreate = nullptr;
    CImageRadioButton* m_pLevels[4] = {};
    CXArray<IControl*> m_LevelButtons{16, 8};
    CListUI* m_pProfiles = nullptr;
    CTextInputBox* m_pName = nullptr;
};

IInterface* CreateNewPlayerScreen();
