#pragma once
// SEngineOptions: the engine options block that the device, sound, camera, application and
// race code read, filled by LoadConfig from "DATA\CONFIG\cfg.ini" below the base folder.
// LoadConfig keeps the current value of a key the file lacks, except for the keys read with
// a fixed default; a boolean is true only when the file says exactly 1.

// The configuration file, below the base folder.
constexpr const char* kConfigFile = "DATA\\CONFIG\\cfg.ini";

struct SEngineOptions {
    // Section "CONFIG"
    int iTextureBPS = 32;
    int iTextureQuality = 1;
    float fModelQuality = 0.0f;  // the model detail factor derived from "ModelQuality"
    int iVisibleRadius = 256;
    int iScreenWidth = 1024;
    int iScreenHeight = 768;
    int iScreenBPS = 32;
    int iScreenRefresh = 0;
    bool bMapShadows = true;
    float fMusicVolume = 0.0f;
    float fSoundVolume = 0.0f;
    int iMaxSoundSources = 8;
    bool bHardwareSounds = false;
    float fPlayerFade = 0.5f;
    int iInterval = 0;
    bool bFullReflection = false;
    float fFOV1 = 100.0f;
    float fFOV2 = 130.0f;
    float fCameraLength = 120.0f;
    float fCameraHeight = 39.0f;
    bool bTextureCompression = true;
    float fFixFPS = 0.0f;  // fixed frame time in seconds, 0 when off
    bool bUseSystemCursor = false;
    bool bForceScreenShots = false;
    bool bGliderAnimation = true;
    int iFiltering = 1;
    int iAnosotropy = 1;
    int iAntializing = 0;
    bool bForceLinearFog = false;
    int iCodepage = 0;
    int iGamma = 0;
    int iMTGamma = 1;
    int iJPGQuality = 70;
    float fSelectTargetTime = 1.5f;  // seconds
    // Section "INPUT"
    bool bForceFeedback = true;
    // Section "DEVELOP"
    bool bWindowed = false;
    bool bVideo = true;
    bool bShowFPS = false;
    bool bShowNetInfo = false;
    bool bShowObjInfo = false;
    bool bShowConfig = false;
    bool bShowEnvironmentInfo = false;
    bool bDrawStrength = false;
    // Set by the race code, not read from the file.
    float fTimeScale = 1.0f;
};

extern SEngineOptions g_EngineOptions;
// "UseStaticMapBuffer" is a flag of its own, outside the block.
extern bool g_bUseStaticMapBuffer;

// The model detail factor of a "ModelQuality" value q: (100 / (q + 100))^2 for q > 0,
// (0.02 q)^2 + 1 otherwise.
float ModelQualityFactor(int q);

// Reads every key of the block from the configuration file (the base folder's, or the
// given file).
void LoadConfig();
void LoadConfig(SEngineOptions& options, const char* iniPath);
