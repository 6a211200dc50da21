#pragma once
// velkor-race's --input: the player's keys from a script, fed to the game's own input step
// through the profile's bindings, and the glider statistics printed after the places.
//
// Script: one change a line, "FRAME ACTION down|up"; ACTION an [INPUT] binding name (FIRE,
// ROCKET, MINE, LEFT ...); "#" starts a comment; blank lines are skipped. A change at frame N
// holds from the N-th race frame on.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Input.h"

struct SMechStat;

namespace racetool {

struct SInputChange {
    long frame = 0;
    int action = 0;
    bool down = false;
};

// Reads the script; false with "LINE: what" in error for a bad line or an unknown action.
bool ParseInputScript(const std::string& text, std::vector<SInputChange>& out, std::string& error);
bool LoadInputScript(const std::string& path, std::vector<SInputChange>& out, std::string& error);

// The input device of a scripted run: each Update is the next race frame, its keys those the
// script holds by then, each action on the key the profile binds to it.
class CScriptInput : public IInput {
public:
    // frame: the runner's count of finished frames (the Update inside frame N sees N - 1).
    CScriptInput(std::vector<SInputChange> changes, const long* frame);
    // The bound key of every scripted action; false with the action's name when one has none.
    bool BindKeys(std::string& error);

    SNameID GetGUID() override { return MakeGUID("IInput"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(SInputInitParams&) override { return true; }
    void Acquire() override {}
    void Release() override {}
    void Update() override;
    void AddChar(WPARAM, LPARAM) override {}
    void GetCursorPos(POINT* p) override { *p = POINT{0, 0}; }
    bool IsKeyPressed(int c) override { return Ok(c) && m_Held[c] && !m_Prev[c]; }
    bool IsKeyReleased(int c) override { return Ok(c) && !m_Held[c] && m_Prev[c]; }
    bool IsKeyDown(int c) override { return Ok(c) && m_Held[c]; }
    void SetJoystickEnabled(bool) override {}
    bool IsJoystickEnabled() override { return false; }
    bool HasForceFeedback() override { return false; }
    void GetMousePos(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
    void GetJoystickAxes(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
    int GetJoystickPOV() override { return -1; }
    void GetJoystickSliders(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
    void GetJoystickRotation(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
    SInputKeyEvents* GetKeyEvents() override { return &m_Events; }
    SInputKeyEvents* GetChars() override { return &m_Events; }
    platform::IHapticDevice* GetForceFeedbackDevice() override { return nullptr; }

private:
    static bool Ok(int c) { return c >= 0 && c < INPUT_KEY_COUNT; }
    std::vector<SInputChange> m_Changes;
    const long* m_pFrame;
    size_t m_iNext = 0;
    int m_Keys[64] = {};
    bool m_Actions[64] = {};
    bool m_Held[INPUT_KEY_COUNT] = {};
    bool m_Prev[INPUT_KEY_COUNT] = {};
    SInputKeyEvents m_Events{};
};

// "stat NAME shots S hits H kills K deaths D missiles M mines N accuracy A", one per glider in
// the given order, from the mech's statistics block (A as the finish screen shows it).
std::string FormatStatLine(const char* name, const SMechStat& s);

}  // namespace racetool
