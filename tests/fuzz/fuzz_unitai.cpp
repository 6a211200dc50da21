// libFuzzer target: a computer driver's save or replay record from untrusted bytes, read by a
// driver without mech or world; a record it takes is written again and read back.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "objects/UnitAI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("unitai"), true);
    (void)logged;
    CMemoryStream in;
    in.AttachRead(data, static_cast<std::int32_t>(size));
    CUnitAI driver;
    if (!driver.LoadFromStream(in)) return 0;
    driver.ResolveTarget();
    CMemoryStream out;
    driver.SaveToStream(out);
    out.RewindForRead();
    CUnitAI again;
    if (!again.LoadFromStream(out)) __builtin_trap();
    return 0;
}
