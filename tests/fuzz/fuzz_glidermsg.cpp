// libFuzzer target: a glider's net message from untrusted bytes. The first byte picks the
// kind (odd: 7, the events; even: 5, the state with its controls), the rest is the body, read
// by a replica glider without world, mech or equipment, then once more at an older time.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("glidermsg"), true);
    (void)logged;
    if (size < 1) return 0;
    const SNetHeader header{0, (data[0] & 1) ? 7 : 5, 1, 0};
    CMemoryStream body;
    body.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    CGliderObj replica;
    replica.remote = true;
    replica.LoadNetData(&header, &body, 1.0);
    body.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    replica.LoadNetData(&header, &body, 0.5);
    return 0;
}
