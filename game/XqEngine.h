#pragma once
// CXqEngine: the game engine front that every race shares: the manager list, the world, the
// stream, the road engine, the track's music record. This holds the readers of a track
// archive's object block and music entry; the set-up (XqInit), LoadWorld and Release join it.
#include <cstdint>

#include "engine/MemoryStream.h"
#include "engine/NameID.h"

class IMainManager;

struct STimedMusic {
    SNameID id;
    float fLower = 0.0f;
    float fUpper = 0.0f;
    std::uint8_t bFlag = 0;
    std::int32_t iValueA = 0;
    std::int32_t iValueB = 0;
    std::int32_t aExtra[4] = {0, 0, 0, 0};
};
static_assert(sizeof(STimedMusic) == 72, "stored whole in format 257");

struct STrackMusic {
    static constexpr int kListSize = 10;
    static constexpr int kTimedSize = 20;
    SNameID first;
    SNameID second;
    SNameID list1[kListSize];
    std::int32_t iCount1 = 0;
    SNameID list2[kListSize];
    std::int32_t iCount2 = 0;
    STimedMusic timed[kTimedSize];
    std::int32_t iTimedCount = 0;
};

class CXqEngine {
public:
    static constexpr std::int32_t kCurrentObjectVersion = 18;

    // Reads an object block: each category's objects go to its manager; unknown categories
    // are skipped by their stored size. Every count and size is checked against the stream.
    bool LoadObjects(CMemoryStream& stream);
    // Format 257 (version 17) or 256 (version 16); false for any other or damaged data.
    static bool LoadMusicRecord(CMemoryStream& stream, STrackMusic& record, int format);

    IMainManager* m_pMainManager = nullptr;
    std::int32_t m_iObjectVersion = kCurrentObjectVersion;
    STrackMusic m_Music;
};
