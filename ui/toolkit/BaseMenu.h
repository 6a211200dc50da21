#pragma once
// CBaseMenu / CBaseControl: the small menu host of the overlays that live inside the race (the
// message log's panel). A flat list of controls, each testing the mouse against its own
// rectangle every frame and reacting through virtual hooks; a tooltip after 0.5 s of hovering;
// one control may take all input for itself; and a modal frame loop that pauses the race.
//
// A control removed while the host walks its list stops receiving calls at once and is
// deleted only when the walk has ended; an exclusive or tooltip control that is removed is
// forgotten.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/XString.h"
#include "platform/WinTypes.h"

class CBaseMenu;
class IGraphicInterface;

class CBaseControl {
public:
    CBaseControl() = default;
    CBaseControl(int left, int top, int right, int bottom) : m_Rect{left, top, right, bottom} {}
    virtual ~CBaseControl() = default;
    CBaseControl(const CBaseControl&) = delete;
    CBaseControl& operator=(const CBaseControl&) = delete;

    virtual void Render() {}
    virtual void OnMouseOver() {}
    virtual void OnMouseDown() {}
    virtual void OnMouseUp() {}
    virtual void OnMouseUpOutside() {}
    virtual void ProcessMouse() {}
    virtual void ProcessKeys() {}

    // The per-frame input step at the mouse position (x, y).
    void ProcessMessages(int x, int y);
    bool IsInside(int x, int y) const;

    CXAnsiString m_Name;
    float m_fHoverTime = 0;
    CXAnsiString m_ToolTip;  // empty: none
    bool m_bVisible = true;
    bool m_bEnabled = true;
    CBaseMenu* m_pOwner = nullptr;
    RECT m_Rect{0, 0, 0, 0};
};

// What the frame loop needs of the game above this room; each may be left empty.
struct SBaseMenuServices {
    std::function<void(bool)> pauseGame;      // the race paused (true) or resumed
    std::function<void(bool)> textCapture;    // typed characters go to the menu, not the game
    std::function<void()> drawWaitScreen;     // "SUF_WAITING0" while loading takes long
    std::function<void(bool)> renderRaceView; // the race behind the menu (false: prepare only)
    std::function<void()> setFog;
    std::function<void()> disableLights;
    std::function<void()> waitForTextures;    // the texture loader's queue emptied
    std::function<void()> waitForModels;      // the model loader's queue emptied
};
SBaseMenuServices& BaseMenuServices();

class CBaseMenu {
public:
    CBaseMenu();
    virtual ~CBaseMenu();
    CBaseMenu(const CBaseMenu&) = delete;
    CBaseMenu& operator=(const CBaseMenu&) = delete;

    virtual void Render();
    virtual void SetParam(std::intptr_t) {}
    virtual void RenderToolTips();
    virtual void RenderBackGround() {}
    virtual void RenderControl();
    virtual void ProcessMessages();
    virtual void ProcessMusic(bool) {}
    virtual void Init() {}
    virtual void RunControl();
    virtual void AddControl(CBaseControl* control);
    virtual void RemoveControl(CBaseControl* control, bool destroy);
    virtual void ResetTimer() {}
    virtual void PreProcess();
    virtual void PostProcess(bool flag);
    virtual void OnNotify(int) {}

    std::int32_t DoModal(std::intptr_t param, bool loop, bool fresh);
    void RenderMap(int ignored, bool draw);
    // The veil's part of RenderMap over a race view drawn by the caller: the map fade moves by
    // dt (falling while done, rising otherwise), then the veil at half the fade.
    void FadeVeil(float dt);
    // Deletes every control (waiting for a running walk).
    void ClearControls();
    bool HasControl(const CBaseControl* control) const;
    // Where the tooltip box of a text w x h goes for the mouse at (mx, my) on a screen
    // screenW wide: just above and right of the cursor, held inside the screen.
    static RECT ToolTipRect(int mx, int my, int w, int h, int screenW);
    // 0x00RRGGBB with red 0x50, green and blue pulsing with the application time.
    static DWORD PulseColour(double seconds);
    // The veil over the race view at strength x (half the map fade): a coarse quad of the
    // interface texture mixed toward 0x8080B0 by x, its 128-pixel pattern stepping half a repeat
    // 32 times a second, and a fine 16-pixel one darkened toward black; both multiply the screen.
    struct SVeil {
        bool bCoarse;         // x < 1
        DWORD dwCoarseFactor; // alpha trunc(255 x), colour 0x8080B0
        POINT coarseShift;    // the pattern's offset in pixels (0 or 64 each way)
        DWORD dwFineFactor;   // the texture kept by grey trunc(176 (1 - x)) / 255
    };
    static SVeil Veil(float x, double seconds);
    void RenderVeil(float x, double seconds);

    std::vector<CBaseControl*> m_Controls;  // owned
    CBaseControl* m_pExclusive = nullptr;
    CBaseControl* m_pToolTip = nullptr;
    CBaseControl* m_pTextInput = nullptr;  // the control that takes typed characters
    float m_fMapFade = 0;
    DWORD m_dwPulseColor = 0;
    bool m_bDone = false;
    bool m_bRestart = false;
    std::int32_t m_iResult = 0;
    bool m_bCursorHandling = true;
    IGraphicInterface* m_pGraphic = nullptr;  // tooltips and the frame counter
    int m_iFramesRun = 0;                     // frames of the last DoModal (tests)

protected:
    // Mouse position the application holds.
    static POINT MousePos();

private:
    class CWalk;
    int m_iWalking = 0;
    std::vector<CBaseControl*> m_Removed;  // deleted when the outermost walk ends
    std::vector<CBaseControl*> WalkList() const { return m_Controls; }
    void EndWalk();
};
