#pragma once
// Display controls of the glider and profile screens: a row of colour swatches, a labelled
// attribute bar of at most 19 segments running from red to green with stars, and a pair of
// bars comparing two gliders whose shown values glide to new ones in 10 steps.
#include <cstdint>
#include <vector>

#include "engine/NameID.h"
#include "engine/XString.h"
#include "ui/toolkit/Control.h"

class CFrameUI;

// The segment colour of a value against its maximum: red at 0, 0xFFCCFF00 at the maximum;
// black for a maximum of 0 or below. The value is held to 0 .. maximum first.
DWORD UIValueColour(float value, float maximum);
// Draws the segments of a bar's inner rectangle up to the filled width (see the widgets).
void UIDrawSegments(IUI* ui, const RECT& bar, float value, float maximum, DWORD colour);
// The filled width of a bar of inner width w: 0 for a maximum of 0 or below, at most w.
int UIFilledWidth(int w, float value, float maximum);

class CColorLine : public CControl {
public:
    static constexpr int kMaxSwatches = 64;
    struct SSwatch {
        DWORD colour;
        RECT rect;
    };

    CColorLine();
    ~CColorLine() override;

    void Init(const RECT& rect, IUI* owner);
    void AddColor(DWORD colour);
    void SelectItem(int i);
    void SelectColor(DWORD colour);
    DWORD GetSelectedColor() const;
    void CalcRect() override;
    void ProcessMessages() override;
    void Render() override;
    void OnMouseLClick() override;

    CFrameUI* m_pFrame = nullptr;
    std::vector<SSwatch> m_Swatches;
    RECT m_SelRect{0, 0, 0, 0};
    std::int32_t m_iSelected = -1;
    std::int32_t m_iSpacing = 10;

private:
    void DrawSelected();
};

class CValueLine : public CControl {
public:
    CValueLine();

    void Init(const char* caption, const RECT& rect, IUI* owner);
    void SetImage(const SNameID& texture, int width, int height, const RECT& source);
    void SetValues(float value, float maximum, float compared);
    void ShowCaption(bool flag) { m_bShowCaption = flag; }
    using CControl::SetColors;  // the control's colour set stays callable beside the bar's four
    void SetColors(DWORD background, DWORD bar, DWORD outline, DWORD compared);
    void CalcRect() override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CXAnsiString m_Caption;
    bool m_bShowCaption = true;
    bool m_bShowIcon = false;
    SNameID m_IconTexture;
    std::int32_t m_iIconTexWidth = 0, m_iIconTexHeight = 0;
    RECT m_IconSource{0, 0, 0, 0};
    RECT m_BarRect{0, 0, 0, 0};
    RECT m_IconArea{0, 0, 0, 0};
    RECT m_StarRect{0, 0, 0, 0};
    DWORD m_dwBackground = 0x88000000;
    DWORD m_dwBar = 0;
    DWORD m_dwOutline = 0xFF88AA00;
    DWORD m_dwCaption = 0xFFFFFFFF;
    DWORD m_dwCompared = 0xFFFFFFFF;
    float m_fValue = 0, m_fMaximum = 0, m_fCompared = 0;
    std::int32_t m_iStars = 0;

private:
    void DrawLine(float value, DWORD colour);
    void DrawStars();
};

class CCompareLines : public CControl {
public:
    struct SBar {
        float shown = 0, shownCompared = 0, maximum = 100.0f;
        float start = 0, target = 0, startCompared = 0, targetCompared = 0;
        DWORD colourA = 0xFF000000, colourB = 0xFFFFFFFF;
    };

    CCompareLines();

    void Init(const char* caption, const RECT& rect, IUI* owner);
    void SetFirstValues(float value, float maximum, float compared) { SetValues(m_Bars[0], value, maximum, compared); }
    void SetSecondValues(float value, float maximum, float compared) { SetValues(m_Bars[1], value, maximum, compared); }
    void SetFirstColors(DWORD a, DWORD b) { m_Bars[0].colourA = a, m_Bars[0].colourB = b; }
    void SetSecondColors(DWORD a, DWORD b) { m_Bars[1].colourA = a, m_Bars[1].colourB = b; }
    void CalcRect() override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    // One glide step when more than 50 ms have passed since the last (tick count in ms).
    void Glide(DWORD now);

    POINT m_CaptionPos{0, 0};
    CXAnsiString m_Caption;
    DWORD m_dwCaption = 0xFFFFFFFF;
    RECT m_BarRect[2]{};
    RECT m_LegendRect[2]{};
    SBar m_Bars[2];
    std::int32_t m_iGap = 2;
    std::int32_t m_iIndent = 10;
    bool m_bShowIcon = false;
    SNameID m_IconTexture;
    RECT m_IconSource{0, 0, 0, 0};
    std::int32_t m_iIconTexWidth = 0, m_iIconTexHeight = 0;
    std::int32_t m_iStars = 0, m_iDimmedStars = 0;
    RECT m_StarRect{0, 0, 0, 0};
    DWORD m_dwLastStep = 0;

private:
    static void SetValues(SBar& bar, float value, float maximum, float compared);
    void DrawLine(const SBar& bar, const RECT& rect, bool closedRight);
    void DrawStars();
};
