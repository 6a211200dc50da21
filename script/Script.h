#pragma once
// The script object: owns one loaded program, runs it whole or by procedure, checks its
// names and supplies the two game hooks that command nodes call. CScript's hooks only
// report; CGameScript hands them to the script manager.
#include <cstdint>

#include "script/CodeTree.h"

class IScript : public IInterface {
public:
    virtual void Unload() = 0;
    virtual bool Execute() = 0;
    // Runs one procedure with count texts (at most eight are used). The text stays owned by
    // the script; "PROC_NOTFOUND" when there is no such procedure.
    virtual const char* ExecuteProc(const char* name, int count, const char* const* args) = 0;
    virtual int GetErrors(const SScriptError** errors) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    // The program cannot be built from source here: always false.
    virtual bool Compile(const char* source) = 0;
    virtual bool LoadFromStream(CMemoryStream& stream) = 0;
    virtual ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                                int count) = 0;
    virtual std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                     const char* p5, int count) = 0;
    virtual bool CheckNames() = 0;
};

class CScript : public IScript {
public:
    // At most this many arguments reach a procedure run from outside.
    static constexpr int kMaxProcArgs = 8;

    CScript();
    ~CScript() override;

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    void Unload() override;
    bool Execute() override;
    const char* ExecuteProc(const char* name, int count, const char* const* args) override;
    int GetErrors(const SScriptError** errors) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool Compile(const char* source) override { return false; }
    bool LoadFromStream(CMemoryStream& stream) override;
    ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        int count) override;
    std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                             int count) override;
    bool CheckNames() override;

    void SetLoopLimit(int limit);
    // Nodes one outermost run may visit (CCodeTree::kDefaultStepLimit).
    void SetStepLimit(std::int64_t steps);
    // The longest text of a value and the text bytes one outermost run may build and copy
    // (CCodeTree::kDefaultTextLimit, kDefaultByteLimit).
    void SetTextLimits(std::int32_t textBytes, std::int64_t runBytes);
    // The value of the variable of that name; null when there is none.
    const char* GetVarValue(const char* name) const;
    bool IsLoaded() const { return m_bLoaded; }
    CCodeTree* GetProgram() const { return m_pProgram; }
    // Becomes true while the program runs (the manager keeps running scripts cached).
    bool IsRunning() const { return m_iRunning > 0; }

protected:
    bool m_bLoaded;
    CCodeTree* m_pProgram;
    int m_iRunning;
};

class CGameScript : public CScript {
public:
    int GetObjectSize() override { return sizeof(*this); }
    ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        int count) override;
    std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                             int count) override;
};

// What CScript's report hook wrote last ("UserFunc=..."), as the application's shared
// text buffer holds it.
const char* GetScriptHookText();

IInterface* CreateScript();
IInterface* CreateGameScript();
