// velkor-script: compiled script programs from the command line.
//   velkor-script asm SOURCE OUT     assemble the text form (tools/lib/ScriptAssembler.h)
//   velkor-script dump FILE          the node tree, then the symbol table
//   velkor-script run FILE [PROC]    name check, then PROC (default "Main") with the report
//                                    hooks; "result: TEXT", then "error: LINE: TEXT" lines
//   velkor-script tokens BASE NAME OUT  the token pool of the line script BASE/SCRIPT/NAME
// Exit codes: 0 done, 1 script errors (run) or an assembly error (asm), 2 cannot load.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MemoryStream.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "script/ScriptInter.h"
#include "script/Script.h"
#include "tools/lib/ScriptAssembler.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-script asm SOURCE OUT\n"
                 "       velkor-script dump FILE\n"
                 "       velkor-script run FILE [PROC]\n"
                 "       velkor-script tokens BASE NAME OUT\n");
    return 2;
}

// A program is read whole, as the interpreter reads it; a source is text.
constexpr std::size_t kMaxProgramBytes = 4 + CScriptInter::kMaxFileBytes;
constexpr std::size_t kMaxSourceBytes = 16u << 20;

// A program file: int32 byte count, then that many bytes of program stream.
bool ReadProgramFile(const char* path, CMemoryStream& stream, std::string& why) {
    std::string bytes;
    if (!platform::ReadFileLimited(path, kMaxProgramBytes, &bytes, &why)) return false;
    std::int32_t n = 0;
    if (bytes.size() < 4) {
        why = "shorter than its byte count";
        return false;
    }
    std::memcpy(&n, bytes.data(), 4);
    if (n < 0 || static_cast<size_t>(n) > bytes.size() - 4) {
        why = "byte count " + std::to_string(n) + " does not match the file";
        return false;
    }
    std::memcpy(stream.Reset(n > 0 ? n : 1), bytes.data() + 4, static_cast<size_t>(n));
    stream.SetEnd(n);
    return true;
}

int Assemble(const char* source, const char* out) {
    std::string text, error;
    if (!platform::ReadFileLimited(source, kMaxSourceBytes, &text, &error)) {
        std::fprintf(stderr, "velkor-script: %s\n", error.c_str());
        return 2;
    }
    if (!sampledata::AssembleScriptFile(text, out, &error)) {
        std::fprintf(stderr, "velkor-script: %s: %s\n", source, error.c_str());
        return 1;
    }
    return 0;
}

int Dump(const char* file) {
    CMemoryStream stream;
    std::string why;
    CCodeTree tree;
    if (!ReadProgramFile(file, stream, why) || !tree.LoadFromStream(stream)) {
        std::fprintf(stderr, "velkor-script: can't load %s: %s\n", file, why.empty() ? "malformed program" : why.c_str());
        return 2;
    }
    std::string out, errors;
    tree.DumpTree(out, errors);
    tree.DumpSymbols(out);
    std::fputs(out.c_str(), stdout);
    std::fputs(errors.c_str(), stderr);
    return 0;
}

int Run(const char* file, const char* proc) {
    CMemoryStream stream;
    std::string why;
    CScript script;
    if (!ReadProgramFile(file, stream, why) || !script.LoadFromStream(stream)) {
        std::fprintf(stderr, "velkor-script: can't load %s: %s\n", file, why.empty() ? "malformed program" : why.c_str());
        return 2;
    }
    script.CheckNames();
    const char* result = script.ExecuteProc(proc, 0, nullptr);
    std::fflush(stdout);
    std::printf("result: %s\n", result ? result : "");
    const SScriptError* errors = nullptr;
    int count = script.GetErrors(&errors);
    for (int i = 0; i < count; ++i) {
        std::string text = errors[i].text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::printf("error: %d: %s\n", errors[i].line, text.c_str());
    }
    return count > 0 ? 1 : 0;
}

int Tokens(const char* base, const char* name, const char* out) {
    std::error_code ec;
    std::string win = platform::ToWinPath(std::filesystem::absolute(base, ec).string());
    if (!win.empty() && win.back() != '\\') win += '\\';
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
    CStringPool pool(80000, 4000);
    CScriptInter inter;
    if (!inter.LoadScript(name, pool, true)) {
        std::fprintf(stderr, "velkor-script: can't read the line script %s below %s\n", name, base);
        return 2;
    }
    g_szBaseFolder[0] = 0;
    // Written at the size the tokens take.
    CStringPool fitted(pool.GetUsed() + 1, pool.GetCount());
    for (int i = 0; i < pool.GetCount(); ++i) fitted.Add(pool.Get(i));
    if (!CScriptInter::SavePool(fitted, platform::ToWinPath(out).c_str())) {
        std::fprintf(stderr, "velkor-script: can't write %s\n", out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    if (argc >= 2 && std::strcmp(argv[1], "asm") == 0 && argc == 4) return Assemble(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "dump") == 0 && argc == 3) return Dump(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0 && (argc == 3 || argc == 4))
        return Run(argv[2], argc == 4 ? argv[3] : "Main");
    if (argc == 5 && std::strcmp(argv[1], "tokens") == 0) return Tokens(argv[2], argv[3], argv[4]);
    return Usage();
}
