#pragma once
// velkor-race's --option SECTION:KEY=VALUE: a key of the base folder's cfg.ini overridden for one
// run (the file is never written).
#include <string>
#include <vector>

namespace racetool {

struct SIniOption {
    std::string section, key, value;
};

// "SECTION:KEY=VALUE": names of letters, digits and '_' (31 at most), a value of printable
// characters (31 at most); the keys the race reads as numbers take an integer in their range.
// False with the reason otherwise.
bool ParseIniOption(const std::string& text, SIniOption& out, std::string& error);

// Puts the overrides on cfg.ini below the base folder (set before start-up reads it). The
// options manager's "Const" table yields to them as the file's own value would not.
void ApplyIniOptions(const std::vector<SIniOption>& options);

}  // namespace racetool
