// Local record tables in their sealed archive.
#include "game/Records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/Archive.h"
#include "engine/Log.h"
#include "engine/Seal.h"
#include "game/GameAccaunt.h"
#include "game/XqApp.h"
#include "objects/TrackManager.h"
#include "platform/WinFile.h"

namespace {

// Until a source is set there is no shared folder, and a records object has a path only through
// its override.
RecordsFolderFn g_RecordsFolder = nullptr;
constexpr std::int32_t kRawCapacity = 2500;
// More records than this in one table is damage, whatever its seal says.
constexpr std::int32_t kMaxTableRecords = 100000;

// Zero without a track list, which keeps the loops over tracks from reaching TrackListID.
int TrackListCount() { return GetTrackList() ? GetTrackList()->GetCount() : 0; }

// Uses the list without a test, so the index must lie below TrackListCount().
const char* TrackListID(int index) { return GetTrackList()->GetItem(index).id.szID; }

// Views the table's bytes as records. The caller checks the index first, and the pointer holds
// only until table.records is changed.
template <class T>
T* RecordAt(SRecordTable& table, int index) {
    return reinterpret_cast<T*>(table.records.data() + static_cast<size_t>(index) * sizeof(T));
}

void FillHeader(char* name32, std::uint8_t* guid16, std::uint8_t* reserved80, const char* profile,
                const std::uint8_t* guid) {
    std::memset(name32, 0, 32);
    // At most 31 characters go into the 32 cleared bytes, so a long name is cut and the last byte
    // stays zero.
    std::strncpy(name32, profile ? profile : "", 31);
    if (guid) std::memcpy(guid16, guid, 16);
    else std::memset(guid16, 0, 16);
    std::memset(reserved80, 0, 80);
}

// Records whose save found the file's lock held by another process past the wait: kept here
// (process-wide: the game makes a records object per use) and saved with the next save of the
// same file, or by CRecords::SavePendingRecords.
struct SPendingRecord {
    // The record file this entry is meant for; SavePendingLocked picks out its entries by
    // comparing this text.
    std::string path;
    // Tells which fields count: with true uRating and summary, with false track, iCategory, fValue
    // and stats.
    bool bChampionship = false;
    int iDifficulty = 0;
    SNameID track;
    int iCategory = 0;
    // The name and the guid are copies, because the record outlives the call that brought the
    // caller's pointers.
    std::string profile;
    std::uint8_t guid[16] = {};
    float fValue = 0.0f;
    STrackRecord stats{};
    std::uint32_t uRating = 0;
    SChampionshipSummary summary{};
};
// Guards g_Pending. It is held for work on the list alone and released before a record file is
// loaded or saved; functions that take it must not call each other while holding it, as the mutex
// is not recursive.
std::mutex g_PendingLock;
std::vector<SPendingRecord> g_Pending;

// Kept records of the shared file live in a file of the player's own folder, which no other
// user can lock or write: they survive the game's end and go into the table at the next save
// that gets the shared lock (the next start too). The file is a record file of its own, read
// by the same reader.
constexpr char kKeptFileName[] = "records.kept";

std::string SharedRecordsPath() {
    std::string folder;
    if (!g_RecordsFolder || !g_RecordsFolder(folder) || folder.empty()) return {};
    // No separator is put in, so the folder must come with its trailing one. The file name has to
    // equal the default m_sFileName, because KeptPathFor compares this path with the one from
    // GetFilePath.
    return folder + "records.rec";
}

// The kept file for records of this shared file; empty when they can only stay in memory.
std::string KeptPathFor(const std::string& path) {
    std::string folder;
    // The path must match the shared one exactly. The kept file's own path does not, so a records
    // object working on the kept file has no kept file of its own.
    if (path.empty() || path != SharedRecordsPath() || !GetProfileFolder(folder)) return {};
    return folder + kKeptFileName;
}

// The adders use this to choose their wait. The first record that meets a locked file waits the
// default time; while it is still waiting to be saved, later ones try the lock without any wait,
// so one long lock does not hold up the game again for each record.
bool HasPending(const std::string& path) {
    if (const std::string kept = KeptPathFor(path); !kept.empty() && platform::PathExists(kept)) return true;
    std::lock_guard<std::mutex> lock(g_PendingLock);
    for (const SPendingRecord& r : g_Pending)
        if (r.path == path) return true;
    return false;
}

int CountInMemory() {
    std::lock_guard<std::mutex> lock(g_PendingLock);
    return static_cast<int>(g_Pending.size());
}

}  // namespace

// Adds records to the kept file with the rules of the shared table (the ten best of a track,
// one championship record a player), so that it stays small however long the lock is held.
class CKeptRecords : public CRecords {
public:
    // With the path overridden, the inherited loading and saving work on the kept file instead of
    // the shared one.
    explicit CKeptRecords(const std::string& path) { SetFilePath(path); }
    bool Add(const SPendingRecord& r) {
        XTRY
            platform::CFileUpdateLock lock(GetFilePath());
            // The kept file is changed only under its own lock; on false, Keep puts the record in
            // memory instead.
            if (!lock.IsHeld()) return false;
            // A copy, because AddTrackRecordLocked may write the resolved id into its argument.
            // The Locked variants are called directly, since the lock is already taken and there
            // is nothing pending to merge here.
            SNameID track = r.track;
            return r.bChampionship
                       ? AddChampionshipRecordLocked(r.iDifficulty, r.profile.c_str(), r.guid, r.uRating, r.summary)
                       : AddTrackRecordLocked(r.iDifficulty, track, r.iCategory, r.profile.c_str(), r.guid, r.fValue,
                                              r.stats);
        XCATCH("CKeptRecords::Add")
    }
};

namespace {

// Tries the kept file first and falls back to memory. A record in g_Pending lasts no longer than
// the process, while one in the kept file is found again at the next start.
void Keep(SPendingRecord record) {
    if (const std::string kept = KeptPathFor(record.path); !kept.empty() && CKeptRecords(kept).Add(record)) {
        g_Log.Error("CRecords: the record file %s is locked by another program; the record is kept in %s and saved later",
                    record.path.c_str(), kept.c_str());
        return;
    }
    g_Log.Error("CRecords: the record file %s is locked by another program; the record is kept and saved later",
                record.path.c_str());
    std::lock_guard<std::mutex> lock(g_PendingLock);
    g_Pending.push_back(std::move(record));
}

void CopyGuid(std::uint8_t* out, const std::uint8_t* guid) {
    if (guid) std::memcpy(out, guid, 16);
    else std::memset(out, 0, 16);
}

}  // namespace

void SetRecordsFolderSource(RecordsFolderFn source) { g_RecordsFolder = source; }

IInterface* CreateRecords() { return new CRecords(); }

CRecords::CRecords()
    : m_sFileName("records.rec"),
      m_iCurrentCategory(0),
      m_iCurrentDifficulty(0),
      m_bBusy(false),
      m_DefaultTrack{},
      m_DefaultChamp{} {
    // The order fixes the category numbers that AddRaceRecord passes: 0 ranks the value also
    // stored as fBestLap, 1 the computed kill figure and 2 the rating.
    const char* names[kCategories] = {"INT_RECORDS_TYPE_TIME", "INT_RECORDS_TYPE_KILLED", "INT_RECORDS_TYPE_SCORE"};
    // The columns are bHigherIsBetter, bSecond and bThird. The first steers the sorting in
    // AddTrackRecordLocked: category 0 puts small values first, the other two large ones.
    const std::uint8_t flags[kCategories][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 1}};
    for (int i = 0; i < kCategories; ++i) {
        m_Types[i].name = MakeNameID(names[i]);
        m_Types[i].bHigherIsBetter = flags[i][0];
        m_Types[i].bSecond = flags[i][1];
        m_Types[i].bThird = flags[i][2];
    }
    m_DefaultTrack.idConfig = SNameID();
}

// The override wins over the shared folder. An empty result means there is no record file: LoadAll
// and SaveAll then return false, and the Open methods show an empty table where they would have
// read the file.
std::string CRecords::GetFilePath() const {
    if (!m_sFileOverride.empty()) return m_sFileOverride;
    std::string folder;
    if (!g_RecordsFolder || !g_RecordsFolder(folder) || folder.empty()) return {};
    return folder + m_sFileName;
}

// Difficulty 2 gives "ChampionshipRecords2". The name is the key in the archive, so with another
// format the tables already saved would not be found.
std::string CRecords::ChampionshipEntryName(int difficulty) {
    char name[64];
    std::snprintf(name, sizeof(name), "ChampionshipRecords%d", difficulty);
    return name;
}

// Difficulty 1, category 2 and a track "abc" give "D1_C2_abc_Rec". Reading and writing both build
// the key here, so they stay in agreement.
std::string CRecords::TrackEntryName(int difficulty, int category, const char* track) {
    char name[80];
    std::snprintf(name, sizeof(name), "D%d_C%d_%s_Rec", difficulty, category, track);
    return name;
}

// Opens the sealed bytes in table.raw into table.records. They hold a 4-byte length n and then n
// sealed bytes: a 4-byte count, the records and a 4-byte checksum of everything before it. On any
// mismatch the records stay empty and the result is false.
bool CRecords::DecodeTable(SRecordTable& table, int recordSize) {
    table.records.clear();
    // Set before the checks, so a damaged table counts as decoded and empty: it is not tried
    // again, and the next SaveAll writes an empty table in its place.
    table.bLoaded = table.bDecoded = true;
    CMemoryStream& raw = table.raw;
    std::int32_t stored = raw.GetEnd();
    std::int32_t n = 0;
    if (stored < 4) return false;
    std::memcpy(&n, raw.GetData(), 4);
    // n comes from the file, so it is checked before it sizes a buffer: it must have room for the
    // checksum and must not reach past the stored bytes.
    if (n < 4 || n > stored - 4) return false;
    // The unsealing works on a copy, so table.raw keeps the bytes as they were read.
    std::vector<std::uint8_t> plain(raw.GetData() + 4, raw.GetData() + 4 + n);
    SealCrypt(n, plain.data());
    std::uint32_t crc;
    std::memcpy(&crc, plain.data() + n - 4, 4);
    if (Crc32(n - 4, plain.data()) != crc) {
        g_Log.Error("CRecords: a record table failed its seal and reads as empty");
        return false;
    }
    std::int32_t count = 0;
    // A length from 4 to 7 can carry a matching checksum and still has no room for the count.
    if (n < 8) return false;
    std::memcpy(&count, plain.data(), 4);
    // The size must fit exactly: 3 records of 100 bytes need n = 308, the 300 bytes plus count and
    // checksum. The product is formed in 64 bits, so a large count cannot wrap round to a matching
    // size.
    if (count < 0 || count > kMaxTableRecords ||
        static_cast<std::int64_t>(count) * recordSize != static_cast<std::int64_t>(n) - 8) {
        g_Log.Error("CRecords: a record table holds %d records in %d bytes and reads as empty", count, n);
        return false;
    }
    table.records.assign(plain.begin() + 4, plain.begin() + 4 + static_cast<std::ptrdiff_t>(count) * recordSize);
    return true;
}

// Writes the layout that DecodeTable reads. Three records of 100 bytes make a body of 300, n = 308
// and a stream of 312 bytes, with the length in front left unsealed so that the reader knows how
// much to unseal.
void CRecords::EncodeTable(const SRecordTable& table, int recordSize, CMemoryStream& out) {
    std::int32_t count = table.GetCount(recordSize);
    std::int32_t body = static_cast<std::int32_t>(table.records.size());
    std::int32_t n = 4 + body + 4;
    std::vector<std::uint8_t> sealed(static_cast<size_t>(n));
    std::memcpy(sealed.data(), &count, 4);
    // Skipped for an empty table, whose vector may have no buffer to copy from.
    if (body) std::memcpy(sealed.data() + 4, table.records.data(), static_cast<size_t>(body));
    // Taken over the plain count and records and stored before the sealing, because DecodeTable
    // unseals first and checks afterwards.
    std::uint32_t crc = Crc32(4 + body, sealed.data());
    std::memcpy(sealed.data() + 4 + body, &crc, 4);
    SealCrypt(n, sealed.data());
    out.Reset(n + 4);
    out.Write(&n, 4);
    out.Write(sealed.data(), n);
}

namespace {

// Reads one entry raw into its table: loaded, not yet decoded. A missing entry leaves the
// table empty, loaded and decoded.
void ReadRaw(CArchive& archive, SRecordTable& table, const std::string& entry) {
    SNameID name = MakeNameID(entry.c_str());
    table.records.clear();
    table.bLoaded = true;
    table.raw.Reset(kRawCapacity);
    if (archive.IsEntry(name) && archive.ReadEntry(name, table.raw)) {
        table.raw.SetEnd(table.raw.GetEnd());
        // Decoding waits until somebody needs the records, so adding one record does not unseal
        // all the other tables.
        table.bDecoded = false;
        return;
    }
    table.raw.Reset(0);
    table.raw.SetEnd(0);
    table.bDecoded = true;
}

// The table is marked decoded, so SaveAll encodes it as a proper table of zero records instead of
// copying an empty raw stream.
void EmptyTable(SRecordTable& table) {
    table.records.clear();
    table.raw.Reset(0);
    table.raw.SetEnd(0);
    table.bLoaded = table.bDecoded = true;
}

}  // namespace

// Replaces what this object holds with the file's present contents. The adders call it under the
// file lock, so that their change goes on top of what other games have saved. An archive that does
// not open counts as empty and still gives true, which lets the first record create the file; a
// missing path gives false.
bool CRecords::LoadAll() {
    XTRY
        std::string path = GetFilePath();
        if (path.empty()) return false;
        // Tracks beyond kTrackSlots have no tables. Without a track list the number is 0, and just
        // the championship tables are read.
        int tracks = std::min(TrackListCount(), kTrackSlots);
        CArchive archive;
        if (!archive.Open(path.c_str())) {
            archive.Close();
            for (auto& t : m_Champ) EmptyTable(t);
            for (auto& d : m_Tracks)
                for (auto& c : d)
                    for (auto& t : c) EmptyTable(t);
            return true;
        }
        for (int d = 0; d < kDifficulties; ++d) {
            ReadRaw(archive, m_Champ[d], ChampionshipEntryName(d));
            // Entries are found by the track's id text and not by its slot, so tables stay with
            // their tracks when the track list changes its order.
            for (int c = 0; c < kCategories; ++c)
                for (int t = 0; t < tracks; ++t) ReadRaw(archive, m_Tracks[d][c][t], TrackEntryName(d, c, TrackListID(t)));
        }
        archive.Close();
        return true;
    XCATCH("CRecords::LoadAll")
}

// Writes the whole archive anew from this object's tables. It therefore has to follow LoadAll
// under the same lock; with older contents in memory it would replace records that another game
// has added since.
bool CRecords::SaveAll() {
    XTRY
        std::string path = GetFilePath();
        if (path.empty()) return false;
        int tracks = std::min(TrackListCount(), kTrackSlots);
        CArchive archive;
        if (!archive.Create(path.c_str())) {
            archive.Close();
            g_Log.Error("CRecords::SaveAll Can`t create the record file");
            return false;
        }
        auto write = [&](SRecordTable& table, const std::string& entry, int recordSize) {
            CMemoryStream out;
            if (table.bDecoded) {
                EncodeTable(table, recordSize, out);
            } else {
                // A table never decoded goes back exactly as it was read.
                std::int32_t n = table.raw.GetEnd();
                out.Reset(n > 0 ? n : 1);
                if (n > 0) out.Write(table.raw.GetData(), n);
            }
            archive.WriteEntry(MakeNameID(entry.c_str()), out);
        };
        for (int d = 0; d < kDifficulties; ++d) {
            write(m_Champ[d], ChampionshipEntryName(d), sizeof(SChampionshipRecord));
            for (int c = 0; c < kCategories; ++c)
                for (int t = 0; t < tracks; ++t) write(m_Tracks[d][c][t], TrackEntryName(d, c, TrackListID(t)), sizeof(STrackRecord));
        }
        // The result reaches the adders' callers, and SaveKeptFileLocked relies on it to decide
        // whether a record may leave the kept file.
        if (!archive.Close()) {
            g_Log.Error("CRecords::SaveAll Can`t write the record file; the previous one is kept");
            return false;
        }
        SetFileAttributesA(path.c_str(), GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
        return true;
    XCATCH("CRecords::SaveAll")
}

// Gives the track's index into m_Tracks, or -1. An id of -2 is first looked up in the track list,
// which may change the caller's track; other ids are taken as they are. Without a track list, for
// a negative id and for one past the last slot there is no table.
int CRecords::TrackSlot(SNameID& track) {
    CTrackManager* list = GetTrackList();
    if (!list) return -1;
    if (track.iID == -2) list->ResolveID(track);
    if (track.iID < 0) return -1;
    if (track.iID >= kTrackSlots) {
        g_Log.Error("CRecords: track '%s' lies beyond the %d tracks that have record tables", track.szID, kTrackSlots);
        return -1;
    }
    return track.iID;
}

// Reads just this difficulty's table and makes the difficulty current for the count and get
// methods, which have to be called after it. A file that cannot be opened shows as an empty table
// and still gives true.
bool CRecords::OpenChampionshipRecords(int difficulty, bool reload) {
    XTRY
        if (difficulty < 0 || difficulty >= kDifficulties) return false;
        m_bBusy = true;
        m_iCurrentDifficulty = difficulty;
        SRecordTable& table = m_Champ[difficulty];
        // Without reload, a decoded table is served from memory. One that LoadAll left raw is read
        // from the file again.
        if (reload || !table.bLoaded || !table.bDecoded) {
            std::string path = GetFilePath();
            CArchive archive;
            if (!path.empty() && archive.Open(path.c_str())) {
                ReadRaw(archive, table, ChampionshipEntryName(difficulty));
                if (!table.bDecoded) DecodeTable(table, sizeof(SChampionshipRecord));
            } else {
                EmptyTable(table);
            }
            archive.Close();
        }
        m_bBusy = false;
        return true;
    XCATCH("CRecords::OpenChampionshipRecords")
}

int CRecords::GetChampionshipRecordCount() { return m_Champ[m_iCurrentDifficulty].GetCount(sizeof(SChampionshipRecord)); }

// A bad index gives the default record. A reference to a real one points into the table's bytes,
// so it must not be used after the table is reloaded or changed.
const SChampionshipRecord& CRecords::GetChampionshipRecord(int index) {
    SRecordTable& table = m_Champ[m_iCurrentDifficulty];
    if (index < 0 || index >= table.GetCount(sizeof(SChampionshipRecord))) return m_DefaultChamp;
    return *RecordAt<SChampionshipRecord>(table, index);
}

bool CRecords::OpenTrackRecords(int difficulty, SNameID& track, int category, bool reload) {
    XTRY
        if (difficulty < 0 || difficulty >= kDifficulties || category < 0 || category >= kCategories) return false;
        m_bBusy = true;
        m_iCurrentDifficulty = difficulty;
        m_iCurrentCategory = category;
        // Stored before the slot is known to be good, which is why CurrentTrackTable checks the id
        // once more.
        m_CurrentTrack = track;
        int slot = TrackSlot(m_CurrentTrack);
        // Hands the looked-up id back, so the caller's next call need not look it up again.
        track.iID = m_CurrentTrack.iID;
        if (slot < 0) {
            m_bBusy = false;
            return false;
        }
        SRecordTable& table = m_Tracks[difficulty][category][slot];
        if (reload || !table.bLoaded || !table.bDecoded) {
            std::string path = GetFilePath();
            CArchive archive;
            if (!path.empty() && archive.Open(path.c_str())) {
                ReadRaw(archive, table, TrackEntryName(difficulty, category, m_CurrentTrack.szID));
                if (!table.bDecoded) DecodeTable(table, sizeof(STrackRecord));
            } else {
                EmptyTable(table);
            }
            archive.Close();
        }
        m_bBusy = false;
        return true;
    XCATCH("CRecords::OpenTrackRecords")
}

// Gives null for an id outside 0 to kTrackSlots - 1; the count is then 0 and GetTrackRecord
// returns the default record.
SRecordTable* CRecords::CurrentTrackTable() {
    int slot = m_CurrentTrack.iID;
    if (slot < 0 || slot >= kTrackSlots) return nullptr;
    return &m_Tracks[m_iCurrentDifficulty][m_iCurrentCategory][slot];
}

int CRecords::GetTrackRecordCount() {
    SRecordTable* table = CurrentTrackTable();
    return table ? table->GetCount(sizeof(STrackRecord)) : 0;
}

// As with championship records, the reference is good only until the table changes.
const STrackRecord& CRecords::GetTrackRecord(int index) {
    SRecordTable* table = CurrentTrackTable();
    if (!table || index < 0 || index >= table->GetCount(sizeof(STrackRecord))) return m_DefaultTrack;
    return *RecordAt<STrackRecord>(*table, index);
}

// Takes the file lock, merges waiting records and then adds this one. When the lock stays busy the
// record goes to Keep, and true then means accepted, not yet written to the table.
bool CRecords::AddChampionshipRecord(int difficulty, const char* profile, const std::uint8_t* guid,
                                     std::uint32_t rating, const SChampionshipSummary& summary) {
    XTRY
        if (difficulty < 0 || difficulty >= kDifficulties) return false;
        // Another game may add to the same file: its load-modify-save waits for this one, a
        // while; a race frame never waits longer, the record is kept instead.
        const std::string path = GetFilePath();
        platform::CFileUpdateLock lock(path, HasPending(path) ? 0 : platform::CFileUpdateLock::kDefaultWaitMs);
        if (lock.IsBusy()) {
            SPendingRecord r;
            r.path = path;
            r.bChampionship = true;
            r.iDifficulty = difficulty;
            r.profile = profile ? profile : "";
            CopyGuid(r.guid, guid);
            r.uRating = rating;
            r.summary = summary;
            Keep(std::move(r));
            return true;
        }
        // Waiting records go in before the new one, because a later championship record replaces
        // an earlier one with the same guid.
        SavePendingLocked();
        return AddChampionshipRecordLocked(difficulty, profile, guid, rating, summary);
    XCATCH("CRecords::AddChampionshipRecord")
}

// The caller must hold the file's lock and must have checked the difficulty, which is used as an
// index without a test.
bool CRecords::AddChampionshipRecordLocked(int difficulty, const char* profile, const std::uint8_t* guid,
                                           std::uint32_t rating, const SChampionshipSummary& summary) {
    XTRY
        if (!LoadAll()) return false;
        SRecordTable& table = m_Champ[difficulty];
        if (!table.bDecoded) DecodeTable(table, sizeof(SChampionshipRecord));
        // Works on a typed copy, so that whole records can be removed and inserted; the bytes go
        // back into the table at the end.
        std::vector<SChampionshipRecord> records(static_cast<size_t>(table.GetCount(sizeof(SChampionshipRecord))));
        if (!records.empty()) std::memcpy(records.data(), table.records.data(), table.records.size());
        std::uint8_t key[16] = {};
        if (guid) std::memcpy(key, guid, 16);
        // One record for each guid: the old one goes whatever its rating, so a lower new rating
        // replaces a higher old one.
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&](const SChampionshipRecord& r) { return std::memcmp(r.guid, key, 16) == 0; }),
                      records.end());
        // Passes just the strictly higher ratings, so a new record stands before older equal ones:
        // 50 added to 70, 50, 30 lands at index 1.
        size_t position = 0;
        while (position < records.size() && records[position].uRating > rating) ++position;
        SChampionshipRecord record{};
        FillHeader(record.szName, record.guid, record.reserved, profile, key);
        record.uRating = rating;
        // The length is that of the record's field, so SChampionshipSummary must be at least as
        // large.
        std::memcpy(record.summary, &summary, sizeof(record.summary));
        // The first element serves as the uploaded mark that MarkUploadedChamp sets, so a new
        // record starts without it, whatever the summary held there.
        record.summary[0] = 0;
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(position), record);
        table.records.assign(reinterpret_cast<const std::uint8_t*>(records.data()),
                             reinterpret_cast<const std::uint8_t*>(records.data() + records.size()));
        return SaveAll();
    XCATCH("CRecords::AddChampionshipRecordLocked")
}

bool CRecords::AddTrackRecord(int difficulty, SNameID& track, int category, const char* profile,
                              const std::uint8_t* guid, float value, const STrackRecord& stats) {
    XTRY
        if (category < 0 || category >= kCategories) {
            g_Log.Error("Error: CRecords::AddTrackRecord - CategoryID is unknown");
            return false;
        }
        // Zero counts as no result. In category 0, where small values lead, it would otherwise
        // take first place.
        if (value == 0.0f || difficulty < 0 || difficulty >= kDifficulties) return false;
        const std::string path = GetFilePath();
        platform::CFileUpdateLock lock(path, HasPending(path) ? 0 : platform::CFileUpdateLock::kDefaultWaitMs);
        if (lock.IsBusy()) {
            SPendingRecord r;
            r.path = path;
            r.iDifficulty = difficulty;
            // Kept together with its text, so the id can still be looked up when the record is
            // saved later.
            r.track = track;
            r.iCategory = category;
            r.profile = profile ? profile : "";
            CopyGuid(r.guid, guid);
            r.fValue = value;
            r.stats = stats;
            Keep(std::move(r));
            return true;
        }
        SavePendingLocked();
        return AddTrackRecordLocked(difficulty, track, category, profile, guid, value, stats);
    XCATCH("CRecords::AddTrackRecord")
}

// Needs the file's lock, and a difficulty and category already checked. Besides a failed load or
// save, an unknown track gives false.
bool CRecords::AddTrackRecordLocked(int difficulty, SNameID& track, int category, const char* profile,
                                    const std::uint8_t* guid, float value, const STrackRecord& stats) {
    XTRY
        if (!LoadAll()) return false;
        int slot = TrackSlot(track);
        if (slot < 0) {
            g_Log.Error("Error: CRecords::AddTrackRecord - Track is unknown");
            return false;
        }
        SRecordTable& table = m_Tracks[difficulty][category][slot];
        if (!table.bDecoded) DecodeTable(table, sizeof(STrackRecord));
        std::vector<STrackRecord> records(static_cast<size_t>(table.GetCount(sizeof(STrackRecord))));
        if (!records.empty()) std::memcpy(records.data(), table.records.data(), table.records.size());
        bool higher = m_Types[category].bHigherIsBetter != 0;
        size_t position = 0;
        // The comparison is strict, so an equal value goes before the older one. In category 0, 62
        // added to 60, 62, 65 gets index 1.
        while (position < records.size() &&
               (higher ? records[position].fValue > value : records[position].fValue < value))
            ++position;
        // Not making the table is a success and not a failure: SaveKeptFileLocked may then drop
        // the record instead of trying it again for ever.
        if (position >= static_cast<size_t>(kMaxTrackRecords)) return true;
        // The statistics are taken over whole; then the header, the value and the upload mark are
        // set. A complete record from the kept file can thus be passed as its own stats.
        STrackRecord record = stats;
        FillHeader(record.szName, record.guid, record.reserved, profile, guid);
        record.fValue = value;
        record.bUploaded = 0;
        std::memset(record.reserved2, 0, sizeof(record.reserved2));
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(position), record);
        // The insertion can push the table past its limit; what is cut off at the end are the
        // worst records.
        if (records.size() > static_cast<size_t>(kMaxTrackRecords)) records.resize(kMaxTrackRecords);
        table.records.assign(reinterpret_cast<const std::uint8_t*>(records.data()),
                             reinterpret_cast<const std::uint8_t*>(records.data() + records.size()));
        return SaveAll();
    XCATCH("CRecords::AddTrackRecordLocked")
}

int CRecords::RaceAccuracy(const SMechStat& s) {
    auto part = [](std::int32_t a, std::int32_t b) { return b == 0 ? 0.0 : std::min(1.0, static_cast<double>(a) / b); };
    return static_cast<int>((0.4 * part(s.s9, s.s8) + 0.35 * part(s.s13, s.s12) + 0.25 * part(s.s11, s.s10)) * 100.0);
}

bool CRecords::AddRaceRecord(SNameID& track, const SMechStat& s, const SNameID& config, const char* name,
                             const std::uint8_t* guid) {
    XTRY
        STrackRecord stats{};
        int accuracy = RaceAccuracy(s);
        stats.idConfig = config;
        stats.fBestLap = s.s0;
        // A zero s2 gives an average of 0 instead of a division by zero.
        stats.fAverageSpeed = s.s2 == 0 ? 0.0f : s.s3 / s.s2;
        stats.fMaxSpeed = s.s4;
        stats.iKills = s.s5;
        stats.iKnockedOut = s.s6;
        stats.iAccuracy = accuracy;
        stats.iRating = static_cast<std::int32_t>(s.s14);
        // The added ones keep the first divisor from being zero when s7 is 0, and the final 1 is
        // taken off again. With s5 = 3, s7 = 1, s6 = 1, s15 = 4 and an accuracy of 50 it is 4/2 +
        // 0.25 + 0.5 - 1 = 1.75.
        float killed = static_cast<float>(s.s5 + 1) / static_cast<float>(s.s7 + 1) +
                       (s.s15 == 0 ? 0.0f : static_cast<float>(s.s6) / static_cast<float>(s.s15)) +
                       static_cast<float>(accuracy) * 0.01f - 1.0f;
        int difficulty = g_iCurrentDifficulty;
        bool ok = AddTrackRecord(difficulty, track, 0, name, guid, s.s0, stats);
        // The call stands before "&& ok", so a failure in one category does not keep the record
        // out of the next. The result is true only when all three were accepted; a value of 0 in
        // one of them, such as a zero rating, makes it false.
        ok = AddTrackRecord(difficulty, track, 1, name, guid, killed, stats) && ok;
        ok = AddTrackRecord(difficulty, track, 2, name, guid, static_cast<float>(stats.iRating), stats) && ok;
        return ok;
    XCATCH("CRecords::AddRaceRecord")
}

bool CRecords::MarkUploadedTrack(int index) {
    XTRY
        platform::CFileUpdateLock lock(GetFilePath());
        if (lock.IsBusy()) return false;  // marked again at the next upload
        SavePendingLocked();
        if (!LoadAll()) return false;
        SRecordTable* table = CurrentTrackTable();
        if (!table) return false;
        // LoadAll left the table raw. The mark has to go into the decoded records, since SaveAll
        // copies a raw table back without looking at them.
        if (!table->bDecoded) DecodeTable(*table, sizeof(STrackRecord));
        if (index < 0 || index >= table->GetCount(sizeof(STrackRecord))) return false;
        RecordAt<STrackRecord>(*table, index)->bUploaded = 1;
        return SaveAll();
    XCATCH("CRecords::MarkUploadedTrack")
}

bool CRecords::MarkUploadedChamp(int index) {
    XTRY
        platform::CFileUpdateLock lock(GetFilePath());
        if (lock.IsBusy()) return false;  // marked again at the next upload
        SavePendingLocked();
        if (!LoadAll()) return false;
        SRecordTable& table = m_Champ[m_iCurrentDifficulty];
        if (!table.bDecoded) DecodeTable(table, sizeof(SChampionshipRecord));
        if (index < 0 || index >= table.GetCount(sizeof(SChampionshipRecord))) return false;
        // Championship records carry their uploaded mark in the first summary element, where track
        // records have a field for it.
        RecordAt<SChampionshipRecord>(table, index)->summary[0] = 1;
        return SaveAll();
    XCATCH("CRecords::MarkUploadedChamp")
}

// Moves the waiting records for this object's file into it, first those in memory, then those in
// the kept file. The caller must already hold the file's lock, as the Locked adders used here take
// none.
void CRecords::SavePendingLocked() {
    XTRY
        const std::string path = GetFilePath();
        std::vector<SPendingRecord> mine;
        {
            std::lock_guard<std::mutex> lock(g_PendingLock);
            // Sorts this file's records to the back, with both groups keeping their order: from
            // A1, B1, A2 the call for file A takes A1, A2 and leaves B1. The order matters because
            // a later championship record replaces an earlier one. They leave the list here so
            // that the saving runs without the mutex.
            auto other = std::stable_partition(g_Pending.begin(), g_Pending.end(),
                                               [&](const SPendingRecord& r) { return r.path != path; });
            mine.assign(std::make_move_iterator(other), std::make_move_iterator(g_Pending.end()));
            g_Pending.erase(other, g_Pending.end());
        }
        for (SPendingRecord& r : mine) {
            if (r.bChampionship)
                AddChampionshipRecordLocked(r.iDifficulty, r.profile.c_str(), r.guid, r.uRating, r.summary);
            else
                AddTrackRecordLocked(r.iDifficulty, r.track, r.iCategory, r.profile.c_str(), r.guid, r.fValue, r.stats);
        }
        SaveKeptFileLocked();
    XCATCH("CRecords::SavePendingLocked")
}

void CRecords::SaveKeptFileLocked() {
    XTRY
        const std::string keptPath = KeptPathFor(GetFilePath());
        // The path is empty when this object works on a file other than the shared one, so there
        // is nothing to fetch.
        if (keptPath.empty() || !platform::PathExists(keptPath)) return;
        // Another game of this player may be adding to it: then it waits for the next save.
        platform::CFileUpdateLock keptLock(keptPath, 0);
        // The lock must really be held, because the kept file is deleted or rewritten below.
        if (!keptLock.IsHeld()) return;
        CRecords kept;
        kept.SetFilePath(keptPath);
        // The loops below go by record counts, and a table still raw has no records to count: it
        // would pass for empty and be lost when the file is deleted.
        if (!kept.LoadDecoded()) return;
        // A record goes out of the kept file only once it is in the shared one: a failed save
        // leaves it for the next try, and none is added twice.
        bool saved = true;
        for (int d = 0; d < kDifficulties && saved; ++d) {
            SRecordTable& champ = kept.m_Champ[d];
            // Takes the first record each time and removes it after a successful save, so what is
            // left in the table is what still has to be saved.
            while (saved && champ.GetCount(sizeof(SChampionshipRecord)) > 0) {
                SChampionshipRecord r;
                std::memcpy(&r, champ.records.data(), sizeof(r));
                SChampionshipSummary summary{};
                // Copies no more than the smaller of the two sizes; anything beyond it stays zero.
                std::memcpy(&summary, r.summary, std::min(sizeof(summary), sizeof(r.summary)));
                saved = AddChampionshipRecordLocked(d, r.szName, r.guid, r.uRating, summary);
                if (saved) champ.records.erase(champ.records.begin(), champ.records.begin() + sizeof(r));
            }
            // These loops do not test saved themselves. After a failure the inner while stops at
            // once, and they run out without touching the remaining tables.
            for (int c = 0; c < kCategories; ++c)
                for (int t = 0; t < std::min(TrackListCount(), kTrackSlots); ++t) {
                    SRecordTable& table = kept.m_Tracks[d][c][t];
                    while (saved && table.GetCount(sizeof(STrackRecord)) > 0) {
                        STrackRecord r;
                        std::memcpy(&r, table.records.data(), sizeof(r));
                        SNameID track = MakeNameID(TrackListID(t));
                        // The record serves as its own statistics; the adder rebuilds the header
                        // and clears the upload mark.
                        saved = AddTrackRecordLocked(d, track, c, r.szName, r.guid, r.fValue, r);
                        if (saved) table.records.erase(table.records.begin(), table.records.begin() + sizeof(r));
                    }
                }
        }
        if (saved) {
            // With the file gone, HasPending no longer finds it, and the next record may wait the
            // full time for the lock again.
            if (!DeleteFileA(keptPath.c_str())) g_Log.Error("CRecords Can`t remove %s", keptPath.c_str());
        } else {
            g_Log.Error("CRecords Can`t save the kept records into %s; they stay in %s", GetFilePath().c_str(),
                        keptPath.c_str());
            // Writes back the shortened tables, so that the records already moved are not added a
            // second time at the next try.
            kept.SaveAll();
        }
    XCATCH("CRecords::SaveKeptFileLocked")
}

// For callers that count or walk through the records of all tables. True tells that there was a
// path to load from; a damaged table is simply empty.
bool CRecords::LoadDecoded() {
    XTRY
        if (!LoadAll()) return false;
        for (auto& t : m_Champ)
            if (!t.bDecoded) DecodeTable(t, sizeof(SChampionshipRecord));
        for (auto& d : m_Tracks)
            for (auto& c : d)
                for (auto& t : c)
                    if (!t.bDecoded) DecodeTable(t, sizeof(STrackRecord));
        return true;
    XCATCH("CRecords::LoadDecoded")
}

// Tries each file that has waiting records once, with up to waitMs for its lock, and returns how
// many records still wait in memory and in the kept file together. inMemory, which may be null,
// receives just the first part, the records that would not outlast the process.
int CRecords::SavePendingRecords(int waitMs, int* inMemory) {
    XTRY
        std::set<std::string> paths;
        {
            std::lock_guard<std::mutex> lock(g_PendingLock);
            // The paths are gathered first and the mutex released, because SavePendingLocked takes
            // the same mutex. The set makes sure a file with several records is tried once.
            for (const SPendingRecord& r : g_Pending) paths.insert(r.path);
        }
        const std::string shared = SharedRecordsPath();
        const std::string keptPath = KeptPathFor(shared);
        // Kept records are reached through the shared file's path, from which SaveKeptFileLocked
        // finds them, so they are tried even with nothing in memory.
        if (!keptPath.empty() && platform::PathExists(keptPath)) paths.insert(shared);
        for (const std::string& path : paths) {
            CRecords records;
            records.SetFilePath(path);
            platform::CFileUpdateLock lock(path, waitMs);
            if (!lock.IsBusy()) records.SavePendingLocked();
        }
        int kept = CountInMemory();
        if (inMemory) *inMemory = kept;
        // Looked for again, because a successful save above has deleted the file.
        if (!keptPath.empty() && platform::PathExists(keptPath)) {
            CRecords file;
            file.SetFilePath(keptPath);
            if (file.LoadDecoded()) {
                for (auto& t : file.m_Champ) kept += t.GetCount(sizeof(SChampionshipRecord));
                for (auto& d : file.m_Tracks)
                    for (auto& c : d)
                        for (auto& t : c) kept += t.GetCount(sizeof(STrackRecord));
            }
        }
        return kept;
    XCATCH("CRecords::SavePendingRecords")
}

// An index out of range gets type 0, so the returned reference refers to a real entry in every
// case.
const SRecordType& CRecords::GetRecordType(int index) {
    return m_Types[index >= 0 && index < kCategories ? index : 0];
}
