#pragma once
// Text views of the equipment's data for velkor-data: the configurations' ratings in a base
// folder's record database, and a saved mech (its stream form, equipment included).
#include <ostream>
#include <string>

namespace equipdump {

// "config ID ratings SHIELD SPEED TOP HANDLING WEIGHT FIREPOWER" per configuration, then
// "maxima ..." (%.4f). False with an error when the database cannot be opened.
bool DumpConfigs(const std::string& baseFolder, std::ostream& out, std::string* error);

// The mech and what its file form carries (items, ammunition, money); false with an error for a
// missing, damaged or truncated file.
bool DumpMech(const std::string& path, std::ostream& out, std::string* error);

}  // namespace equipdump
