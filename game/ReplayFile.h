#pragma once
// The replay file: an archive with one entry, "MAIN": version 1, magic 0x01000077, the
// player's glider configuration, the player's mech name and the track (36-byte ids), then
// int32 n and the n bytes of the stream's recording. The entry is checked whole before
// anything is changed, so a damaged replay leaves the world as it was.
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/MemoryStream.h"
#include "engine/NameID.h"

class CWorld;
class INetStream;

namespace replay {

inline constexpr std::int32_t kVersion = 1;
inline constexpr std::int32_t kMagic = 0x01000077;
inline constexpr const char* kEntry = "MAIN";

struct SReplayHead {
    std::int32_t iVersion = 0;
    std::int32_t iMagic = 0;
    SNameID config;
    SNameID mechName;
    SNameID track;
    std::int32_t iLength = 0;
    const std::uint8_t* pData = nullptr;  // into the entry's stream
};

// The bytes to save: the stream's recorded length, or, while recording (0, "not set", or -1)
// the recording's write position; never more than the buffer holds.
std::int32_t RecordingLength(INetStream& stream);
// Appends the entry data.
void WriteReplayEntry(CMemoryStream& out, const SNameID& config, const SNameID& mechName, const SNameID& track,
                      INetStream& stream);
// Reads and checks the entry data from the stream's position: version, magic, ids
// (terminated, looked up again) and a length that the entry holds.
bool ReadReplayEntry(CMemoryStream& in, SReplayHead& head, std::string* error);
// Reads the "MAIN" entry of a replay archive into entry and checks it.
bool LoadReplayFile(const char* path, CMemoryStream& entry, SReplayHead& head, std::string* error);

// The race glue's two steps: the player's ids and the current track out; and in: the entry
// checked, then a new world with that player, the set-up's track and glider, and the stream's
// recording. recreateWorld makes the fresh world (the game engine's).
void ReplaySaveToStream(CMemoryStream& out);
bool ReplayLoadToStream(CMemoryStream& in, CWorld* (*recreateWorld)());

// velkor-data --dump-replay: the head, the frame summary and per channel and kind the records;
// with frames, every frame and record. False with the error naming the frame when damaged.
bool DumpReplay(const char* path, bool frames, std::ostream& out, std::string* error);

}  // namespace replay
