/*
 * Moves bytes in and out of one buffer through a single cursor, working out sizes in 64 bits
 * before they are narrowed to int32. Write, Skip and LoadBlock enlarge an owned buffer through
 * Grow, while an external one keeps its size. The text, count and block readers rest on
 * ReadChecked and CanRead, whose limit is GetEnd. RewindForRead turns a written stream into a
 * readable one by making the cursor the end of the data.
 */
#include "engine/MemoryStream.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "engine/Log.h"
#include "engine/XString.h"

namespace {
constexpr std::int64_t kMaxSize = INT32_MAX;

// Zeroed bytes from calloc: a large block comes as fresh zero pages that become resident only
// where the stream writes (a replay's recording buffer is mostly never reached).
std::uint8_t* AllocateZeroed(std::int64_t size) {
    void* p = std::calloc(static_cast<std::size_t>(size), 1);
    if (!p) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
}
}  // namespace

CMemoryStream::CMemoryStream() : bExternal(false), iCapacity(0), iPosition(0), pData(nullptr), iEnd(-1) {}

CMemoryStream::CMemoryStream(void* buffer, std::int32_t startPos)
    : bExternal(true), iCapacity(INT32_MAX), iPosition(startPos), pData(static_cast<std::uint8_t*>(buffer)), iEnd(-1) {}

CMemoryStream::~CMemoryStream() { Free(); }

// The source is left as an empty owned stream, so its destructor frees null, which does nothing.
CMemoryStream::CMemoryStream(CMemoryStream&& other) noexcept
    : bExternal(other.bExternal), iCapacity(other.iCapacity), iPosition(other.iPosition), pData(other.pData),
      iEnd(other.iEnd) {
    other.bExternal = false;
    other.iCapacity = other.iPosition = 0;
    other.pData = nullptr;
    other.iEnd = -1;
}

CMemoryStream& CMemoryStream::operator=(CMemoryStream&& other) noexcept {
    if (this != &other) {
        Free();
        bExternal = other.bExternal;
        iCapacity = other.iCapacity;
        iPosition = other.iPosition;
        pData = other.pData;
        iEnd = other.iEnd;
        other.bExternal = false;
        other.iCapacity = other.iPosition = 0;
        other.pData = nullptr;
        other.iEnd = -1;
    }
    return *this;
}

// Clears only the pointer: each caller except the destructor must set capacity, position and end
// anew.
void CMemoryStream::Free() {
    if (!bExternal) std::free(pData);
    pData = nullptr;
}

std::uint8_t* CMemoryStream::Reset(std::int32_t capacity) {
    XTRY
        Free();
        // The fields describe an empty stream before the allocation, so a failing calloc leaves no
        // capacity without a buffer. A capacity of 0 or less returns null.
        bExternal = false;
        iCapacity = 0;
        iPosition = 0;
        iEnd = -1;
        if (capacity > 0) {
            pData = AllocateZeroed(capacity);
            iCapacity = capacity;
        }
        return pData;
    XCATCH("CMemoryStream::Reset")
}

void CMemoryStream::AttachRead(const void* data, std::int32_t size) {
    Free();
    bExternal = true;
    pData = static_cast<std::uint8_t*>(const_cast<void*>(data));
    iCapacity = size > 0 && data ? size : 0;
    iPosition = 0;
    iEnd = iCapacity;
}

std::int32_t CMemoryStream::Write(const void* src, std::int32_t n) {
    XTRY
        if (n <= 0) return iPosition;
        std::int64_t needed = static_cast<std::int64_t>(iPosition) + n;
        if (bExternal && needed > iCapacity) {
            // Only a buffer attached for reading has a capacity an append can pass.
            g_Log.Error("CMemoryStream::Write can`t write %d bytes past the end of an external buffer", n);
            return iPosition;
        }
        if (needed > iCapacity) {
            // The growth is the shortfall plus a quarter of the old capacity: capacity 100,
            // position 90 and 20 bytes need 110, so 10 + 25 are added and the capacity becomes
            // 135. The reserve spares small writes a reallocation each time.
            std::int64_t growth = needed - iCapacity + iCapacity / 4;
            if (growth > kMaxSize) throw std::bad_alloc();
            Grow(static_cast<std::int32_t>(growth));
        }
        std::memcpy(pData + iPosition, src, static_cast<std::size_t>(n));
        iPosition += n;
        // An explicit end follows writes that pass it; at -1 it stays unset and the capacity
        // remains the end.
        if (iEnd >= 0 && iPosition > iEnd) iEnd = iPosition;
        return iPosition;
    XCATCH("CMemoryStream::Write")
}

std::int32_t CMemoryStream::GetEnd() const {
    if (iEnd >= 0 && iEnd < iCapacity) return iEnd;
    return iCapacity;
}

std::int32_t CMemoryStream::GetRemaining() const {
    std::int64_t left = static_cast<std::int64_t>(GetEnd()) - iPosition;
    return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

// A read of 0 bytes passes even without a buffer, provided the position is not beyond the end. The
// sum is 64-bit because a large n would overflow int32.
bool CMemoryStream::CanRead(std::int32_t n) const {
    if (n < 0 || iPosition < 0 || (!pData && n > 0)) return false;
    return static_cast<std::int64_t>(iPosition) + n <= GetEnd();
}

void CMemoryStream::RewindForRead() {
    // The end must take the position before it is zeroed; in the other order the data would appear
    // empty.
    iEnd = iPosition;
    iPosition = 0;
}

void CMemoryStream::ReadFailed(const char* what, std::int32_t n) const {
    g_Log.Error("CMemoryStream::%s can`t read %d bytes at %d of %d", what, n, iPosition, GetEnd());
}

void CMemoryStream::Read(void* dst, std::int32_t n) {
    if (n <= 0) return;
    if (!CanRead(n)) {
        ReadFailed("Read", n);
        std::memset(dst, 0, static_cast<std::size_t>(n));
        if (iPosition < GetEnd()) iPosition = GetEnd();
        return;
    }
    std::memcpy(dst, pData + iPosition, static_cast<std::size_t>(n));
    iPosition += n;
}

bool CMemoryStream::ReadChecked(void* dst, std::int32_t n) {
    if (!CanRead(n)) {
        ReadFailed("ReadChecked", n);
        return false;
    }
    if (n > 0) std::memcpy(dst, pData + iPosition, static_cast<std::size_t>(n));
    iPosition += n;
    return true;
}

bool CMemoryStream::ReadChecked(SNameID& id) {
    if (!ReadChecked(&id, static_cast<std::int32_t>(sizeof(SNameID)))) return false;
    // The 36 bytes come in raw, so the terminator is forced here and the stored index gives way to
    // -2, which makes the next lookup search by text.
    id.szID[sizeof(id.szID) - 1] = 0;
    id.iID = -2;
    return true;
}

bool CMemoryStream::SkipChecked(std::int32_t n) {
    if (!CanRead(n)) {
        ReadFailed("SkipChecked", n);
        return false;
    }
    iPosition += n;
    return true;
}

bool CMemoryStream::ReadCount(std::int32_t& count, std::int32_t elementSize, std::int32_t maxCount) {
    std::int32_t n = 0;
    if (!ReadChecked(n)) return false;
    // The product is 64-bit, so a huge count cannot wrap to a small size. With 100 bytes left
    // after the count, 3 elements of 36 bytes need 108 and are refused. An element size of 0 or
    // less leaves maxCount as the only upper limit.
    std::int64_t bytes = static_cast<std::int64_t>(n) * (elementSize > 0 ? elementSize : 0);
    if (n < 0 || n > maxCount || bytes > GetRemaining()) {
        g_Log.Error("CMemoryStream::ReadCount bad count %d at %d of %d", n, iPosition - 4, GetEnd());
        return false;
    }
    count = n;
    return true;
}

void CMemoryStream::Grow(std::int32_t n) {
    XTRY
        if (bExternal || n <= 0) return;
        std::int64_t size = static_cast<std::int64_t>(iCapacity) + n;
        if (size > kMaxSize) throw std::bad_alloc();
        auto* data = AllocateZeroed(size);
        // The whole capacity is copied, not just the bytes before the position, as the cursor may
        // have been moved back. The old block is freed only once the new one exists, so a failed
        // allocation leaves the stream as it was.
        if (pData && iCapacity > 0) std::memcpy(data, pData, static_cast<std::size_t>(iCapacity));
        std::free(pData);
        pData = data;
        iCapacity = static_cast<std::int32_t>(size);
    XCATCH("CMemoryStream::Grow")
}

void CMemoryStream::Skip(std::int32_t n) {
    XTRY
        std::int64_t target = static_cast<std::int64_t>(iPosition) + n;
        if (target < 0) target = 0;
        if (target > kMaxSize) throw std::bad_alloc();
        if (!bExternal && target > iCapacity) {
            // Quarters of a capacity below 4 are 0: such a stream grows straight to the need.
            std::int64_t size = iCapacity;
            // From capacity 100 to a target of 150 the size goes 100, 125, 156, so Grow gets 56.
            while (size < target) {
                std::int64_t quarter = size / 4;
                if (quarter == 0) {
                    size = target;
                    break;
                }
                size += quarter;
            }
            if (size > kMaxSize) size = kMaxSize;
            Grow(static_cast<std::int32_t>(size - iCapacity));
        }
        iPosition = static_cast<std::int32_t>(target);
    XCATCH("CMemoryStream::Skip")
}

// Null gives a count of 0, and Write returns before it looks at the source. The text "abc" takes 7
// bytes: 4 for the count and 3 for the characters.
void CMemoryStream::WriteText(const char* text) {
    std::int32_t n = text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
    WriteValue(n);
    Write(text, n);
}

void CMemoryStream::WriteText(const CXAnsiString& text) { WriteText(text.GetBuffer()); }

bool CMemoryStream::ReadText(CXAnsiString& text) {
    std::int32_t n = 0;
    if (!ReadCount(n, 1)) return false;
    text.StringCopy(n, reinterpret_cast<const char*>(pData + iPosition));
    iPosition += n;
    return true;
}

bool CMemoryStream::ReadText(char* dst, std::int32_t dstSize) {
    std::int32_t n = 0;
    if (!ReadCount(n, 1)) return false;
    // Room for the terminator is required: a buffer of 32 takes at most 31 characters. A refusal
    // leaves dst untouched and the position after the count.
    if (n >= dstSize) {
        g_Log.Error("CMemoryStream::ReadText text of %d characters does not fit %d", n, dstSize);
        return false;
    }
    std::memcpy(dst, pData + iPosition, static_cast<std::size_t>(n));
    dst[n] = 0;
    iPosition += n;
    return true;
}

void CMemoryStream::SaveBlock(const CMemoryStream& inner) {
    XTRY
        std::int32_t n = inner.iPosition > 0 ? inner.iPosition : 0;
        WriteValue(n);
        Write(inner.pData, n);
    XCATCH("CMemoryStream::SaveBlock")
}

bool CMemoryStream::LoadBlock(CMemoryStream& inner) {
    XTRY
        std::int32_t n = 0;
        if (!ReadCount(n, 1)) return false;
        if (n == 0) return true;
        // The refusals come before inner changes. Inner at position 10 with capacity 16 and a
        // block of 20 bytes needs 30, so it grows by 14.
        std::int64_t needed = static_cast<std::int64_t>(inner.iPosition) + n;
        if (inner.iPosition < 0 || needed > kMaxSize || (inner.bExternal && needed > inner.iCapacity)) {
            g_Log.Error("CMemoryStream::LoadBlock block of %d bytes does not fit", n);
            return false;
        }
        if (!inner.bExternal && needed > inner.iCapacity) inner.Grow(static_cast<std::int32_t>(needed - inner.iCapacity));
        std::memcpy(inner.pData + inner.iPosition, pData + iPosition, static_cast<std::size_t>(n));
        inner.iPosition += n;
        if (inner.iEnd >= 0 && inner.iPosition > inner.iEnd) inner.iEnd = inner.iPosition;
        iPosition += n;
        return true;
    XCATCH("CMemoryStream::LoadBlock")
}
