// The options screen's reach into the game: the input bindings, read and saved into the
// configuration file in use (the current profile's copy, else the shared one).
#include "game/ProfileActions.h"

#include <algorithm>

#include "engine/Log.h"
#include "game/InputConfig.h"
#include "game/XqApp.h"
#include "presentation/Cockpit.h"
#include "screens/Options.h"

namespace {

void GetControls(SOptions& out) {
    const CInputConfig& c = g_InputConfig;
    out.iControlType = c.m_iControlType;
    // The fraction is dropped: 2.7 is shown as 2, and SetControls then stores 2.0.
    out.iMouseSensitivity = static_cast<int>(c.m_fMouseSensitivity);
    out.iJoySensitivity = static_cast<int>(c.m_fJoySens);
    out.bMouseAutoRotate = c.m_bMouseAutoRotate;
    out.bForceFeedback = c.m_bForceFeedBack;
    for (int s = 0; s < kOptionSchemes && s < INPUT_SCHEMES; ++s)
        for (int a = 0; a < kOptionKeys; ++a) {
            // The screen's key table may have more rows than the game has actions; the surplus
            // rows read as 0, and GetKey is not called for them.
            const bool known = a < INPUT_ACTIONS;
            out.keys[s][a].first = known ? static_cast<std::uint16_t>(c.GetKey(s, a, false)) : 0;
            out.keys[s][a].second = known ? static_cast<std::uint16_t>(c.GetKey(s, a, true)) : 0;
        }
}

void SetControls(const SOptions& in) {
    XTRY
    CInputConfig& c = g_InputConfig;
    // Forces the scheme into range, so -1 becomes 0 and a too large value becomes the last scheme.
    c.m_iControlType = std::clamp(in.iControlType, 0, INPUT_SCHEMES - 1);
    c.m_fMouseSensitivity = static_cast<float>(in.iMouseSensitivity);
    c.m_fJoySens = static_cast<float>(in.iJoySensitivity);
    c.m_bMouseAutoRotate = in.bMouseAutoRotate;
    c.m_bForceFeedBack = in.bForceFeedback;
    // Both limits apply to each loop, so neither the screen's table nor the game's bindings are
    // overrun if their sizes differ.
    for (int s = 0; s < kOptionSchemes && s < INPUT_SCHEMES; ++s)
        for (int a = 0; a < kOptionKeys && a < INPUT_ACTIONS; ++a) {
            c.SetKey(s, a, false, in.keys[s][a].first);
            c.SetKey(s, a, true, in.keys[s][a].second);
        }
    // Saves only after all values are set. If the application is not a CXqApp, the path the
    // configuration already holds is used; if that is empty, the changes stay in memory.
    if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) c.Save(app->GetCurrentConfig(false).c_str());
    else if (c.GetPath()[0]) c.Save(c.GetPath());
    XCATCH("SetControls")
}

}  // namespace

void InstallOptionsHooks() {
    g_OptionsHooks.pfnGetControls = GetControls;
    g_OptionsHooks.pfnSetControls = SetControls;
    // Apply's cockpit style ("CockpitMechStyle") shows in the next frame's cockpit.
    g_OptionsHooks.pfnReinitCockpit = [] {
        // There may be no cockpit when options are applied; then nothing needs rebuilding.
        if (ICockpit* cockpit = GetCockpit()) cockpit->Init(0);
    };
}
