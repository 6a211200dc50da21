/*
 * Prints the race's events and a frame's visible objects as lines on stdout. Attach installs a
 * listener that reads the frame counter through a borrowed pointer, so both the counter and the
 * printer must stay alive until Detach removes the listener and clears the pointer. PrintVisible
 * is independent of the printer and keeps nothing between calls.
 */
#include "tools/velkor-race/Events.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/EventTrace.h"
#include "objects/GameObj.h"
#include "objects/ObjectList.h"
#include "platform/CodePage1251.h"

namespace racetool {
namespace {

// A mech's name as the place lines print it; "-" stays bare.
std::string Name(const char* text) {
    if (!text || std::strcmp(text, "-") == 0) return "-";
    std::string quoted(1, '"');
    quoted += platform::Cp1251ToUtf8(text);
    quoted += '"';
    return quoted;
}

bool NamesFirst(const char* kind) {
    return std::strcmp(kind, "bonus") == 0 || std::strcmp(kind, "fire") == 0 || std::strcmp(kind, "hit") == 0 ||
           std::strcmp(kind, "kill") == 0;
}

// For bonus and fire the second text is a type or a slot, so it prints without quotes.
bool NamesSecond(const char* kind) { return std::strcmp(kind, "hit") == 0 || std::strcmp(kind, "kill") == 0; }

}  // namespace

void CEventPrinter::Attach(const long* frames) {
    m_pFrames = frames;
    eventtrace::SetListener([this](const char* kind, const char* first, const char* second) {
        // The counter holds finished frames: with 41 finished, the event belongs to frame 42.
        const long frame = m_pFrames ? *m_pFrames + 1 : 0;
        if (NamesFirst(kind))
            std::printf("event %ld %s %s %s\n", frame, kind, Name(first).c_str(),
                        NamesSecond(kind) ? Name(second).c_str() : second);
        else
            std::printf("event %ld %s %s\n", frame, kind, first);
    });
}

void CEventPrinter::Detach() {
    eventtrace::SetListener({});
    m_pFrames = nullptr;
}

void CEventPrinter::Lap(const char* name, int lap) const {
    // Nothing is added here because the runner raises the counter before it reports laps at the
    // frame's end.
    if (m_pFrames) std::printf("event %ld lap %s %d\n", *m_pFrames, Name(name).c_str(), lap);
}

void PrintVisible(long frame, const CObjectList* list, const CGameObj* player) {
    std::map<std::string, int> counts;
    int total = 0;
    bool playerSeen = false;
    if (list) {
        const auto& visible = list->GetVisible();
        for (int i = 0; i < visible.iCount; ++i) {
            const CGameObj* o = visible.aItems[i];
            if (!o) continue;
            playerSeen = playerSeen || (player && o == player);
            // An empty category name counts as "-", so the line keeps its number of words.
            ++counts[o->managerId.szID[0] ? o->managerId.szID : "-"];
            ++total;
        }
    }
    for (const auto& [name, n] : counts) std::printf("visible %ld %s %d\n", frame, name.c_str(), n);
    std::printf("visible %ld total %d\n", frame, total);
    std::printf("visible %ld player %d\n", frame, playerSeen ? 1 : 0);
}

}  // namespace racetool
