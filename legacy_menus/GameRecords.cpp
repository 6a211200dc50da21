/*
 * Ranks results by score in three tables and stores all of them as one archive entry. An added
 * record is copied, its score computed from its numbers, and the copy inserted in descending order
 * by the table's Add. Loading parses the whole entry into scratch tables and replaces the real
 * ones only at the end, while a refresh loads a second object and merges the records this one
 * lacks. In each table only the first iCount records are valid, and the ranking relies on their
 * being sorted already.
 */
#include "legacy_menus/GameRecords.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Archive.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/NameID.h"

namespace {
const char* const kEntry = "GAME_RECORDS";

// Takes the sum in 64 bits, since adding several int32 parts can leave the int32 range.
std::int32_t Saturate(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

void ComputeGame(SLegacyRecord& r) {
    // The int64 first term widens the whole sum: two parts of 2147483647 plus 1 kill make
    // 4294967295, which is cut to 2147483647.
    r.iGameScore = Saturate(std::int64_t{ScoreFromFloat(r.fMaxSpeed)} + ScoreFromFloat(r.fMidSpeed) + r.iKills);
}
void ComputeTrack(SLegacyRecord& r) {
    r.iTrackScore = Saturate(std::int64_t{ScoreFromFloat(r.fBestLap)} + ScoreFromFloat(r.fBestRace) +
                             ScoreFromFloat(r.fMaxRoadSpeed) + ScoreFromFloat(r.fMidRoadSpeed));
}
}  // namespace

std::int32_t ScoreFromFloat(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and
    // for values out of range.
    if (std::isnan(value)) return 0;
    // As a float this limit rounds to 2147483648, so the test must be >= to keep that value from
    // the cast. Smaller values lose their fraction: 12.9 gives 12 and -12.9 gives -12.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void SLegacyRecord::Reset() { std::memset(this, 0, sizeof(*this)); }

// Name bytes after the terminator are ignored. The memcmp covers the 40 bytes from iGameScore up
// to szGlider, so the numeric fields must stay together between the two names; comparing bits
// makes 0.0 and -0.0 differ.
bool SLegacyRecord::IsEqual(const SLegacyRecord& o) const {
    return std::strncmp(szName, o.szName, sizeof(szName)) == 0 &&
           std::strncmp(szGlider, o.szGlider, sizeof(szGlider)) == 0 &&
           std::memcmp(&iGameScore, &o.iGameScore, offsetof(SLegacyRecord, szGlider) - offsetof(SLegacyRecord, iGameScore)) == 0;
}

const char* RecordTableName(int table) {
    switch (table) {
    case RT_GAME: return "game";
    case RT_TRACK: return "track";
    case RT_TOTAL: return "total";
    default: return "?";
    }
}

void SLegacyRecordTable::Reset() {
    for (SLegacyRecord& r : aRecords) r.Reset();
    iCount = 0;
}

int SLegacyRecordTable::Find(const SLegacyRecord& record) const {
    for (int i = 0; i < iCount && i < kCapacity; ++i)
        if (aRecords[i].IsEqual(record)) return i;
    return -1;
}

// The key selects which score ranks the table. With scores 50, 40, 40, a new 45 stops at index 1,
// while a new 40 finds nothing lower and is appended. Duplicates are not checked; RefreshFromFile
// calls Find for that.
bool SLegacyRecordTable::Add(const SLegacyRecord& record, std::int32_t SLegacyRecord::*key) {
    int at = -1;
    for (int i = 0; i < iCount; ++i) {
        if (aRecords[i].*key < record.*key) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        if (iCount >= kCapacity) return false;
        aRecords[iCount++] = record;
        return true;
    }
    // With room left, the shift starts at the free slot after the last record. In a full table it
    // starts at index 100, so the lowest record is overwritten and the count stays 101.
    const int last = iCount < kCapacity ? iCount : kCapacity - 1;
    for (int i = last; i > at; --i) aRecords[i] = aRecords[i - 1];
    aRecords[at] = record;
    if (iCount < kCapacity) ++iCount;
    return true;
}

// An empty table writes just its count; two records take 4 + 208 bytes.
void SLegacyRecordTable::Write(CMemoryStream& stream) const {
    const std::int32_t n = iCount;
    stream.Write(&n, 4);
    if (n > 0) stream.Write(aRecords, n * static_cast<std::int32_t>(sizeof(SLegacyRecord)));
}

// Only iGameScore is recomputed in the copy; the other two scores are stored as passed in.
bool CGameRecords::AddGameRecord(const SLegacyRecord& record) {
    SLegacyRecord r = record;
    ComputeGame(r);
    return m_Tables[RT_GAME].Add(r, &SLegacyRecord::iGameScore);
}

bool CGameRecords::AddTrackRecord(const SLegacyRecord& record) {
    SLegacyRecord r = record;
    ComputeTrack(r);
    return m_Tables[RT_TRACK].Add(r, &SLegacyRecord::iTrackScore);
}

bool CGameRecords::AddTotalRecord(const SLegacyRecord& record) {
    SLegacyRecord r = record;
    ComputeGame(r);
    ComputeTrack(r);
    // Needs both partial scores, so it follows the two Compute calls.
    r.iTotalScore = Saturate(std::int64_t{r.iGameScore} + r.iTrackScore);
    return m_Tables[RT_TOTAL].Add(r, &SLegacyRecord::iTotalScore);
}

void CGameRecords::SaveToStream(CMemoryStream& stream) const {
    XTRY
    const std::int32_t version = kVersion;
    stream.Write(&version, 4);
    // The array order is the file order, and LoadFromStream reads the tables back by the same
    // index.
    for (const SLegacyRecordTable& t : m_Tables) t.Write(stream);
    XCATCH("CGameRecords::SaveToStream()")
}

bool CGameRecords::LoadFromStream(CMemoryStream& stream, std::string* error) {
    auto fail = [&](std::string why) {
        // Logged before the move below, which may leave the text empty.
        g_Log.Error("CGameRecords: %s; the entry is refused", why.c_str());
        if (error) *error = std::move(why);
        return false;
    };
    std::int32_t version = 0;
    if (!stream.ReadChecked(version)) return fail("entry too short for its version");
    if (version != kVersion) return fail("version " + std::to_string(version) + " is not 1");
    // Scratch tables let a failure in a later table return without touching m_Tables. They take
    // about 31 KB, so they are kept on the heap.
    auto tables = std::make_unique<SLegacyRecordTable[]>(3);
    for (int t = 0; t < 3; ++t) {
        std::int32_t count = 0;
        if (!stream.ReadChecked(count)) return fail(std::string("table ") + RecordTableName(t) + ": count missing");
        // Has to precede the loop, which uses the count to index an array of 101 records.
        if (count < 0 || count > SLegacyRecordTable::kCapacity)
            return fail(std::string("table ") + RecordTableName(t) + ": count " + std::to_string(count) + " outside 0..101");
        for (int i = 0; i < count; ++i) {
            SLegacyRecord& r = tables[t].aRecords[i];
            if (!stream.ReadChecked(&r, sizeof(SLegacyRecord)))
                return fail(std::string("table ") + RecordTableName(t) + ": count " + std::to_string(count) +
                            " runs past the entry");
            // A stored name may fill all 32 bytes; the forced terminator lets it be used as a C
            // string.
            r.szName[31] = 0;
            r.szGlider[31] = 0;
        }
        tables[t].iCount = count;
    }
    for (int t = 0; t < 3; ++t) m_Tables[t] = tables[t];
    return true;
}

bool CGameRecords::LoadFromFile(const char* path, std::string* error) {
    XTRY
    CArchive archive;
    if (!path || !archive.Open(path)) {
        archive.Close();
        g_Log.Error("CGameRecords::LoadFromFile: can`t open %s", path ? path : "(null)");
        if (error) *error = "can`t open the file";
        return false;
    }
    // Stays true when the archive has no such entry, so a file without records counts as loaded.
    bool ok = true;
    const SNameID entry(kEntry);
    if (archive.IsEntry(entry)) {
        CMemoryStream stream;
        stream.Reset(50000);
        ok = archive.ReadEntry(entry, stream) && LoadFromStream(stream, error);
    }
    archive.Close();
    return ok;
    XCATCH("CGameRecords::LoadFromFile()")
}

bool CGameRecords::SaveToFile(const char* path) const {
    XTRY
    CArchive archive;
    if (!path || !archive.Create(path)) {
        archive.Close();
        return false;
    }
    CMemoryStream stream;
    // The largest entry is 4 + 3 * (4 + 101 * 104) = 31528 bytes, below the size given here.
    stream.Reset(50000);
    SaveToStream(stream);
    archive.WriteEntry(SNameID(kEntry), stream);
    // The result of Close is the answer of the whole save.
    return archive.Close();
    XCATCH("CGameRecords::SaveToFile()")
}

// Loads into a separate object, so a file that fails to load changes nothing here. Find compares
// whole records, so a different result under the same name is still added. A record ranking below
// a full table is dropped, and the answer remains true.
bool CGameRecords::RefreshFromFile(const char* path) {
    XTRY
    auto loaded = std::make_unique<CGameRecords>();
    if (!loaded->LoadFromFile(path)) return false;
    const SLegacyRecordTable& g = loaded->m_Tables[RT_GAME];
    for (int i = 0; i < g.iCount; ++i)
        if (m_Tables[RT_GAME].Find(g.aRecords[i]) < 0) AddGameRecord(g.aRecords[i]);
    const SLegacyRecordTable& k = loaded->m_Tables[RT_TRACK];
    for (int i = 0; i < k.iCount; ++i)
        if (m_Tables[RT_TRACK].Find(k.aRecords[i]) < 0) AddTrackRecord(k.aRecords[i]);
    const SLegacyRecordTable& s = loaded->m_Tables[RT_TOTAL];
    for (int i = 0; i < s.iCount; ++i)
        if (m_Tables[RT_TOTAL].Find(s.aRecords[i]) < 0) AddTotalRecord(s.aRecords[i]);
    return true;
    XCATCH("CGameRecords::RefreshFromFile()")
}
