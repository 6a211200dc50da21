/*
 * Fills a block of engine options from an ini file, one profile lookup per key, mostly passing the
 * value already in the block as the default. The call without arguments builds the path below the
 * base folder and hands the global block to the other overload, which can fill another block from
 * another file just as well. Percentages, milliseconds and frame rates are converted to the units
 * the block holds. The flag g_bUseStaticMapBuffer is written to its global whichever block is
 * passed.
 */
#include "engine/Options.h"

#include <string>

#include "engine/Log.h"
#include "engine/BasePath.h"
#include "platform/WinIni.h"

SEngineOptions g_EngineOptions;
bool g_bUseStaticMapBuffer = true;

// The branches meet at 1 for q = 0. A positive q lowers the factor, 100 giving (100 / 200)^2 =
// 0.25; a negative one raises it, -50 giving (-1)^2 + 1 = 2.
float ModelQualityFactor(int q) {
    if (q > 0) {
        float f = 100.0f / (static_cast<float>(q) + 100.0f);
        return f * f;
    }
    float f = 0.02f * static_cast<float>(q);
    return f * f + 1.0f;
}

namespace {

struct SReader {
    const char* section;
    const char* file;
    UINT Int(const char* key, int def) const { return GetPrivateProfileIntA(section, key, def, file); }
    int Signed(const char* key, int def) const { return static_cast<int>(Int(key, def)); }
    // The current flag goes in as 1 or 0, so a missing key gives it back unchanged, while a 2 in
    // the file reads as false.
    bool Bool(const char* key, bool current) const { return Int(key, current ? 1 : 0) == 1; }
};

}  // namespace

void LoadConfig(SEngineOptions& o, const char* iniPath) {
    XTRY
        SReader c{"CONFIG", iniPath};
        o.iTextureBPS = c.Signed("TextureBPS", o.iTextureBPS);
        o.iTextureQuality = c.Signed("TextureQuality", o.iTextureQuality);
        // The default is the current factor cut to an integer, not the value it came from.
        o.fModelQuality = ModelQualityFactor(c.Signed("ModelQuality", static_cast<int>(o.fModelQuality)));
        o.iVisibleRadius = c.Signed("VisibleRadius", o.iVisibleRadius);
        o.iScreenWidth = c.Signed("ScreenWidth", o.iScreenWidth);
        o.iScreenHeight = c.Signed("ScreenHeight", o.iScreenHeight);
        o.iScreenBPS = c.Signed("ScreenBPS", o.iScreenBPS);
        o.iScreenRefresh = c.Signed("ScreenRefresh", o.iScreenRefresh);
        o.bMapShadows = c.Bool("MapShadows", o.bMapShadows);
        // Volumes are whole percents in the file, 75 becoming 0.75. The fixed default means that a
        // missing key sets 0 whatever the block held.
        o.fMusicVolume = static_cast<float>(c.Int("MusicVolume", 0)) * 0.01f;
        o.fSoundVolume = static_cast<float>(c.Signed("SoundVolume", 0)) * 0.01f;
        o.iMaxSoundSources = c.Signed("MaxSoundSources", 0);
        o.bHardwareSounds = c.Int("HardwareSounds", 0) == 1;
        o.fPlayerFade = static_cast<float>(c.Signed("PlayerFade", 0)) * 0.01f;
        o.iInterval = c.Signed("Interval", 4);
        o.bFullReflection = c.Bool("FullReflection", o.bFullReflection);
        // The profile call takes an integer default, so a missing key drops any fraction of the
        // current value; the starting 100 and 130 pass unchanged.
        o.fFOV1 = static_cast<float>(c.Int("FOV1", static_cast<int>(o.fFOV1)));
        o.fFOV2 = static_cast<float>(c.Signed("FOV2", static_cast<int>(o.fFOV2)));
        o.fCameraLength = static_cast<float>(c.Signed("CameraLength", static_cast<int>(o.fCameraLength)));
        o.fCameraHeight = static_cast<float>(c.Signed("CameraHeight", static_cast<int>(o.fCameraHeight)));
        o.bTextureCompression = c.Bool("TextureCompression", o.bTextureCompression);
        // A frame rate becomes a frame time, 50 giving 0.02 seconds. Zero means off and is kept
        // away from the division.
        int fix = c.Signed("FixFPS", 0);
        o.fFixFPS = fix != 0 ? 1.0f / static_cast<float>(fix) : 0.0f;
        o.bUseSystemCursor = c.Bool("UseSystemCursor", o.bUseSystemCursor);
        o.bForceScreenShots = c.Bool("ForceScreenShots", o.bForceScreenShots);
        o.bGliderAnimation = c.Bool("GliderAnimation", o.bGliderAnimation);
        o.iFiltering = c.Signed("Filtering", 1);
        o.iAnosotropy = c.Signed("Anosotropy", 1);
        o.iAntializing = c.Signed("Antializing", 0);
        o.bForceLinearFog = c.Bool("ForceLinearFog", o.bForceLinearFog);
        SReader in{"INPUT", iniPath};
        o.bForceFeedback = in.Bool("ForceFeedback", o.bForceFeedback);
        // Back to section CONFIG: ForceFeedback is the one key taken from INPUT.
        o.iCodepage = c.Signed("Codepage", o.iCodepage);
        o.iGamma = c.Signed("Gamma", o.iGamma);
        o.iMTGamma = c.Signed("MTGamma", o.iMTGamma);
        o.iJPGQuality = c.Signed("JPGQuality", o.iJPGQuality);
        g_bUseStaticMapBuffer = c.Bool("UseStaticMapBuffer", g_bUseStaticMapBuffer);
        // Milliseconds in the file, seconds in the block: the starting 1.5 goes in as the default
        // 1500 and comes back as 1.5.
        o.fSelectTargetTime =
            static_cast<float>(c.Int("SelectTargetTime", static_cast<int>(o.fSelectTargetTime * 1000.0f))) * 0.001f;

        SReader d{"DEVELOP", iniPath};
        o.bWindowed = d.Bool("Windowed", o.bWindowed);
        o.bVideo = d.Bool("Video", o.bVideo);
        o.bShowFPS = d.Bool("ShowFPS", o.bShowFPS);
        o.bShowNetInfo = d.Bool("ShowNetInfo", o.bShowNetInfo);
        o.bShowObjInfo = d.Bool("ShowObjInfo", o.bShowObjInfo);
        o.bShowConfig = d.Bool("ShowConfig", o.bShowConfig);
        o.bShowEnvironmentInfo = d.Bool("ShowEnvironmentInfo", o.bShowEnvironmentInfo);
        o.bDrawStrength = d.Bool("DrawStrength", o.bDrawStrength);
    XCATCH("LoadConfig")
}

void LoadConfig() {
    std::string path = MakeBasePath(kConfigFile);
    LoadConfig(g_EngineOptions, path.c_str());
}
