/*
 * Moves the option values between SOptions, the configuration and the running engine. Get reads a
 * group from g_OptionsManager, preferring what the sound and music devices report, and Set writes
 * it back and makes it take effect; both accept groups 1 to 5, or 0 for all. Video keeps a second
 * copy, applied, which Set compares with the new values to decide on a texture purge or a device
 * reset, so Get should fill it before the first Set. Functions set in g_OptionsHooks take the
 * place of the built-in steps.
 */
#include "screens/Options.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/MusicMng.h"
#include "audio/Sound.h"
#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "platform/WinWindow.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "ui/toolkit/UIDialog.h"

// Each pointer is tested before it is called. Where one is null the built-in step runs, except for
// the controls group, whose bindings are then neither read nor written.
SOptionsHooks g_OptionsHooks;

// Same order as SOptions::game and the check boxes of the options screen, which are matched by
// index alone.
const char* const kGameOptionKeys[10] = {"AutoTargetEnable", "DrawArrow",         "DrawMap",          "DrawEnemyList",
                                         "DrawEnemyStatus",  "DrawGun",           "CameraInertia",    "AutoRespawnEnable",
                                         "SlowMotionEnable", "CockpitMechStyle"};

namespace {

const char* const kConfig = "CONFIG";
const char* const kNet = "NET";

int OptInt(const char* key, const char* section = kConfig) { return g_OptionsManager.GetInt(key, section); }
// Only an exact 1 counts as on; any other number in the file reads as off.
bool OptFlag(const char* key) { return OptInt(key) == 1; }
void OptSet(const char* key, int value, const char* section = kConfig) { g_OptionsManager.SetInt(key, value, section); }

unsigned MaxAnisotropy() {
    if (g_OptionsHooks.pfnMaxAnisotropy) return g_OptionsHooks.pfnMaxAnisotropy();
    return graph.m_uMaxAnisotropyCaps;
}

CSound* SoundDevice() { return g_pSoundManager; }

// A volume read back from the device is a float a hair below its percent (0.8 as 0.79999):
// truncated, every Apply would lower the file's value by one.
int Percent(float volume) { return static_cast<int>(std::lround(volume * 100.0)); }

// Sixteen sources read back as 12.5; 12.5 * 1.28f lands just below 16. Worked in double with a
// margin far below one source, so a value read back writes the same number.
int SourceLimit(float sources) { return static_cast<int>(std::floor(sources * 1.28 + 1e-6)); }

// Compares just the settings whose change makes Set reset the device. Anisotropy, texture level
// and view distance are missing because Set applies them without a reset.
bool SameDeviceSettings(const SVideoOptions& a, const SVideoOptions& b) {
    return a.iScreenWidth == b.iScreenWidth && a.iScreenHeight == b.iScreenHeight && a.iAntialiasing == b.iAntialiasing &&
           a.bBloom == b.bBloom && a.bMotionBlur == b.bMotionBlur && a.bHeat == b.bHeat;
}

// Picks one of two menu tracks with a small generator of its own and starts it. From seed 0 the
// first step gives 49297, whose bits give 0 and so MUS_MENU; the second gives 165494, whose bits
// give 2 and so MUS_MENU_2.
void RestartMenuMusic() {
    if (!g_pMusicMng) return;
    // The sound generator, never the game's CRandom.
    static std::int32_t s_Seed = 0;
    // A hook can supply a shared seed, and the local one covers a missing hook or a null result.
    // The step below is worked in 64 bits because 233279 * 9301 exceeds a 32-bit int.
    std::int32_t* seed = g_MenuLoopServices.pfnSoundSeed ? g_MenuLoopServices.pfnSoundSeed() : &s_Seed;
    if (!seed) seed = &s_Seed;
    *seed = static_cast<std::int32_t>((static_cast<std::int64_t>(*seed) * 9301 + 49297) % 233280);
    SNameID track(((*seed >> 8) & 3) == 2 ? "MUS_MENU_2" : "MUS_MENU");
    g_pMusicMng->PlayMusic(track, 10.0f, true, 0.0f);
}

// Resets the Direct3D device to a new size. Resources are released first, since Reset fails while
// default-pool resources exist, and they are restored after it. Without a device nothing changes,
// not even the stored sizes.
void DefaultResetDevice(int width, int height) {
    if (!graph.m_lpDevice) return;
    if (g_pApp) g_pApp->InvalidateResources();
    graph.m_iScreenWidth = width;
    graph.m_iScreenHeight = height;
    g_EngineOptions.iScreenWidth = width;
    g_EngineOptions.iScreenHeight = height;
    graph.m_PresentParams.BackBufferWidth = static_cast<UINT>(width);
    graph.m_PresentParams.BackBufferHeight = static_cast<UINT>(height);
    // A window keeps its size through a reset: it takes the new one itself, or the picture
    // would be stretched over the old size. Full screen, the reset changes the display mode.
    if (graph.m_PresentParams.Windowed && graph.m_PresentParams.hDeviceWindow)
        SetWindowPos(graph.m_PresentParams.hDeviceWindow, HWND_TOP, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    if (FAILED(graph.m_lpDevice->Reset(&graph.m_PresentParams))) g_Log.Error("SOptions::Set: Can`t reset the device");
    if (g_pApp) g_pApp->ResetResources();
}

}  // namespace

// Reads the digits of a text as one number and skips everything else: "12a3" gives 123 and "-5"
// gives 5. Null or a text without digits gives emptyValue, which is held to the range as well.
int ParseOptionNumber(const char* text, int low, int high, int emptyValue) {
    long long value = 0;
    bool any = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        any = true;
        value = value * 10 + (*p - '0');
        // Capping at every digit keeps a long row of digits from overflowing: INT_MAX * 10 + 9
        // still fits a long long.
        if (value > INT_MAX) value = INT_MAX;
    }
    const long long v = any ? value : emptyValue;
    return static_cast<int>(std::clamp<long long>(v, low, high));
}

void SOptions::Get(int group) {
    XTRY
    if (group < 0 || group > 5) return;
    const bool all = group == 0;
    if (all || group == 1) {
        SVideoOptions& v = video;
        // The file is the user's: every level is held to its slider's range.
        v.iScreenWidth = OptInt("ScreenWidth");
        v.iScreenHeight = OptInt("ScreenHeight");
        // The radius is stored in steps of 128: 384 becomes level 2, and Set writes (2 + 1) * 128
        // = 384 again.
        v.iDistance = std::clamp(OptInt("VisibleRadius") / 128 - 1, 0, 3);
        // The stored scale runs the other way: quality 4 is level 0 and quality 0 is level 2.
        v.iTexture = std::clamp(2 - OptInt("TextureQuality") / 2, 0, 2);
        v.iReflection = std::clamp(OptInt("Reflection"), 0, 2);
        v.bMotionBlur = OptFlag("MotionBlur");
        v.bBloom = OptFlag("Bloom");
        v.bHeat = OptFlag("HeatEffect");
        v.bCollision = OptFlag("CollisionEffect");
        v.iAnisotropy = std::clamp(OptInt("Anisotropy"), 0, static_cast<int>(std::min(MaxAnisotropy(), 64u)));
        v.iAntialiasing = std::clamp(OptInt("ScreenAA"), 0, 8);
        v.iOverall = std::clamp(OptInt("OverallGraphic"), 0, 9);
        v.bUseDetail = OptFlag("UseDetailVideo");
        // The baseline for Set: right after loading, unchanged video settings cause neither a
        // purge nor a reset.
        applied = v;
    }
    if (all || group == 2) {
        fMusicVolume = g_pMusicMng ? g_pMusicMng->GetVolume() : OptInt("MusicVolume") * 0.01f;
        CSound* sound = SoundDevice();
        fSoundVolume = sound ? sound->GetVolume() : OptInt("SoundVolume") * 0.01f;
        fPlayerFade = std::clamp(OptInt("PlayerFade"), 0, 100) * 0.01f;
        // Maps 128 sources to 100: 16 gives 12.5, and anything below 8 is read as 8 and gives
        // 6.25. SourceLimit is the way back.
        fSoundSources = std::clamp(std::max(OptInt("MaxSoundSources"), 8) * 0.78125f, 0.0f, 100.0f);
        bHardwareSounds = sound ? sound->IsHardwareSounds() : OptFlag("HardwareSounds");
        bUserMusic = OptFlag("UseUserMusic");
    }
    if ((all || group == 3) && g_OptionsHooks.pfnGetControls) g_OptionsHooks.pfnGetControls(*this);
    if (all || group == 4) {
        sHost = g_OptionsManager.GetString("Host", kNet);
        iPort = OptInt("Port", kNet);
        iReplaySize = OptInt("ReplayBufferSizeMB");
    }
    if (all || group == 5)
        for (int k = 0; k < 10; ++k) game[k] = OptFlag(kGameOptionKeys[k]);
    XCATCH("SOptions::Get")
}

// Writes a group to the configuration and applies it to the engine. The values may be adjusted on
// the way: video levels follow the overall level when detail is off, and the network values are
// held to their ranges.
void SOptions::Set(int group) {
    XTRY
    if (group < 0 || group > 5) return;
    const bool all = group == 0;
    if (all || group == 1) {
        // Without detail mode the separate levels are derived from the overall one first, so the
        // file and the device receive matching values.
        if (!video.bUseDetail) VideoOverallToDetail();
        const SVideoOptions& v = video;
        OptSet("ScreenWidth", v.iScreenWidth);
        OptSet("ScreenHeight", v.iScreenHeight);
        OptSet("ScreenAA", v.iAntialiasing);
        OptSet("Anisotropy", v.iAnisotropy);
        OptSet("Filtering", v.iAnisotropy > 0 ? 2 : 1);
        OptSet("Bloom", v.bBloom ? 1 : 0);
        OptSet("MotionBlur", v.bMotionBlur ? 1 : 0);
        OptSet("HeatEffect", v.bHeat ? 1 : 0);
        OptSet("CollisionEffect", v.bCollision ? 1 : 0);
        OptSet("Reflection", v.iReflection);
        OptSet("VisibleRadius", (v.iDistance + 1) * 128);
        OptSet("TextureQuality", (2 - v.iTexture) * 2);
        OptSet("OverallGraphic", v.iOverall);
        OptSet("UseDetailVideo", v.bUseDetail ? 1 : 0);
        graph.m_iFilterMode = v.iAnisotropy > 0 ? 2 : 1;
        if (graph.m_lpDevice) {
            for (int stage = 0; stage < 4; ++stage) {
                graph.m_lpDevice->SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_MAXANISOTROPY,
                                                       static_cast<DWORD>(v.iAnisotropy));
                graph.SetTextureFilter(stage);
            }
        }
        // The engine's copies act at once: the next race's view range and cells, and the
        // textures the purge below reloads (they would reload at the start-up level).
        g_EngineOptions.iVisibleRadius = (v.iDistance + 1) * 128;
        // The file keeps the chosen quality, while the engine's copy is adapted to the device's
        // largest texture width when there is a device.
        const int quality = (2 - v.iTexture) * 2;
        g_EngineOptions.iTextureQuality =
            graph.m_lpDevice ? CResourceEngine::QualityForMaxTextureWidth(graph.m_iMaxTextureWidth, quality) : quality;
        if (v.iTexture != applied.iTexture) {
            if (g_OptionsHooks.pfnPurgeTextures) g_OptionsHooks.pfnPurgeTextures();
            else if (g_pTextureManager) g_pTextureManager->Purge();
        }
        // Checked while applied still holds the previous settings; it is overwritten only after
        // the purge and reset decisions.
        if (!SameDeviceSettings(v, applied)) {
            if (g_OptionsHooks.pfnResetDevice) g_OptionsHooks.pfnResetDevice(v.iScreenWidth, v.iScreenHeight);
            else DefaultResetDevice(v.iScreenWidth, v.iScreenHeight);
        }
        applied = v;
    }
    if (all || group == 2) {
        OptSet("MusicVolume", Percent(fMusicVolume));
        OptSet("SoundVolume", Percent(fSoundVolume));
        OptSet("PlayerFade", Percent(fPlayerFade));
        OptSet("HardwareSounds", bHardwareSounds ? 1 : 0);
        OptSet("MaxSoundSources", SourceLimit(fSoundSources));
        OptSet("UseUserMusic", bUserMusic ? 1 : 0);
        g_EngineOptions.fPlayerFade = fPlayerFade;
        g_EngineOptions.bHardwareSounds = bHardwareSounds;
        if (g_pMusicMng) {
            // Volume is set before the track is started again, which happens on each Set of this
            // group, changed or not.
            g_pMusicMng->SetVolume(fMusicVolume);
            RestartMenuMusic();
        }
        if (CSound* sound = SoundDevice()) {
            sound->SetVolume(fSoundVolume);
            sound->SetHardwareSounds(bHardwareSounds);
        }
        if (g_pSoundManager) g_pSoundManager->SetLimitSoundSource(SourceLimit(fSoundSources));
    }
    if (all || group == 3) {
        if (g_pInput) g_pInput->SetJoystickEnabled(iControlType > 1);
        if (g_OptionsHooks.pfnSetControls) g_OptionsHooks.pfnSetControls(*this);
    }
    if (all || group == 4) {
        sHost = sHost.substr(0, kOptionHostLength);
        iPort = std::clamp(iPort, 1, 65535);
        iReplaySize = std::clamp(iReplaySize, 1, 64);
        g_OptionsManager.SetString("Host", sHost.c_str(), kNet);
        OptSet("Port", iPort, kNet);
        // The race's stream takes the size when it is next reset: changing it now could drop
        // the recording of a race paused behind the menus.
        OptSet("ReplayBufferSizeMB", iReplaySize);
    }
    if (all || group == 5)
        for (int k = 0; k < 10; ++k) OptSet(kGameOptionKeys[k], game[k] ? 1 : 0);
    XCATCH("SOptions::Set")
}

// Fills the separate video levels from the overall level, 0 to 9. Screen size, the overall level
// and the detail flag are left alone.
void SOptions::VideoOverallToDetail() {
    XTRY
    struct SRow {
        int distance, texture, reflection;
        bool bloom, blur, heat, collision;
        // Anisotropy is given in fifths of the device's maximum, so one table suits any device.
        int anisotropyFifths, antialiasing;
    };
    static const SRow kRows[10] = {{0, 0, 0, false, false, false, false, 0, 0}, {1, 1, 0, true, false, false, true, 0, 1},
                                   {1, 1, 0, true, true, false, true, 0, 4},    {1, 2, 0, true, true, true, true, 0, 4},
                                   {1, 2, 0, true, true, true, true, 0, 4},     {2, 2, 0, true, true, true, true, 1, 4},
                                   {2, 2, 1, true, true, true, true, 2, 4},     {2, 2, 1, true, true, true, true, 3, 4},
                                   {2, 2, 2, true, true, true, true, 4, 6},     {3, 2, 2, true, true, true, true, 5, 8}};
    // The clamp keeps a level outside 0 to 9 from indexing past the table.
    const SRow& r = kRows[std::clamp(video.iOverall, 0, 9)];
    const unsigned m = MaxAnisotropy();
    video.iDistance = r.distance;
    video.iTexture = r.texture;
    video.iReflection = r.reflection;
    video.bBloom = r.bloom;
    video.bMotionBlur = r.blur;
    video.bHeat = r.heat;
    video.bCollision = r.collision;
    // Multiplying before dividing keeps the fraction: with a maximum of 16, level 6 gives 2 * 16 /
    // 5 = 6 and level 9 gives the full 16.
    video.iAnisotropy = static_cast<int>(static_cast<unsigned>(r.anisotropyFifths) * m / 5u);
    video.iAntialiasing = r.antialiasing;
    XCATCH("SOptions::VideoOverallToDetail")
}
