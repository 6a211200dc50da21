/*
 * Reads and writes blocks of object placements in a memory stream, in an old layout of fixed text
 * fields or a newer one that stores SObjectPlacement as it lies in memory. ReadObjectBlock and
 * WriteObjectBlock choose the layout by version and must stay mirror images of each other. A
 * reader checks the header's length and count against the data before it reserves memory or reads
 * entries. Damage goes through Refuse, which logs it and moves the stream on, so the caller can
 * continue with what follows.
 */
#include "track/ObjectPlacement.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"

namespace {

// The struct's size is part of the stored format: a new field would change what is written and
// make ReadBlock refuse existing blocks.
constexpr std::int32_t kEntrySize = static_cast<std::int32_t>(sizeof(SObjectPlacement));

// Takes exactly 32 bytes, which need not hold a terminator; a text that fills them all loses its
// last character.
SNameID IdFromText32(const char* text) {
    char buffer[32];
    std::memcpy(buffer, text, 32);
    buffer[31] = '\0';
    SNameID id(buffer);
    id.iID = -2;
    return id;
}

// Leaves the stream at `end` when it lies within the data, else at the end of the data, so
// that a damaged block never makes the next one read from its middle.
void GoToBlockEnd(CMemoryStream& stream, std::int64_t end) {
    const std::int64_t last = stream.GetEnd();
    // Never moves backwards. At position 100 with data ending at 200, an end of 150 is used, while
    // 90 or 250 both lead to 200.
    stream.SetPosition(static_cast<std::int32_t>(end >= stream.GetPosition() && end <= last ? end : last));
}

// Always returns false, so that a reader can log, reposition and fail in one statement. Callers
// pass the end of the data when the header gives no usable block end, which gives up everything
// after it.
bool Refuse(CMemoryStream& stream, std::int64_t end, const char* category, const char* why, long long a, long long b) {
    g_Log.Error("CObjectManager::LoadObjects - the block of '%s' is damaged: %s (%lld, %lld)", category ? category : "",
                why, a, b);
    GoToBlockEnd(stream, end);
    return false;
}

bool ReadOldBlock(CMemoryStream& stream, std::vector<SObjectPlacement>& entries, const char* category) {
    std::int32_t length = 0, count = 0;
    if (!stream.ReadChecked(length) || !stream.ReadChecked(count))
        return Refuse(stream, stream.GetEnd(), category, "the header is cut short", 0, 0);
    // Added in 64 bits, since the length is not checked until the next line and could overflow 32.
    const std::int64_t end = static_cast<std::int64_t>(stream.GetPosition()) + length;
    if (length < 0 || count < 0 || length > stream.GetRemaining())
        return Refuse(stream, stream.GetEnd(), category, "length and count pass the data", length, count);
    // Keeps the division below from dividing by zero, and still skips any bytes the length states.
    if (count == 0) {
        GoToBlockEnd(stream, end);
        return true;
    }
    // The record size is not stored but derived. Length 1305 with count 10 gives 130: each record
    // is 128 bytes read and 2 skipped, and GoToBlockEnd passes the 5 left over.
    const std::int32_t stride = length / count;
    if (stride < kOldPlacementSize)
        return Refuse(stream, end, category, "records shorter than 128 bytes", stride, count);
    // The stride check bounds the count by the bytes present, so a damaged count can't cause a
    // huge reservation.
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        SObjectPlacement p;
        if (!ReadOldObjectPlacement(stream, p) || !stream.SkipChecked(stride - kOldPlacementSize))
            return Refuse(stream, end, category, "an entry is cut short", i, count);
        entries.push_back(p);
    }
    GoToBlockEnd(stream, end);
    return true;
}

bool ReadBlock(CMemoryStream& stream, int version, std::vector<SObjectPlacement>& entries, const char* category) {
    std::int32_t unused = 0, length = 0, count = 0;
    if (!stream.ReadChecked(unused) || !stream.ReadChecked(length) || !stream.ReadChecked(count))
        return Refuse(stream, stream.GetEnd(), category, "the header is cut short", 0, 0);
    // Version 17 repeats a count that is not 0; its stated length does not include it.
    const bool repeated = version == kObjectBlockMinVersion && count != 0;
    const std::int64_t end = static_cast<std::int64_t>(stream.GetPosition()) + length + (repeated ? 4 : 0);
    // The end already includes the repeated count, so its 4 bytes are checked here too.
    if (length < 0 || count < 0 || end > stream.GetEnd())
        return Refuse(stream, stream.GetEnd(), category, "length and count pass the data", length, count);
    if (repeated) {
        std::int32_t again = 0;
        if (!stream.ReadChecked(again) || again != count)
            return Refuse(stream, end, category, "the repeated count differs", count, again);
    }
    // Multiplied in 64 bits so that a huge count can't wrap round to a matching length. Unlike the
    // old layout, no spare bytes are accepted.
    if (static_cast<std::int64_t>(count) * kEntrySize != length)
        return Refuse(stream, end, category, "the length does not hold the entries", length, count);
    entries.reserve(static_cast<std::size_t>(count));
    // Each entry must consume kEntrySize bytes, as nothing moves the stream to the block's end
    // after this loop. A failure leaves the entries already read in the vector.
    for (std::int32_t i = 0; i < count; ++i) {
        SObjectPlacement p;
        if (!ReadObjectPlacement(stream, p)) return Refuse(stream, end, category, "an entry is cut short", i, count);
        entries.push_back(p);
    }
    return true;
}

}  // namespace

bool ReadObjectPlacement(CMemoryStream& stream, SObjectPlacement& out) {
    if (!stream.ReadChecked(out.matrix) || !stream.ReadChecked(out.name) || !stream.ReadChecked(out.recordId))
        return false;
    // The numbers stored with the ids are replaced, so a value from an earlier run never reaches
    // the caller; IdFromText32 sets the same -2.
    out.name.iID = -2;
    out.recordId.iID = -2;
    return true;
}

// Writes the struct's raw bytes, so its fields must stay in the order ReadObjectPlacement reads
// them: matrix, name, record id.
void WriteObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry) {
    stream.Write(&entry, static_cast<std::int32_t>(sizeof(entry)));
}

// The record id comes before the name here, the reverse of the newer layout.
bool ReadOldObjectPlacement(CMemoryStream& stream, SObjectPlacement& out) {
    char record[32], name[32];
    if (!stream.ReadChecked(out.matrix) || !stream.ReadChecked(record, 32) || !stream.ReadChecked(name, 32))
        return false;
    out.recordId = IdFromText32(record);
    out.name = IdFromText32(name);
    return true;
}

void WriteOldObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry) {
    stream.Write(entry.matrix, static_cast<std::int32_t>(sizeof(entry.matrix)));
    stream.Write(entry.recordId.szID, 32);
    stream.Write(entry.name.szID, 32);
}

SObjectPlacement MakeObjectPlacement(const char* name, const char* recordId, float x, float y, float z) {
    SObjectPlacement p{};
    p.matrix[0] = p.matrix[5] = p.matrix[10] = p.matrix[15] = 1.0f;
    // Elements 12 to 14 hold the translation; the rest is the identity, so the object stands
    // unrotated and unscaled at x, y, z.
    p.matrix[12] = x;
    p.matrix[13] = y;
    p.matrix[14] = z;
    p.name = MakeNameID(name);
    p.recordId = MakeNameID(recordId);
    return p;
}

// A version that matches neither layout succeeds with no entries and leaves the stream where it
// was; WriteObjectBlock likewise writes nothing for it.
bool ReadObjectBlock(CMemoryStream& stream, int version, std::vector<SObjectPlacement>& entries, const char* category) {
    XTRY
    entries.clear();
    if (version == kOldObjectBlockVersion) return ReadOldBlock(stream, entries, category);
    if (version >= kObjectBlockMinVersion) return ReadBlock(stream, version, entries, category);
    return true;
    XCATCH("CObjectManager::LoadObjects")
}

void WriteObjectBlock(CMemoryStream& stream, int version, const std::vector<SObjectPlacement>& entries, int stride) {
    XTRY
    const auto count = static_cast<std::int32_t>(entries.size());
    if (version == kOldObjectBlockVersion) {
        // The stride matters only in the old layout. A stride of 130 adds 2 zero bytes to each
        // record, and the reader finds 130 again as length / count.
        if (stride < kOldPlacementSize) stride = kOldPlacementSize;
        stream.WriteValue(static_cast<std::int32_t>(stride * count));
        stream.WriteValue(count);
        const std::vector<std::uint8_t> pad(static_cast<std::size_t>(stride - kOldPlacementSize), 0);
        for (const SObjectPlacement& p : entries) {
            WriteOldObjectPlacement(stream, p);
            if (!pad.empty()) stream.Write(pad.data(), static_cast<std::int32_t>(pad.size()));
        }
        return;
    }
    if (version < kObjectBlockMinVersion) return;
    // Fills the field that ReadBlock reads and ignores.
    stream.WriteValue(static_cast<std::int32_t>(0));
    stream.WriteValue(static_cast<std::int32_t>(count * kEntrySize));
    stream.WriteValue(count);
    // Not counted in the length written above; ReadBlock adds these 4 bytes itself.
    if (version == kObjectBlockMinVersion && count != 0) stream.WriteValue(count);
    for (const SObjectPlacement& p : entries) WriteObjectPlacement(stream, p);
    XCATCH("CObjectManager::SaveObjects")
}
