/*
 * Appends keys and values to parallel arrays and keeps a third array of entry positions in
 * descending key order, so sorting moves only ints and entry positions stay valid. Insert calls
 * Sort while keep-sorted is on, and Find halves the sorted array. With keep-sorted off, Sort must
 * run after the last Insert and before Find.
 */
#include "engine/NameMap.h"

#include <cstring>

#include "engine/Log.h"

namespace {

// Byte order of the texts, as unsigned bytes.
int CompareText(const SNameID& a, const SNameID& b) {
    return std::strncmp(a.szID, b.szID, sizeof(a.szID));
}

}  // namespace

CNameMap::CNameMap() : CNameMap(4, true) {}

// The pointers start null because Init frees the old arrays first.
CNameMap::CNameMap(int capacity, bool keepSorted)
    : m_iCount(0), m_iCapacity(0), m_pSorted(nullptr), m_pValues(nullptr), m_pKeys(nullptr),
      m_bKeepSorted(keepSorted) {
    Init(capacity);
}

CNameMap::~CNameMap() { Free(); }

void CNameMap::Free() {
    delete[] m_pSorted;
    delete[] m_pValues;
    delete[] m_pKeys;
    m_pSorted = nullptr;
    m_pValues = nullptr;
    m_pKeys = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
}

void CNameMap::Init(int capacity) {
    XTRY
    Free();
    if (capacity < 0) capacity = 0;
    m_iCapacity = capacity;
    m_pValues = new int[capacity]();
    m_pSorted = new int[capacity]();
    m_pKeys = new SNameID[capacity];  // empty text, index -1
    m_iCount = 0;
    XCATCH("CNameMap::Init")
}

void CNameMap::Insert(const SNameID& key, int value) {
    XTRY
    if (m_iCount >= m_iCapacity) {
        // The added 4 lets a capacity of 0 grow: 0 becomes 4, then 10, then 19. The sorted array
        // is not copied, since Sort rebuilds it from scratch.
        int capacity = m_iCapacity + m_iCapacity / 2 + 4;
        int* values = new int[capacity]();
        SNameID* keys = new SNameID[capacity];
        for (int i = 0; i < m_iCount; ++i) {
            values[i] = m_pValues[i];
            keys[i] = m_pKeys[i];
        }
        delete[] m_pValues;
        delete[] m_pKeys;
        delete[] m_pSorted;
        m_pValues = values;
        m_pKeys = keys;
        m_pSorted = new int[capacity]();
        m_iCapacity = capacity;
    }
    m_pKeys[m_iCount] = key;
    m_pValues[m_iCount] = value;
    ++m_iCount;
    if (m_bKeepSorted) Sort();
    XCATCH("CNameMap::Insert")
}

void CNameMap::Sort() {
    for (int i = 0; i < m_iCount; ++i) m_pSorted[i] = i;
    // Descending: a pair is out of order when the key at the lower place is the smaller one.
    auto outOfOrder = [this](int lowPos, int highPos) {
        const SNameID& low = m_pKeys[lowPos];
        const SNameID& high = m_pKeys[highPos];
        if (high.iID != -2) return low.iID < high.iID;
        return CompareText(low, high) < 0;
    };
    // The last pass, with gap 1, is an insertion sort that settles the order. Unresolved keys "a",
    // "c", "b" at positions 0, 1, 2 give the index 1, 2, 0.
    for (int gap = m_iCount / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < m_iCount; ++i) {
            for (int j = i - gap; j >= 0 && outOfOrder(m_pSorted[j], m_pSorted[j + gap]); j -= gap) {
                int t = m_pSorted[j];
                m_pSorted[j] = m_pSorted[j + gap];
                m_pSorted[j + gap] = t;
            }
        }
    }
}

int CNameMap::Find(const SNameID& key) const {
    if (m_iCount == 0) return -1;
    int lo = 0;
    int hi = m_iCount - 1;
    while (hi > lo) {
        int mid = (lo + hi) / 2;
        const SNameID& k = m_pKeys[m_pSorted[mid]];
        bool equal = (k.iID != -2 && key.iID != -2) ? k.iID == key.iID : CompareText(k, key) == 0;
        if (equal) return m_pSorted[mid];
        bool smaller = k.iID == -2 ? CompareText(key, k) < 0 : k.iID < key.iID;
        // The order is descending, so a smaller key lies at a higher place. The step to lo + 1 is
        // needed when mid equals lo: with lo 1 and hi 2, mid is 1 and lo would otherwise stay
        // there for good.
        if (smaller)
            lo = mid == lo ? lo + 1 : mid;
        else
            hi = mid == hi ? hi - 1 : mid;
    }
    // The loop may end on a place it has not compared, as it does with a single entry, so that
    // place is tested here.
    if (lo < m_iCount && m_pKeys[m_pSorted[lo]].IsEqual(key)) return m_pSorted[lo];
    return -1;
}
