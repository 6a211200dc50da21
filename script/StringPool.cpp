/*
 * Packs strings end to end into one character buffer and keeps the start of each in an offset
 * table, so a string is known by the index Add returned. The used mark and the count move together
 * in Add, and Get trusts only offsets below the count. Both vectors get their sizes in Init or
 * LoadFromStream and never grow in between, which is why adding does not move strings already
 * stored. Loading replaces the whole pool, sizes included.
 */
#include "script/StringPool.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"

// A zero or negative size becomes zero, which leaves a pool that refuses every string. Calling it
// again drops the old contents.
void CStringPool::Init(std::int32_t capacity, std::int32_t maxCount) {
    m_iCapacity = capacity > 0 ? capacity : 0;
    m_Buffer.assign(static_cast<size_t>(m_iCapacity), 0);
    m_Offsets.assign(static_cast<size_t>(maxCount > 0 ? maxCount : 0), 0);
    Clear();
}

// Resets only the counters. The old bytes and offsets stay until later Adds overwrite them, so a
// pointer from an earlier Get may then show other text.
void CStringPool::Clear() {
    m_iUsed = 0;
    m_iCount = 0;
    m_iReserved = 0;
}

bool CStringPool::CanAdd(const char* text) const {
    if (!text || m_iCount >= GetMaxCount()) return false;
    size_t len = std::strlen(text);
    // Strictly less, to leave a byte for the terminator: with capacity 10 and 4 used, five letters
    // fit (9 < 10) and six do not. The sum is 64-bit so that a long text cannot overflow it.
    return static_cast<std::int64_t>(m_iUsed) + static_cast<std::int64_t>(len) < m_iCapacity;
}

int CStringPool::Add(const char* text) {
    if (!CanAdd(text)) return -1;
    size_t len = std::strlen(text);
    std::memcpy(m_Buffer.data() + m_iUsed, text, len + 1);
    m_Offsets[static_cast<size_t>(m_iCount)] = m_iUsed;
    m_iUsed += static_cast<std::int32_t>(len) + 1;
    m_iReserved = 0;
    return m_iCount++;
}

const char* CStringPool::Get(int index) const {
    if (index < 0 || index >= m_iCount) return nullptr;
    return m_Buffer.data() + m_Offsets[static_cast<size_t>(index)];
}

// Linear scan in index order. Add does not reject duplicates, so the lowest index wins.
int CStringPool::Find(const char* text) const {
    if (!text) return -1;
    for (int i = 0; i < m_iCount; ++i)
        if (std::strcmp(Get(i), text) == 0) return i;
    return -1;
}

void CStringPool::SaveToStream(CMemoryStream& stream) const {
    stream.WriteValue(m_iCapacity);
    stream.WriteValue(m_iUsed);
    stream.WriteValue(m_iCount);
    if (m_iUsed > 0) stream.Write(m_Buffer.data(), m_iUsed);
    std::int32_t maxCount = GetMaxCount();
    stream.WriteValue(maxCount);
    // The whole table goes out, including slots past the count, since its length is how the reader
    // learns the maximum count.
    if (maxCount > 0) stream.Write(m_Offsets.data(), maxCount * 4);
}

bool CStringPool::LoadFromStream(CMemoryStream& stream) {
    XTRY
        std::int32_t capacity, used, count, maxCount;
        if (!stream.ReadChecked(capacity) || !stream.ReadChecked(used) || !stream.ReadChecked(count)) return false;
        if (capacity < 0 || capacity > kMaxCapacity || used < 0 || used > capacity || count < 0 ||
            !stream.CanRead(used)) {
            g_Log.Error("CStringPool::LoadFromStream bad sizes %d %d %d", capacity, used, count);
            return false;
        }
        // Everything is read into locals first, and the members change only after the last check,
        // so a refused stream leaves the pool as it was.
        std::vector<char> buffer(static_cast<size_t>(capacity), 0);
        if (used > 0 && !stream.ReadChecked(buffer.data(), used)) return false;
        if (!stream.ReadCount(maxCount, 4, kMaxStrings) || count > maxCount) {
            g_Log.Error("CStringPool::LoadFromStream bad string count %d", count);
            return false;
        }
        std::vector<std::int32_t> offsets(static_cast<size_t>(maxCount), 0);
        if (maxCount > 0 && !stream.ReadChecked(offsets.data(), maxCount * 4)) return false;
        // Every string must start inside the used part and end there with its terminator.
        if (used > 0 && buffer[static_cast<size_t>(used) - 1] != 0) {
            g_Log.Error("CStringPool::LoadFromStream strings without terminator");
            return false;
        }
        // With nothing used, every offset fails here, so a count above zero is refused too. Slots
        // past the count go unchecked because Add writes a slot before the count covers it.
        for (int i = 0; i < count; ++i) {
            if (offsets[static_cast<size_t>(i)] < 0 || offsets[static_cast<size_t>(i)] >= used) {
                g_Log.Error("CStringPool::LoadFromStream bad offset %d", offsets[static_cast<size_t>(i)]);
                return false;
            }
        }
        m_iCapacity = capacity;
        m_Buffer = std::move(buffer);
        m_iUsed = used;
        m_iCount = count;
        m_Offsets = std::move(offsets);
        m_iReserved = 0;
        return true;
    XCATCH("CStringPool::LoadFromStream")
}
