/*
 * Turns the world's mechs into rows for the finish screen: one pass copies each racer's results,
 * then a stable sort puts placed racers first.
 */
#include "game/NetFinishResults.h"

#include <algorithm>

#include "engine/Log.h"
#include "game/XqEngine.h"
#include "objects/Mech.h"
#include "objects/World.h"

void CollectRaceResults(CWorld& world, std::vector<SFinishResult>& out) {
    out.clear();
    for (CMech* mech : world.GetMechs()) {
        IGliderObj* glider = mech ? mech->Object() : nullptr;
        if (!glider) continue;
        SFinishResult r;
        r.sName = !mech->displayName.IsEmpty() ? mech->displayName.szID : mech->name.szID;
        // A negative place becomes 0, which the sort below treats as not placed.
        r.iPlace = std::max(glider->GetPlace(), 0);
        r.fTime = mech->finished ? glider->GetRaceTime() : 0.0f;
        r.bKilled = mech->destroyed;
        r.bLeft = mech->left;
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const SFinishResult& a, const SFinishResult& b) {
        // Places 0, 2, 0, 1 come out as 1, 2, 0, 0. Two unplaced rows compare equal, so the stable
        // sort leaves them in world order.
        if ((a.iPlace > 0) != (b.iPlace > 0)) return a.iPlace > 0;
        return a.iPlace > 0 && a.iPlace < b.iPlace;
    });
}

bool NetRaceResults(std::vector<SFinishResult>& out) {
    XTRY
        CWorld* world = g_XqEngine.m_pWorld;
        if (!world) return false;
        CollectRaceResults(*world, out);
        return true;
    XCATCH("NetRaceResults")
}
