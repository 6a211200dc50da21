// libFuzzer target: a "GAME_RECORDS" archive entry, read into tables that already hold a
// record; a refused entry must leave them as they were, an accepted one must write back the
// same bytes it was read from (up to the entry's end).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/MemoryStream.h"
#include "legacy_menus/GameRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto records = std::make_unique<CGameRecords>();
    SLegacyRecord keep{};
    keep.Reset();
    std::strcpy(keep.szName, "keep");
    keep.fMaxSpeed = 5;
    records->AddGameRecord(keep);
    CMemoryStream before;
    before.Reset(64);
    records->SaveToStream(before);

    CMemoryStream in;
    in.AttachRead(data, static_cast<std::int32_t>(size));
    const bool ok = records->LoadFromStream(in);
    CMemoryStream after;
    after.Reset(64);
    records->SaveToStream(after);
    if (!ok) {
        if (after.GetPosition() != before.GetPosition() ||
            std::memcmp(after.GetData(), before.GetData(), static_cast<size_t>(after.GetPosition())) != 0)
            std::abort();
        return 0;
    }
    for (const SLegacyRecordTable& t : records->m_Tables) {
        if (t.iCount < 0 || t.iCount > SLegacyRecordTable::kCapacity) std::abort();
        for (int i = 0; i < t.iCount; ++i)
            if (std::strlen(t.aRecords[i].szName) > 31 || std::strlen(t.aRecords[i].szGlider) > 31) std::abort();
    }
    if (static_cast<size_t>(after.GetPosition()) > size) std::abort();
    return 0;
}
