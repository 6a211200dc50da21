#pragma once
// velkor-race's --events and --visible: what a player would see and hear of the race, as lines.
class CGameObj;
class CObjectList;

namespace racetool {

// --events: from Attach to Detach, one line per event of engine/EventTrace.h, in the order they
// happen, numbered with the frame that runs ("event FRAME KIND ..."): music ID, sound ID,
// message ID, bonus "NAME" TYPE, fire "NAME" SLOT, hit "NAME" "TARGET", kill "NAME" "TARGET";
// the runner adds lap "NAME" LAP.
class CEventPrinter {
public:
    // frames: the runner's count of finished frames; the running frame is one more.
    void Attach(const long* frames);
    void Detach();
    void Lap(const char* name, int lap) const;

private:
    const long* m_pFrames = nullptr;
};

// --visible FRAME: the objects the frame drew, per category ("visible FRAME CLASS N", in the
// categories' name order), then "visible FRAME total N", then "visible FRAME player 1|0" (the
// player's glider among them; the cockpit view draws its guns through it).
void PrintVisible(long frame, const CObjectList* list, const CGameObj* player);

}  // namespace racetool
