// libFuzzer target: a record server's HTTP reply, its body read as both kinds of tables.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "game/NetRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // The comma expression calls FuzzFilePath once per process for its effect alone; the path it
    // returns is dropped.
    static const bool logged = (FuzzFilePath("netrecords"), true);
    (void)logged;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::string body;
    // A reply that ReplyBody refuses is parsed as it came, so inputs without HTTP framing still
    // reach both table readers.
    if (!CNetRecords::ReplyBody(reply, body)) body = reply;
    std::vector<SChampionshipRecord> champ;
    std::vector<STrackRecord> track;
    CNetRecords::ParseChampionshipReply(body, champ);
    CNetRecords::ParseTrackReply(body, track);
    // A trap ends the process, which libFuzzer reports as a crash.
    if (champ.size() > CNetRecords::kMaxRecords || track.size() > CNetRecords::kMaxRecords) __builtin_trap();
    for (const STrackRecord& r : track)
        if (r.szName[31] != '\0') __builtin_trap();
    return 0;
}
