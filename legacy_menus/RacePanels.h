#pragma once
// The legacy race menu's panels: a turning model in a framed square, labelled value bars, and
// the track, opponent glider and player configuration panels built from them.
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "legacy_menus/HTMLScrollWnd.h"
#include "ui/toolkit/GroupControl.h"

struct SGliderRecord;

class CRenderModelUI : public CControl {
public:
    void Done() override {}
    void Render() override { DrawModel(); }
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Init(int left, int top, int right, int bottom, IUI* owner);
    void DrawModel();

    SNameID m_ModelId;
    // One angle (degrees) for every view: it advances once per view and frame.
    static float s_fAngle;  // radians, shared by every model view
};

class CLinesList : public CControl {
public:
    struct SLine {
        char szText[260];
        RECT rect;
        float fValue, fMax;
    };
    void Done() override {}
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Init(int left, int top, int right, int bottom, IUI* owner);
    void AddLine(const char* text, float value, float maximum);
    void ClearLines() { m_Lines.clear(); }
    void DrawRect();
    void DrawLines();
    void DrawLine(const SLine& line);

    std::vector<SLine> m_Lines;
    std::int32_t m_iLineHeight = 20;
    std::int32_t m_iLineGap = 5;
};

// The frame the three panels share: white bands on the edges, then a green wash.
void DrawLegacyPanelFrame(IUI* ui, const RECT& rect);

class CRoadInfoWindow : public CGroupControl {
public:
    void Done() override;
    void Render() override;
    void CalcRect() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Init(const RECT& rect, IUI* owner);
    void SetUID(const SNameID& id);

    CRenderModelUI* m_pModel = nullptr;
    SNameID m_TrackId;
    RECT m_ModelRect{0, 0, 0, 0};
};

class CEnemyGliderInfo : public CGroupControl {
public:
    void Done() override;
    void Render() override;
    void CalcRect() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    virtual void Init(const RECT& rect, IUI* owner);
    void SetUID(const SNameID& id);

    CHTMLScrollWnd* m_pText = nullptr;
    CRenderModelUI* m_pModel = nullptr;
    SNameID m_GliderId;
    SGliderRecord* m_pGlider = nullptr;
    RECT m_TextRect{0, 0, 0, 0};
    RECT m_ModelRect{0, 0, 0, 0};
    float m_fScale = 1.0f;
};

class CPlayerGliderInfo : public CGroupControl {
public:
    void Done() override;
    void Render() override;
    void CalcRect() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Init(const RECT& rect, IUI* owner);
    void SetUID(const SNameID& id);
    void DrawInfo();

    SNameID m_ConfigId;
    SGliderRecord* m_pGlider = nullptr;
    CLinesList* m_pLines = nullptr;
    CRenderModelUI* m_pGliderModel = nullptr;
    CRenderModelUI* m_pGunModel = nullptr;
    RECT m_GliderRect{0, 0, 0, 0};
    RECT m_LinesRect{0, 0, 0, 0};
    RECT m_GunRect{0, 0, 0, 0};
};
