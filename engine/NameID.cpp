/*
 * Fills and compares fixed 32-byte names paired with a cached index. Texts go in through
 * CopyName32, and SetText then puts the index back to -2, so a changed name cannot keep the table
 * slot of the previous one.
 */
#include "engine/NameID.h"

#include <cstring>

#include "engine/MemoryStream.h"

SNameID::SNameID() : iID(-1) { std::memset(szID, 0, sizeof(szID)); }

SNameID::SNameID(const char* text) {
    if (!text) {
        std::memset(szID, 0, sizeof(szID));
        iID = -1;
        return;
    }
    SetText(text);
}

void SNameID::SetText(const char* text) {
    CopyName32(szID, text);
    iID = -2;
}

bool SNameID::IsEqual(const SNameID& other) const {
    if (iID != -2 && other.iID != -2) return iID == other.iID;
    return std::strncmp(szID, other.szID, sizeof(szID)) == 0;
}

bool SNameID::IsEmpty() const { return iID == -1 || (iID == -2 && szID[0] == 0); }

SNameID MakeNameID(const char* text) {
    SNameID id;
    id.SetText(text);
    return id;
}

SNameID MakeGUID(const char* name) {
    char text[64];
    std::strcpy(text, "IGUID_");
    // The 6 prefix characters and the terminator leave 57 of the 64 bytes for the name; the cut to
    // 31 then keeps its first 25.
    std::strncat(text, name ? name : "", sizeof(text) - 7);
    return MakeNameID(text);
}

SName32 MakeName32(const char* text) {
    SName32 name;
    CopyName32(name.szName, text);
    return name;
}

void CopyName32(char* dest32, const char* text) {
    // The bytes after the terminator are zeroed so that saved files do not depend on what
    // the buffer held before.
    std::memset(dest32, 0, 32);
    if (!text) return;
    // At most 31 bytes are read, so text may be an unterminated field. It must not lie inside
    // dest32, which has just been zeroed.
    std::size_t len = strnlen(text, 31);
    std::memcpy(dest32, text, len);
}

bool ReadNameID32(CMemoryStream& stream, SNameID& id) {
    char text[32];
    if (!stream.ReadChecked(text, 32)) return false;
    text[31] = '\0';
    id.SetText(text);
    return true;
}
