// libFuzzer target: two players' bytes as the race server reads them (registration, records,
// start and cancel, relays), without sockets.
#include <cstdint>

#include "FuzzFile.h"
#include "tools/lib/RaceServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("netserver"), true);
    (void)logged;
    CRaceServer server;
    server.FeedUnconnected(data, size);
    return 0;
}
