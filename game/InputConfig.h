#pragma once
// CInputConfig: the player's key bindings and settings (section "INPUT" of a configuration
// file, control schemes 1 to 4 in "INPUT1".."INPUT4"), and the control state built from the
// input device once per frame. It also recognises typed key sequences (Enter, then the keys)
// and plays the force-feedback cues of the table "Feedback".
#include <cstdint>

#include "game/FFEffectManager.h"

class IInput;

constexpr int INPUT_SCHEMES = 5;
constexpr int INPUT_SCHEME_KEYS = 80;
constexpr int INPUT_ACTIONS = 32;
constexpr int INPUT_CHEAT_MAX = 18;
constexpr int INPUT_CHEATS = 6;

// Actions, in the order of their ini keys; entry 2a of a scheme is the action's key, 2a + 1
// its alternate (the ini key with "2" appended).
enum EInputAction {
    IA_FORWARD, IA_BACKWARD, IA_RIGHT, IA_LEFT, IA_STRAFERIGHT, IA_STRAFELEFT, IA_FIRE, IA_FIREALT,
    IA_ROCKET, IA_BOMB, IA_MINE, IA_JUMP, IA_BRAKE, IA_NIGHTLIGHTTOGGLE, IA_SHOWHOLD, IA_SHOWMAP,
    IA_SHOWJOURNAL, IA_BOOSTER, IA_SHIELD, IA_STASIS, IA_INVISIVILITY, IA_SHOWINFO, IA_RUN, IA_ALWAYSRUN,
    IA_SELECT, IA_CHANGEAMMO, IA_CRUISE, IA_PUSHER, IA_RESPAWN, IA_BACKLOOK, IA_PAUSE, IA_CHANGEVIEW,
};
// The ini key of an action ("FORWARD").
const char* GetInputActionName(int action);

// What the player asks for this frame.
struct SControlState {
    float fDrive;        // +1 forward, -1 backward; the joystick adds its analogue part
    float fTurn;         // +1 left, -1 right
    float fPitchTurn;    // filled by the race input step
    float fPitchInput;   // mouse Y x sensitivity x 0.05
    float fYawInput;     // -mouse X x sensitivity x 0.05
    float fStrafe;       // +1 left, -1 right
    std::int32_t iStrafeLeft, iStrafeRight;  // 1 held, 2 released this frame
    std::uint8_t bFire, bFireAlt, bRocket;
    std::int32_t iBomb;  // 1 held, 2 released this frame
    std::uint8_t bMine;
    std::int32_t iJump;  // 1 held, 2 released this frame
    std::uint8_t bJumpPressed;
    std::uint8_t bBrake;
    std::uint8_t bNightLight, bShowHold, bShowMap, bShowJournal;
    std::uint8_t bBooster;
    std::uint8_t bInvisibility, bShield, bStasis, bPusher;
    std::uint8_t bRun;
    std::uint8_t bAlwaysRun;
    std::uint8_t bShowInfo;
    std::uint8_t bSelect;
    std::uint8_t bCruise, bBackLook, bRespawn, bPause, bChangeView;
    std::uint8_t bChangeAmmo;  // went down: the race's input step reloads the player's launchers
};

class CInputConfig {
public:
    CInputConfig();
    ~CInputConfig();
    CInputConfig(const CInputConfig&) = delete;
    CInputConfig& operator=(const CInputConfig&) = delete;

    // The key names, the table "Feedback", then the cue "Idle" once.
    void InitFeedback();
    // Lets the effects go (before the input device that owns their device).
    void DoneFeedback();
    void Load(const char* iniPath);
    void Save(const char* iniPath);
    // Builds this frame's control state (update: the input device reads its devices first).
    void ProcessInput(bool update);
    // Feeds this frame's key-downs to the typed-sequence recogniser.
    void CollectCheatKeys();

    void PlayFFEffect(const char* cue, DWORD iterations);
    void StopFFEffect(const char* cue);
    void StopFFEffects();

    bool IsKeyDown(int code);
    bool IsKeyPressed(int code);
    bool IsKeyReleased(int code);
    void SetJoystickEnabled(bool enabled);
    bool IsJoystickEnabled();

    const SControlState& GetState() const { return m_State; }
    SControlState& State() { return m_State; }
    const char* GetPath() const { return m_szPath; }
    // The key of an action in a scheme (alternate: its second key).
    int GetKey(int scheme, int action, bool alternate) const;
    void SetKey(int scheme, int action, bool alternate, int code);

    // The sequence recognised last (0 to 5) and how many were, for the parts that act on them.
    int GetLastCheat() const { return m_iLastCheat; }
    int GetCheatCount() const { return m_iCheatCount; }
    // Called with the sequence's place when one is recognised (null: none).
    void SetCheatHandler(void (*handler)(int cheat)) { m_pfnCheat = handler; }

    CFFEffectManager& GetEffects() { return m_FFEffects; }

    // Settings of the section "INPUT".
    float m_fMouseSensitivity;  // the file's number + 1
    float m_fJoySens;
    bool m_bInverseMouse;
    bool m_bMouseAutoRotate;
    bool m_bJoystick;
    bool m_bAutoFire;
    bool m_bCenterFire;
    bool m_bForceFeedBack;
    int m_iControlType;  // 0 keyboard, 1 keyboard and mouse, 2-4 joystick (4 drives with the slider)

private:
    void CheckCheatCode();
    bool Held(const std::int16_t* row, int action);
    bool Pressed(const std::int16_t* row, int action);
    bool Released(const std::int16_t* row, int action);

    char m_szPath[260];
    SControlState m_State;
    std::int16_t m_Keys[INPUT_SCHEMES][INPUT_SCHEME_KEYS];
    std::int16_t m_CheatKeys[INPUT_CHEAT_MAX + 1];
    std::int32_t m_iCheatCounter;
    int m_iLastCheat;
    int m_iCheatCount;
    void (*m_pfnCheat)(int cheat);
    CFFEffectManager m_FFEffects;
};

extern CInputConfig g_InputConfig;

// The first key name of the table read from "Data\CONFIG\DICode.ini" with that code; null
// when none.
const char* GetDIKeyName(int code);
// The code of the first key name equal to the text without case; 0 when none.
std::int16_t GetDIKeyCode(const char* name);

// The typed sequences, as key codes, ending in 0.
const std::int16_t* GetCheatSequence(int index);
