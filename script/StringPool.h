#pragma once
// CStringPool: a fixed-capacity pool of zero-terminated strings, sized once by Init. Used by
// the line interpreter for its tokens and by lists and the log writer for their lines.
//
// Stream form: int32 capacity, int32 used, int32 count, `used` characters, int32 maxCount,
// maxCount int32 offsets.
#include <cstdint>
#include <vector>

class CMemoryStream;

class CStringPool {
public:
    // Largest pool a stream may describe.
    static constexpr std::int32_t kMaxCapacity = 16 * 1024 * 1024;
    static constexpr std::int32_t kMaxStrings = 1024 * 1024;

    CStringPool() = default;
    CStringPool(std::int32_t capacity, std::int32_t maxCount) { Init(capacity, maxCount); }

    void Init(std::int32_t capacity, std::int32_t maxCount);
    // Empties the pool, keeping its sizes.
    void Clear();
    // Index of the new string; -1 when the pool is full or the text does not fit.
    int Add(const char* text);
    bool CanAdd(const char* text) const;
    // Null outside 0..count-1.
    const char* Get(int index) const;
    // First string equal to the text; -1 when none.
    int Find(const char* text) const;

    void SaveToStream(CMemoryStream& stream) const;
    // Refuses (with a log line) sizes, counts and offsets that do not describe a pool.
    bool LoadFromStream(CMemoryStream& stream);

    std::int32_t GetCount() const { return m_iCount; }
    std::int32_t GetUsed() const { return m_iUsed; }
    std::int32_t GetCapacity() const { return m_iCapacity; }
    std::int32_t GetMaxCount() const { return static_cast<std::int32_t>(m_Offsets.size()); }

private:
    std::int32_t m_iCapacity = 0;
    std::vector<char> m_Buffer;
    std::int32_t m_iUsed = 0;
    std::int32_t m_iCount = 0;
    std::vector<std::int32_t> m_Offsets;
    std::int32_t m_iReserved = 0;
};
