#pragma once
// CNameMap: a map from SNameID to int that keeps a sorted index over its keys (descending
// by text, or by resolved index) for binary search; the keys and values themselves stay in
// insertion order.
#include "engine/NameID.h"

class CNameMap {
public:
    CNameMap();
    explicit CNameMap(int capacity, bool keepSorted = true);
    ~CNameMap();
    CNameMap(const CNameMap&) = delete;
    CNameMap& operator=(const CNameMap&) = delete;

    // Frees the arrays and allocates them for `capacity` entries (keys empty, index -1).
    void Init(int capacity);
    // Appends an entry; grows to capacity + capacity / 2 + 4 when full; rebuilds the sorted
    // index when keep-sorted is on.
    void Insert(const SNameID& key, int value);
    // The entry's position in insertion order, or -1.
    int Find(const SNameID& key) const;

    int GetCount() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    const SNameID& GetKey(int position) const { return m_pKeys[position]; }
    int GetValue(int position) const { return m_pValues[position]; }
    // Entry position stored at a place of the sorted index.
    int GetSorted(int place) const { return m_pSorted[place]; }
    void SetKeepSorted(bool keepSorted) { m_bKeepSorted = keepSorted; }
    // Rebuilds the sorted index (a Shell sort over the entries).
    void Sort();

private:
    void Free();

    int m_iCount;
    int m_iCapacity;
    int* m_pSorted;
    int* m_pValues;
    SNameID* m_pKeys;
    bool m_bKeepSorted;
};
