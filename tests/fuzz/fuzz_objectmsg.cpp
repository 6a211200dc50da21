// libFuzzer target: an object net message from untrusted bytes. The first byte picks the
// kind (1..7), the rest is the body: creation and activation go through the object list,
// the others to a replica that has health to lose.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "objects/GameObj.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("objectmsg"), true);
    (void)logged;
    if (size < 1) return 0;
    const SNetHeader header{0, data[0] % 8, 1, 0};
    CMemoryStream body;
    body.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    if (header.iKind == 1 || header.iKind == 3) {
        CObjectList list;
        list.CreateNetObject(&header, &body);
        return 0;
    }
    CGameObj replica;
    replica.remote = true;
    replica.hasStrength = true;
    replica.health = 100.0f;
    replica.LoadNetData(&header, &body, 1.0);
    // A second message of the same bytes at an older time is refused or applied, never read past.
    body.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    replica.LoadNetData(&header, &body, 0.5);
    return 0;
}
