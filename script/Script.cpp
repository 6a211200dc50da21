/*
 * Holds one loaded program and runs it, either from its root or through a single named procedure.
 * Loading has to come first, since the limits and the variables live in the program tree and are
 * replaced with it. Both ways of running share a counter, so a run started inside another uses up
 * the outer run's budgets. The plain script answers commands with fixed replies, while the game
 * script forwards them to the script manager.
 */
#include "script/Script.h"

#include <cstdio>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "script/ScriptManager.h"

namespace {

// One buffer for all scripts; each UserFunc call on a plain script overwrites it.
char g_szHookText[1024];

// Gives the formatting calls a printable text for a parameter that is null or not counted.
const char* ParamOrNull(const char* p, int index, int count) { return index < count && p ? p : "NULL"; }

// Keeps the script marked as running while a run lasts, also when it throws.
struct SRunning {
    int& count;
    explicit SRunning(int& c) : count(c) { ++count; }
    ~SRunning() { --count; }
};

}  // namespace

const char* GetScriptHookText() { return g_szHookText; }

CScript::CScript() : m_bLoaded(false), m_pProgram(nullptr), m_iRunning(0) {}

CScript::~CScript() { delete m_pProgram; }

SNameID CScript::GetGUID() { return MakeGUID("IScript"); }

void CScript::Unload() {
    m_bLoaded = false;
    delete m_pProgram;
    m_pProgram = nullptr;
}

bool CScript::Execute() {
    XTRY
        if (!m_bLoaded || !m_pProgram || !m_pProgram->Root()) return false;
        // Every variable starts again from its initial value, so nothing carries over from an
        // earlier run. A default chosen here is stored in initValue itself and therefore stays
        // with the program. Symbols of other kinds keep their values.
        for (CVarItem* s : m_pProgram->Symbols()) {
            if (s->kind != IT_VAR) continue;
            if (!s->initValue) {
                switch (s->type) {
                    case DT_INT:
                    case DT_FLOAT: s->initValue = "0"; break;
                    case DT_BOOL: s->initValue = "false"; break;
                    case DT_CHAR: s->initValue = std::string(); break;
                    default: break;
                }
            }
            s->value = s->initValue;
        }
        // This must come before SRunning raises the counter, or no run would ever look outermost
        // and the budgets would not be refilled.
        if (m_iRunning == 0) m_pProgram->StartRun();
        SRunning running(m_iRunning);
        return m_pProgram->Root()->Exec();
    XCATCH("CScript::Execute()")
}

const char* CScript::ExecuteProc(const char* name, int count, const char* const* args) {
    try {
        if (!m_pProgram || !name) return "PROC_NOTFOUND";
        CVarItem* proc = m_pProgram->FindSymbol(name);
        if (!proc || !proc->procNode) return "PROC_NOTFOUND";
        CTreeNode* decl = proc->procNode;
        std::vector<CVarItem*> params;
        // The parameters form a chain: children[1] of a link is the declaration and children[0]
        // the next link. The size cap bounds the walk. Arguments are assigned in the order of this
        // walk.
        for (CTreeNode* link = decl->children[0];
             link && link->children[1] && link->children[1]->kind == VAR_DECL && params.size() < 100000;
             link = link->children[0])
            params.push_back(link->children[1]->item);
        // A negative count becomes 0 and surplus arguments are ignored: with two parameters, at
        // most the first two arguments are used. Parameters without an argument keep the value
        // they already had.
        int used = count < 0 ? 0 : count;
        if (used > kMaxProcArgs) used = kMaxProcArgs;
        if (used > static_cast<int>(params.size())) used = static_cast<int>(params.size());
        for (int i = 0; i < used; ++i)
            if (params[static_cast<size_t>(i)]) params[static_cast<size_t>(i)]->value = std::string(args[i] ? args[i] : "");
        if (m_iRunning == 0) m_pProgram->StartRun();
        SRunning running(m_iRunning);
        if (decl->children[1]) decl->children[1]->Exec();
        // The result is read from the procedure's own symbol. The pointer leads into that value,
        // so copy the text before the script runs again or is unloaded.
        return proc->value ? proc->value->c_str() : "";
    } catch (...) {
        g_Log.FlushTrace();
        g_Log.Error("Exception in script proc '%s'", name ? name : "");
        g_Log.AddTrace("CScript::ExecuteProc");
        // Callers get this one exception type whatever was thrown inside; the original is not
        // passed on.
        throw std::runtime_error("script procedure failed");
    }
}

int CScript::GetErrors(const SScriptError** errors) {
    if (errors) *errors = GetScriptErrorList();
    return GetScriptErrorCount();
}

void CScript::SaveToStream(CMemoryStream& stream) {
    if (m_pProgram) m_pProgram->SaveToStream(stream);
}

bool CScript::LoadFromStream(CMemoryStream& stream) {
    XTRY
        delete m_pProgram;
        // The old program is already gone, so a failed load does not bring it back. The new tree
        // starts with default limits; set any others after loading.
        m_pProgram = new CCodeTree(this);
        m_bLoaded = m_pProgram->LoadFromStream(stream);
        return m_bLoaded;
    XCATCH("CScript::LoadFromStream")
}

ScriptText CScript::UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                             int count) {
    // Longer texts are cut to fit the buffer.
    std::snprintf(g_szHookText, sizeof(g_szHookText), "UserFunc=%d, ParamsCount=%d Param1=%s Param2=%s\n", id, count,
                  ParamOrNull(p1, 0, count), ParamOrNull(p2, 1, count));
    return std::string("19");
}

std::int32_t CScript::UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                  const char* p5, int count) {
    std::printf("UserFuncInt=%d, ParamsCount=%d Param1=%s Param2=%s\n", id, count, ParamOrNull(p1, 0, count),
                ParamOrNull(p2, 1, count));
    // Unsigned arithmetic makes a large id wrap instead of overflowing; id 3 gives 388.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) * 100u + 88u);
}

bool CScript::CheckNames() {
    XTRY
        ClearScriptErrors();
        if (!m_pProgram || !m_pProgram->Root()) return true;
        return m_pProgram->Root()->CheckNames();
    XCATCH("CScript::CheckNames")
}

void CScript::SetLoopLimit(int limit) {
    if (m_pProgram) m_pProgram->SetLoopLimit(limit);
}

// The limit is copied into the running budget by StartRun, so a change made during a run counts
// from the next outermost one.
void CScript::SetStepLimit(std::int64_t steps) {
    if (m_pProgram) m_pProgram->stepLimit = steps < 0 ? 0 : steps;
}

void CScript::SetTextLimits(std::int32_t textBytes, std::int64_t runBytes) {
    if (!m_pProgram) return;
    m_pProgram->textLimit = textBytes < 0 ? 0 : textBytes;
    m_pProgram->byteLimit = runBytes < 0 ? 0 : runBytes;
}

// Null means there is no such variable, while an empty text can also mean a variable without a
// value. The pointer belongs to the variable and is good only until its value changes or the
// program is replaced.
const char* CScript::GetVarValue(const char* name) const {
    if (!m_pProgram) return nullptr;
    for (CVarItem* s : m_pProgram->Symbols())
        if (s->kind == IT_VAR && s->name && name && *s->name == name) return s->value ? s->value->c_str() : "";
    return nullptr;
}

ScriptText CGameScript::UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                 const char* p5, int count) {
    IScriptManager* manager = GetScriptManager();
    // Without a manager a command answers none, and an integer query answers 0.
    return manager ? manager->UserFunc(id, p1, p2, p3, p4, p5, count) : std::nullopt;
}

std::int32_t CGameScript::UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                      const char* p5, int count) {
    IScriptManager* manager = GetScriptManager();
    return manager ? manager->UserFuncInt(id, p1, p2, p3, p4, p5, count) : 0;
}

IInterface* CreateScript() { return new CScript(); }
IInterface* CreateGameScript() { return new CGameScript(); }
