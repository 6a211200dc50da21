/*
 * Turns a frame's chosen actions into held keys: BindActions fills the action-to-key table from
 * the profile, and each Update asks the derived class for its choice and rebuilds the key state
 * from that table.
 */
#include "tools/lib/ActionKeysInput.h"

#include <cstring>

#include "engine/Log.h"

namespace racetool {

CActionKeysInput::CActionKeysInput(const long* frame) : m_pFrame(frame) { m_bJoystickEnabled = false; }

bool CActionKeysInput::BindActions(const int* actions, int count, std::string& error) {
    const int scheme = g_InputConfig.m_iControlType < 0 ? 0 : g_InputConfig.m_iControlType;
    for (int i = 0; i < count; ++i) {
        const int action = actions[i];
        if (action < 0 || action >= INPUT_ACTIONS) continue;
        int key = g_InputConfig.GetKey(scheme, action, false);
        // Key 0 counts as unbound, so the profile's second key is tried for it as well as for an
        // out-of-range code.
        if (!Ok(key) || key == 0) key = g_InputConfig.GetKey(scheme, action, true);
        if (!Ok(key) || key == 0) {
            error = std::string("the action ") + GetInputActionName(action) + " has no key in the profile";
            return false;
        }
        m_Keys[action] = key;
    }
    return true;
}

void CActionKeysInput::Update() {
    XTRY
    ChooseActions((m_pFrame ? *m_pFrame : 0) + 1, m_Actions);
    // The old state is saved before the clear, since pressed and released are the differences
    // between the two arrays.
    std::memcpy(m_Prev, m_Held, sizeof(m_Held));
    std::memset(m_Held, 0, sizeof(m_Held));
    // Two actions on one key hold it while either is down.
    for (int a = 0; a < INPUT_ACTIONS; ++a)
        if (m_Actions[a] && Ok(m_Keys[a]) && m_Keys[a] != 0) m_Held[m_Keys[a]] = true;
    m_Events.iCount = 0;
    XCATCH("CActionKeysInput::Update")
}

}  // namespace racetool
