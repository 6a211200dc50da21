/*
 * Takes link references apart. SplitLinkCommands cuts a reference at its commas, and ParseLinkCall
 * divides a single command into script, procedure and arguments with the help of LinkScriptName
 * and LinkCommandWord. Parts over their limit are logged and refused, while the other commands of
 * the list are kept.
 */
#include "legacy_menus/LinkCommands.h"

#include "engine/Log.h"

std::vector<std::string> SplitLinkCommands(const char* reference) {
    std::vector<std::string> out;
    if (!reference) return out;
    std::string all(reference);
    std::size_t start = 0;
    // A start equal to the size is still valid and yields an empty last piece, which is skipped:
    // "a,,b," gives a and b.
    while (start <= all.size()) {
        const std::size_t comma = all.find(',', start);
        const std::size_t end = comma == std::string::npos ? all.size() : comma;
        std::string cmd = all.substr(start, end - start);
        if (cmd.size() > kLinkCommandMax)
            g_Log.Error("Link command of %u characters refused (at most %u)", static_cast<unsigned>(cmd.size()),
                        static_cast<unsigned>(kLinkCommandMax));
        else if (!cmd.empty())
            out.push_back(std::move(cmd));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string LinkCommandWord(const std::string& command) {
    const std::size_t hash = command.find('#');
    return hash == std::string::npos ? command : command.substr(hash + 1);
}

bool LinkScriptName(const std::string& text, std::string& script) {
    // Cleared first, so a refused name leaves an empty script behind.
    script.clear();
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) return true;
    if (hash > kLinkScriptMax) {
        g_Log.Error("Link script name of %u characters refused", static_cast<unsigned>(hash));
        return false;
    }
    script = text.substr(0, hash);
    return true;
}

bool ParseLinkCall(const std::string& command, SLinkCall& call) {
    call = SLinkCall{};
    if (!LinkScriptName(command, call.script)) return false;
    const std::string rest = LinkCommandWord(command);
    const std::size_t paren = rest.find('(');
    if (paren == std::string::npos) {
        call.proc = rest;
    } else {
        call.proc = rest.substr(0, paren);
        // The arguments run to the last character, which closes them.
        const std::size_t from = paren + 1;
        // The last character is dropped without being looked at: "open(3)" gives procedure "open"
        // and arguments "3". With nothing after the bracket the arguments are empty.
        call.args = rest.size() > from ? rest.substr(from, rest.size() - from - 1) : std::string();
    }
    // The limits are tested after the split, so call may hold the refused parts when the result is
    // false.
    if (call.proc.empty() || call.proc.size() > kLinkProcMax || call.args.size() > kLinkArgsMax) {
        g_Log.Error("Link call \"%.40s\" refused: procedure or arguments too long or empty", command.c_str());
        return false;
    }
    return true;
}
