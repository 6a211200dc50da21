#pragma once
// CRaceMenu: the legacy full-screen race set-up. A track page (all tracks, all gliders, their
// panels, start) and a glider page (the current stage's configurations and their panel);
// results 1006 (leave) and 1010 (start).
#include <functional>
#include <string>
#include <vector>

#include "legacy_menus/ControlList.h"
#include "legacy_menus/RacePanels.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/toolkit/UI.h"

constexpr std::int32_t LEGACY_RESULT_START_RACE = 1010;

// What the race menu reads and writes of the game above this room; each may be missing.
struct SLegacyRaceLinks {
    std::function<std::vector<std::string>()> stageConfigs;  // the current stage's configuration ids
    std::function<std::string()> getStartConfig;             // the start-up configuration id
    std::function<void(const std::string&)> setStartConfig;
    std::function<void(const char*)> setTrackFile;           // the race's track file name
};
void SetLegacyRaceLinks(SLegacyRaceLinks links);
SLegacyRaceLinks& GetLegacyRaceLinks();

class CRaceMenu : public CUI {
public:
    CRaceMenu();
    ~CRaceMenu() override;

    SNameID GetGUID() override { return MakeGUID("IGUID_CRaceMenu"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override { CUI::Render(); }
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Done() {}

    void ShowScreenRoadSelect();
    void ShowScreenGliderSelect();
    void HideElements();
    // The escape menu's box for leaving to the main menu, recording its answer as pending 1
    // here; the race menu offers no button for it.
    void ConfirmQuitToMenu();

    CGroupControl* m_pRootGroup = nullptr;
    CButton* m_pTrackPage = nullptr;
    CButton* m_pGliderPage = nullptr;
    CButton* m_pLeave = nullptr;
    CButton* m_pStart = nullptr;
    CControlList* m_pGliders = nullptr;
    CEnemyGliderInfo* m_pGliderPanel = nullptr;
    CControlList* m_pTracks = nullptr;
    CRoadInfoWindow* m_pTrackPanel = nullptr;
    CButton* m_pChoose = nullptr;
    CControlList* m_pStageGliders = nullptr;
    CPlayerGliderInfo* m_pConfigPanel = nullptr;
    std::int32_t m_iPending = -1;
};

IInterface* CreateRaceMenu();
