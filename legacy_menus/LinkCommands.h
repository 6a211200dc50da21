#pragma once
// The link references of the legacy text windows: a comma list of commands, each a keyword, a
// text-database key or a script call "script#procedure(arguments)". Every part has a fixed
// limit; a longer part is refused whole (logged), never cut.
#include <string>
#include <vector>

constexpr std::size_t kLinkCommandMax = 255;
constexpr std::size_t kLinkScriptMax = 127;
constexpr std::size_t kLinkProcMax = 31;
constexpr std::size_t kLinkArgsMax = 31;

// The commands of a reference in order; a command longer than kLinkCommandMax is dropped.
std::vector<std::string> SplitLinkCommands(const char* reference);
// The part after the first '#', or the whole command.
std::string LinkCommandWord(const std::string& command);
// The script name before the first '#' of a text ("" without one); false when longer than
// kLinkScriptMax.
bool LinkScriptName(const std::string& text, std::string& script);

struct SLinkCall {
    std::string script;  // empty: the script manager's current one
    std::string proc;
    std::string args;
};
// Splits "script#procedure(arguments)"; false (logged) when a part exceeds its limit or the
// procedure is empty.
bool ParseLinkCall(const std::string& command, SLinkCall& call);
