#pragma once
// The info panels of the choice screens: the track panel (map picture, turning track model,
// a description box and a statistics box sliding in from either side), the opponent panel
// (name, growing glider model, five rating bars, the opponent's story) and the glider panel
// (turning tinted model, name, Select button, a description box sliding down).
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XArray.h"
#include "engine/XString.h"
#include "ui/toolkit/GroupControl.h"

class CDataTable;
class CFrameUI;
class CImageRadioButton;
class CTextButton;
class CValueLine;

constexpr std::uint32_t UICMD_ROAD_DESCRIPTION = 5007;
constexpr std::uint32_t UICMD_ROAD_STATISTICS = 5008;
constexpr std::uint32_t UICMD_ENEMY_CLOSE = 13002;
constexpr std::uint32_t UICMD_ENEMY_HISTORY = 13003;
constexpr std::uint32_t UICMD_GLIDER_DESCRIPTION = 13008;
constexpr std::uint32_t UICMD_GLIDER_SELECT = 14002;

// The seven values the track panel's statistics box shows, as the track list keeps them.
struct SRoadStatistics {
    float fBestLap = 0, fMaxSpeed = 0, fAvgSpeed = 0, fKills = 0, fKnockedOut = 0, fScore = 0, fAccuracy = 0;
};

class CWindowRoadInfo : public CGroupControl {
public:
    enum EMode { MODE_CLOSED = 0, MODE_DESCRIPTION = 1, MODE_STATISTICS = 2 };

    CWindowRoadInfo();
    ~CWindowRoadInfo() override;

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Done() override;

    void SetRoadID(const SNameID& model) { m_RoadModel = model; }
    void SetDescription(const char* text) { m_Description = text ? text : ""; }
    void SetStatistics(const SRoadStatistics& stat);
    void DrawModel();
    void DrawFinishedText(const RECT& rect);

    SNameID m_RoadModel;
    SNameID m_MapPicture;
    CFrameUI* m_pFrame = nullptr;
    CImageRadioButton* m_pDescriptionToggle = nullptr;
    CImageRadioButton* m_pStatisticsToggle = nullptr;
    CDataTable* m_pTable = nullptr;
    CFrameUI* m_pDescriptionFrame = nullptr;  // drawn by the panel, not children
    CFrameUI* m_pStatisticsFrame = nullptr;
    CFrameUI* m_pBannerFrame = nullptr;
    CXAnsiString m_Description;
    std::int32_t m_iMode = MODE_CLOSED;
    std::int32_t m_iOffset = 0;
    bool m_bFinished = false;
    // Each slide sound plays once per change; a panel that starts closed makes no sound.
    bool m_bClosingSound = true;
    bool m_bDescriptionSound = false;
    bool m_bStatisticsSound = false;
    float m_fSlideCarry = 0;

    static float s_fAngle;  // radians, shared by every track panel
};

class CWindowEnemyInfo : public CGroupControl {
public:
    CWindowEnemyInfo();
    ~CWindowEnemyInfo() override;

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void CalcRect() override;

    void SetMechMindText(const SNameID& opponent);
    void SetGliderData(const SNameID& configuration);
    void ShowModelAnimation(bool grow);
    void DrawStatistics(bool show);
    void DrawModel(const SNameID& model, const RECT& rect);

    CFrameUI* m_pFrame = nullptr;
    CValueLine* m_pBars[5] = {};  // strength, acceleration, speed, handling, firepower
    CTextButton* m_pClose = nullptr;
    CTextButton* m_pHistory = nullptr;
    CXAnsiString m_NameText;
    CXAnsiString m_StoryText;
    SNameID m_GliderModel;
    SNameID m_Opponent;
    RECT m_HeaderRect{0, 0, 0, 0};
    RECT m_ModelArea{0, 0, 0, 0};
    RECT m_BarArea{0, 0, 0, 0};  // left, top and right relative to the panel
    RECT m_ModelRect{0, 0, 0, 0};
    bool m_bHistory = false;
    bool m_bShownSound = false;
    bool m_bHiddenSound = true;
    CXArray<CValueLine*> m_BarList{16, 8};
    float m_fGrowCarry = 0;

    static float s_fAngle;  // radians, shared by every opponent panel
};

class CWindowGliderInfo : public CGroupControl {
public:
    CWindowGliderInfo();
    ~CWindowGliderInfo() override;

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Done() override;

    void SetInfoPos(int corner);
    void SetDescription(const SNameID& key);
    void DrawModel(const RECT& rect);
    void DrawInfo(const RECT& rect);

    SNameID m_DescriptionKey;
    SNameID m_Model;
    DWORD m_dwTint = 0xFFFFFFFF;  // drawn opaque whatever its alpha
    CFrameUI* m_pFrame = nullptr;
    CFrameUI* m_pDescriptionFrame = nullptr;  // not a child
    CTextButton* m_pSelect = nullptr;
    CImageRadioButton* m_pToggle = nullptr;
    bool m_bDescription = false;
    std::int32_t m_iCorner = 0;
    float m_fSlide = 0;
    bool m_bOpenedSound = false;
    bool m_bClosedSound = true;
    CXAnsiString m_NameText;
    CXAnsiString m_DescriptionText;
    float m_fAngle = 0;  // radians
};
