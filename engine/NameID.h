#pragma once
// SNameID: the name of every resource, record, key and interface, with the index that the
// owning table found for it, so that only the first lookup searches by text.
#include <cstdint>
#include <type_traits>

struct SNameID {
    char szID[32];        // zero-terminated, at most 31 characters
    std::int32_t iID;     // -2 not yet looked up, -1 empty or not found, >= 0 table index

    // Empty text with index -1 (what arrays of ids start with).
    SNameID();
    // Null text: empty with -1. Otherwise the text cut to 31 characters with -2.
    SNameID(const char* text);

    // The text cut to 31 characters, index -2 (null counts as empty text).
    void SetText(const char* text);

    // Equal when neither is still -2 and the indexes match (the texts are then not looked at,
    // so two ids at -1 are equal); otherwise when the texts are equal byte for byte.
    bool IsEqual(const SNameID& other) const;
    bool operator==(const SNameID& other) const { return IsEqual(other); }
    bool operator!=(const SNameID& other) const { return !IsEqual(other); }

    // -1, or -2 with an empty text.
    bool IsEmpty() const;

    const char* GetText() const { return szID; }
};

static_assert(sizeof(SNameID) == 36, "SNameID is stored whole in files and messages");
static_assert(std::is_trivially_copyable_v<SNameID>, "SNameID is copied as raw bytes");

// A new id from a text (cut to 31 characters, index -2).
SNameID MakeNameID(const char* text);

class CMemoryStream;
// Reads a 32-byte text field of a record as an id: terminated, not looked up yet (index -2).
// False when fewer than 32 bytes remain.
bool ReadNameID32(CMemoryStream& stream, SNameID& id);
// "IGUID_" followed by the interface or class name, the whole cut to 31 characters.
SNameID MakeGUID(const char* name);

// Plain 32-byte name buffers without index follow the same cut rule.
struct SName32 {
    char szName[32];
};
SName32 MakeName32(const char* text);
void CopyName32(char* dest32, const char* text);
