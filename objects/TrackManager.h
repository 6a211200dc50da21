#pragma once
// The track list: one section per track in "Data\Locs\tracks.ini", kept in memory as records
// keyed by the section name, in file order.
#include <cstdint>
#include <string>

#include "engine/DefaultManager.h"

struct STrackInfo {
    char szFileName[260];   // the track's location file
    SNameID idModel;
    SNameID idTexMap;
    SNameID idTexMapPreview;
    SNameID idTexMapDisable;
    SNameID idTexMapLarge;
    std::int32_t iLaps;
    SNameID idDefaultWeather;  // left unresolved
    std::int32_t iTimeFlow;
};

class CTrackManager : public CDefaultManager {
public:
    CTrackManager();
    ~CTrackManager() override;
    SNameID GetGUID() override { return MakeGUID("CTrackManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    // Reads the file (below the base folder, through the file manager so packs count); false
    // only for a null path. A missing file gives an empty list.
    virtual bool Init(const char* path);

    STrackInfo* GetTrack(SNameID& id) { return static_cast<STrackInfo*>(GetData(id)); }
    STrackInfo* GetTrackAt(int index) { return static_cast<STrackInfo*>(m_Records.GetRecord(index)); }
    const std::string& GetPath() const { return m_sPath; }

private:
    using CDefaultManager::Init;
    STrackInfo m_DefaultRecord;
    CRecordTable m_Records;
    std::string m_sPath;
};

// The game's one track list (null until the engine set-up creates it).
CTrackManager* GetTrackList();
void SetTrackList(CTrackManager* list);
