// CGliderObj's net messages: the state message carries the controls and the road progress
// behind the placement, and kind 7 carries the glider's events, which a replica applies by
// running the same operations. Everything read is checked: controls are clamped to their
// ranges, and a value that is not a number, a segment off the road or an upgrade level out of
// range is refused with a log line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/OptionsManager.h"
#include "objects/GameEvents.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "track/IRoadEngine.h"

namespace {

void WriteNameID(CMemoryStream& out, const SNameID& id) {
    char text[32] = {};  // always terminated, the rest zero
    std::memcpy(text, id.szID, strnlen(id.szID, sizeof(text) - 1));
    out.Write(text, 32);
    const std::int32_t index = id.iID;
    out.Write(&index, 4);
}

}  // namespace

bool ReadGliderNameID(CMemoryStream& in, SNameID& id) {
    char text[33] = {};
    std::int32_t index;
    if (!in.ReadChecked(text, 32) || !in.ReadChecked(index)) return false;
    text[31] = 0;
    id.SetText(text);
    id.iID = -2;
    return true;
}

namespace {

// How far a sender's race clock may run ahead of ours at its finish (both start at the start
// message; what is between them is the network's delay).
constexpr float kFinishClockSlack = 10.0f;

bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

int GliderEventPayloadSize(int event) {
    static const int kSizes[kGliderEventCount] = {0, 36, 20, 4, 4, 0, 12, 36, 0, 4, 0};
    return event >= 0 && event < kGliderEventCount ? kSizes[event] : -1;
}

float MaxTractionInput() {
    // A boost input becomes ForsageForce x 0.01; never less than the 2 the controls send.
    return std::max(2.0f, static_cast<float>(g_OptionsManager.GetInt("ForsageForce", "CONFIG")) * 0.01f);
}

void ClampControlInputs(float& traction, float& brake, float& turn, float& strafe) {
    traction = std::clamp(traction, -1.0f, MaxTractionInput());
    brake = std::clamp(brake, 0.0f, 1.0f);
    turn = std::clamp(turn, -1.0f, 1.0f);
    strafe = std::clamp(strafe, -1.0f, 1.0f);
}

bool CGliderObj::SaveNetData(int kind, bool noSend, CMemoryStream* data) {
    XTRY
    const int mode = CWorld::StreamMode();
    if (!sendsState || mode == kNetReplay || mode == kNetOff) return false;
    if (!CGameObj::SaveNetData(kind, true, data)) return false;
    CMemoryStream& out = *netBuffer;  // the base made it
    if (kind == 5) {
        if (m_pMech && m_pMech->finished) {
            if (!noSend) out.SetPosition(0);
            return false;
        }
        const float values[6] = {tractionInput, brakeInput, turnInput, strafeInput, roadDistance, roadOffset};
        out.Write(values, 24);
        out.Write(&segment, 4);
        out.Write(&laps, 4);
    } else if (kind == 7 && data) {
        // data: {int32 event, payload}; an unknown event or a short record writes nothing.
        std::int32_t event = -1;
        const int size = data->GetPosition() >= 4 ? GliderEventPayloadSize((std::memcpy(&event, data->GetData(), 4), event))
                                                  : -1;
        if (size >= 0 && data->GetPosition() >= 4 + size) out.Write(data->GetData(), 4 + size);
    }
    return noSend || SendNetRecord(kind);
    XCATCH("CGliderObj::SaveNetData")
}

void CGliderObj::SendEvent(std::int32_t event, const void* payload, int bytes) {
    XTRY
    if (!sendsState) return;  // replicas apply events, they never echo them
    CMemoryStream record;
    record.Reset(4 + bytes);
    record.Write(&event, 4);
    if (bytes > 0) record.Write(payload, bytes);
    SaveNetData(7, false, &record);
    XCATCH("CGliderObj::SendEvent")
}

void CGliderObj::SendNameEvent(std::int32_t event, const SNameID& id) {
    CMemoryStream payload;
    payload.Reset(36);
    WriteNameID(payload, id);
    SendEvent(event, payload.GetData(), 36);
}

bool CGliderObj::LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) {
    XTRY
    if (!CGameObj::LoadNetData(header, stream, time)) return false;
    if (header->iKind == 5) {
        float v[6];
        std::int32_t seg, lap;
        if (!stream->ReadChecked(v, 24) || !stream->ReadChecked(seg) || !stream->ReadChecked(lap)) {
            // A finished glider's state has no control block: nothing to apply.
            return true;
        }
        if (!AllFinite({v[0], v[1], v[2], v[3], v[4], v[5]})) {
            RefuseNetRecord("CGliderObj::LoadNetData - controls of '%s' are not numbers; refused", recordId.szID);
            return true;
        }
        IRoadEngine* road = g_WorldLinks.pRoadEngine;
        // A lap past the race's last is no lap this race has (and the lap counters behind it
        // would count up to it).
        const int lapCount = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_iLapCount : kMaxRecordedLaps;
        const int maxLap = std::min(std::max(lapCount, 1), kMaxRecordedLaps);
        if (seg < 0 || (road && seg >= road->GetSectorCount()) || lap < 0 || lap > maxLap) {
            RefuseNetRecord("CGliderObj::LoadNetData - segment %d or lap %d of '%s' off the road (laps 0..%d); refused",
                            seg, lap, recordId.szID, maxLap);
            return true;
        }
        ClampControlInputs(v[0], v[1], v[2], v[3]);
        tractionInput = v[0];
        brakeInput = v[1];
        turnInput = v[2];
        strafeInput = v[3];
        roadDistance = v[4];  // as sent, even below the current value
        roadOffset = v[5];
        segment = seg;
        // The race's last lap ends with the owner's finish record alone: a state that counts it
        // showed another player's screen a lap more, timed by the gap to the record.
        laps = std::min(lap, maxLap - 1);
        altSegment = -1;
        return true;
    }
    if (header->iKind != 7) return true;
    std::int32_t event;
    if (!stream->ReadChecked(event)) {
        RefuseNetRecord("CGliderObj::LoadNetData - event of '%s' too short", recordId.szID);
        return true;
    }
    auto shortPayload = [&] {
        RefuseNetRecord("CGliderObj::LoadNetData - event %d of '%s' too short", event, recordId.szID);
        return true;
    };
    CWorld* world = g_WorldLinks.pWorld;
    switch (event) {
    case kGliderEventMech:
        if (world) SetMech(world->FindMechByNetID(header->iNetID));
        break;
    case kGliderEventConfiguration: {
        SNameID id;
        if (!ReadGliderNameID(*stream, id)) return shortPayload();
        SetConfiguration(id);
        break;
    }
    case kGliderEventUpgrades: {
        std::int32_t levels[5];
        if (!stream->ReadChecked(levels, 20)) return shortPayload();
        for (std::int32_t l : levels)
            if (l < 0 || l > kMaxUpgradeLevel) {
                RefuseNetRecord("CGliderObj::LoadNetData - upgrade level %d of '%s' out of 0..%d; refused", l,
                            recordId.szID, kMaxUpgradeLevel);
                return true;
            }
        if (m_pEqp) {
            const int as[5] = {levels[0], levels[1], levels[2], levels[3], levels[4]};
            m_pEqp->SetUpgrades(as);
        }
        break;
    }
    case kGliderEventColor: {
        std::uint32_t c;
        if (!stream->ReadChecked(c)) return shortPayload();
        SetGliderColor(c);
        break;
    }
    case kGliderEventFire: {
        std::int32_t slot;
        if (!stream->ReadChecked(slot)) return shortPayload();
        if (slot < 0 || slot > 3) {
            RefuseNetRecord("CGliderObj::LoadNetData - gun slot %d of '%s' out of 0..3; refused", slot, recordId.szID);
            return true;
        }
        lastNetFireSlot = slot;
        Fire(slot, 1.0f, 0.0f);
        break;
    }
    case kGliderEventJump:
        Jump(0.0f);
        break;
    case kGliderEventDamage: {
        float shield, hull;
        std::int32_t mask;
        if (!stream->ReadChecked(shield) || !stream->ReadChecked(hull) || !stream->ReadChecked(mask))
            return shortPayload();
        if (!AllFinite({shield, hull})) {
            RefuseNetRecord("CGliderObj::LoadNetData - damage of '%s' is not a number; refused", recordId.szID);
            return true;
        }
        if (m_pEqp) {
            m_pEqp->shieldEnergy = shield;
            m_pEqp->hullLeft = hull;
        }
        damagedParts = mask;
        break;
    }
    case kGliderEventKill: {
        SNameID id;
        if (!ReadGliderNameID(*stream, id)) return shortPayload();
        CMech* killer = !id.IsEmpty() && world ? world->FindMechByName(id) : nullptr;
        CMech::Kill(killer, m_pMech);
        if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderKill(this, 0);
        dead = true;
        break;
    }
    case kGliderEventRespawn:
        dead = true;
        respawnTimer = 0.0f;
        Respawn(0);
        break;
    case kGliderEventFinish: {
        float t;
        if (!stream->ReadChecked(t)) return shortPayload();
        if (!std::isfinite(t)) {
            RefuseNetRecord("CGliderObj::LoadNetData - finish time of '%s' is not a number; refused", recordId.szID);
            return true;
        }
        // A finish that comes again keeps the place it took.
        if (m_pMech && m_pMech->finished) return true;
        // A finish counts in a running race, on the race clock (a sender's clock runs a little
        // apart, never a race apart), at the end of the race's last lap.
        const bool running = world && world->m_fCountdown == 0.0f && world->m_fWorldTime > 0.0f;
        const bool inTime = t > 0.0f && world && t <= world->m_fWorldTime + kFinishClockSlack;
        const bool lastLap = world && GetLap() >= world->m_iLapCount;
        if (CWorld::StreamMode() == kNetLive && (!running || !inTime || !lastLap)) {
            RefuseNetRecord("CGliderObj::LoadNetData - finish of '%s' at %.3f s refused (race %s, clock %.3f s, lap %d "
                            "of %d)",
                            recordId.szID, static_cast<double>(t), running ? "running" : "not running",
                            world ? static_cast<double>(world->m_fWorldTime) : 0.0, GetLap(),
                            world ? world->m_iLapCount : 0);
            return true;
        }
        Finish(t);
        break;
    }
    case kGliderEventLeft:
        if (m_pMech) m_pMech->left = true;
        break;
    default:
        break;
    }
    return true;
    XCATCH("CGliderObj::LoadNetData")
}
