#pragma once
// CScriptInter: the older line-based script language. Every line of a script in the SCRIPT
// folder becomes one upper-case token without blanks; procedures ("PROC name" ... "END") run
// braced blocks, IF/ELSE conditions and calls ("_NAME(a,b)") of two hooks that a derived
// class connects to a game: a named condition and a call. This class answers false and true.
#include <cstdint>

#include "script/StringPool.h"

class CScriptInter {
public:
    static constexpr int kLineLength = 79;
    // Includes nest at most this deep.
    static constexpr int kMaxIncludeDepth = 8;
    // Files one LoadScript may open, includes counted: nested includes multiply.
    static constexpr int kMaxLoadedFiles = 64;
    // A script file is read whole; a larger one is refused.
    static constexpr long kMaxFileBytes = 1 << 20;

    CScriptInter();
    virtual ~CScriptInter();

    // name: a script name below SCRIPT\ (a relative name of plain parts). The top level
    // empties the pool first; includes append their tokens. False when a file cannot be
    // read or the pool is full.
    virtual bool LoadScript(const char* name, CStringPool& pool, bool topLevel);
    virtual bool CheckNamedCondition(const char* text) { return false; }
    // Runs the procedure, or the whole pool from its first token without a name.
    virtual void RunScript(CStringPool& pool, const char* procedure);
    virtual bool Call(const char* name, CStringPool& arguments) { return true; }

    bool RunBlock(CStringPool& pool);
    bool CheckCondition(const char* token);
    // The call's number (the sum of the name's character codes), its name in the call-name
    // buffer and its arguments in the argument pool; -1 when the token is not a call.
    int ParseCall(const char* token);

    // A pool as a file: int32 byte count, then the pool's stream.
    static bool SavePool(const CStringPool& pool, const char* path);
    static bool LoadPool(CStringPool& pool, const char* path);

    const char* GetResult() const { return m_szResult; }
    const char* GetCallName() const { return m_szCallName; }
    const CStringPool& GetArguments() const { return m_Arguments; }

private:
    bool LoadFile(const char* name, CStringPool& pool, int depth);
    bool SkipBlock(CStringPool& pool);

    char m_szCondition[80];
    char m_szResult[80];
    CStringPool* m_pPool;
    CStringPool m_Arguments;
    char m_szCallName[80];
    std::int32_t m_iIndex;
    std::int32_t m_iDepth;
    int m_iLoadedFiles = 0;
};
