// libFuzzer target: the equipment's forms from untrusted bytes. The first byte picks the
// reader: 0 the file form, 1 the net form, 2 a fitted mod list, 3 a mech's stream form.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "objects/Mech.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("equipment"), true);
    (void)logged;
    if (size < 1) return 0;
    const int size1 = static_cast<int>(size - 1);
    const char* body = reinterpret_cast<const char*>(data + 1);
    CMemoryStream s;
    s.AttachRead(body, size1);
    switch (data[0] % 4) {
        case 0: {
            CMechEqp q;
            q.LoadFromStream(s);
            CMemoryStream out;
            q.SaveToStream(out);
            break;
        }
        case 1: {
            CMechEqp q;
            int position = 0;
            q.GetNetBuffer(body, size1, position);
            break;
        }
        case 2: {
            CModPacks p;
            p.LoadFromStream(s);
            p.GetPhysValue(2);
            break;
        }
        default: {
            CMech m;
            m.LoadFromStream(s);
            break;
        }
    }
    return 0;
}
