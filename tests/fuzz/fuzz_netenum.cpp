// libFuzzer target: a host search datagram, as an answer (the client) and as a query (the
// server).
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "game/NetMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("netenum"), true);
    (void)logged;
    SNetEnumAnswerHead head;
    std::vector<std::uint8_t> answer;
    if (ParseEnumAnswer(data, size, head, answer) && answer.size() > kNetMaxAnswerData) __builtin_trap();
    SNetEnumQuery query;
    ParseEnumQuery(data, size, query);
    return 0;
}
