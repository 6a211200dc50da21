// Script speed: nodes evaluated per second by the interpreter for a counting loop, a call
// loop and a command loop, beside the same loops in plain C++ (and, with the CMake option
// VELKOR_BENCH_LUA, in Lua 5.4); text lookups per second beside a direct DataBase::Get.
// Every loop runs kRounds rounds; compare the "rounds" rates. The script benchmarks also
// give "nodes", the nodes the interpreter visited (counted by its step budget).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/DataBase.h"
#include "engine/MemoryStream.h"
#include "script/Script.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/ScriptAssembler.h"
#include "game/GameCommands.h"

#ifdef VELKOR_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

// The same count is pasted into the script text, the loop guard, the final check and the rate
// counters, so changing it here keeps them in step.
constexpr int kRounds = 10000;

// while i < N: the body given (indented under the WHILE).
std::string Loop(const std::string& prefix, const std::string& body) {
    // The indentation carries the tree structure. The prefix supplies the outer STMT_LIST, this
    // text adds a nested list that declares i as 0 and opens the WHILE, and the bound is spliced
    // in as a quoted literal, giving i < 10000. The body must start six spaces deep, level with
    // LESS_EXPR, to become the second child of the WHILE.
    return prefix + R"(  STMT_LIST @2
    VAR_DECL @2 shared VAR INT a=0 l=2 n="i" i="0"
    WHILE_STMT @3
      LESS_EXPR @3
        IDENT_EXPR @3 shared VAR INT a=0 l=2 n="i"
        INT_EXPR @3 shared CONST INT a=0 l=3 v=")" + std::to_string(kRounds) + "\"\n" + body;
}

// Each pass evaluates i = i + 1, so i reaches 10000 after exactly 10000 passes.
const std::string kCounting = Loop("STMT_LIST @1\n", R"(      ASSIGN_EXPR @4 shared VAR INT a=0 l=2 n="i"
        PLUS_EXPR @4
          IDENT_EXPR @4 shared VAR INT a=0 l=2 n="i"
          INT_EXPR @4 shared CONST INT a=0 l=4 v="1"
)");

// The prefix declares F, which returns p + 1, and the body assigns i = F(i). The loop therefore
// advances by one per pass like the counting loop, with a call and its argument added to the cost.
const std::string kCall = Loop(R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="F"
    PARAM_LIST @1
      PARAM_LIST @1
      VAR_DECL @1 shared VAR INT a=1 l=1 n="p"
    RETURN_STMT @1
      PLUS_EXPR @1
        IDENT_EXPR @1 shared VAR INT a=1 l=1 n="p"
        INT_EXPR @1 shared CONST INT a=0 l=1 v="1"
)",
                               R"(      ASSIGN_EXPR @4 shared VAR INT a=0 l=2 n="i"
        PROC_STMT @4 shared PROC INT a=0 l=1 n="F"
          PARAMS @4
            PARAMS @4
            PARAM @4
              IDENT_EXPR @4 shared VAR INT a=0 l=2 n="i"
)");

// i = i + command 39 (a game query that answers 1).
const std::string kCommand = Loop("STMT_LIST @1\n", R"(      ASSIGN_EXPR @4 shared VAR INT a=0 l=2 n="i"
        PLUS_EXPR @4
          IDENT_EXPR @4 shared VAR INT a=0 l=2 n="i"
          OPERATOR_STMT @4 own OPERATOR INT a=0 l=4
            PARAMS @4
              PARAMS @4
              PARAM @4
                INT_EXPR @4 shared CONST INT a=0 l=4 v="39"
)");

// Assembles the source text into a stream, loads a script from it and times whole runs of that
// script. Assembly and loading stay outside the timed loop, so only Execute and the node sum are
// measured.
void RunScript(benchmark::State& state, const std::string& source) {
    InstallGameCommands();
    CScriptManager manager;
    SetScriptManager(&manager);
    CMemoryStream stream;
    std::string error;
    if (!sampledata::AssembleScript(source, stream, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The assembler has just written into this stream, so reading has to restart at its beginning.
    stream.RewindForRead();
    CGameScript script;
    script.LoadFromStream(stream);
    // The loop makes 10000 passes. A limit of 10001 leaves the guard one above that, so it does
    // not end the loop early.
    script.SetLoopLimit(kRounds + 1);
    std::int64_t nodes = 0;
    for (auto _ : state) {
        script.Execute();
        // The budget less what is left is the work of the run just finished. Summing it after
        // every run relies on Execute starting each time from a full budget.
        nodes += script.GetProgram()->stepLimit - script.GetProgram()->stepsLeft;
    }
    // Every loop body adds one per round, so i must read "10000" at the end. The value comes back
    // as text, hence the comparison of strings. Only the last run is checked.
    if (std::string(script.GetVarValue("i")) != std::to_string(kRounds)) state.SkipWithError("wrong result");
    // The registered pointer refers to a local object, so it is cleared before that object is
    // destroyed.
    SetScriptManager(nullptr);
    // kIsRate divides the total by the measured time. For example, 50 runs in one second show as
    // 500,000 rounds per second.
    state.counters["rounds"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRounds, benchmark::Counter::kIsRate);
    // Dividing this rate by "rounds" gives the nodes visited per round, which separates a costly
    // loop body from a slow interpreter.
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_ScriptCountingLoop(benchmark::State& state) { RunScript(state, kCounting); }
void BM_ScriptCallLoop(benchmark::State& state) { RunScript(state, kCall); }
void BM_ScriptCommandLoop(benchmark::State& state) { RunScript(state, kCommand); }

// noinline together with DoNotOptimize keeps a real call in every round. Without them the compiler
// could fold this into the plain counting loop.
__attribute__((noinline)) int PlusOne(int p) {
    benchmark::DoNotOptimize(p);
    return p + 1;
}

// Runs the loop body picked by kind: 0 adds one, 1 calls PlusOne, and any other value asks the
// manager for command 39. The manager is called directly here, so it is not registered through
// SetScriptManager as in RunScript.
void CppLoop(benchmark::State& state, int kind) {
    InstallGameCommands();
    CScriptManager manager;
    for (auto _ : state) {
        int i = 0;
        while (i < kRounds) {
            if (kind == 0) i = i + 1;
            else if (kind == 1) i = PlusOne(i);
            else i = i + manager.UserFuncInt(39, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
            // Forces i to be materialised each round. Otherwise the compiler could replace the
            // counting loop with a single assignment of 10000.
            benchmark::DoNotOptimize(i);
        }
    }
    state.counters["rounds"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRounds, benchmark::Counter::kIsRate);
}

void BM_CppCountingLoop(benchmark::State& state) { CppLoop(state, 0); }
void BM_CppCallLoop(benchmark::State& state) { CppLoop(state, 1); }
void BM_CppCommandLoop(benchmark::State& state) { CppLoop(state, 2); }

#ifdef VELKOR_BENCH_LUA
// Lua side of the command call. The manager pointer travels as the closure's first upvalue and the
// command number is the first argument. The returned 1 tells Lua how many results were pushed.
int LuaCommand(lua_State* L) {
    auto* manager = static_cast<CScriptManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    int id = static_cast<int>(luaL_checkinteger(L, 1));
    lua_pushinteger(L, manager->UserFuncInt(id, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    return 1;
}

// Pastes the body into a Lua chunk, compiles it once and then calls the compiled function in each
// iteration, so parsing is not timed.
void LuaLoop(benchmark::State& state, const char* body) {
    InstallGameCommands();
    CScriptManager manager;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushlightuserdata(L, &manager);
    // Pops the light userdata and binds it to the function as its upvalue. Lua does not own the
    // manager, which must stay alive until the state is closed.
    lua_pushcclosure(L, LuaCommand, 1);
    lua_setglobal(L, "cmd");
    // N, f and i are locals of the chunk, so the loop reaches them without a table lookup. cmd is
    // a global and is looked up by name in every round of the command loop.
    std::string code = "local N = " + std::to_string(kRounds) +
                       "\nlocal function f(p) return p + 1 end\nlocal i = 0\nwhile i < N do " + body + " end\nreturn i";
    if (luaL_loadstring(L, code.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        // lua_call consumes the function it calls, so a copy is pushed and the compiled chunk
        // stays on the stack for the next iteration.
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        if (lua_tointeger(L, -1) != kRounds) state.SkipWithError("wrong result");
        // Brings the chunk back to the top of the stack. Without this the next iteration would
        // copy the number and try to call it.
        lua_pop(L, 1);
    }
    lua_close(L);
    state.counters["rounds"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRounds, benchmark::Counter::kIsRate);
}

void BM_LuaCountingLoop(benchmark::State& state) { LuaLoop(state, "i = i + 1"); }
void BM_LuaCallLoop(benchmark::State& state) { LuaLoop(state, "i = f(i)"); }
void BM_LuaCommandLoop(benchmark::State& state) { LuaLoop(state, "i = i + cmd(39)"); }
BENCHMARK(BM_LuaCountingLoop);
BENCHMARK(BM_LuaCallLoop);
BENCHMARK(BM_LuaCommandLoop);
#endif

// The sample text database in a folder of its own.
struct STexts {
    // Clears what an earlier run may have left in the folder, then writes the database with the
    // base folder set to it. That scope ends with the constructor, so the benchmarks open one of
    // their own.
    STexts() : dir(std::filesystem::temp_directory_path() / "velkor-bench-texts") {
        std::filesystem::remove_all(dir);
        sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir));
        ok = sampledata::WriteTextDatabase(dir);
    }
    ~STexts() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    bool ok = false;
};

void BM_TextDBGetName(benchmark::State& state) {
    // Declared before the scope and the database, and so destroyed after them: the folder is
    // removed only once the database object is gone.
    STexts texts;
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(texts.dir));
    CTextDB db;
    if (!texts.ok || !db.OpenFile(sampledata::kSampleTextFile)) {
        state.SkipWithError("no text database");
        return;
    }
    CXAnsiString name;
    // Built once outside the loop, so making the key from its text is not part of the lookup time.
    SNameID key("COCKPIT_FINISH");
    for (auto _ : state) {
        db.GetName(key, name);
        benchmark::DoNotOptimize(name.c_str());
    }
    state.counters["lookups"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DataBaseGet(benchmark::State& state) {
    STexts texts;
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(texts.dir));
    DataBase db;
    if (!texts.ok || !db.OpenDatabase(sampledata::kSampleTextFile, false, false) || !db.SelectTable("INFORMATION")) {
        state.SkipWithError("no text database");
        return;
    }
    // Two keys in turn, so that each lookup loads its record as the text database does.
    const char* keys[2] = {"COCKPIT_FINISH", "COCKPIT_FINISH.1"};
    int n = 0;
    for (auto _ : state) {
        // n & 1 gives 0, 1, 0, 1 and so on, so consecutive lookups ask for different keys.
        db.Get(keys[n++ & 1]);
        benchmark::DoNotOptimize(db.GetStringField("NAME"));
    }
    state.counters["lookups"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Benchmarks run in the order of registration, which puts each script row directly above its C++
// counterpart in the output.
BENCHMARK(BM_ScriptCountingLoop);
BENCHMARK(BM_CppCountingLoop);
BENCHMARK(BM_ScriptCallLoop);
BENCHMARK(BM_CppCallLoop);
BENCHMARK(BM_ScriptCommandLoop);
BENCHMARK(BM_CppCommandLoop);
BENCHMARK(BM_TextDBGetName);
BENCHMARK(BM_DataBaseGet);

}  // namespace
