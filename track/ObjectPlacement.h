#pragma once
// SObjectPlacement: one placed object of a track's object block ("XQS_OBJECTS"), stored as
// 136 bytes: the 4 x 4 matrix row by row (row 3 is the position), the placed object's name
// and the id of its record in the category's table.
#include <cstdint>
#include <type_traits>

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

// Reads one 136-byte entry; both ids get index -2 (looked up again on use).
bool ReadObjectPlacement(CMemoryStream& stream, SObjectPlacement& out);
void WriteObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry);
// An entry at a position with the identity axes.
SObjectPlacement MakeObjectPlacement(const char* name, const char* recordId, float x, float y, float z);
