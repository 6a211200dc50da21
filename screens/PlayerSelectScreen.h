#pragma once
// Profile choice: the profiles on the left, the clicked one's statistics, its configuration's
// glider and five rating bars. Continue (1006) makes the selected profile current, New (1019)
// leaves for the new profile screen, Delete asks (1021) and the answer comes back through
// OnParam (1020), Exit (1001) ends the game.
#include <cstdint>
#include <string>

#include "engine/XArray.h"
#include "ui/toolkit/ScreenUI.h"

class CImageButton;
class CTextButton;
class CListUI;
class CDataTable;
class CListElements;
class CValueLine;
class CWindowGliderInfo;

class CPlayerSelectScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CPlayerSelectScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnParam(std::intptr_t data) override;

    void SelectItem(int index);
    void ShowAttributeGld1(int index);
    void DeleteAccaunt(int index);
    void ShowNoProfile();

    CImageButton* m_pExit = nullptr;
    CImageButton* m_pContinue = nullptr;
    CTextButton* m_pDelete = nullptr;
    CTextButton* m_pNew = nullptr;
    CListUI* m_pProfiles = nullptr;
    CDataTable* m_pStats = nullptr;
    CListElements* m_pRatings = nullptr;
    CXArray<CValueLine*> m_Bars{16, 8};
    CWindowGliderInfo* m_pGlider = nullptr;
    SNameID m_GliderModel;
    std::string m_sConfigName;
    RECT m_InfoRect{0, 0, 0, 0};
    RECT m_InfoCaptionRect{0, 0, 0, 0};
};

// Up and Down move a profile list's selection whether or not the mouse is over it.
void ProfileListKeys(CListUI* list, IInput* input);

IInterface* CreatePlayerSelectScreen();
