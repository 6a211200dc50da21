// velkor-records: the online record server from the command line, through the game's own
// CNetRecords.
//   velkor-records [--host H] [--port P] [--path P] [--key HEX] get champ DIFFICULTY
//   velkor-records ... get track DIFFICULTY TRACK CATEGORY
//   velkor-records ... add-track DIFFICULTY TRACK CATEGORY NAME VALUE [GLIDER]
//   velkor-records ... add-champ DIFFICULTY NAME RATING
// get prints the records as velkor-data --dump-records does; add prints "accepted",
// "refused" or "network error" (exit 0, 2, 1). Usage errors exit 3.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/Seal.h"
#include "game/NetRecords.h"
#include "tools/lib/PlayerFiles.h"

namespace {

// Turns one command line into one exchange with a record server. Options are collected into a
// settings object wherever they stand, and the remaining words form the command. The command is
// matched by its words, its word count and the ranges of its numbers before a request is built.
// The two reading commands send a query, parse the reply into a list and print it. The two adding
// commands build a request, post it and let the outcome decide both the printed word and the exit
// code.
int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-records [--host H] [--port P] [--path P] [--key HEX] get champ DIFFICULTY\n"
                 "       velkor-records ... get track DIFFICULTY TRACK CATEGORY\n"
                 "       velkor-records ... add-track DIFFICULTY TRACK CATEGORY NAME VALUE [GLIDER]\n"
                 "       velkor-records ... add-champ DIFFICULTY NAME RATING\n");
    return 3;
}

// Accepts a whole decimal number within low and high, both included. The end pointer rejects text
// without digits and trailing characters, so "12x" fails although strtol reads 12 from it. The
// value is stored in out even when the result is false, so callers use it only after true.
bool Number(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && !*end && out >= low && out <= high;
}

// The outcome code doubles as the exit code: 0 and 2 have their own words, and any other value
// prints as a network error and is returned unchanged.
int Result(int code) {
    std::printf("%s\n", code == 0 ? "accepted" : code == 2 ? "refused" : "network error");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    SNetRecordsSettings settings;
    settings.sHost = "127.0.0.1";
    settings.key = CNetRecords::DefaultKey();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last has no value and drops through to the command words. "get
        // champ 1 --port" thus has four words, fits no command and ends in the usage text.
        const bool more = i + 1 < argc;
        long value = 0;
        if (!std::strcmp(argv[i], "--host") && more) settings.sHost = argv[++i];
        else if (!std::strcmp(argv[i], "--port") && more) {
            if (!Number(argv[++i], 1, 65535, value)) return Usage();
            settings.iPort = static_cast<int>(value);
        } else if (!std::strcmp(argv[i], "--path") && more) settings.sPath = argv[++i];
        else if (!std::strcmp(argv[i], "--key") && more) {
            std::vector<std::uint8_t> key;
            // A key of the wrong length is refused here, before anything is sent; the default key
            // stays only when the option is absent.
            if (!ParseSealKeyHex(argv[++i], key) || key.size() != CNetRecords::kKeyLength) {
                std::fprintf(stderr, "velkor-records: --key takes %d bytes written as hex digits\n",
                             CNetRecords::kKeyLength);
                return 3;
            }
            settings.key = key;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty()) return Usage();
    CNetRecords records;
    // Handed over after the whole line is read, so options written after the command count too.
    records.SetSettings(settings);
    long difficulty = 0, category = 0, rating = 0;
    // The word count is tested before the later words are indexed; the other commands keep the
    // same order.
    if (args[0] == "get" && args.size() == 3 && args[1] == "champ" && Number(args[2].c_str(), 0, 3, difficulty)) {
        std::string body;
        // A failed query ends like a failed post: "network error" and exit code 1.
        if (!records.SendRequest(records.ChampionshipQuery(static_cast<int>(difficulty)), body)) return Result(1);
        std::vector<SChampionshipRecord> list;
        CNetRecords::ParseChampionshipReply(body, list);
        std::printf("table online champ D%ld: %zu records\n", difficulty, list.size());
        // Places are printed from 1, while the list counts from 0. An empty list prints just the
        // heading with 0 records and still exits with 0.
        for (std::size_t i = 0; i < list.size(); ++i)
            sampledata::PrintChampionship(std::cout, static_cast<int>(difficulty), static_cast<int>(i + 1), list[i]);
        return 0;
    }
    if (args[0] == "get" && args.size() == 5 && args[1] == "track" && Number(args[2].c_str(), 0, 3, difficulty) &&
        Number(args[4].c_str(), 0, 2, category)) {
        std::string body;
        const std::string query = records.TrackQuery(static_cast<int>(difficulty), args[3].c_str(), static_cast<int>(category));
        if (!records.SendRequest(query, body)) return Result(1);
        std::vector<STrackRecord> list;
        CNetRecords::ParseTrackReply(body, list);
        std::printf("table online %s D%ld C%ld: %zu records\n", args[3].c_str(), difficulty, category, list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            sampledata::PrintTrack(std::cout, static_cast<int>(difficulty), args[3], static_cast<int>(category),
                                   static_cast<int>(i + 1), list[i]);
        return 0;
    }
    if (args[0] == "add-track" && (args.size() == 6 || args.size() == 7) && Number(args[1].c_str(), 0, 3, difficulty) &&
        Number(args[3].c_str(), 0, 2, category)) {
        STrackRecord stats{};
        // The seventh word, the glider, is optional; the other fields of stats keep their zero
        // initialisation.
        stats.idConfig = SNameID(args.size() == 7 ? args[6].c_str() : "");
        const std::uint8_t guid[16] = {};
        const std::string request =
            CNetRecords::TrackRecordRequest(static_cast<int>(difficulty), args[2].c_str(), static_cast<int>(category),
                                            args[4].c_str(), guid, std::strtof(args[5].c_str(), nullptr), stats);
        return Result(records.PostRecord(request));
    }
    if (args[0] == "add-champ" && args.size() == 4 && Number(args[1].c_str(), 0, 3, difficulty) &&
        Number(args[3].c_str(), 0, 0x7FFFFFFF, rating)) {
        SChampionshipSummary summary;
        std::memset(&summary, 0, sizeof(summary));
        const std::uint8_t guid[16] = {};
        const std::string request = CNetRecords::ChampionshipRecordRequest(
            static_cast<int>(difficulty), args[2].c_str(), guid, static_cast<std::uint32_t>(rating), summary);
        return Result(records.PostRecord(request));
    }
    // Also reached when a number is out of range: "get champ 4" sends nothing and exits with 3.
    return Usage();
}
