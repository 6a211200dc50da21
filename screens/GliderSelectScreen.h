#pragma once
// Glider choice, the second screen of a race set-up: the offered mech configurations as turning
// models, the chosen one in the left panel with five rating bars, a right-clicked one in the
// right panel for comparison (Select adopts it), and the paint colour. Back 1015, Start 1010.
#include <cstdint>

#include "engine/XArray.h"
#include "ui/toolkit/ScreenUI.h"

class CControlListUI;
class CImageButton;
class CWindowGliderInfo;
class CColorLine;
class CCompareLines;
class CListElements;
struct SGliderConfigView;

class CGliderSelectScreen : public CScreenUI {
public:
    static constexpr int kBars = 5;

    SNameID GetGUID() override { return MakeGUID("CGliderSelectScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    // The rating bars' group between the chosen and the compared panel.
    static RECT BarGroupRect(const RECT& chosen, const RECT& compared, float scaleY);

    void SelectCurGlider();
    void ShowAttributeGld1(const SNameID& config);
    void ShowAttributeGld2(const SNameID& config);
    void SetColorElement(CCompareLines* bar);
    // The first offered configuration whose glider model is the model; -1 for none.
    int FindByModel(const SNameID& model) const;
    // The chosen-glider panel shows the configuration; the set-up (and the profile) take it.
    void ChooseConfig(const SNameID& config, bool profileToo);

    CXArray<SNameID> m_Configs{16, 8};
    std::uint8_t m_bEnterProceeds = 1;
    CControlListUI* m_pCarousel = nullptr;
    CImageButton* m_pBack = nullptr;
    CImageButton* m_pStart = nullptr;
    CWindowGliderInfo* m_pChosen = nullptr;
    CWindowGliderInfo* m_pCompared = nullptr;
    CColorLine* m_pColours = nullptr;
    CCompareLines* m_pBars[kBars] = {};
    CListElements* m_pBarGroup = nullptr;
};

IInterface* CreateGliderSelectScreen();
