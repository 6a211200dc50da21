// CGameObj's net messages: creation, deletion, activation, release, state and damage, in
// the stream a live race and a replay share.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/GameObj.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"

namespace {

// Size given to a fresh record buffer, far above what SaveNetData writes for one record: a
// creation takes 3 * 32 + 28 + 4 = 128 bytes, a state with a body 28 + 1 + 24 = 53.
constexpr int kNetBufferSize = 10240;
// Amount 4, point 12, kind 4, flag 1, source id 4, cause 4. SendDamage writes and LoadNetData
// reads the fields one by one in this order, so a change to the layout must be made in both and
// here.
constexpr int kDamageRecordSize = 29;

// False as soon as one of the n floats is NaN or infinite; LoadNetData asks it before stream
// values reach the transform or the body.
bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// An id longer than 31 characters is cut, and strnlen keeps the copy inside the buffer even when
// szID has no terminator.
void WriteText32(CMemoryStream& out, const SNameID& id) {
    char text[32] = {};  // always terminated, the rest zero
    std::memcpy(text, id.szID, strnlen(id.szID, sizeof(text) - 1));
    out.Write(text, 32);
}

// 28 bytes, position then rotation, which LoadNetData reads back in one go as an SPosQuat. The
// scale is not sent.
void WritePlacement(CMemoryStream& out, const D3DXMATRIX& m) {
    const SPosQuat pq = PlacementFromMatrix(m);
    out.Write(&pq.position, 12);
    out.Write(&pq.rotation, 16);
}

}  // namespace

SPosQuat PlacementFromMatrix(const D3DXMATRIX& world) {
    SPosQuat pq;
    pq.position = D3DXVECTOR3(world._41, world._42, world._43);
    // The quaternion of a scaled block rebuilds a wrong rotation: take the axes' lengths out.
    float M[3][3];
    for (int r = 0; r < 3; ++r) {
        const float len = std::sqrt(world.m[r][0] * world.m[r][0] + world.m[r][1] * world.m[r][1] +
                                    world.m[r][2] * world.m[r][2]);
        // An axis of zero length stays zero instead of dividing by zero.
        const float k = len > 0.0f ? 1.0f / len : 1.0f;
        for (int c = 0; c < 3; ++c) M[r][c] = world.m[r][c] * k;
    }
    D3DXQUATERNION& q = pq.rotation;
    const float t = M[0][0] + M[1][1] + M[2][2];
    // Each branch takes the root for the component that cannot be near zero there, so the division
    // by s stays stable. No rotation: t = 3, s = 2, w = 1, the rest 0. A half turn about x has the
    // diagonal 1, -1, -1: t = -1, so the next branch gives s = 2, x = 1, w = 0.
    if (t >= 0.0f) {
        const float s = std::sqrt(t + 1.0f), f = 0.5f / s;
        q.w = s / 2.0f;
        q.x = (M[2][1] - M[1][2]) * f;
        q.y = (M[0][2] - M[2][0]) * f;
        q.z = (M[1][0] - M[0][1]) * f;
    } else if (M[0][0] >= M[1][1] && M[0][0] >= M[2][2]) {
        const float s = std::sqrt(M[0][0] - (M[1][1] + M[2][2]) + 1.0f), f = 0.5f / s;
        q.x = s / 2.0f;
        q.y = (M[1][0] + M[0][1]) * f;
        q.z = (M[2][0] + M[0][2]) * f;
        q.w = (M[2][1] - M[1][2]) * f;
    } else if (M[1][1] >= M[2][2]) {
        const float s = std::sqrt(M[1][1] - (M[0][0] + M[2][2]) + 1.0f), f = 0.5f / s;
        q.y = s / 2.0f;
        q.z = (M[2][1] + M[1][2]) * f;
        q.x = (M[1][0] + M[0][1]) * f;
        q.w = (M[0][2] - M[2][0]) * f;
    } else {
        const float s = std::sqrt(M[2][2] - (M[1][1] + M[0][0]) + 1.0f), f = 0.5f / s;
        q.z = s / 2.0f;
        q.x = (M[2][0] + M[0][2]) * f;
        q.y = (M[2][1] + M[1][2]) * f;
        q.w = (M[1][0] - M[0][1]) * f;
    }
    return pq;
}

// Counterpart of PlacementFromMatrix: the rotation comes back with unit axes, and each axis row is
// then stretched by its own scale. The translation row is left alone.
void MatrixFromPlacement(D3DXMATRIX& out, const SPosQuat& placement, const D3DXVECTOR3& axisScale) {
    D3DXMatrixIdentity(&out);
    MatrixFromPosQuat(out, placement);
    const float scale[3] = {axisScale.x, axisScale.y, axisScale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] *= scale[r];
}

// Updates the ownership flags for the record kind, appends its payload to netBuffer and hands it
// to SendNetRecord. False means nothing went out; the flag changes made on the way stay.
bool CGameObj::SaveNetData(int kind, bool noSend, CMemoryStream* data) {
    XTRY
    const int mode = CWorld::StreamMode();
    INetStream* stream = g_WorldLinks.pStream;
    // An object that does not send its state writes nothing, so callers must set sendsState before
    // they call, as NetRegister and Damage do.
    if (!sendsState || mode == kNetReplay || mode == kNetOff) return false;
    if (!netBuffer) {
        netBuffer = new (std::nothrow) CMemoryStream();
        if (!netBuffer) return false;
        netBuffer->Reset(kNetBufferSize);
    }
    CMemoryStream& out = *netBuffer;
    // An id is taken once and then kept; without a stream it stays -1 and SendNetRecord drops the
    // record.
    auto takeNetId = [&] {
        if (netId == -1 && stream) netId = stream->NewNetID();
    };
    // In a live race an object that sends its state stays active; the former setting is put back
    // on release or deletion.
    auto holdActive = [&] {
        if (mode != kNetLive) return;
        savedAlwaysActive = alwaysActive;
        alwaysActive = true;
    };
    auto releaseActive = [&] {
        if (mode == kNetLive) alwaysActive = savedAlwaysActive;
    };
    switch (kind) {
    case 1: {
        sendsState = true;
        takeNetId();
        WriteText32(out, managerId);
        WriteText32(out, recordId);
        WriteText32(out, nameId);
        WritePlacement(out, transform.matrix);
        // -1 stands for no owner, and also for an owner that has no net id itself.
        const std::int32_t ownerNet = owner ? owner->netId : -1;
        out.Write(&ownerNet, 4);
        // The creation record already carries the placement, so a state record follows only once
        // the object has moved.
        lastSentMatrix = transform.matrix;
        holdActive();
        break;
    }
    case 2:
        sendsState = false;
        releaseActive();
        break;
    case 3:
        out.Write(&number, 4);
        sendsState = true;
        // An object another peer held and released is taken under an id of our own: its
        // records must carry the sender's prefix.
        if (netId != -1 && stream && mode == kNetLive && NetIDOwner(netId) != NetIDOwner(stream->GetNetIDPrefix()))
            netId = -1;
        takeNetId();
        out.Write(&number, 4);
        holdActive();
        break;
    case 4:
        remote = false;
        sendsState = false;
        releaseActive();
        break;
    case 5: {
        // Unchanged placements are not sent: bit for bit, so a placement that only looks equal
        // still goes.
        if (std::memcmp(&transform.matrix, &lastSentMatrix, sizeof(D3DXMATRIX)) == 0) return false;
        WritePlacement(out, transform.matrix);
        lastSentMatrix = transform.matrix;
        // Tells the reader whether 24 bytes of velocity and angular velocity follow.
        const std::uint8_t hasBody = body ? 1 : 0;
        out.Write(&hasBody, 1);
        if (body) {
            const D3DXVECTOR3 v = body->GetVelocity(), w = body->GetAngularVelocity();
            out.Write(&v, 12);
            out.Write(&w, 12);
        }
        break;
    }
    case 6:
        if (data && data->GetPosition() >= kDamageRecordSize) out.Write(data->GetData(), kDamageRecordSize);
        break;
    default:
        break;
    }
    // With noSend the bytes stay in netBuffer and its position is not rewound, so the next record
    // is appended behind them.
    return noSend || SendNetRecord(kind);
    XCATCH("CGameObj::SaveNetData")
}

// Puts a header before the buffered payload, passes both to the stream and empties the buffer for
// the next record.
bool CGameObj::SendNetRecord(int kind) {
    XTRY
    INetStream* stream = g_WorldLinks.pStream;
    if (!netBuffer) return false;
    CMemoryStream& out = *netBuffer;
    if (kind < 0 || netId == -1 || !stream) {
        // Rewinding drops the payload; otherwise it would be sent at the head of the next record.
        out.SetPosition(0);
        return false;
    }
    const SNetHeader header{0, kind, netId, stream->GetFrameCount()};
    stream->AddObjectData(&header, &out);
    // After a deletion or a release the object sends no more for now; SaveNetData allocates a new
    // buffer if it is registered again.
    if (kind == 2 || kind == 4) {
        delete netBuffer;
        netBuffer = nullptr;
    } else {
        out.SetPosition(0);
    }
    return true;
    XCATCH("CGameObj::SendNetRecord")
}

// A missing point travels as the origin and a missing source as -1, so the receiver can't tell
// them from a real origin or a source without an id.
void CGameObj::SendDamage(float amount, const D3DXVECTOR3* point, int kind, int flag, CGameObj* source, int cause) {
    CMemoryStream record;
    record.Reset(kDamageRecordSize);
    const D3DXVECTOR3 at = point ? *point : D3DXVECTOR3(0, 0, 0);
    const std::int32_t kind32 = kind, source32 = source ? source->netId : -1, cause32 = cause;
    const std::uint8_t flag8 = static_cast<std::uint8_t>(flag);
    record.Write(&amount, 4);
    record.Write(&at, 12);
    record.Write(&kind32, 4);
    record.Write(&flag8, 1);
    record.Write(&source32, 4);
    record.Write(&cause32, 4);
    SaveNetData(6, false, &record);
}

// Applies one record to this object. True means the record was taken in turn, not that it changed
// anything: refused payloads leave the switch with break and still move lastNetTime on.
bool CGameObj::LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) {
    XTRY
    if (!header || !stream) return false;
    switch (header->iKind) {
    case 2:
        Delete(true);
        break;
    case 4:
        // An object this machine has taken over in the meantime is not touched by the other side's
        // release.
        if (!sendsState) remote = false;
        break;
    case 5: {
        // A state older than the last record is dropped, or the object would jump back; one with
        // the same time still counts.
        if (time < lastNetTime) return false;
        SPosQuat pq;
        if (!stream->ReadChecked(&pq, 28)) {
            RefuseNetRecord("CGameObj::LoadNetData - state of '%s' too short", recordId.szID);
            break;
        }
        const float qlen = std::sqrt(pq.rotation.x * pq.rotation.x + pq.rotation.y * pq.rotation.y +
                                     pq.rotation.z * pq.rotation.z + pq.rotation.w * pq.rotation.w);
        // Finite components are not enough: 1e20 squared overflows a float, making the length
        // infinite, and a zero quaternion can't be normalized.
        if (Finite(&pq.position.x, 3) && Finite(&pq.rotation.x, 4) && std::isfinite(qlen) && qlen > 0.0f) {
            NormalizeQuaternion(pq.rotation);
            // The sender sends the bare rotation; the axes keep this machine's scale.
            D3DXVECTOR3 scale;
            float* s = &scale.x;
            for (int r = 0; r < 3; ++r) {
                const D3DXMATRIX& w = transform.matrix;
                const float len = std::sqrt(w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]);
                // An axis without a usable length gets scale 1, so that a broken local matrix is
                // not carried into the new one.
                s[r] = std::isfinite(len) && len > 0.0f ? len : 1.0f;
            }
            D3DXMATRIX m;
            MatrixFromPlacement(m, pq, scale);
            SetPosition(pq.position);
            transform.SetMatrix(&m._11, true);
            BuildGameTransform();
            // The body is moved along with the object; otherwise the simulation would go on from
            // the old place.
            if (body) body->SetScaledTransform(transform);
        } else {
            RefuseNetRecord("CGameObj::LoadNetData - state of '%s' is not a placement; dropped", recordId.szID);
        }
        // Read even after a refused placement, as its 28 bytes are already consumed. Each vector
        // is checked by itself, so a bad velocity does not cost the angular one.
        std::uint8_t hasBody = 0;
        if (stream->ReadChecked(hasBody) && hasBody == 1 && body) {
            D3DXVECTOR3 v, w;
            if (stream->ReadChecked(v) && Finite(&v.x, 3)) body->SetVelocity(v);
            if (stream->ReadChecked(w) && Finite(&w.x, 3)) body->SetAngularVelocity(w);
        }
        break;
    }
    case 6: {
        float amount;
        D3DXVECTOR3 point;
        std::int32_t kind, sourceId, cause;
        std::uint8_t flag;
        if (!stream->ReadChecked(amount) || !stream->ReadChecked(point) || !stream->ReadChecked(kind) ||
            !stream->ReadChecked(flag) || !stream->ReadChecked(sourceId) || !stream->ReadChecked(cause)) {
            RefuseNetRecord("CGameObj::LoadNetData - damage record of '%s' too short", recordId.szID);
            break;
        }
        if (!std::isfinite(amount) || !Finite(&point.x, 3)) {
            RefuseNetRecord("CGameObj::LoadNetData - damage of '%s' is not a number; refused", recordId.szID);
            break;
        }
        // No weapon heals: a negative amount would raise a shield or a hull past its own.
        if (amount < 0.0f) {
            RefuseNetRecord("CGameObj::LoadNetData - negative damage %g of '%s'; refused", static_cast<double>(amount),
                            recordId.szID);
            break;
        }
        // An id that finds no object leaves the source null, and the damage then counts as having
        // none.
        CGameObj* source = nullptr;
        if (sourceId != -1 && g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList())
            source = g_WorldLinks.pWorld->GetObjectList()->GetObjectByNetID(sourceId, SNameID(kAllObjectManager));
        // No hit of the source's weapons deals more (a collision, kind 9, is no weapon's).
        if (const float most = kind != 9 ? MaxNetHitOf(source) : -1.0f; most >= 0.0f && amount > most) {
            RefuseNetRecord("CGameObj::LoadNetData - damage %g of '%s' is more than its source's weapons deal (%g); "
                            "refused",
                            static_cast<double>(amount), recordId.szID, static_cast<double>(most));
            break;
        }
        // The last argument marks the damage as coming from the net: RouteDamage then applies it
        // here whatever the remote flags say.
        Damage(amount, &point, kind, flag, source, cause, true);
        break;
    }
    default:
        break;
    }
    lastNetTime = time;
    return true;
    XCATCH("CGameObj::LoadNetData")
}

// Makes this machine the sender of the object's state, announced as an activation (kind 3) or a
// creation (kind 1). Refused for an object already sent from here or driven elsewhere.
bool CGameObj::NetRegister(bool asActivation) {
    XTRY
    const int mode = CWorld::StreamMode();
    if (sendsState || remote || mode == kNetReplay || mode == kNetOff) return false;
    // Set before the call, because SaveNetData refuses an object that does not send.
    sendsState = true;
    SaveNetData(asActivation ? 3 : 1, false, nullptr);
    return true;
    XCATCH("CGameObj::NetRegister")
}
