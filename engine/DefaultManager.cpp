/*
 * Keeps named entries in insertion order, a permutation of their positions sorted by id text and,
 * when a subclass attaches one, a table of fixed-size records parallel to the entries. A lookup
 * goes from the id's text through the sorted permutation to an entry position, which is cached in
 * the caller's id and then addresses the record directly. Adding and deleting update entries,
 * permutation and records together, so an entry and its record share one position. While the
 * permutation is marked invalid, lookups scan the entries instead.
 */
#include "engine/DefaultManager.h"

#include <cstring>

#include "engine/Log.h"

namespace {

const char kDefaultUID[] = "DEFAULT_UID";

// Byte-wise order of the 32-character id texts (unsigned characters, case-sensitive).
int CompareIDs(const char* a, const char* b) { return std::strncmp(a, b, 32); }

}  // namespace

// ===================================================================== CRecordTable

CRecordTable::CRecordTable(int recordSize, const void* defaultRecord)
    : m_iCount(0), m_iRecordSize(recordSize > 0 ? recordSize : 1), m_pDefault(defaultRecord) {}

CRecordTable::~CRecordTable() {}

// Clearing first lets Grow start at offset 0, so old contents never survive a resize; a negative n
// leaves the table empty.
void CRecordTable::SetSize(int n) {
    m_Records.clear();
    m_Records.shrink_to_fit();
    m_iCount = 0;
    Grow(n > 0 ? n : 0);
}

void CRecordTable::Grow(int k, bool zero) {
    if (k <= 0) return;
    size_t old = m_Records.size();
    // The resize may move the block, so pointers obtained from GetRecord are invalid afterwards.
    // With 12-byte records, growing from 2 by 3 takes the block from 24 to 60 bytes, and the new
    // records start at 24, 36 and 48.
    m_Records.resize(old + static_cast<size_t>(k) * m_iRecordSize);
    for (int i = 0; i < k; ++i) {
        std::uint8_t* r = m_Records.data() + old + static_cast<size_t>(i) * m_iRecordSize;
        if (zero || !m_pDefault) std::memset(r, 0, m_iRecordSize);
        else std::memcpy(r, m_pDefault, m_iRecordSize);
    }
    m_iCount += k;
}

void CRecordTable::RemoveAt(int index) {
    if (index < 0 || index >= m_iCount) return;
    auto first = m_Records.begin() + static_cast<std::ptrdiff_t>(index) * m_iRecordSize;
    m_Records.erase(first, first + m_iRecordSize);
    --m_iCount;
}

// ===================================================================== CDefaultManager

CDefaultManager::CDefaultManager()
    : m_Name(nullptr), m_Items(16, 8), m_Index(16, 8), m_pRecords(nullptr), m_bMaintainIndex(true), m_bIndexValid(true),
      m_bForceLookup(false) {}

CDefaultManager::~CDefaultManager() {}

bool CDefaultManager::Init(const SNameID& name) {
    m_Name = name;
    m_bMaintainIndex = true;
    m_bIndexValid = true;
    return true;
}

// With A, C, E indexed and D sought, mid 1 (C) moves lo to 2, mid 2 (E) moves hi to 1, and the
// loop ends with position 2, the place between C and E.
bool CDefaultManager::FindIDInd(const SNameID& id, int& position) {
    int lo = 0, hi = m_Index.GetCount() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareIDs(m_Items[m_Index[mid]].id.szID, id.szID);
        if (c == 0) {
            position = mid;
            return true;
        }
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    position = lo;
    return false;
}

int CDefaultManager::FindID(SNameID& id) {
    XTRY
        if (m_bIndexValid) {
            int pos;
            // A miss leaves id.iID as it was; ResolveID is what stores the -1.
            if (!FindIDInd(id, pos)) return -1;
            id.iID = m_Index[pos];
            return id.iID;
        }
        for (int i = 0; i < m_Items.GetCount(); ++i) {
            if (CompareIDs(m_Items[i].id.szID, id.szID) == 0) {
                id.iID = i;
                return i;
            }
        }
        return -1;
    XCATCH("CDefaultManager::FindID")
}

void CDefaultManager::ResolveID(SNameID& id) {
    // A stored -1 counts as resolved, so an id that missed once is not searched again unless
    // lookups are forced or its iID is set back to -2.
    if (id.iID == -2 || m_bForceLookup) id.iID = FindID(id);
}

void CDefaultManager::SortIndex() {
    int count = m_Items.GetCount();
    if (count == 0) return;
    m_Index.Init(count > 16 ? count : 16, 8);
    for (int i = 0; i < count; ++i) m_Index.Add(i);
    std::int32_t* a = m_Index.GetData();
    // Shell sort over positions, not entries, so records and cached ids stay right. Ten entries
    // use gaps 5, 2 and 1; the last pass is a plain insertion sort, which guarantees the order.
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            std::int32_t v = a[i];
            int j = i;
            while (j >= gap && CompareIDs(m_Items[a[j - gap]].id.szID, m_Items[v].id.szID) > 0) {
                a[j] = a[j - gap];
                j -= gap;
            }
            a[j] = v;
        }
    }
    m_bIndexValid = true;
}

void* CDefaultManager::GetData(SNameID& id) {
    if (!m_pRecords) return nullptr;
    // The default is answered before any lookup, so it needs no entry. The pointer leads to the
    // original, and a write through it changes what later Grow calls copy.
    if (std::strcmp(id.szID, kDefaultUID) == 0) return const_cast<void*>(m_pRecords->GetDefault());
    ResolveID(id);
    return m_pRecords->GetRecord(id.iID);
}

bool CDefaultManager::AddRecord(SNameID& id, bool local) {
    SDefaultManagerItem item;
    std::memcpy(item.id.szID, id.szID, sizeof(item.id.szID));
    item.id.szID[31] = 0;
    item.id.iID = -2;
    item.bLocal = local;
    m_Items.Add(item);
    int index = m_Items.GetCount() - 1;
    id.iID = index;
    if (m_bMaintainIndex) {
        int pos;
        // The new entry is not yet in m_Index, so this yields its insertion point. For a text
        // already present it is the position of an equal one, which keeps duplicates adjacent.
        FindIDInd(item.id, pos);
        m_Index.InsertAt(pos, index);
    } else {
        m_bIndexValid = false;
    }
    // A table presized with SetSize already has a slot for this entry; it grows only once those
    // are used up.
    if (m_pRecords && index == m_pRecords->GetCount()) m_pRecords->Grow(1);
    return true;
}

bool CDefaultManager::DeleteRecord(SNameID& id) {
    // Indices cached in callers' ids may move from now on.
    m_bForceLookup = true;
    int index = FindID(id);
    if (index < 0) return false;
    if (index >= m_Items.GetCount() || CompareIDs(m_Items[index].id.szID, id.szID) != 0) return false;
    if (m_bMaintainIndex) {
        for (int p = 0; p < m_Index.GetCount(); ++p) {
            if (m_Index[p] == index) {
                m_Index.RemoveAt(p);
                break;
            }
        }
        // Entries behind the deleted one move down by one. Deleting entry 1 from the order 3, 0,
        // 2, 1 leaves 3, 0, 2, which becomes 2, 0, 1; the sorting itself is unaffected.
        for (int p = 0; p < m_Index.GetCount(); ++p)
            if (m_Index[p] > index) --m_Index[p];
    } else {
        m_bIndexValid = false;
    }
    m_Items.RemoveAt(index);
    if (m_pRecords) m_pRecords->RemoveAt(index);
    id.iID = -1;
    return true;
}

SDefaultManagerItem& CDefaultManager::GetItem(int index) {
    static SDefaultManagerItem s_Empty;
    if (index < 0 || index >= m_Items.GetCount()) {
        // The fallback item is shared by all calls, so it is reset here to drop anything a caller
        // wrote into it earlier.
        s_Empty = SDefaultManagerItem();
        return s_Empty;
    }
    return m_Items[index];
}

void CDefaultManager::SetLocalFlag(int index, bool local) {
    if (index >= 0 && index < m_Items.GetCount()) m_Items[index].bLocal = local;
}
