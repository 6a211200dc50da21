#pragma once
// CBaseMenuUI / CUIDialog: the menus' modal frame loop. A dialog owns the current screen and
// its 2D interface, runs render, present, messages and music frame by frame, replaces the
// screen when its result code names another screen, and returns every other code.
#include <cstdint>

#include "engine/NameID.h"

class IGraphicInterface;
class IUI;

// What the loop calls of the game above the toolkit. Each is installed by the game; a null
// one is skipped (tests, tools), except the input: without bindings the loop updates the
// input device itself.
struct SMenuLoopServices {
    void (*pfnProcessInput)(bool menuMode) = nullptr;  // the input bindings, menu mode
    void (*pfnCollectCheatKeys)() = nullptr;
    void (*pfnProcessTimeScaleKeys)() = nullptr;
    // The race music decides while a replay runs behind the menu: true when it did.
    bool (*pfnReplayMusic)() = nullptr;
    // The sound generator's seed (the race flow's; a dialog-wide one when none is installed).
    std::int32_t* (*pfnSoundSeed)() = nullptr;
    // Each presented menu frame (the application's frame count and its test switches).
    void (*pfnFramePresented)() = nullptr;
};
extern SMenuLoopServices g_MenuLoopServices;

class CBaseMenuUI {
public:
    CBaseMenuUI();
    virtual ~CBaseMenuUI();
    CBaseMenuUI(const CBaseMenuUI&) = delete;
    CBaseMenuUI& operator=(const CBaseMenuUI&) = delete;

    virtual void SetParam(std::intptr_t value);
    virtual void PreProcess();
    virtual void PostProcess(bool flag);
    virtual void Cycle();
    virtual void ProcessMessages();
    virtual void ProcessMusic(int mode) { (void)mode; }
    virtual void Init();
    virtual void Done();
    virtual void Render();
    virtual void ResetTimer() {}
    virtual void MenuSpare(std::int32_t) {}

    // Creates the 2D interface and the screen of the registry slot (none for a slot without a
    // factory) and gives the screen the interface and the application's input. A given
    // interface is taken over in place of a new one (tests).
    void CreateScreen(int slot, bool withBackground, IGraphicInterface* graphic = nullptr);
    // Runs the loop (one frame when loop is 0) and returns the result.
    std::int32_t DoModal(std::intptr_t param, int loop, int unused = 0);

    // The parts of DoModal, for callers that drive frames themselves (tests, the gallery):
    // the start of an outer round (steps before the inner loop) and one inner iteration.
    void BeginRound(std::intptr_t param);
    void Frame();

    std::int32_t m_iResult;
    std::uint8_t m_bShowCursor;
    std::uint8_t m_bWithBackground;
    std::uint8_t m_bRestart;
    IGraphicInterface* m_pGraphic;
    std::int32_t m_iStackCount;
    IUI* m_Stack[3];
    std::uint8_t m_bDone;
    IUI* m_pScreen;
    void* m_pWorld;  // the race glue; no world yet
    std::uint8_t m_bSwapEventSink;
    std::int32_t m_bFrozen;
    std::int32_t m_iCurrentCamera;
    void* m_pSavedEventSink;
    float m_fCameraTime;

    int m_iFrame = 0;  // iterations of the inner loop in this round
    bool m_bBackgroundStarted = false;
    void StopBackground();
    std::uint8_t m_bCursorShown = 0;  // PreProcess showed the cursor; PostProcess hides it
};

class CUIDialog : public CBaseMenuUI {
public:
    CUIDialog();

    void ProcessMessages() override;
    void ProcessMusic(int mode) override;
    void ResetTimer() override { m_fOpenTime = 0; }

    // The screen id that a result code opens inside the dialog; an empty id (index -1) when
    // the code ends the dialog.
    static SNameID ScreenForCode(std::int32_t code);

    std::int32_t m_iSpare;
    float m_fOpenTime;
    std::uint8_t m_bClosing;
};

// The championship set-up's mode for code 1015 (0 championship); installed by the game.
extern int (*g_pfnTournamentMode)();
