// CXqEngine: the object block and the track music record of a track archive.
#include "game/XqEngine.h"

#include <cstring>

#include "engine/Log.h"
#include "objects/MainManager.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "platform/MessageBox.h"

namespace {

// "Maps of this version are not supported" and "Error", code page 1251.
constexpr const char* kOldMapText =
    "\xCA\xE0\xF0\xF2\xFB\x20\xFD\xF2\xEE\xE9\x20\xE2\xE5\xF0\xF1\xE8\xE8\x20\xED\xE5\x20\xEF\xEE\xE4\xE4\xE5\xF0\xE6"
    "\xE8\xE2\xE0\xFE\xF2\xF1\xFF";
constexpr const char* kOldMapCaption = "\xCE\xF8\xE8\xE1\xEA\xE0";

bool ReadText32(CMemoryStream& s, SNameID& id) {
    char text[32];
    if (!s.ReadChecked(text, 32)) return false;
    text[31] = '\0';
    id.SetText(text);
    return true;
}

// A list of ids: at most capacity kept, the rest read past with one log line.
template <class ReadOne>
bool ReadList(CMemoryStream& s, int elementSize, int capacity, std::int32_t& count, const char* what, ReadOne readOne) {
    std::int32_t n;
    if (!s.ReadCount(n, elementSize)) return false;
    count = 0;
    for (int i = 0; i < n; ++i) {
        if (i < capacity) {
            if (!readOne(i)) return false;
            ++count;
        } else {
            if (i == capacity)
                g_Log.Error("CXqEngine::LoadMusicRecord %s holds %d entries; the first %d are kept", what, n, capacity);
            if (!s.SkipChecked(elementSize)) return false;
        }
    }
    return true;
}

}  // namespace

bool CXqEngine::LoadMusicRecord(CMemoryStream& s, STrackMusic& r, int format) {
    XTRY
    if (format == 257) {
        if (!s.ReadChecked(r.first) || !s.ReadChecked(r.second)) return false;
        if (!ReadList(s, 36, STrackMusic::kListSize, r.iCount1, "the first music list",
                      [&](int i) { return s.ReadChecked(r.list1[i]); }))
            return false;
        if (!ReadList(s, 36, STrackMusic::kListSize, r.iCount2, "the second music list",
                      [&](int i) { return s.ReadChecked(r.list2[i]); }))
            return false;
        return ReadList(s, 72, STrackMusic::kTimedSize, r.iTimedCount, "the timed music", [&](int i) {
            STimedMusic& t = r.timed[i];
            if (!s.ReadChecked(&t, 72)) return false;
            t.id.szID[31] = '\0';
            t.id.iID = -2;
            return true;
        });
    }
    if (format == 256) {
        if (!ReadText32(s, r.first) || !ReadText32(s, r.second)) return false;
        if (!ReadList(s, 32, STrackMusic::kListSize, r.iCount1, "the first music list",
                      [&](int i) { return ReadText32(s, r.list1[i]); }))
            return false;
        if (!ReadList(s, 32, STrackMusic::kListSize, r.iCount2, "the second music list",
                      [&](int i) { return ReadText32(s, r.list2[i]); }))
            return false;
        return ReadList(s, 68, STrackMusic::kListSize, r.iTimedCount, "the timed music", [&](int i) {
            STimedMusic& t = r.timed[i];
            std::uint8_t pad[3];
            return ReadText32(s, t.id) && s.ReadChecked(t.fLower) && s.ReadChecked(t.fUpper) &&
                   s.ReadChecked(t.bFlag) && s.ReadChecked(pad, 3) && s.ReadChecked(t.iValueA) &&
                   s.ReadChecked(t.iValueB) && s.ReadChecked(t.aExtra, 16);
        });
    }
    return false;
    XCATCH("CXqEngine::LoadMusicRecord")
}

bool CXqEngine::LoadObjects(CMemoryStream& s) {
    XTRY
    if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList()) g_WorldLinks.pWorld->GetObjectList()->Purge();
    std::int32_t version, unused, count;
    if (!s.ReadChecked(version) || !s.ReadChecked(unused)) return false;
    if (version <= 16) {
        MessageBox(nullptr, kOldMapText, kOldMapCaption, MB_ICONERROR | MB_OK);
        m_iObjectVersion = kCurrentObjectVersion;
        return false;
    }
    if (!s.ReadCount(count, 36)) return false;  // each category starts with its id
    m_iObjectVersion = version;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        SNameID category;
        if (!s.ReadChecked(category)) {
            ok = false;
            break;
        }
        CObjectManager* manager = m_pMainManager ? m_pMainManager->FindManager(&category) : nullptr;
        if (manager) {
            manager->LoadObjects(s, &m_iObjectVersion);
            continue;
        }
        std::int32_t head, size, entries;
        ok = s.ReadChecked(head) && s.ReadChecked(size) && s.ReadChecked(entries);
        // Version 17 repeats the entry count, but only when there are entries.
        if (ok && version == 17 && entries != 0) ok = s.SkipChecked(4);
        if (ok) ok = size >= 0 && s.SkipChecked(size);
        if (!ok) g_Log.Error("CXqEngine::LoadObjects category '%s' runs past the object block", category.szID);
    }
    m_iObjectVersion = kCurrentObjectVersion;
    return ok;
    XCATCH("CXqEngine::LoadObjects")
}
