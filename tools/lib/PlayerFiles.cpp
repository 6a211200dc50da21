// Player files as text, and the sample track list.
#include "tools/lib/PlayerFiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "engine/Seal.h"
#include "game/GameAccaunt.h"
#include "game/Records.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "tools/lib/SampleTracks.h"

namespace sampledata {

namespace {

// The text is cut at 511 characters, since vsnprintf never writes past the buffer and ends it with
// a zero. The attribute makes the compiler check the arguments against the format at each call.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

// A name as printed: inside double quotes, with quotes and backslashes escaped.
std::string Quoted(const char* text, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size && text[i]; ++i) {
        if (text[i] == '"' || text[i] == '\\') out += '\\';
        out += text[i];
    }
    return out + "\"";
}

}  // namespace

// The summary lies in the record as raw bytes, so it is copied into a properly aligned struct
// before its fields are read. The two dashes stand where PrintTrack puts the track and the
// category, which keeps the name in the same column of both kinds of line.
void PrintChampionship(std::ostream& out, int difficulty, int place, const SChampionshipRecord& r) {
    SChampionshipSummary s;
    std::memcpy(&s, r.summary, sizeof(s));
    out << Format("D%d - - %d ", difficulty, place) << Quoted(r.szName, sizeof(r.szName))
        << Format(" %u time=%.3f avg=%.3f max=%.3f kills=%d out=%d accuracy=%d rating2=%d wins=%d losses=%d "
                  "upgrades=%d,%d,%d,%d,%d uploaded=%d\n",
                  r.uRating, s.fTotalTime, s.fAverageSpeed, s.fMaxSpeed, s.iKills, s.iKnockedOut, s.iAccuracy,
                  s.iRating2, s.iWins, s.iLosses, s.iUpgrades[0], s.iUpgrades[1], s.iUpgrades[2], s.iUpgrades[3],
                  s.iUpgrades[4], s.bUploaded);
}

void PrintTrack(std::ostream& out, int difficulty, const std::string& track, int category, int place,
                const STrackRecord& r) {
    // The config ID is printed with %s and so needs a terminator, which a full 32-byte field may
    // lack. Forcing the last byte to zero costs such an ID its last character.
    char config[32];
    std::memcpy(config, r.idConfig.szID, 32);
    config[31] = 0;
    out << Format("D%d %s C%d %d ", difficulty, track.c_str(), category, place) << Quoted(r.szName, sizeof(r.szName))
        << Format(" %.3f config=%s lap=%.3f avg=%.3f max=%.3f kills=%d out=%d accuracy=%d rating=%d uploaded=%d\n",
                  r.fValue, config, r.fBestLap, r.fAverageSpeed, r.fMaxSpeed, r.iKills, r.iKnockedOut, r.iAccuracy,
                  r.iRating, r.bUploaded);
}


// Walks the archive's entries, picks out the record tables by name alone, decodes each one and
// prints its records with places counted from 1. The key is parsed before the file is touched, so
// a bad key is reported even when the path is wrong too.
bool DumpRecords(const std::string& path, const char* keyHex, std::ostream& out, std::string* error) {
    std::vector<std::uint8_t> key;
    if (keyHex && !ParseSealKeyHex(keyHex, key)) {
        if (error) *error = "--key takes 1 to 256 bytes written as hex digits";
        return false;
    }
    std::string winPath = platform::ToWinPath(path);
    // Opened once only to tell a file that cannot be opened from one that opens but is no archive;
    // the two get different messages.
    std::FILE* probe = platform::OpenFile(winPath, "rb");
    if (!probe) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::fclose(probe);
    CArchive archive;
    if (!archive.Open(winPath.c_str())) {
        archive.Close();
        if (error) *error = path + " is not a record file";
        return false;
    }
    // The seal key is shared state outside this function. It is set only after the last early
    // return, and the loop below leaves an entry only by continue, so ResetSealKey at the end is
    // always reached. A return added in between would leave the caller's key in force.
    if (keyHex) SetSealKey(key);
    for (int i = 0; i < archive.GetEntryCount(); ++i) {
        SNameID name = archive.GetEntry(i).name;
        int difficulty = 0, category = 0, consumed = 0;
        char track[32] = {};
        // %n gives the count of characters read, and the name must end right there:
        // "ChampionshipRecords2" gives difficulty 2 and consumed 20, while "ChampionshipRecords2x"
        // is turned away.
        bool champ = std::sscanf(name.szID, "ChampionshipRecords%d%n", &difficulty, &consumed) == 1 &&
                     name.szID[consumed] == 0;
        // "D1_C2_Canyon_Rec" gives difficulty 1, category 2 and "Canyon_Rec", which the suffix
        // test below cuts to "Canyon". The scan set takes blanks too, and its width of 31 leaves
        // room for the terminator in track. A name with nothing before "_Rec" is no track table.
        bool trackTable = !champ && std::sscanf(name.szID, "D%d_C%d_%31[^\n]", &difficulty, &category, track) == 3;
        std::string trackId = track;
        if (trackTable && trackId.size() > 4 && trackId.compare(trackId.size() - 4, 4, "_Rec") == 0)
            trackId.resize(trackId.size() - 4);
        else trackTable = false;
        if (!champ && !trackTable) continue;
        SRecordTable table;
        table.raw.Reset(2500);
        bool read = archive.ReadEntry(name, table.raw);
        int size = champ ? static_cast<int>(sizeof(SChampionshipRecord)) : static_cast<int>(sizeof(STrackRecord));
        // A damaged table costs only its own records: the line is printed, the next entry follows
        // and the function still returns true.
        if (!read || !CRecords::DecodeTable(table, size)) {
            out << "table " << name.szID << ": damaged, read as empty\n";
            continue;
        }
        int count = table.GetCount(size);
        out << Format("table %s: %d records\n", name.szID, count);
        for (int place = 0; place < count; ++place) {
            // Records lie back to back, so the one at index 2 starts at 2 * size. They are copied
            // out because the byte buffer promises no alignment for the structs.
            const std::uint8_t* bytes = table.records.data() + static_cast<size_t>(place) * size;
            if (champ) {
                SChampionshipRecord r;
                std::memcpy(&r, bytes, sizeof(r));
                PrintChampionship(out, difficulty, place + 1, r);
            } else {
                STrackRecord r;
                std::memcpy(&r, bytes, sizeof(r));
                PrintTrack(out, difficulty, trackId, category, place + 1, r);
            }
        }
    }
    archive.Close();
    if (keyHex) ResetSealKey();
    return true;
}

bool DumpProfile(const std::string& path, std::ostream& out, std::string* error) {
    std::string winPath = platform::ToWinPath(path);
    CArchive archive;
    CMemoryStream stream;
    stream.Reset(5000);
    SNameID entry = MakeNameID("ACCAUNT");
    // The chain stops at the first step that fails, so a file that does not open, an archive
    // without the entry and an unreadable entry all end in the same error below.
    bool read = archive.Open(winPath.c_str()) && archive.IsEntry(entry) && archive.ReadEntry(entry, stream);
    archive.Close();
    std::int32_t version = 0;
    CGameAccaunt profile;
    if (read) {
        // The version is taken straight from the first four bytes for printing; an entry shorter
        // than that copies nothing and leaves 0. The position then goes to the start, because
        // LoadFromStream has to read the entry from its first byte.
        std::memcpy(&version, stream.GetData(), stream.GetEnd() >= 4 ? 4 : 0);
        stream.SetPosition(0);
    }
    if (!read || !profile.LoadFromStream(stream)) {
        if (error) *error = path + " holds no readable profile";
        return false;
    }
    const UUID& g = profile.m_Guid;
    out << "name " << Quoted(profile.GetName(), 32) << "\n";
    out << Format("id %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    out << Format("version %d\n", version);
    out << Format("difficulty %d\nview %d\nchampionship_record %d\n", profile.m_iDifficulty, profile.m_iViewMode,
                  profile.m_bChampionshipRecord ? 1 : 0);
    out << Format("glider_config %s\n", profile.m_GliderConfig.szID);
    out << Format("upgrades %d,%d,%d,%d,%d\n", profile.m_iUpgrades[0], profile.m_iUpgrades[1], profile.m_iUpgrades[2],
                  profile.m_iUpgrades[3], profile.m_iUpgrades[4]);
    out << Format("created %s %s\nlast_used %s %s\n", profile.m_FirstDate.szDate, profile.m_FirstDate.szTime,
                  profile.m_SecondDate.szDate, profile.m_SecondDate.szTime);
    out << "best " << Quoted(profile.m_Best.szGliderName, 32)
        << Format(" %d %d %d %.3f %.3f %d %.3f %.3f %.3f %.3f\n", profile.m_Best.iValue0, profile.m_Best.iValue1,
                  profile.m_Best.iValue2, profile.m_Best.fValue3, profile.m_Best.fValue4, profile.m_Best.iValue5,
                  profile.m_Best.fValue6, profile.m_Best.fValue7, profile.m_Best.fValue8, profile.m_Best.fValue9);
    out << "path " << Quoted(profile.m_szFilePath, sizeof(profile.m_szFilePath)) << "\n";
    return true;
}

// Takes the path with forward slashes as it is, unlike the two dumps, which turn theirs into a
// Windows path first.
bool WriteSampleTrackList(const std::filesystem::path& base) {
    return platform::WriteLinuxFileAtomically((base / "Data/Locs/tracks.ini").string(), sampletracks::TrackListText());
}

}  // namespace sampledata
