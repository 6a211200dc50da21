#pragma once
// CShowReplayScreen: a replay given on the command line plays behind it. Speed controls and
// replay-from-start; Exit (and Enter, Escape, Space) asks whether to end the program (Yes), go
// to the profile choice (No) or watch on (Cancel).
#include "screens/FinishScreens.h"

class CShowReplayScreen : public CBaseFinishScreen {
public:
    CShowReplayScreen() { m_bAutoHide = true; }
    SNameID GetGUID() override { return MakeGUID("CShowReplayScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnParam(std::intptr_t data) override;
    void Continue() override;
    // The early-end notice comes back to this screen, not to the race's finish screen.
    int NoticeCode() const override { return 1027; }

    bool m_bDrawn = true;
};

// The caption format with its one "%s" replaced by the text; other '%' stay as they are.
std::string FormatOneString(const char* format, const char* text);

IInterface* CreateShowReplayScreen();
