#include "track/ObjectPlacement.h"

#include "engine/MemoryStream.h"

bool ReadObjectPlacement(CMemoryStream& stream, SObjectPlacement& out) {
    if (!stream.ReadChecked(out.matrix) || !stream.ReadChecked(out.name) || !stream.ReadChecked(out.recordId))
        return false;
    out.name.iID = -2;
    out.recordId.iID = -2;
    return true;
}

void WriteObjectPlacement(CMemoryStream& stream, const SObjectPlacement& entry) {
    stream.Write(&entry, static_cast<std::int32_t>(sizeof(entry)));
}

SObjectPlacement MakeObjectPlacement(const char* name, const char* recordId, float x, float y, float z) {
    SObjectPlacement p{};
    p.matrix[0] = p.matrix[5] = p.matrix[10] = p.matrix[15] = 1.0f;
    p.matrix[12] = x;
    p.matrix[13] = y;
    p.matrix[14] = z;
    p.name = MakeNameID(name);
    p.recordId = MakeNameID(recordId);
    return p;
}
