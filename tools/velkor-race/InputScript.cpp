/*
 * Reads a key script into a list of changes and replays them frame by frame as action states, and
 * formats the statistics line. Parsing refuses frames that go backwards, and the replay depends on
 * that order: it walks the list once with a cursor that never moves back. BindKeys hands the
 * actions of the stored changes to the base class for binding.
 */
#include "tools/velkor-race/InputScript.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "game/InputConfig.h"
#include "platform/WinFile.h"
#include "objects/MechStat.h"

namespace racetool {

// On failure, out still holds the changes read before the bad line.
bool ParseInputScript(const std::string& text, std::vector<SInputChange>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    long last = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string frame, action, state, extra;
        // Comments are cut off first, so a line with only a comment has no words left and is
        // skipped like a blank one.
        if (!(words >> frame)) continue;
        auto fail = [&](const std::string& what) {
            error = std::to_string(number) + ": " + what;
            return false;
        };
        // Reading a fourth word must fail, otherwise the line has trailing text and is refused.
        if (!(words >> action >> state) || (words >> extra)) return fail("expected FRAME ACTION down|up");
        char* end = nullptr;
        errno = 0;
        const long f = std::strtol(frame.c_str(), &end, 10);
        if (errno != 0 || end == frame.c_str() || *end || f < 1 || f > 100000000) return fail("bad frame " + frame);
        // Equal frames pass, so several actions can change in the same frame.
        if (f < last) return fail("frame " + frame + " before an earlier line's");
        last = f;
        SInputChange c;
        c.frame = f;
        c.action = -1;
        for (int a = 0; a < INPUT_ACTIONS; ++a)
            if (action == GetInputActionName(a)) c.action = a;
        if (c.action < 0) return fail("unknown action " + action);
        if (state == "down") c.down = true;
        else if (state != "up") return fail("expected down or up, not " + state);
        out.push_back(c);
    }
    return true;
}

namespace {
// A script of a long race is a few kilobytes.
constexpr std::size_t kMaxInputScriptBytes = 4u << 20;
}  // namespace

bool LoadInputScript(const std::string& path, std::vector<SInputChange>& out, std::string& error) {
    std::string text;
    if (!platform::ReadFileLimited(path, kMaxInputScriptBytes, &text, &error)) return false;
    if (!ParseInputScript(text, out, error)) {
        // The parser's error starts with the line number, giving for example "run.txt:3: unknown
        // action JUMP".
        error = path + ":" + error;
        return false;
    }
    return true;
}

CScriptInput::CScriptInput(std::vector<SInputChange> changes, const long* frame)
    : CActionKeysInput(frame), m_Changes(std::move(changes)) {}

bool CScriptInput::BindKeys(std::string& error) {
    std::vector<int> actions;
    for (const SInputChange& c : m_Changes) actions.push_back(c.action);
    return BindActions(actions.data(), static_cast<int>(actions.size()), error);
}

void CScriptInput::ChooseActions(long frame, bool actions[INPUT_ACTIONS]) {
    // Applies each change due by this frame, including those of skipped frames; for one action the
    // later line wins. Actions without a change are not written and keep the array's value: with
    // FIRE down at 10 and up at 12, frame 11 writes nothing.
    while (m_iNext < m_Changes.size() && m_Changes[m_iNext].frame <= frame) {
        const SInputChange& c = m_Changes[m_iNext++];
        actions[c.action] = c.down;
    }
}

std::string FormatStatLine(const char* name, const SMechStat& s) {
    // Without shots the result is 0 instead of a division by zero; 7 hits from 20 shots print as
    // 35.
    const float accuracy = s.s8 != 0 ? 100.0f * static_cast<float>(s.s9) / static_cast<float>(s.s8) : 0.0f;
    char line[256];
    std::snprintf(line, sizeof(line), "stat %s shots %d hits %d kills %d deaths %d missiles %d mines %d accuracy %.0f",
                  name, s.s8, s.s9, s.s5, s.s7, s.s10, s.s12, accuracy);
    return line;
}

}  // namespace racetool
