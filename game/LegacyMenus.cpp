#include "game/LegacyMenus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/RaceExitRequest.h"
#include "graphics/Graphic.h"
#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/ProfileActions.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "legacy_menus/RaceMenu.h"
#include "legacy_menus/LegacyProfiles.h"
#include "platform/CodePage1251.h"
#include "platform/WinFile.h"
#include "platform/WinIni.h"
#include "ui/toolkit/MenuBackground.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UIDialog.h"
#include "world/Environment.h"

namespace {

class CLegacyProfilesGlue : public ILegacyProfiles {
public:
    int Count() override { return static_cast<int>(GetAccaunts().size()); }

    bool Get(int index, SLegacyProfile& out) override {
        auto& list = GetAccaunts();
        if (index < 0 || index >= static_cast<int>(list.size())) return false;
        const CGameAccaunt& a = list[static_cast<std::size_t>(index)];
        out = SLegacyProfile{};
        out.name = a.GetName();
        out.iScore = a.m_Best.iValue0;
        out.glider = a.m_GliderConfig.GetText();
        out.fMaxSpeed = a.m_Best.fValue3;
        out.fMidSpeed = a.m_Best.fValue4;
        out.iKills = a.m_Best.iValue1;  // the profile screens' order: score, kills, wins, speeds, defeats
        out.iLevel = a.m_iDifficulty;
        out.created = SLegacyDate{a.m_FirstDate.iDay, a.m_FirstDate.iMonth, a.m_FirstDate.iYear};
        out.lastPlay = SLegacyDate{a.m_SecondDate.iDay, a.m_SecondDate.iMonth, a.m_SecondDate.iYear};
        return true;
    }

    // The profile screens' rules: a name in use in any case, or sharing a file name, is taken.
    bool NameExists(const char* name) override { return IsProfileNameUsed(name); }

    bool Create(const char* name) override {
        CGameAccaunt a;
        a.SetName(name);
        a.GenGUID();
        GetCurrentDateTime(a.m_FirstDate);
        GetAccaunts().push_back(a);
        return true;
    }

    bool SetLevel(int index, int level) override {
        auto& list = GetAccaunts();
        if (index < 0 || index >= static_cast<int>(list.size())) return false;
        CGameAccaunt& a = list[static_cast<std::size_t>(index)];
        a.m_iDifficulty = level;
        return a.Save();
    }

    // Only the profile's own files; the current index follows.
    bool Delete(int index) override { return DeleteProfile(index); }

    // As the front end chooses a pilot: with the index alone the pilot raced on the keys and
    // settings of whoever was current before.
    void SetCurrent(int index) override {
        if (index >= 0 && index < Count()) SelectProfile(index);
    }
};

}  // namespace

void InstallLegacyProfiles() {
    static CLegacyProfilesGlue glue;
    SetLegacyProfiles(&glue);
}

void InstallLegacyRaceLinks() {
    SLegacyRaceLinks links;
    links.stageConfigs = [] {
        std::vector<std::string> ids;
        CTournament* setup = GetTournament();
        if (CStage* stage = setup ? setup->GetCurStage() : nullptr)
            for (const SNameID& id : stage->m_Gliders) ids.emplace_back(id.GetText());
        return ids;
    };
    links.getStartConfig = [] { return std::string(g_XqEngine.m_StartConfig.GetText()); };
    links.setStartConfig = [](const std::string& id) { g_XqEngine.m_StartConfig.SetText(id.c_str()); };
    links.setTrackFile = [](const char* file) {
        std::snprintf(g_XqEngine.m_szStartTrack, sizeof(g_XqEngine.m_szStartTrack), "%s", file ? file : "");
    };
    SetLegacyRaceLinks(std::move(links));
}

SLegacySwitches ReadLegacySwitches(const char* commandLine, const char* configPath) {
    SLegacySwitches s;
    if (configPath) s.bEnabled = GetPrivateProfileIntA("DEVELOP", "LegacyMenus", 0, configPath) == 1;
    if (const char* env = std::getenv("VELKOR_LEGACY_MENUS")) s.bEnabled = std::atoi(env) != 0;
    if (const char* env = std::getenv("VELKOR_LEGACY_BOX")) s.sBoxKey = env;
    ForEachDashOption(commandLine, {"legacymenus", "legacybox"}, [&s](const std::string& key, const char* value) {
        if (key == "legacymenus") s.bEnabled = std::atoi(value) != 0;
        else s.sBoxKey = std::strlen(value) < 64 ? value : std::string();
    });
    return s;
}

std::int32_t RunLegacyUILoop(const char* id, std::intptr_t param, IGraphicInterface* graphic, IInput* input,
                             const SLegacyFrame& frame, int maxFrames) {
    XTRY
    SNameID name(id ? id : "");
    const int slot = ResolveInterfaceSlot(name);
    std::unique_ptr<IInterface> object(slot >= 0 ? CreateInterface(slot) : nullptr);
    auto* ui = dynamic_cast<IUI*>(object.get());
    if (!ui) {
        g_Log.Error("RunLegacyUI: no UI registered as %s", id ? id : "(null)");
        return 0;
    }
    ui->Init(graphic, input);
    if (param != 0) ui->SetParam(param);
    std::int32_t result = 0;
    for (int n = 0; maxFrames <= 0 || n < maxFrames; ++n) {
        if (frame.stop && frame.stop()) break;
        if (frame.beginFrame) frame.beginFrame();
        ui->ProcessMessages();
        if (ui->IsDone()) {
            result = ui->GetResult();
            break;
        }
        if (frame.clear) frame.clear();
        ui->Render();
        if (frame.endFrame) frame.endFrame();
    }
    return result;
    XCATCH("RunLegacyUI")
}

// ---------------------------------------------------------------------------------------------
// The legacy roots inside the running game.

std::int32_t CXqApp::RunLegacyUI(const char* id, std::intptr_t param, bool overRace) {
    XTRY
    // The legacy frames wait for no texture: the held requests go to the loader now.
    ReleaseHeldTextureLoads();
    // The legacy menus reach the profiles and the race set-up through these links.
    InstallLegacyProfiles();
    InstallLegacyRaceLinks();
    SLegacyFrame frame;
    frame.beginFrame = [this] {
        if (g_MenuLoopServices.pfnProcessInput) g_MenuLoopServices.pfnProcessInput(true);
        else if (g_pInput) g_pInput->Update();
        ProcessMessages(false);
    };
    frame.clear = [overRace] {
        if (graph.GetDevice()) {
            graph.BeginScene();
            graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000);
        }
        if (!overRace || !g_pMenuBackground) return;
        // The race stands still behind the menu, drawn as the front end's pause menu draws it:
        // a step of 0, in the race's fog; the menu in front of it unfogged.
        g_Environment.SetFog(true);
        const int mode = g_pMenuBackground->RaceCameraMode();
        if (mode == 0 || mode == 1 || mode == 6) g_pMenuBackground->UpdateFollowView();
        g_pMenuBackground->Step(0.0f);
        g_Environment.SetFog(false);
    };
    frame.endFrame = [this] {
        RenderCursor();
        if (graph.GetDevice()) {
            graph.EndScene();
            graph.Present();
        }
        graph.NextFrame();
        ++m_iFramesShown;
        if (m_TestSwitches.iQuitAfterFrames > 0 && m_iFramesShown >= m_TestSwitches.iQuitAfterFrames) m_iQuit = 1;
    };
    frame.stop = [this] { return m_iQuit != 0 || GetRaceExitRequest().bRequested; };
    // The sprite cursor shows while the root runs, as a screen dialog shows it, and goes with it.
    const bool softCursor = m_bSoftCursor;
    if (!(g_AppServices.pfnUseSystemCursor && g_AppServices.pfnUseSystemCursor())) m_bSoftCursor = true;
    const std::int32_t result = RunLegacyUILoop(id, param, m_pGraphicInterface, g_pInput, frame);
    m_bSoftCursor = softCursor;
    return result;
    XCATCH("CXqApp::RunLegacyUI")
}
