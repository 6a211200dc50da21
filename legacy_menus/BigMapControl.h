#pragma once
// CBigMapControl: a framed window showing the radar's big map of the landscape. The player
// pans it with the mouse, the arrow keys and two scroll bars, zooms it with the wheel and the
// keypad's plus and minus, and sets the navigation waypoint with a right click (with shift:
// queues one more waypoint while the waypoints are shown). The control keeps only the view;
// the zoom is the radar's, and the radar draws the map and its marks.
#include "legacy_menus/MenuButton.h"
#include "platform/d3dx8/D3DXMath.h"

class CRadar;

class CBigMapControl : public CGroupControl {
public:
    CBigMapControl();
    ~CBigMapControl() override;

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    void RenderMap();
    void SyncScrollBars();
    void ClampView();

    // The zoom after a wheel movement of d (120 a notch): 1.05 times per notch forward, divided
    // by 1.05 per notch back, kept in the radar's zoom range.
    static float WheelZoom(float zoom, float d);
    // The world point under a screen point of the map rectangle.
    D3DXVECTOR3 PointAt(POINT screen) const;

    CScrollControl* m_pVertical = nullptr;
    CScrollControl* m_pHorizontal = nullptr;
    bool m_bPanning = false;
    POINT m_LastMouse{0, 0};
    RECT m_MapRect{0, 0, 0, 0};
    D3DXVECTOR3 m_View{0, 0, 0};
    D3DXVECTOR3 m_Target{0, 0, 0};
    bool m_bMoving = false;

protected:
    // The landscape's width and height in grid steps (10 world units each).
    virtual void LandscapeSize(int& width, int& height) const;

private:
    static RECT MapRectOf(const RECT& r) { return RECT{r.left + 2, r.top + 2, r.right - 19, r.bottom - 19}; }
    void FollowBar(CScrollControl* bar, bool vertical, float minimum, float maximum);
};
