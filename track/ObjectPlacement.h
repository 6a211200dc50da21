#pragma once
// SObjectPlacement: one placed object of a track's object block ("XQS_OBJECTS"), stored as
// 136 bytes: the 4 x 4 matrix row by row (row 3 is the position), the placed object's name
// and the id of its record in the category's table.
//
// A category's block (behind its category id) has the form of the archive's version:
//   17 and above: int32 (unused), int32 length of the entries, int32 count; version 17 repeats
//                 the count when it is not 0; then count 136-byte entries.
//   15:           int32 length of the entries, int32 count; count records of length / count
//                 bytes, each starting with the matrix, the record id text and the name text
//                 (32 bytes each); the rest of a record is skipped.
//   others:       nothing.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/NameID.h"

class CMemoryStream;

struct SObjectPlacement {
    float matrix[16];
    SNameID name;
    SNameID recordId;

    float X() const { return matrix[12]; }
    float Y() const { return matrix[13]; }
    float Z() const { return matrix[14]; }
};
static_assert(sizeof(SObjectPlacement) == 136, "placement entries are stored whole");
static_assert(std::is_trivially_copyable_v<SObjectPlacement>, "placement entries are copied as bytes");

// The block of every version from 17 on begins with a header of three int32 values.
constexpr std::int32_t kObjectBlockMinVersion = 17;
// The older entry form of version 15: matrix, record id text, name text.
constexpr std::int32_t kOldPlacementSize = 128;
constexpr std::int32_t kOldObjectBlockVersion = 15;

// Reads one 136-byte entry; both ids get index -2 (looked up again on use).
bool ReadObjectPlacement(CMemoryStream& stream, SObjectPlacement& out);
void WriteObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry);
// Reads one entry of the version-15 form (128 bytes) into the 136-byte form.
bool ReadOldObjectPlacement(CMemoryStream& stream, SObjectPlacement& out);
void WriteOldObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry);
// An entry at a position with the identity axes.
SObjectPlacement MakeObjectPlacement(const char* name, const char* recordId, float x, float y, float z);

// Reads one category's block in the form of the version. Counts and lengths come from the
// file and are checked against the bytes left; a version-15 record shorter than 128 bytes, a
// version-17 count unlike its repeat, or a length unlike the entries refuses the block with an
// error line naming the category, and the stream then stands at the block's stated end (the
// end of the data when even that is damaged). Every id gets index -2.
bool ReadObjectBlock(CMemoryStream& stream, int version, std::vector<SObjectPlacement>& entries,
                     const char* category);
// Writes a block in the form of the version (17 and above, or 15 with records of `stride`
// bytes, at least 128, the rest zero).
void WriteObjectBlock(CMemoryStream& stream, int version, const std::vector<SObjectPlacement>& entries,
                      int stride = kOldPlacementSize);
