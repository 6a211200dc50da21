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

#include "tools/lib/ActionKeysInput.h"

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
class CScriptInput : public CActionKeysInput {
public:
    CScriptInput(std::vector<SInputChange> changes, const long* frame);
    // The bound key of every scripted action; false with the action's name when one has none.
    bool BindKeys(std::string& error);

protected:
    void ChooseActions(long frame, bool actions[INPUT_ACTIONS]) override;

private:
    std::vector<SInputChange> m_Changes;
    size_t m_iNext = 0;
};

// "stat NAME shots S hits H kills K deaths D missiles M mines N accuracy A", one per glider in
// the given order, from the mech's statistics block (A as the finish screen shows it).
std::string FormatStatLine(const char* name, const SMechStat& s);

}  // namespace racetool
