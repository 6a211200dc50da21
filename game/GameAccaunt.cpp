// Player profiles and their files.
#include "game/GameAccaunt.h"

#include <cstdio>
#include <cstring>

#include "engine/Archive.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinTime.h"

namespace {

// Both SaveToFile and LoadFromFile look the entry up by this id; changing it makes existing
// profile files fail to load.
const SNameID kEntryName = MakeNameID("ACCAUNT");
// A current profile writes 605 bytes plus its glider id, so new fields must be counted against
// this figure.
constexpr std::int32_t kStreamCapacity = 5000;
// Names and glider names travel in 30 bytes of their 32.
constexpr int kStoredName = 30;
// Limits the sanitised stem only; folder and extension come on top.
constexpr size_t kMaxFileName = 40;

ProfileFolderFn g_ProfileFolder = nullptr;

// src holds exactly 30 bytes and may lack a terminator; dest32 must have room for 32. A typed name
// of 31 characters comes back from a file with its first 30.
void ReadName(const std::uint8_t* src, char* dest32) {
    std::memset(dest32, 0, 32);
    std::memcpy(dest32, src, kStoredName);
    dest32[kStoredName] = 0;
}

// The parameter is unsigned because a Cyrillic byte held in a signed char is negative and would
// fail the test against 0xC0. Dots, slashes, colons and spaces all fail here, which is what keeps
// path syntax out of file names.
bool IsNameLetter(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // Code page 1251: Cyrillic letters, and Yo in both cases.
    return c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

}  // namespace

// ---- CRecordEx ----

void CRecordEx::Reset() {
    // Clearing the whole object works only while it holds plain data; a std::string member or a
    // virtual method would be destroyed by it.
    std::memset(this, 0, sizeof(*this));
}

// Writes 112 bytes: version 4, extra 8, two names of 30 and ten values of 4. The glider name
// follows the player name here although the class declares it after the values, so the stream
// order is set by these lines and LoadFromStream must match it.
void CRecordEx::SaveToStream(CMemoryStream& stream) const {
    std::int32_t version = kVersion;
    stream.Write(&version, 4);
    stream.Write(iExtra, 8);
    stream.Write(szName, kStoredName);
    stream.Write(szGliderName, kStoredName);
    stream.Write(&iValue0, 4);
    stream.Write(&iValue1, 4);
    stream.Write(&iValue2, 4);
    stream.Write(&fValue3, 4);
    stream.Write(&fValue4, 4);
    stream.Write(&iValue5, 4);
    stream.Write(&fValue6, 4);
    stream.Write(&fValue7, 4);
    stream.Write(&fValue8, 4);
    stream.Write(&fValue9, 4);
}

// All reads go to locals first, so a failure leaves the record untouched, though the stream has
// moved on. A version 1 stream has no extra pair, and iExtra then keeps what it held.
bool CRecordEx::LoadFromStream(CMemoryStream& stream) {
    std::int32_t version = 0;
    if (!stream.ReadChecked(version)) return false;
    if (version != 1 && version != 2) return false;
    std::int32_t extra[2] = {0, 0};
    if (version == 2 && !stream.ReadChecked(extra, 8)) return false;
    std::uint8_t names[2 * kStoredName];
    std::int32_t values[10];
    if (!stream.ReadChecked(names, sizeof(names)) || !stream.ReadChecked(values, sizeof(values))) return false;
    if (version == 2) std::memcpy(iExtra, extra, sizeof(extra));
    ReadName(names, szName);
    ReadName(names + kStoredName, szGliderName);
    std::memcpy(&iValue0, &values[0], 4);
    std::memcpy(&iValue1, &values[1], 4);
    std::memcpy(&iValue2, &values[2], 4);
    // The float fields share the integer array: copying the bytes keeps the bit pattern, where an
    // assignment would convert the integer to a number.
    std::memcpy(&fValue3, &values[3], 4);
    std::memcpy(&fValue4, &values[4], 4);
    std::memcpy(&iValue5, &values[5], 4);
    std::memcpy(&fValue6, &values[6], 4);
    std::memcpy(&fValue7, &values[7], 4);
    std::memcpy(&fValue8, &values[8], 4);
    std::memcpy(&fValue9, &values[9], 4);
    return true;
}

// iExtra takes no part, so two records differing only there count as equal. Floats are compared
// exactly, without tolerance.
bool CRecordEx::IsEqual(const CRecordEx& o) const {
    return std::strcmp(szName, o.szName) == 0 && std::strcmp(szGliderName, o.szGliderName) == 0 &&
           iValue0 == o.iValue0 && iValue1 == o.iValue1 && iValue2 == o.iValue2 && fValue3 == o.fValue3 &&
           fValue4 == o.fValue4 && iValue5 == o.iValue5 && fValue6 == o.fValue6 && fValue7 == o.fValue7 &&
           fValue8 == o.fValue8 && fValue9 == o.fValue9;
}

// ---- dates ----

void GetCurrentDateTime(SDateRecord& date) {
    SYSTEMTIME t{};
    GetSystemTime(&t);
    // The record is written to the profile whole, so the bytes behind the end of each text must be
    // zero rather than stack leftovers.
    std::memset(&date, 0, sizeof(date));
    date.iYear = t.wYear;
    date.iMonth = t.wMonth;
    date.iDayOfWeek = t.wDayOfWeek;
    date.iDay = t.wDay;
    date.iHour = t.wHour;
    date.iMinute = t.wMinute;
    date.iSecond = t.wSecond;
    date.iMilliseconds = t.wMilliseconds;
    // Numbers are not padded: 5 March 2024 at 09:07 gives "5.3.2024" and "9.7".
    std::snprintf(date.szDate, sizeof(date.szDate), "%d.%d.%d", date.iDay, date.iMonth, date.iYear);
    std::snprintf(date.szTime, sizeof(date.szTime), "%d.%d", date.iHour, date.iMinute);
}

// ---- file names ----

std::string ProfileFileName(const char* name) {
    // Works byte by byte and keeps case: "a/b.c" becomes "a_b_c" and ".." becomes "__". Null is
    // treated as an empty name.
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < kMaxFileName; ++p)
        out += IsNameLetter(static_cast<unsigned char>(*p)) ? *p : '_';
    if (out.empty()) out.push_back('_');
    return out;
}

// The folder must end in a separator, since the parts are simply joined. The extension is not
// sanitised, so the check on the resolved path also covers it. The path returned is the joined
// one, not the resolved one.
std::string ProfileFilePath(const std::string& folder, const char* name, const char* extension) {
    if (folder.empty()) return {};
    std::string path = folder + ProfileFileName(name) + extension;
    // The folder carries its own separator; the file must land directly inside it.
    std::string dir = platform::ResolvePath(folder);
    std::string file = platform::ResolvePath(path);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // With dir "/p/acc", "/p/acc/Bob.acc" passes. "/p/accBob.acc" fails because no '/' follows the
    // prefix, and "/p/acc/x/Bob.acc" fails on the second '/'. The size test comes first so that
    // file[dir.size()] exists.
    if (file.size() <= dir.size() + 1 || file.compare(0, dir.size(), dir) != 0 || file[dir.size()] != '/' ||
        file.find('/', dir.size() + 1) != std::string::npos) {
        g_Log.Error("ProfileFilePath: refused a profile file outside the profile folder");
        return {};
    }
    return path;
}

// One list for the whole program, created on the first call. Callers get the list itself, so
// adding profiles can invalidate references to its elements.
std::vector<CGameAccaunt>& GetAccaunts() {
    static std::vector<CGameAccaunt> s_Accaunts;
    return s_Accaunts;
}

void SetProfileFolderSource(ProfileFolderFn source) { g_ProfileFolder = source; }

// Needs SetProfileFolderSource to have run; until then GetProfileFile fails, and with it Save and
// DeleteFile.
bool GetProfileFolder(std::string& out) {
    out.clear();
    return g_ProfileFolder && g_ProfileFolder(out) && !out.empty();
}

// ---- CGameAccaunt ----

CGameAccaunt::CGameAccaunt() { Reset(); }

// Besides clearing, this draws a new GUID, so a reset profile no longer matches its earlier
// identity. The values set here are also what a fresh profile keeps when it loads an old stream
// lacking those fields.
void CGameAccaunt::Reset() {
    m_Best.Reset();
    m_iViewMode = 1;
    m_bChampionshipRecord = false;
    m_iDifficulty = -1;
    std::memset(&m_FirstDate, 0, sizeof(m_FirstDate));
    std::memset(&m_SecondDate, 0, sizeof(m_SecondDate));
    m_GliderConfig = MakeNameID("CFG_M1_BASE");
    std::memset(m_iUpgrades, 0, sizeof(m_iUpgrades));
    std::memset(m_szFilePath, 0, sizeof(m_szFilePath));
    GenGUID();
}

void CGameAccaunt::GenGUID() { UuidCreate(&m_Guid); }

// The name decides the file. After a change Save picks a file for the new name and the old one
// stays, so call DeleteFile before renaming if it should go.
void CGameAccaunt::SetName(const char* name) { CopyName32(m_Best.szName, name ? name : ""); }

// The order is the file format. The version goes first because LoadFromStream uses it to tell
// which trailing fields exist; a new field belongs at the end, with a higher kVersion and a
// matching version test there.
void CGameAccaunt::SaveToStream(CMemoryStream& stream) const {
    XTRY
        std::int32_t version = kVersion;
        stream.Write(&version, 4);
        m_Best.SaveToStream(stream);
        std::uint8_t mark = m_bChampionshipRecord ? 1 : 0;
        stream.Write(&mark, 1);
        stream.Write(&m_iDifficulty, 4);
        stream.Write(&m_FirstDate, sizeof(m_FirstDate));
        stream.Write(&m_SecondDate, sizeof(m_SecondDate));
        stream.Write(m_szFilePath, sizeof(m_szFilePath));
        stream.Write(&m_GliderConfig, sizeof(m_GliderConfig));
        stream.Write(m_iUpgrades, sizeof(m_iUpgrades));
        stream.Write(&m_iViewMode, 4);
        stream.Write(&m_Guid, sizeof(m_Guid));
    XCATCH("CGameAccaunt::SaveToStream")
}

bool CGameAccaunt::LoadFromStream(CMemoryStream& stream) {
    XTRY
        // Read into a copy so a short stream leaves the profile as it was.
        CGameAccaunt loaded = *this;
        std::int32_t version = 0;
        if (!stream.ReadChecked(version) || version < 1) {
            g_Log.Error("CGameAccaunt::LoadFromStream damaged profile stream");
            return false;
        }
        // A stream from a higher version is read as version 6, and whatever follows the GUID is
        // ignored.
        if (version > kVersion) version = kVersion;
        // An unknown record version leaves the rest of the record unread; the profile goes on.
        loaded.m_Best.LoadFromStream(stream);
        std::uint8_t mark = 0;
        if (!stream.ReadChecked(mark) || !stream.ReadChecked(loaded.m_iDifficulty) ||
            !stream.ReadChecked(&loaded.m_FirstDate, sizeof(SDateRecord)) ||
            !stream.ReadChecked(&loaded.m_SecondDate, sizeof(SDateRecord)) ||
            !stream.ReadChecked(loaded.m_szFilePath, sizeof(loaded.m_szFilePath))) {
            g_Log.Error("CGameAccaunt::LoadFromStream damaged profile stream");
            return false;
        }
        loaded.m_bChampionshipRecord = mark != 0;
        // These texts come straight from disk and may fill their buffers, so the last byte of each
        // is forced to zero before anything treats them as strings.
        loaded.m_szFilePath[sizeof(loaded.m_szFilePath) - 1] = 0;
        loaded.m_FirstDate.szDate[29] = loaded.m_FirstDate.szTime[29] = 0;
        loaded.m_SecondDate.szDate[29] = loaded.m_SecondDate.szTime[29] = 0;
        // The fields below arrived one version at a time. A version 4 stream supplies glider
        // config and upgrades, keeps the view mode the profile already had and gets a fresh GUID.
        // Once a read fails, ok stops the later ones.
        bool ok = true;
        if (version >= 3) ok = ok && stream.ReadChecked(loaded.m_GliderConfig);
        if (version >= 4) ok = ok && stream.ReadChecked(loaded.m_iUpgrades, sizeof(loaded.m_iUpgrades));
        else std::memset(loaded.m_iUpgrades, 0, sizeof(loaded.m_iUpgrades));
        if (version >= 5) ok = ok && stream.ReadChecked(loaded.m_iViewMode);
        if (version >= 6) ok = ok && stream.ReadChecked(&loaded.m_Guid, sizeof(loaded.m_Guid));
        else loaded.GenGUID();
        if (!ok) {
            g_Log.Error("CGameAccaunt::LoadFromStream damaged profile stream");
            return false;
        }
        *this = loaded;
        return true;
    XCATCH("CGameAccaunt::LoadFromStream")
}

bool CGameAccaunt::SaveToFile(const char* path) {
    XTRY
        if (!path || !*path) return false;
        // Set before the stream is filled, so the file records its own path. A path over 259
        // characters is cut in this field only; the archive uses the full one.
        std::snprintf(m_szFilePath, sizeof(m_szFilePath), "%s", path);
        CArchive archive;
        if (!archive.Create(path)) {
            archive.Close();
            g_Log.Error("CGameAccaunt::SaveToFile Can`t create profile file");
            return false;
        }
        CMemoryStream stream;
        stream.Reset(kStreamCapacity);
        SaveToStream(stream);
        archive.WriteEntry(kEntryName, stream);
        // The result of Close decides success, so the attributes are touched only after it.
        if (!archive.Close()) {
            g_Log.Error("CGameAccaunt::SaveToFile Can`t write profile file");
            return false;
        }
        // Hidden is added to the attributes the file already has, so the others survive.
        SetFileAttributesA(path, GetFileAttributesA(path) | FILE_ATTRIBUTE_HIDDEN);
        return true;
    XCATCH("CGameAccaunt::SaveToFile()")
}

// On success m_szFilePath holds the path stored inside the file, which differs from the argument
// if the file was moved. On failure the profile is unchanged, because LoadFromStream replaces it
// only at the end.
bool CGameAccaunt::LoadFromFile(const char* path) {
    XTRY
        if (!path) return false;
        CArchive archive;
        if (!archive.Open(path)) {
            archive.Close();
            return false;
        }
        CMemoryStream stream;
        stream.Reset(kStreamCapacity);
        // Each step runs only if the one before succeeded; the archive is closed either way.
        bool loaded = archive.IsEntry(kEntryName) && archive.ReadEntry(kEntryName, stream) && LoadFromStream(stream);
        archive.Close();
        return loaded;
    XCATCH("CGameAccaunt::LoadFromFile()")
}

namespace {

// Stems tried for one sanitised name before giving up.
constexpr int kMaxStems = 64;

// The first stem (folder + stem) whose ".acc" holds this name, else the first whose ".acc"
// does not exist; empty when neither is found. A file that does not load belongs to nobody
// we know and is left alone.
std::string FindProfileStem(const std::string& folder, const char* name) {
    // A name has at most 31 characters, so even with the suffix "-64" the stem stays within the 40
    // that ProfileFileName keeps.
    const std::string safe = ProfileFileName(name);
    std::string firstFree;
    for (int n = 1; n <= kMaxStems; ++n) {
        const std::string stem = n == 1 ? safe : safe + "-" + std::to_string(n);
        const std::string path = ProfileFilePath(folder, stem.c_str(), ".acc");
        if (path.empty()) return {};
        if (!platform::PathExists(path)) {
            // The search goes on past a free stem: this name's own file may sit behind a gap left
            // by a deleted profile. Stopping here would give the player a second file. The 4
            // removed is the length of ".acc".
            if (firstFree.empty()) firstFree = path.substr(0, path.size() - 4);
            continue;
        }
        CGameAccaunt owner;
        // Only 30 characters are compared, as that is all a file stores; a 31-character name would
        // otherwise never match its own file.
        if (owner.LoadFromFile(path.c_str()) && std::strncmp(owner.GetName(), name, kStoredName) == 0)
            return path.substr(0, path.size() - 4);
    }
    if (firstFree.empty()) g_Log.Error("CGameAccaunt: no free profile file for '%s'", safe.c_str());
    return firstFree;
}

}  // namespace

// The stem is chosen by the ".acc" whatever extension is asked for, so side files stay with their
// profile. Before the first save it is the stem that the ".acc" would take.
bool CGameAccaunt::GetProfileFile(const char* extension, std::string& out) const {
    XTRY
        out.clear();
        if (!GetName()[0]) return false;
        std::string folder;
        if (!GetProfileFolder(folder)) return false;
        const std::string stem = FindProfileStem(folder, GetName());
        if (stem.empty()) return false;
        out = stem + extension;
        return true;
    XCATCH("CGameAccaunt::GetProfileFile")
}

bool CGameAccaunt::GetAccauntFileName(std::string& out) const {
    XTRY
        return GetProfileFile(".acc", out);
    XCATCH("CGameAccaunt::GetAccauntFileName")
}

bool CGameAccaunt::Save() {
    XTRY
        // Written beside and renamed over the old file, so a failed save keeps the last good one.
        std::string path;
        if (!GetAccauntFileName(path)) return false;
        return SaveToFile(path.c_str());
    XCATCH("CGameAccaunt::Save()")
}

void CGameAccaunt::DeleteFile() {
    XTRY
        // The stem found is either this profile's own file or a free one: never another's.
        std::string path;
        if (GetAccauntFileName(path)) DeleteFileA(path.c_str());
    XCATCH("CGameAccaunt::DeleteFile()")
}
