#pragma once
// CMemoryStream: the growable byte buffer behind every save and load, archive entry, replay
// and network buffer. One cursor serves writing (append at the position) and reading.
//
// Loading untrusted bytes (files, network): use the checked reads only. They refuse a
// negative count and any read that would pass the end of the data, log a line and return
// false, and the loader then fails:
//
//     std::int32_t version;
//     if (!stream.ReadChecked(version)) return false;
//     if (!stream.ReadChecked(m_Name)) return false;       // SNameID, index set to -2
//     std::int32_t count;
//     if (!stream.ReadCount(count, sizeof(SItem))) return false;
//
// The end of the data is the capacity of the buffer, unless the owner declares an explicit
// end (SetEnd, AttachRead, RewindForRead). A stream filled by Reset(n) and a read of n
// bytes therefore needs nothing more; a stream that was written and is now read again
// should be rewound with RewindForRead, so the reads stop at the bytes actually written.
// A stream over a caller's buffer for writing has no real capacity (the largest int32):
// read such bytes through AttachRead, or SetEnd first.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/NameID.h"

class CXAnsiString;

class CMemoryStream {
public:
    // No buffer.
    CMemoryStream();
    // Over a buffer owned by the caller, for writing: never freed or reallocated, capacity
    // the largest int32, position startPos. The owner guarantees the room.
    CMemoryStream(void* buffer, std::int32_t startPos);
    ~CMemoryStream();

    // Two objects sharing one buffer would free it twice: streams are passed by reference.
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;
    CMemoryStream(CMemoryStream&& other) noexcept;
    CMemoryStream& operator=(CMemoryStream&& other) noexcept;

    // Frees an owned buffer and allocates a new owned one of the capacity; position 0.
    std::uint8_t* Reset(std::int32_t capacity);
    // Reads size bytes of a caller's buffer: external, capacity and end = size, position 0.
    void AttachRead(const void* data, std::int32_t size);

    // Appends n bytes, growing to position + n + capacity / 4 when they do not fit.
    // Returns the new position.
    std::int32_t Write(const void* src, std::int32_t n);
    // Copies n bytes from the position and advances. Meant for data this run wrote itself;
    // a read past the end of the data zero-fills the destination, logs and leaves the
    // position at the end, so that every later read fails as well.
    void Read(void* dst, std::int32_t n);
    // True when n >= 0 and position + n does not pass the end of the data.
    bool CanRead(std::int32_t n) const;
    // Enlarges an owned buffer by exactly n bytes, keeping the contents.
    void Grow(std::int32_t n);
    // Advances the position by n, growing by quarters of the capacity (at least to
    // position + n) when it passes the capacity. The bytes skipped into are zero when new.
    void Skip(std::int32_t n);

    std::int32_t GetPosition() const { return iPosition; }
    void SetPosition(std::int32_t position) { iPosition = position; }
    std::int32_t GetCapacity() const { return iCapacity; }
    std::uint8_t* GetData() const { return pData; }
    bool IsExternal() const { return bExternal; }

    // The explicit end of the data for the checked reads (-1: none, the capacity is the end).
    void SetEnd(std::int32_t end) { iEnd = end; }
    std::int32_t GetEnd() const;
    // End = the bytes written so far, position 0: ready to read back what was written.
    void RewindForRead();
    // Bytes left between the position and the end of the data.
    std::int32_t GetRemaining() const;

    // ---- Checked reads: false (and a log line) instead of reading past the data ----
    bool ReadChecked(void* dst, std::int32_t n);
    bool ReadChecked(SNameID& id);  // 36 bytes, text terminated, iID set to -2
    template <class T>
        requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !std::is_same_v<T, SNameID>)
    bool ReadChecked(T& value) {
        return ReadChecked(&value, static_cast<std::int32_t>(sizeof(T)));
    }
    // Moves the position forward by n within the data.
    bool SkipChecked(std::int32_t n);
    // An int32 element count, refused when negative, above maxCount, or when count elements
    // of elementSize bytes cannot follow in the data.
    bool ReadCount(std::int32_t& count, std::int32_t elementSize, std::int32_t maxCount = 0x7FFFFFFF);

    // ---- Versioned-record helpers ----
    template <class T>
        requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
    void WriteValue(const T& value) {
        Write(&value, static_cast<std::int32_t>(sizeof(T)));
    }
    // Text: int32 character count, then the characters without terminator (0 for null).
    void WriteText(const char* text);
    void WriteText(const CXAnsiString& text);
    bool ReadText(CXAnsiString& text);
    // Into a fixed buffer; refused when the text does not fit with its terminator.
    bool ReadText(char* dst, std::int32_t dstSize);
    // A nested stream: int32 byte count (the inner stream's position), then the bytes.
    void SaveBlock(const CMemoryStream& inner);
    // Reads a nested block and appends it to inner at its position, growing inner by exactly
    // the shortfall; both positions advance. Refused when the count is negative or passes
    // the data.
    bool LoadBlock(CMemoryStream& inner);

    // The four fields of the stream's shape, open to the owners that fill buffers directly.
    bool bExternal;
    std::int32_t iCapacity;
    std::int32_t iPosition;
    std::uint8_t* pData;

private:
    void Free();
    void ReadFailed(const char* what, std::int32_t n) const;
    std::int32_t iEnd;
};
