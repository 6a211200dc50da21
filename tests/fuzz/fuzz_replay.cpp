// libFuzzer target: a replay's "MAIN" entry from untrusted bytes: the entry check, the frame
// walk of the dump, the stream playing the recording the way the world reads it, and the world
// itself applying the mech and race records (no object list, so object records are skipped).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "game/ReplayFile.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("replay"), true);
    (void)logged;
    CMemoryStream entry;
    entry.AttachRead(data, static_cast<std::int32_t>(size));
    replay::SReplayHead head;
    std::string error;
    const std::uint8_t* recording = data;
    std::int32_t length = static_cast<std::int32_t>(size);
    if (replay::ReadReplayEntry(entry, head, &error)) {
        recording = head.pData;
        length = head.iLength;
    }
    std::vector<SReplayFrameInfo> frames;
    std::vector<SReplayRecordInfo> records;
    WalkReplayFrames(recording, length, frames, records, error);

    static CNetStream stream;
    stream.SetMode(kNetReplay);
    stream.SetRecording(recording, length);
    stream.Reset();
    CMemoryStream record;
    record.Reset(1000);
    for (int f = 0; f < 64 && !stream.IsEnd(); ++f) {
        stream.GetData(static_cast<float>(f));
        stream.GetFrameBuffer()->SetPosition(0);
        std::int32_t channel;
        SNetHeader header;
        while (stream.PeekData(&channel, 4)) {
            if (channel == 1) {
                std::uint8_t time[8];
                if (!stream.ReadData(time, 8)) break;
            } else if (channel == 0 || channel == 2) {
                if (!stream.LoadNetData(&header, &record)) break;
                std::int32_t first;
                record.ReadChecked(first);
            } else {
                break;
            }
        }
    }
    static CWorld world;
    const SWorldLinks saved = g_WorldLinks;
    g_WorldLinks.pStream = &stream;
    g_WorldLinks.pWorld = &world;
    stream.Reset();
    world.m_iLapCount = 3;
    for (int f = 0; f < 64 && !stream.IsEnd(); ++f) {
        world.m_fWorldTime = static_cast<float>(f);
        world.GetNetData();
    }
    world.SetDefaultState();  // the mechs the records added go
    g_WorldLinks = saved;
    return 0;
}
