#pragma once
// Containers of the physics: the engine's body and effector lists are CXList walks with a
// cursor (never owning their items), shapes and grid cells live in CXArray, and per-step
// results (contacts, neighbours, grid cell indexes) go into fixed-capacity arrays so that
// nothing is allocated while a race runs.
#include "engine/XArray.h"
#include "engine/XList.h"

class IPhysObject;

// The first index holding item, -1 when none (and for an empty array).
template <class T>
int IndexOf(const CXArray<T>& array, const T& item) {
    for (int i = 0; i < array.GetCount(); ++i)
        if (array[i] == item) return i;
    return -1;
}

// N records followed by the count in use. Adding to a full array drops the record and
// answers false; the caller decides whether that is worth a log line.
template <class T, int N>
class CFixedArray {
public:
    static constexpr int kCapacity = N;

    CFixedArray() : m_iCount(0) {}

    bool Add(const T& item) {
        if (m_iCount >= N) return false;
        m_Items[m_iCount++] = item;
        return true;
    }
    // The next free record (count raised), null when full.
    T* AddNew() { return m_iCount < N ? &m_Items[m_iCount++] : nullptr; }

    int IndexOf(const T& item) const {
        for (int i = 0; i < m_iCount; ++i)
            if (m_Items[i] == item) return i;
        return -1;
    }

    void Clear() { m_iCount = 0; }
    // Sets the records in use back to zero bytes and the count to 0.
    void Zero() {
        for (T& item : m_Items) item = T{};
        m_iCount = 0;
    }

    int GetCount() const { return m_iCount; }
    bool IsFull() const { return m_iCount >= N; }
    T& operator[](int index) { return m_Items[index]; }
    const T& operator[](int index) const { return m_Items[index]; }
    T* begin() { return m_Items; }
    T* end() { return m_Items + m_iCount; }
    const T* begin() const { return m_Items; }
    const T* end() const { return m_Items + m_iCount; }

private:
    T m_Items[N];
    int m_iCount;
};

// The engine's body lists (never owning: bodies belong to the engine itself).
using CPhysObjectList = CXList<IPhysObject>;

// The neighbour list filled by the grid's queries.
constexpr int kMaxNearestObjects = 1000;
using CNearestObjects = CFixedArray<IPhysObject*, kMaxNearestObjects>;
