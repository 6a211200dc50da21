/*
 * Turns ini key bindings and device readings into one control state per frame. Load fills a table
 * of key codes with one row per control scheme, and ProcessInput picks the row of the current
 * scheme, asks the input device about those codes and adds joystick and mouse on top. Save turns
 * the codes back into names for the same ini keys. The key-down events of the frame also feed a
 * small recogniser for typed sequences. Force-feedback cues go through the scheme's section to a
 * record name, then to an effect held by m_FFEffects.
 */
#include "game/InputConfig.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"

CInputConfig g_InputConfig;

namespace {

// The index is the EInputAction value, so both lists must keep the same order. The strings are
// also the ini keys that Load and Save build, so changing a spelling, even INVISIVILITY, loses the
// binding in existing files.
const char* const kActionNames[INPUT_ACTIONS] = {
    "FORWARD",      "BACKWARD", "RIGHT",      "LEFT",    "STRAFERIGHT",  "STRAFELEFT", "FIRE",      "FIREALT",
    "ROCKET",       "BOMB",     "MINE",       "JUMP",    "BRAKE",        "NIGHTLIGHTTOGGLE", "SHOWHOLD", "SHOWMAP",
    "SHOWJOURNAL",  "BOOSTER",  "SHIELD",     "STASIS",  "INVISIVILITY", "SHOWINFO",   "RUN",       "ALWAYSRUN",
    "SELECT",       "CHANGEAMMO", "CRUISE",   "PUSHER",  "RESPAWN",      "BACKLOOK",   "PAUSE",     "CHANGEVIEW",
};

constexpr int kEnter = 28;
constexpr int kLeftAlt = 56;

// Letters by their DirectInput scan codes.
constexpr std::int16_t Dik(char c) {
    // Indexed by distance from 'A', so 'C' takes the third entry, 0x2E. Anything but a capital
    // letter gives 0, which readers of a sequence take as its end.
    constexpr std::int16_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                           0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return c >= 'A' && c <= 'Z' ? kLetters[c - 'A'] : 0;
}

// Converts a literal to key codes at compile time. N counts the literal's closing null, so
// "IMMORTAL" has N = 9: eight codes, then the 0 that ends the sequence.
template <std::size_t N>
struct SSequence {
    std::int16_t codes[N];
    constexpr explicit SSequence(const char (&text)[N]) : codes{} {
        for (std::size_t i = 0; i + 1 < N; ++i) codes[i] = Dik(text[i]);
        codes[N - 1] = 0;
    }
};

// The six sequences, of 13, 8, 8, 12, 12 and 8 keys: money, the developer switch, nothing,
// the glider switch, nothing, nothing.
constexpr SSequence s_Cheat0("VELKORJACKPOT");
constexpr SSequence s_Cheat1("IMMORTAL");
constexpr SSequence s_Cheat2("TEAMWORK");
constexpr SSequence s_Cheat3("SWITCHGLIDER");
constexpr SSequence s_Cheat4("HOVERRACINGS");
constexpr SSequence s_Cheat5("GREETING");
const std::int16_t* const kCheats[INPUT_CHEATS] = {s_Cheat0.codes, s_Cheat1.codes, s_Cheat2.codes,
                                                   s_Cheat3.codes, s_Cheat4.codes, s_Cheat5.codes};

// Holding left Alt turns a fire press into one select; set again in a frame without fire.
bool s_bAltFireGesture = true;

// Scheme 3 gives "INPUT3". Scheme 0 has no number, so its bindings share the section "INPUT" with
// the general settings.
void SchemeSection(int scheme, char (&section)[16]) {
    if (scheme == 0) std::snprintf(section, sizeof(section), "%s", "INPUT");
    else std::snprintf(section, sizeof(section), "%s%d", "INPUT", scheme);
}

// Only small values are cut and the rest is not rescaled: 0.015 becomes 0, while 0.03 stays 0.03.
float DeadZone(float v) { return std::fabs(v) < 0.02f ? 0.0f : v; }

// Every write rewrites the whole file: a key that already holds the value is left alone, so
// saving after a change or two does not rewrite the file four hundred times.
void WriteKey(const char* section, const char* key, const char* value, const char* path) {
    char current[1024];
    // A default that no written value equals. With "" as the default, a missing key would look the
    // same as an unbound one and would never be added to the file.
    const char kMissing[] = "\x01";
    GetPrivateProfileStringA(section, key, kMissing, current, sizeof(current), path);
    if (std::strcmp(current, value) == 0) return;
    WritePrivateProfileStringA(section, key, value, path);
}

}  // namespace

const char* GetInputActionName(int action) { return action >= 0 && action < INPUT_ACTIONS ? kActionNames[action] : nullptr; }

const std::int16_t* GetCheatSequence(int index) { return index >= 0 && index < INPUT_CHEATS ? kCheats[index] : nullptr; }

// The first match wins: when several names share a code, Save writes the one that comes first in
// the table.
const char* GetDIKeyName(int code) {
    const SDICode* table = GetDICodes();
    for (int i = 0; i < GetDICodeCount(); ++i)
        if (table[i].iCode == code) return table[i].szName;
    return nullptr;
}

// 0 doubles as "no key", for a null name as well as for an unknown one.
std::int16_t GetDIKeyCode(const char* name) {
    if (!name) return 0;
    const SDICode* table = GetDICodes();
    for (int i = 0; i < GetDICodeCount(); ++i)
        if (strcasecmp(table[i].szName, name) == 0) return table[i].iCode;
    return 0;
}

// ===================================================================== CInputConfig

CInputConfig::CInputConfig()
    : m_fMouseSensitivity(6.0f),
      m_fJoySens(0.0f),
      m_bInverseMouse(false),
      m_bMouseAutoRotate(false),
      m_bJoystick(false),
      m_bAutoFire(false),
      m_bCenterFire(false),
      m_bForceFeedBack(false),
      m_iControlType(0),
      m_szPath{},
      m_State{},
      m_Keys{},
      m_CheatKeys{},
      m_iCheatCounter(0),
      m_iLastCheat(-1),
      m_iCheatCount(0),
      m_pfnCheat(nullptr) {}

CInputConfig::~CInputConfig() {}

// These wrappers accept a missing input device: every query then answers false and the joystick
// switch does nothing.
bool CInputConfig::IsKeyDown(int code) { return g_pInput && g_pInput->IsKeyDown(code); }
bool CInputConfig::IsKeyPressed(int code) { return g_pInput && g_pInput->IsKeyPressed(code); }
bool CInputConfig::IsKeyReleased(int code) { return g_pInput && g_pInput->IsKeyReleased(code); }
void CInputConfig::SetJoystickEnabled(bool enabled) {
    if (g_pInput) g_pInput->SetJoystickEnabled(enabled);
}
bool CInputConfig::IsJoystickEnabled() { return g_pInput && g_pInput->IsJoystickEnabled(); }

// Two entries per action: the alternate key of IA_LEFT (3) is entry 3 * 2 + 1 = 7. A scheme or
// action out of range reads as 0, no key.
int CInputConfig::GetKey(int scheme, int action, bool alternate) const {
    if (scheme < 0 || scheme >= INPUT_SCHEMES || action < 0 || action >= INPUT_ACTIONS) return 0;
    return m_Keys[scheme][action * 2 + (alternate ? 1 : 0)];
}

// Changes only the table in memory, which the next ProcessInput already uses; the file keeps the
// old key until Save.
void CInputConfig::SetKey(int scheme, int action, bool alternate, int code) {
    if (scheme < 0 || scheme >= INPUT_SCHEMES || action < 0 || action >= INPUT_ACTIONS) return;
    m_Keys[scheme][action * 2 + (alternate ? 1 : 0)] = static_cast<std::int16_t>(code);
}

void CInputConfig::InitFeedback() {
    XTRY
        LoadDICodes();
        m_FFEffects.Init(SNameID("Feedback"));
        // Comes after Init because the effect is looked up in m_FFEffects. m_bForceFeedBack is
        // false from construction, so before Load has switched it on this does nothing; Load plays
        // the cue again for that case.
        PlayFFEffect("Idle", 1);
    XCATCH("CInputConfig::InitFeedback")
}

void CInputConfig::DoneFeedback() {
    XTRY
        StopFFEffects();
        // Must follow the stop, which finds the effects to stop through this same manager.
        m_FFEffects.Done();
    XCATCH("CInputConfig::DoneFeedback")
}

void CInputConfig::Load(const char* iniPath) {
    XTRY
        // 1.
        std::snprintf(m_szPath, sizeof(m_szPath), "%s", iniPath ? iniPath : "");
        // The file's name in its own letter case: every ini call would otherwise match the
        // folders' case again, and there are over three hundred of them.
        const std::string file = platform::ToWinPath(platform::ResolvePath(m_szPath));
        const char* path = file.c_str();
        // 2. Unknown names and missing keys bind nothing.
        char section[16], key[32], text[1024];
        // Even i is the main key and odd i the alternate: i = 6 reads "LEFT", i = 7 reads "LEFT2".
        // Five schemes of 64 keys make 320 reads.
        for (int scheme = 0; scheme < INPUT_SCHEMES; ++scheme) {
            SchemeSection(scheme, section);
            for (int i = 0; i < INPUT_ACTIONS * 2; ++i) {
                std::snprintf(key, sizeof(key), "%s%s", kActionNames[i / 2], (i & 1) ? "2" : "");
                GetPrivateProfileStringA(section, key, "", text, sizeof(text), path);
                m_Keys[scheme][i] = GetDIKeyCode(text);
            }
        }
        // 3. Only 1 is true.
        auto read = [path](const char* name, int fallback) {
            return static_cast<int>(GetPrivateProfileIntA("INPUT", name, fallback, path));
        };
        // The default of 5 gives 6.0, the constructor's value. The added 1 keeps a setting of 0
        // from stopping the mouse altogether; Save takes it off again.
        m_fMouseSensitivity = static_cast<float>(read("MouseSensitivity", 5) + 1);
        m_fJoySens = static_cast<float>(read("JoySens", 0));
        m_bInverseMouse = read("InverseMouse", 0) == 1;
        m_bMouseAutoRotate = read("MouseAutoRotate", 0) == 1;
        // Not the only way to switch the joystick on: control types 2 to 4 enable it below even
        // when this is 0.
        m_bJoystick = read("Joystick", 0) == 1;
        m_bAutoFire = read("AutoFire", 0) == 1;
        m_bCenterFire = read("CenterFire", 0) == 1;
        m_bForceFeedBack = read("ForceFeedBack", 0) == 1;
        // A scheme outside the five rows would index past the key table.
        int type = read("ControlType", 0);
        m_iControlType = type < 0 ? 0 : type >= INPUT_SCHEMES ? INPUT_SCHEMES - 1 : type;
        // 4.
        SetJoystickEnabled(m_bJoystick || m_iControlType > 1);
        // 5.
        PlayFFEffect("Idle", 1);
    XCATCH("CInputConfig::Load")
}

void CInputConfig::Save(const char* iniPath) {
    XTRY
        // 1. The path may be this object's own (Save(GetPath())): copied through a buffer of
        //    its own, never onto itself.
        const std::string path = iniPath ? iniPath : "";
        // The saved path becomes the object's own, so GetPath then names this file. WriteKey gets
        // this copy, which holds at most 259 characters.
        std::snprintf(m_szPath, sizeof(m_szPath), "%s", path.c_str());
        // 2.
        char section[16], key[32], text[32];
        for (int scheme = 0; scheme < INPUT_SCHEMES; ++scheme) {
            SchemeSection(scheme, section);
            for (int i = 0; i < INPUT_ACTIONS * 2; ++i) {
                std::snprintf(key, sizeof(key), "%s%s", kActionNames[i / 2], (i & 1) ? "2" : "");
                // A code without a name in the table is written as an empty value, which Load
                // reads back as unbound.
                const char* name = GetDIKeyName(m_Keys[scheme][i]);
                WriteKey(section, key, name ? name : "", m_szPath);
            }
        }
        // 3. The sensitivity goes back as the file's number; the joystick switch as the input
        //    device has it now.
        auto write = [this, &text](const char* name, int value) {
            std::snprintf(text, sizeof(text), "%d", value);
            WriteKey("INPUT", name, text, m_szPath);
        };
        write("MouseSensitivity", static_cast<int>(m_fMouseSensitivity - 1.0f));
        write("JoySens", static_cast<int>(m_fJoySens));
        write("InverseMouse", m_bInverseMouse ? 1 : 0);
        write("MouseAutoRotate", m_bMouseAutoRotate ? 1 : 0);
        write("ControlType", m_iControlType);
        write("Joystick", IsJoystickEnabled() ? 1 : 0);
        write("ForceFeedBack", m_bForceFeedBack ? 1 : 0);
    XCATCH("CInputConfig::Save")
}

// Either key of the action is enough, here and in the two methods below. For Released this means
// that letting go of one key counts even while the other is still down.
bool CInputConfig::Held(const std::int16_t* row, int action) {
    return IsKeyDown(row[action * 2]) || IsKeyDown(row[action * 2 + 1]);
}
bool CInputConfig::Pressed(const std::int16_t* row, int action) {
    return IsKeyPressed(row[action * 2]) || IsKeyPressed(row[action * 2 + 1]);
}
bool CInputConfig::Released(const std::int16_t* row, int action) {
    return IsKeyReleased(row[action * 2]) || IsKeyReleased(row[action * 2 + 1]);
}

void CInputConfig::ProcessInput(bool update) {
    XTRY
        // 1.
        if (update) {
            // Clears the mouse yaw and pitch too, which are added up further down. Without update
            // they keep growing from call to call. The reset also comes before the device check,
            // so without a device the state reads as no input.
            m_State = SControlState{};
            if (g_pInput) g_pInput->Update();
        }
        if (!g_pInput) return;
        // 2.
        PlayFFEffect("Idle", 1);
        // 3.
        const int type = m_iControlType < 0 ? 0 : m_iControlType >= INPUT_SCHEMES ? INPUT_SCHEMES - 1 : m_iControlType;
        // The scheme is limited again because m_iControlType is public and may have changed since
        // Load.
        const std::int16_t* row = m_Keys[type];
        SControlState& s = m_State;

        // 4. The mouse counts only in the keyboard-and-mouse scheme.
        float m[3] = {0.0f, 0.0f, 0.0f};
        if (type == 1) g_pInput->GetMousePos(m);
        if (m_bInverseMouse) m[1] = -m[1];

        // 5. Opposite keys cancel.
        s.fDrive = (Held(row, IA_FORWARD) ? 1.0f : 0.0f) - (Held(row, IA_BACKWARD) ? 1.0f : 0.0f);
        s.fTurn = (Held(row, IA_LEFT) ? 1.0f : 0.0f) - (Held(row, IA_RIGHT) ? 1.0f : 0.0f);

        // 6.
        if (g_pInput->IsJoystickEnabled()) {
            // A centred hat (-1) is far above 36000 as unsigned and so adds nothing.
            const std::uint32_t pov = static_cast<std::uint32_t>(g_pInput->GetJoystickPOV());
            if (pov <= 36000) {
                // The factor is pi / 18000, so 36000 is a full circle. Drive takes only the sign
                // of the cosine while turn takes the sine itself: 4500 adds a full +1 of drive but
                // only about -0.71 of turn, to the right.
                const float a = static_cast<float>(pov) * 0.00017453293f;
                s.fDrive += std::cos(a) > 0.0f ? 1.0f : -1.0f;
                s.fTurn -= std::sin(a);
            }
            float axes[3], sliders[3] = {0.0f, 0.0f, 0.0f}, rotation[3];
            g_pInput->GetJoystickAxes(axes);
            g_pInput->GetJoystickSliders(sliders);
            g_pInput->GetJoystickRotation(rotation);
            // A setting of 0 leaves the axes as they are, and 2 doubles them.
            const float f = m_fJoySens * 0.5f + 1.0f;
            for (int i = 0; i < 3; ++i) {
                // The dead zone is applied before the gain, so a high sensitivity does not lift
                // stick drift over the threshold.
                axes[i] = DeadZone(axes[i]) * f;
                sliders[i] = DeadZone(sliders[i]) * f;
                rotation[i] = DeadZone(rotation[i]) * f;
            }
            s.fTurn -= axes[0];
            s.fDrive -= axes[1];
            // With the factor 1.33 about three quarters of the slider's travel already gives full
            // drive; the limit below cuts the rest.
            if (type == 4) s.fDrive -= sliders[0] * 1.33f;
            // Keys, hat and stick add up, so a held forward key plus the hat pushed forward gives
            // 2 and is cut to 1. Keys alone cannot leave -1 to 1, so only this branch needs the
            // limits.
            if (s.fTurn > 1.0f || s.fTurn < -1.0f) s.fTurn = s.fTurn > 0.0f ? 1.0f : -1.0f;
            if (s.fDrive > 1.0f) s.fDrive = 1.0f;
            if (s.fDrive < -1.0f) s.fDrive = -1.0f;
        }

        // 7.
        s.fStrafe = Held(row, IA_STRAFELEFT) ? 1.0f : 0.0f;
        if (Held(row, IA_STRAFERIGHT)) s.fStrafe -= 1.0f;
        auto state = [this, row](int action) {
            // Release is tested first: when one of two held keys goes up, the answer is 2 for that
            // frame, although the other key still holds the action.
            return Released(row, action) ? 2 : Held(row, action) ? 1 : 0;
        };
        s.iStrafeLeft = state(IA_STRAFELEFT);
        s.iStrafeRight = state(IA_STRAFERIGHT);

        // 8.
        s.iJump = state(IA_JUMP);
        // iJump is 1 both in the first frame and during a hold, so the moment of pressing needs
        // its own flag.
        s.bJumpPressed = Pressed(row, IA_JUMP);
        s.bFire = Held(row, IA_FIRE);
        s.bFireAlt = Held(row, IA_FIREALT);
        s.bRocket = Held(row, IA_ROCKET);
        s.iBomb = state(IA_BOMB);
        s.bMine = Pressed(row, IA_MINE);
        s.bBrake = Held(row, IA_BRAKE);
        s.bNightLight = Pressed(row, IA_NIGHTLIGHTTOGGLE);
        // These three screens react when the key goes up, unlike the one-shot actions around them,
        // which react when it goes down.
        s.bShowHold = Released(row, IA_SHOWHOLD);
        s.bShowMap = Released(row, IA_SHOWMAP);
        s.bShowJournal = Released(row, IA_SHOWJOURNAL);
        s.bBooster = Pressed(row, IA_BOOSTER);
        s.bShield = Pressed(row, IA_SHIELD);
        s.bStasis = Pressed(row, IA_STASIS);
        s.bInvisibility = Pressed(row, IA_INVISIVILITY);
        s.bPusher = Pressed(row, IA_PUSHER);
        s.bShowInfo = Held(row, IA_SHOWINFO);
        s.bRun = Held(row, IA_RUN);
        s.bAlwaysRun = Pressed(row, IA_ALWAYSRUN);
        s.bSelect = Pressed(row, IA_SELECT);

        // 9.
        if (s.bFire) {
            // Fire held with left Alt for three frames gives bSelect in the first only and bFire
            // in none of them. The gesture is armed again once fire is let go, not when Alt is.
            // This has to stay below the assignment of bSelect, which would overwrite the 1 set
            // here.
            if (IsKeyDown(kLeftAlt)) {
                s.bFire = 0;
                if (s_bAltFireGesture) {
                    s.bSelect = 1;
                    s_bAltFireGesture = false;
                }
            }
        } else {
            s_bAltFireGesture = true;
        }

        // 10. The race's input step reloads the player's launchers on this flag.
        s.bChangeAmmo = Pressed(row, IA_CHANGEAMMO);

        // 11.
        s.bCruise = Pressed(row, IA_CRUISE);
        s.bRespawn = Pressed(row, IA_RESPAWN);
        s.bPause = Pressed(row, IA_PAUSE);
        s.bChangeView = Pressed(row, IA_CHANGEVIEW);
        s.bBackLook = Held(row, IA_BACKLOOK);

        // 12.
        if (m[0] != 0.0f) s.fYawInput -= m[0] * m_fMouseSensitivity * 0.05f;
        // A mouse Y of 10 at sensitivity 6 adds 10 * 6 * 0.05 = 3, or -3 when the mouse is
        // inverted. The sum has no limit here.
        if (m[1] != 0.0f) s.fPitchInput += m[1] * m_fMouseSensitivity * 0.05f;

        // 13.
        CollectCheatKeys();
    XCATCH("CInputConfig::ProcessInput")
}

// m_iCheatCounter holds the progress: 0 waits for Enter, 1 has seen it, and n + 1 means n keys are
// stored, from slot 1 on. Enter, eight keys and Enter reach the check with 9. The state is kept
// between frames, so a sequence may take any number of them.
void CInputConfig::CollectCheatKeys() {
    XTRY
        if (!g_pInput) return;
        const SInputKeyEvents* events = g_pInput->GetKeyEvents();
        const int count = events->iCount < INPUT_MAX_EVENTS ? events->iCount : INPUT_MAX_EVENTS;
        for (int i = 0; i < count; ++i) {
            const SInputKeyEvent& e = events->aEvents[i];
            // Typed characters are no key codes.
            if (e.uKind != 1 || !e.uDown) continue;
            if (e.iCode == kEnter) {
                // The closing Enter also opens the next attempt. Two Enters in a row have stored
                // nothing, so there is nothing to check.
                if (m_iCheatCounter > 1) CheckCheatCode();
                m_iCheatCounter = 1;
            } else if (m_iCheatCounter >= 1 && m_iCheatCounter <= INPUT_CHEAT_MAX) {
                // The last store is slot 18, the end of the array, and leaves the counter at 19.
                // One more key then drops the attempt until the next Enter.
                m_CheatKeys[m_iCheatCounter++] = e.iCode;
            } else if (m_iCheatCounter > INPUT_CHEAT_MAX) {
                m_iCheatCounter = 0;
            }
        }
    XCATCH("CInputConfig::CollectCheatKeys")
}

void CInputConfig::CheckCheatCode() {
    XTRY
        const int typed = m_iCheatCounter - 1;
        for (int c = 0; c < INPUT_CHEATS; ++c) {
            const std::int16_t* sequence = kCheats[c];
            int length = 0;
            while (sequence[length]) ++length;
            // Requires the exact length, so a sequence with a key too many or too few fails. It
            // also keeps the comparison below within the keys typed in this attempt.
            if (length != typed) continue;
            if (std::memcmp(sequence, m_CheatKeys + 1, sizeof(std::int16_t) * length) != 0) continue;
            // The keys of this frame are used up.
            if (g_pInput) g_pInput->Update();
            // Set before the handler runs, so a handler that asks GetLastCheat sees the present
            // sequence. The count lets code that polls notice the same sequence entered twice.
            m_iLastCheat = c;
            ++m_iCheatCount;
            g_Log.Debug("Typed sequence %d", c);
            if (m_pfnCheat) m_pfnCheat(c);
            return;
        }
    XCATCH("CInputConfig::CheckCheatCode")
}

// Goes from cue to record name to effect, and a gap at any step ends it quietly. ProcessInput
// calls this for "Idle" each time, so the cheap switches are tested before the text lookups.
void CInputConfig::PlayFFEffect(const char* cue, DWORD iterations) {
    XTRY
        // 1.
        if (!m_bForceFeedBack || !g_pInput || !g_pInput->IsJoystickEnabled() || !g_pInput->HasForceFeedback()) return;
        // 2-3. The scheme's section maps the cue to a record of "Feedback".
        char section[16];
        SchemeSection(m_iControlType < 0 || m_iControlType >= INPUT_SCHEMES ? 0 : m_iControlType, section);
        // The mapping comes from the options manager, not from the file given to Load. The same
        // cue can therefore start a different effect in each scheme.
        const char* record = g_OptionsManager.GetString(cue, section);
        if (!record || !*record) return;
        // 4.
        SNameID id(record);
        if (CFFEffect* effect = m_FFEffects.GetFFEffect(id)) effect->Start(iterations);
    XCATCH("CInputConfig::PlayFFEffect")
}

// Leaves out the force-feedback and joystick tests of PlayFFEffect, so an effect can still be
// stopped after either was switched off. The cue is resolved with the present scheme: after a
// change of m_iControlType it may name another record than the one that was started.
void CInputConfig::StopFFEffect(const char* cue) {
    XTRY
        char section[16];
        SchemeSection(m_iControlType < 0 || m_iControlType >= INPUT_SCHEMES ? 0 : m_iControlType, section);
        const char* record = g_OptionsManager.GetString(cue, section);
        if (!record || !*record) return;
        SNameID id(record);
        if (CFFEffect* effect = m_FFEffects.GetFFEffect(id)) effect->Stop();
    XCATCH("CInputConfig::StopFFEffect")
}

// Goes through the effect table instead of the cues, so it reaches effects started under another
// scheme as well.
void CInputConfig::StopFFEffects() {
    XTRY
        for (int i = 0; i < m_FFEffects.GetCount(); ++i) {
            SNameID id = m_FFEffects.GetItem(i).id;
            if (CFFEffect* effect = m_FFEffects.GetFFEffect(id)) effect->Stop();
        }
    XCATCH("CInputConfig::StopFFEffects")
}
