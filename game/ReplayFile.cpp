// The replay file's one entry: writing, checking, loading into a fresh world, and the dump.
#include "game/ReplayFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/Archive.h"
#include "engine/Log.h"
#include "game/Tournament.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"

namespace replay {

std::int32_t RecordingLength(INetStream& stream) {
    CMemoryStream* buffer = stream.GetReplayBuffer();
    std::int32_t n = stream.GetFrameCount();
    // The stream's count serves as a byte length here. With count -1, write position 500 and
    // capacity 4096 the result is 500; a count of 5000 would be cut to 4096, so WriteReplayEntry
    // doesn't read beyond the buffer.
    if (n == 0 || n == -1) n = buffer->GetPosition();
    return std::clamp(n, 0, buffer->GetCapacity());
}

// The order of the writes is the file format: ReadReplayEntry reads the same fields in the same
// order, so a change here needs the same change there and a new kVersion. With 36-byte ids the
// head takes 4 + 4 + 3 * 36 + 4 = 120 bytes, so a 1000-byte recording makes an entry of 1120.
void WriteReplayEntry(CMemoryStream& out, const SNameID& config, const SNameID& mechName, const SNameID& track,
                      INetStream& stream) {
    const std::int32_t n = RecordingLength(stream);
    out.WriteValue(kVersion);
    out.WriteValue(kMagic);
    out.WriteValue(config);
    out.WriteValue(mechName);
    out.WriteValue(track);
    out.WriteValue(n);
    if (n) out.Write(stream.GetReplayBuffer()->GetData(), n);
}

bool ReadReplayEntry(CMemoryStream& in, SReplayHead& head, std::string* error) {
    auto fail = [error](const char* what) {
        if (error) *error = what;
        return false;
    };
    if (!in.ReadChecked(head.iVersion) || !in.ReadChecked(head.iMagic)) return fail("replay entry too short");
    if (head.iVersion != kVersion) return fail("unknown replay version");
    if (head.iMagic != kMagic) return fail("wrong replay magic");
    if (!in.ReadChecked(head.config) || !in.ReadChecked(head.mechName) || !in.ReadChecked(head.track) ||
        !in.ReadChecked(head.iLength))
        return fail("replay entry too short");
    // Bytes left over after the recording are accepted; only a negative length or one larger than
    // the remainder is refused, such as 501 with 500 bytes left.
    if (head.iLength < 0 || head.iLength > in.GetRemaining()) return fail("recording length past the entry");
    head.pData = in.GetData() + in.GetPosition();
    return true;
}

// The caller supplies entry because head.pData points into it after the return; the archive itself
// is closed before the data is checked.
bool LoadReplayFile(const char* path, CMemoryStream& entry, SReplayHead& head, std::string* error) {
    XTRY
    CArchive archive;
    const SNameID name(kEntry);
    if (!archive.Open(path)) {
        archive.Close();
        if (error) *error = std::string("can`t open ") + path;
        return false;
    }
    const bool read = archive.IsEntry(name) && archive.ReadEntry(name, entry);
    archive.Close();
    if (!read) {
        if (error) *error = "no readable MAIN entry";
        return false;
    }
    // ReadReplayEntry starts at the current position, so the entry is rewound first.
    entry.SetPosition(0);
    return ReadReplayEntry(entry, head, error);
    XCATCH("replay::LoadReplayFile")
}

void ReplaySaveToStream(CMemoryStream& out) {
    XTRY
    // The track as it is at the start of the call.
    const SNameID track = GetTournament() ? GetTournament()->m_CurrentTrack : SNameID();
    CWorld* world = g_WorldLinks.pWorld;
    INetStream* stream = g_WorldLinks.pStream;
    // Without a world or a stream nothing is written, not even a head. A missing player only
    // leaves the config and mech name as default ids.
    if (!world || !stream) return;
    CMech* player = world->GetPlayerMech();
    const SNameID config = player && player->GetMechEqp() ? player->GetMechEqp()->configId : SNameID();
    const SNameID mechName = player ? player->displayName : SNameID();
    WriteReplayEntry(out, config, mechName, track, *stream);
    XCATCH("CMWorld::ReplaySaveToStream")
}

bool ReplayLoadToStream(CMemoryStream& in, CWorld* (*recreateWorld)()) {
    XTRY
    SReplayHead head;
    std::string error;
    // Checked before anything changes: a refused replay leaves the world and stream alone.
    if (!ReadReplayEntry(in, head, &error)) {
        g_Log.Error("CMWorld::ReplayLoadToStream %s", error.c_str());
        return false;
    }
    INetStream* stream = g_WorldLinks.pStream;
    // Tested before recreateWorld runs, so the current world isn't replaced when there is no
    // stream to receive the recording.
    if (!stream || !recreateWorld) return false;
    CWorld* world = recreateWorld();
    if (!world) return false;
    world->NewPlayer(head.config);
    CMech* player = world->GetPlayerMech();
    if (CTournament* t = GetTournament()) {
        // The set-up takes the configuration the new mech really carries, not the one named in the
        // file; a mech without equipment leaves the set-up's former choice.
        if (player->GetMechEqp()) t->m_CurrentConfig = player->GetMechEqp()->configId;
        t->m_CurrentTrack = head.track;
    }
    player->displayName = head.mechName;
    player->name.iID = -2;
    CMemoryStream* buffer = stream->GetReplayBuffer();
    buffer->SetPosition(0);
    // Grow gets the shortfall, not the new size: 1500 bytes for a buffer of 1000 ask for 500 more.
    if (buffer->GetCapacity() < head.iLength) buffer->Grow(head.iLength - buffer->GetCapacity());
    if (head.iLength) buffer->Write(head.pData, head.iLength);
    // ReadReplayEntry stopped at the start of the recording, so the input is moved past it for
    // whoever reads on.
    in.SetPosition(in.GetPosition() + head.iLength);
    return true;
    XCATCH("CMWorld::ReplayLoadToStream")
}

bool DumpReplay(const char* path, bool withFrames, std::ostream& out, std::string* error) {
    CMemoryStream entry;
    SReplayHead head;
    if (!LoadReplayFile(path, entry, head, error)) return false;
    std::vector<SReplayFrameInfo> frames;
    std::vector<SReplayRecordInfo> records;
    std::string walkError;
    // The whole recording is walked before the first line is printed, so a damaged one gives an
    // error and no partial dump.
    if (!WalkReplayFrames(head.pData, head.iLength, frames, records, walkError)) {
        if (error) *error = walkError;
        return false;
    }
    char line[256];
    std::snprintf(line, sizeof(line), "replay version %d magic 0x%08X config \"%s\" mech \"%s\" track \"%s\" length %d\n",
                  head.iVersion, static_cast<unsigned>(head.iMagic), head.config.szID, head.mechName.szID,
                  head.track.szID, head.iLength);
    out << line;
    // front() and back() must not be called on an empty vector, so a recording without frames
    // reports both times as 0.
    const float first = frames.empty() ? 0.0f : frames.front().fTime;
    const float last = frames.empty() ? 0.0f : frames.back().fTime;
    std::snprintf(line, sizeof(line), "frames %d first %.3f last %.3f\n", static_cast<int>(frames.size()), first, last);
    out << line;
    std::map<std::pair<int, int>, std::pair<long long, long long>> byKind;  // count, bytes
    for (const SReplayRecordInfo& r : records) {
        // The first record of a pair creates its totals at zero. Two records of channel 1, kind 2
        // with 10 and 30 bytes give count 2, bytes 40; the map's order prints the lines by
        // channel, then kind.
        auto& k = byKind[{r.header.iChannel, r.header.iKind}];
        ++k.first;
        k.second += r.iLength;
    }
    for (const auto& [key, value] : byKind) {
        std::snprintf(line, sizeof(line), "records channel %d kind %d count %lld bytes %lld\n", key.first, key.second,
                      value.first, value.second);
        out << line;
    }
    if (!withFrames) return true;
    for (size_t i = 0; i < frames.size(); ++i) {
        const SReplayFrameInfo& f = frames[i];
        std::snprintf(line, sizeof(line), "frame %d time %.3f bytes %d\n", static_cast<int>(i), f.fTime, f.iBytes);
        out << line;
        // Frames hold no records themselves but a range in the shared list: first 4 and count 3
        // print records 4, 5 and 6, and a count of 0 prints none.
        for (int r = f.iFirstRecord; r < f.iFirstRecord + f.iRecordCount; ++r) {
            const SReplayRecordInfo& rec = records[r];
            std::snprintf(line, sizeof(line), "  channel %d kind %d id %d frame %d length %d\n", rec.header.iChannel,
                          rec.header.iKind, rec.header.iNetID, rec.header.iFrame, rec.iLength);
            out << line;
        }
    }
    return true;
}

}  // namespace replay
