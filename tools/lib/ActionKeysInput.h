#pragma once
// The input device of a race run without a person: each frame its owner chooses the actions
// held, and the device holds the keys the profile binds to them, so the game's own input step
// reads them as a player's keys (velkor-race's --input and --key-driver).
#include <string>

#include "engine/Input.h"
#include "game/InputConfig.h"

namespace racetool {

class CActionKeysInput : public IInput {
public:
    // frame: the runner's count of finished frames (the Update inside frame N sees N - 1).
    explicit CActionKeysInput(const long* frame);
    // The profile's key of each action (its second key when the first is unbound); false with
    // the action's name when one has neither.
    bool BindActions(const int* actions, int count, std::string& error);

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

protected:
    // Sets the actions held in this race frame (1 for the first); the array keeps the last
    // frame's choice.
    virtual void ChooseActions(long frame, bool actions[INPUT_ACTIONS]) = 0;

private:
    static bool Ok(int c) { return c >= 0 && c < INPUT_KEY_COUNT; }
    const long* m_pFrame;
    int m_Keys[INPUT_ACTIONS] = {};
    bool m_Actions[INPUT_ACTIONS] = {};
    bool m_Held[INPUT_KEY_COUNT] = {};
    bool m_Prev[INPUT_KEY_COUNT] = {};
    SInputKeyEvents m_Events{};
};

}  // namespace racetool
