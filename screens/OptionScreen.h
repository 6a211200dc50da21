#pragma once
// Options: a carousel of five pages (video, sound, controls, network, game), the page's
// controls in a frame on the left, the hovered control's name and description on the right.
// Back (1011) leaves without applying; Apply stores and applies the page shown and every other
// page whose controls were edited since they were loaded or applied (a key rebound before a page
// change is not lost), and after a change of resolution finishes with 1024, which opens the
// screen again at the new size.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screens/Options.h"
#include "ui/toolkit/ScreenUI.h"

class CControlListUI;
class CFrameUI;
class CLabel;
class CCheckButton;
class CImageRadioButton;
class CTextInputBox;

class COptionScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("COptionScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    void RefreshLabels(IControl* control);
    void LoadControls(int group);
    void StoreControls(int group);
    void Apply();
    void ShowPage(int page);
    // What the page's controls hold, as one text: a page differs from its last loaded or
    // applied state exactly when it was edited.
    std::string PageState(int group);
    bool PageEdited(int group) { return PageState(group) != m_PageLoaded[group]; }

    CControlListUI* m_pCarousel = nullptr;
    CFrameUI* m_pDescriptionFrame = nullptr;
    CLabel* m_pDescriptionTitle = nullptr;
    CLabel* m_pPageTitle = nullptr;
    CXAnsiString m_Description;
    RECT m_DescriptionRect{0, 0, 0, 0};
    CImageRadioButton* m_pVideoDetail = nullptr;
    COptionComboBox* m_pResolution = nullptr;
    COptionTrackBar *m_pOverall = nullptr, *m_pDistance = nullptr, *m_pTextures = nullptr, *m_pWater = nullptr;
    COptionTrackBar *m_pAnisotropy = nullptr, *m_pAntialiasing = nullptr;
    CCheckButton *m_pBloom = nullptr, *m_pBlur = nullptr, *m_pHeat = nullptr, *m_pCollision = nullptr;
    CImageRadioButton* m_pSoundExtended = nullptr;
    COptionTrackBar *m_pSoundVolume = nullptr, *m_pMusicVolume = nullptr, *m_pEngineVolume = nullptr,
                    *m_pSoundCount = nullptr;
    CCheckButton *m_pHardware = nullptr, *m_pUserMusic = nullptr;
    COptionComboBox* m_pControlType = nullptr;
    std::int32_t m_iControlType = 0;
    COptionTrackBar *m_pMouseSens = nullptr, *m_pJoySens = nullptr;
    CCheckButton *m_pAutoRotate = nullptr, *m_pFeedback = nullptr;
    COptionControlList* m_pKeys = nullptr;
    CImageRadioButton* m_pNetExtended = nullptr;
    CLabel *m_pHostLabel = nullptr, *m_pPortLabel = nullptr, *m_pReplayLabel = nullptr;
    CTextInputBox *m_pHost = nullptr, *m_pPort = nullptr, *m_pReplaySize = nullptr;
    CCheckButton* m_pGame[10] = {};
    SOptions m_Values;
    std::int32_t m_iPage = 1;
    std::vector<std::pair<int, int>> m_Modes;
    std::string m_PageLoaded[6];
    // The sound sliders' positions as loaded: an untouched slider keeps its exact value.
    int m_iSoundLoaded[4] = {};

private:
    std::vector<std::pair<IControl*, const char*>> m_Keys;  // each control's text key
    std::vector<IControl*> m_PageControls;
    void Key(IControl* control, const char* key) { m_Keys.emplace_back(control, key); }
};

IInterface* CreateOptionScreen();
