// libFuzzer target: category blocks of a track's placement block from untrusted bytes. The
// first byte picks the archive version (15, 16, 17 or 18); the rest is read block after block,
// as the managers read them one behind the other, until the data ends or a block stops.
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "track/ObjectPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("objectblock"), true);
    (void)logged;
    if (size < 1) return 0;
    static const int kVersions[] = {15, 16, 17, 18};
    const int version = kVersions[data[0] % 4];
    CMemoryStream stream;
    stream.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    std::vector<SObjectPlacement> entries;
    for (int block = 0; block < 64 && stream.GetRemaining() > 0; ++block) {
        const std::int32_t before = stream.GetPosition();
        ReadObjectBlock(stream, version, entries, "Fuzz");
        if (stream.GetPosition() < before || stream.GetPosition() > stream.GetEnd()) __builtin_trap();
        if (stream.GetPosition() == before) break;
    }
    return 0;
}
