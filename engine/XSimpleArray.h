#pragma once
// CXSimpleArray: an array of exactly its elements, reallocated on every addition; for
// tables filled once at load time.
#include <cassert>
#include <utility>

template <class T>
class CXSimpleArray {
public:
    CXSimpleArray() : m_iCount(0), m_pData(nullptr) {}
    ~CXSimpleArray() { RemoveAll(); }

    CXSimpleArray(const CXSimpleArray& other) : m_iCount(0), m_pData(nullptr) { *this = other; }
    CXSimpleArray& operator=(const CXSimpleArray& other) {
        if (this == &other) return *this;
        SetSize(other.m_iCount);
        for (int i = 0; i < m_iCount; ++i) m_pData[i] = other.m_pData[i];
        return *this;
    }
    CXSimpleArray(CXSimpleArray&& other) noexcept : m_iCount(other.m_iCount), m_pData(other.m_pData) {
        other.m_iCount = 0;
        other.m_pData = nullptr;
    }
    CXSimpleArray& operator=(CXSimpleArray&& other) noexcept {
        if (this != &other) {
            delete[] m_pData;
            m_iCount = other.m_iCount;
            m_pData = other.m_pData;
            other.m_iCount = 0;
            other.m_pData = nullptr;
        }
        return *this;
    }

    // Adds n elements (value-initialised, so zero for plain records; the flag is kept for
    // the callers written against it) and returns the address of the last new one.
    T* AddItems(int n, bool zero = true) {
        (void)zero;
        if (n <= 0) return m_iCount > 0 ? &m_pData[m_iCount - 1] : nullptr;
        T* data = new T[m_iCount + n]();
        for (int i = 0; i < m_iCount; ++i) data[i] = std::move(m_pData[i]);
        delete[] m_pData;
        m_pData = data;
        m_iCount += n;
        return &m_pData[m_iCount - 1];
    }
    void Add(const T& value) {
        T copy = value;  // value may live in the old block
        *AddItems(1) = std::move(copy);
    }
    // n default-constructed elements (none for 0).
    void SetSize(int n) {
        RemoveAll();
        if (n > 0) {
            m_pData = new T[n]();
            m_iCount = n;
        }
    }
    void RemoveAll() {
        delete[] m_pData;
        m_pData = nullptr;
        m_iCount = 0;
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
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_iCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_iCount; }

private:
    int m_iCount;
    T* m_pData;
};
