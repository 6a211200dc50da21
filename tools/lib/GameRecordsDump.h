#pragma once
// Text form of a legacy records archive (the entry "GAME_RECORDS"), for velkor-data.
#include <ostream>
#include <string>

namespace sampledata {
// "table game|track|total count N", then per record
// "place P name "N" glider "G" scores A B C" and its seven values (%.3f). False with the
// error (naming the table) for a file that cannot be read or a damaged entry.
bool DumpGameRecords(const char* path, std::ostream& out, std::string* error);
}  // namespace sampledata
