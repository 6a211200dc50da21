#pragma once
// CXArray: a growable array with spare capacity, growing by a fixed step when full.
#include <cassert>
#include <utility>

template <class T>
class CXArray {
public:
    explicit CXArray(int capacity = 16, int growBy = 8) : m_iCapacity(0), m_iGrowBy(1), m_pData(nullptr), m_iCount(0) {
        Init(capacity, growBy);
    }
    ~CXArray() { RemoveAll(); }

    CXArray(const CXArray& other) : m_iCapacity(0), m_iGrowBy(1), m_pData(nullptr), m_iCount(0) { *this = other; }
    CXArray& operator=(const CXArray& other) {
        if (this == &other) return *this;
        Init(other.m_iCapacity, other.m_iGrowBy);
        for (int i = 0; i < other.m_iCount; ++i) m_pData[i] = other.m_pData[i];
        m_iCount = other.m_iCount;
        return *this;
    }
    CXArray(CXArray&& other) noexcept
        : m_iCapacity(other.m_iCapacity), m_iGrowBy(other.m_iGrowBy), m_pData(other.m_pData), m_iCount(other.m_iCount) {
        other.m_pData = nullptr;
        other.m_iCapacity = other.m_iCount = 0;
    }
    CXArray& operator=(CXArray&& other) noexcept {
        if (this != &other) {
            delete[] m_pData;
            m_iCapacity = other.m_iCapacity;
            m_iGrowBy = other.m_iGrowBy;
            m_pData = other.m_pData;
            m_iCount = other.m_iCount;
            other.m_pData = nullptr;
            other.m_iCapacity = other.m_iCount = 0;
        }
        return *this;
    }

    // A new block of default-constructed elements (a name id array gets empty ids with
    // index -1); count 0.
    void Init(int capacity, int growBy) {
        delete[] m_pData;
        m_pData = nullptr;
        m_iCount = 0;
        m_iCapacity = capacity > 0 ? capacity : 0;
        m_iGrowBy = growBy > 0 ? growBy : 1;
        if (m_iCapacity > 0) m_pData = new T[m_iCapacity]();
    }

    void Add(const T& value) {
        if (m_iCount >= m_iCapacity) {
            T copy = value;  // value may live in the block that Grow frees
            Grow();
            m_pData[m_iCount++] = std::move(copy);
            return;
        }
        m_pData[m_iCount++] = value;
    }
    T* AddNew() {
        if (m_iCount >= m_iCapacity) Grow();
        m_pData[m_iCount] = T();
        return &m_pData[m_iCount++];
    }
    // 0 <= index <= count; other indexes do nothing.
    void InsertAt(int index, const T& value) {
        if (index < 0 || index > m_iCount) return;
        T copy = value;
        if (m_iCount >= m_iCapacity) Grow();
        for (int i = m_iCount; i > index; --i) m_pData[i] = std::move(m_pData[i - 1]);
        m_pData[index] = std::move(copy);
        ++m_iCount;
    }
    // 0 <= index < count; other indexes do nothing.
    void RemoveAt(int index) {
        if (index < 0 || index >= m_iCount) return;
        for (int i = index; i + 1 < m_iCount; ++i) m_pData[i] = std::move(m_pData[i + 1]);
        --m_iCount;
        m_pData[m_iCount] = T();
    }
    // Frees the block. The capacity goes to 0 with it, so that a later Add allocates a new
    // block instead of writing into the freed one.
    void RemoveAll() {
        delete[] m_pData;
        m_pData = nullptr;
        m_iCount = 0;
        m_iCapacity = 0;
    }

    // Null for an index outside 0..count-1.
    T* ElementAt(int index) { return index >= 0 && index < m_iCount ? &m_pData[index] : nullptr; }
    const T* ElementAt(int index) const { return index >= 0 && index < m_iCount ? &m_pData[index] : nullptr; }
    T& operator[](int index) {
        assert(index >= 0 && index < m_iCount);
        return m_pData[index];
    }
    const T& operator[](int index) const {
        assert(index >= 0 && index < m_iCount);
        return m_pData[index];
    }

    int GetCount() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    int GetGrowBy() const { return m_iGrowBy; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_iCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_iCount; }

private:
    void Grow() {
        T* data = new T[m_iCapacity + m_iGrowBy]();
        for (int i = 0; i < m_iCount; ++i) data[i] = std::move(m_pData[i]);
        delete[] m_pData;
        m_pData = data;
        m_iCapacity += m_iGrowBy;
    }

    int m_iCapacity;
    int m_iGrowBy;
    T* m_pData;
    int m_iCount;
};
