#pragma once
// A compiled script program: a tree of typed nodes (CTreeNode) over a symbol table
// (CVarItem), loaded from and saved to a program stream. Every value is a text; the data
// type says how to read it. Programs come from outside (no compiler is built in), so the
// loader treats the stream as untrusted: counts, lengths and tree depth are checked.
//
// Stream: int32 node count, then the nodes in pre-order. A node is 6 bytes {uint16 line,
// kind, symbol flag (0 none, 1 shared, 2 own), child count 0-3, extra}, its symbol record
// when the flag is set, then its children. Symbol record: int32 name length, 0, value
// length, initial value length, has-procedure, kind, type, line; the name; int32 area; the
// value; the initial value.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/IInterface.h"

class CMemoryStream;
class IScript;

// A value: a text or none.
using ScriptText = std::optional<std::string>;

// ---- Number texts, independent of the process locale ----
// Optional blanks and sign, then leading decimal digits; wraps to 32 bits; 0 without digits.
std::int32_t ScriptIntValue(const char* text);
// The decimal value by the standard conversion (0 when there is none).
double ScriptFloatValue(const char* text);
std::string ScriptFormatInt(std::int32_t v);
// "%f": six decimals.
std::string ScriptFormatFloat(double v);

// A variable's or expression's value as the interpreter holds it: a text or none. Integer
// results keep their number and write their text only when it is read, and a text read as
// an integer keeps that reading; the number is always ScriptIntValue of the text, so the
// value behaves as its text in every respect, without formatting and parsing in loops.
class CScriptValue {
public:
    CScriptValue() = default;
    CScriptValue(std::nullopt_t) {}
    CScriptValue(std::string text) : m_eKind(kText), m_Text(std::move(text)) {}
    CScriptValue(const char* text) { if (text) SetText(text); }
    CScriptValue(const ScriptText& text) { if (text) SetText(*text); }

    static CScriptValue FromInt(std::int32_t v) {
        CScriptValue r;
        r.SetInt(v);
        return r;
    }

    void reset() {
        m_eKind = kNone;
        m_bIntKnown = false;
        m_Text.clear();
    }
    // The old text stays behind unread (m_bTextReady): loops set integers at every round.
    void SetInt(std::int32_t v) {
        m_eKind = kInt;
        m_iInt = v;
        m_bTextReady = false;
    }
    void SetText(std::string_view text) {
        m_eKind = kText;
        m_bIntKnown = false;
        m_Text.assign(text);
    }
    void SetText(const char* text) { SetText(std::string_view(text)); }
    void SetText(const std::string& text) { SetText(std::string_view(text)); }
    void SetText(std::string&& text) {
        m_eKind = kText;
        m_bIntKnown = false;
        m_Text = std::move(text);
    }

    bool has_value() const { return m_eKind != kNone; }
    // An integer result whose text is the number's own.
    bool HoldsInt() const { return m_eKind == kInt; }
    explicit operator bool() const { return m_eKind != kNone; }
    // The text; empty for none.
    const std::string& Text() const {
        if (m_eKind == kInt && !m_bTextReady) {
            m_Text = ScriptFormatInt(m_iInt);
            m_bTextReady = true;
        }
        return m_Text;
    }
    const char* c_str() const { return Text().c_str(); }
    const std::string& operator*() const { return Text(); }
    const std::string* operator->() const { return &Text(); }
    // ScriptIntValue of the text.
    // Inlined: loops read their counters through it at every node.
    [[gnu::always_inline]] std::int32_t IntValue() const {
        if (m_eKind == kInt || m_bIntKnown) return m_iInt;
        return ReadIntValue();
    }
    // Text bytes the value holds beyond a number (what copying it costs).
    std::size_t TextBytes() const { return m_eKind == kText ? m_Text.size() : 0; }
    // The length of the text, without writing a number's text.
    std::size_t Length() const;
    ScriptText ToText() const { return m_eKind == kNone ? ScriptText() : ScriptText(Text()); }
    // The same text (none equals none).
    bool SameText(const CScriptValue& other) const;
    bool operator==(const CScriptValue& other) const { return SameText(other); }

private:
    // The first reading of a text (or none) as a number, kept beside it.
    std::int32_t ReadIntValue() const;

    enum EKind : std::uint8_t { kNone, kText, kInt };
    EKind m_eKind = kNone;
    mutable bool m_bTextReady = false;  // kInt: m_Text holds the number's text
    mutable bool m_bIntKnown = false;   // kText: m_iInt holds the text's number
    mutable std::int32_t m_iInt = 0;
    mutable std::string m_Text;
};

enum EDataType : std::int32_t { DT_UNKNOWN = 0, DT_VOID, DT_INT, DT_BOOL, DT_CHAR, DT_FLOAT };
enum EItemKind : std::int32_t { IT_UNKNOWN = 0, IT_CONST, IT_VAR, IT_PROC, IT_OPERATOR };

enum ENodeKind : std::int32_t {
    NT_UNKNOWN = 0, STMT_LIST, VAR_DECL, PROC_DECL, PARAM_LIST, PARAM, PARAMS, PROC_STMT, OPERATOR_STMT,
    EMPTY_STMT, EXPR_STMT, ASSIGN_STMT, WRITE_STMT, WRITELN_STMT, INC_STMT, DEC_STMT, WHILE_STMT, IFTHEN_STMT,
    IFTHENELSE_STMT, ERROR_STMT, EQUAL_EXPR, NOTEQUAL_EXPR, GREATER_EXPR, LESS_EXPR, GREQ_EXPR, LEEQ_EXPR,
    NOT_EXPR, AND_EXPR, OR_EXPR, ASSIGN_EXPR, PLUS_EXPR, MINUS_EXPR, UMINUS_EXPR, MULTI_EXPR, DIV_EXPR,
    POWER_EXPR, IDENT_EXPR, STR_EXPR, INT_EXPR, FLOAT_EXPR, BUILTIN_EXPR, CONCAT_EXPR, RETURN_STMT, SWITCH_STMT,
    CASE_STMT, INT_STMT, FLOAT_STMT, CHAR_STMT, BOOL_STMT,
    NT_COUNT
};

// The kind's name as the dumps write it; "NT_?" outside the table.
const char* NodeKindName(int kind);
// The kind whose name this is; -1 when none.
int NodeKindFromName(const char* name);
extern const char* const kDataTypeNames[6];
extern const char* const kItemKindNames[5];

class CTreeNode;
class CCodeTree;

class CVarItem {
public:
    CVarItem() = default;
    CVarItem(const char* name, int kind, int type, int area, const char* value, const char* initValue, int line);

    // Reads one symbol record; false (and a log line) when the stream is short or a length
    // is out of range.
    bool LoadFromStream(CMemoryStream& stream);
    void SaveToStream(CMemoryStream& stream) const;

    ScriptText name;
    std::int32_t kind = IT_UNKNOWN;
    std::int32_t type = DT_UNKNOWN;
    std::int32_t area = 0;
    CScriptValue value;
    ScriptText initValue;
    std::int32_t line = -1;
    CTreeNode* procNode = nullptr;
};

class CTreeNode {
public:
    CTreeNode() = default;
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;
    ~CTreeNode();

    // Reads this node's record and its subtree; false on a malformed stream.
    bool LoadFromStream(CMemoryStream& stream, int depth);
    void SaveToStream(CMemoryStream& stream, int& written) const;

    // ---- Execution (ScriptExec.cpp) ----
    // False means "stop": the enclosing list stops and the false passes up.
    bool Exec();
    // Evaluates into value/type (the previous text is replaced).
    void Eval(CScriptValue& value, int& type);
    void Eval(ScriptText& value, int& type);
    void ExecOper();
    // The static check; true when the error list is empty afterwards.
    bool CheckNames();
    int StaticType() const;

    int ChildCount() const;
    // The node owns its item when the item is not in the program's symbol table.
    void SetOwnItem(CVarItem* item);

    std::int32_t line = -1;
    std::int32_t kind = NT_UNKNOWN;
    std::int32_t extra = 0;
    CVarItem* item = nullptr;
    CCodeTree* tree = nullptr;
    CTreeNode* children[3] = {nullptr, nullptr, nullptr};
    bool ownItem = false;

private:
    void CallProc();
    bool ExecWhile();
    bool CheckNode();
};

class ICodeTree : public IInterface {
public:
    virtual ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                                int count) = 0;
    virtual std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                     const char* p5, int count) = 0;
};

class CCodeTree : public ICodeTree {
public:
    // Deepest tree a stream may hold; deeper ones are refused at load.
    static constexpr int kMaxDepth = 1000;
    // Nested procedure calls at run time.
    static constexpr int kMaxCallDepth = 64;
    // Nested Exec/Eval at run time across calls (what the stack can hold).
    static constexpr int kMaxRunDepth = 4000;
    // Nodes one outermost run may visit: calls that branch can otherwise run for ever
    // within the depth limits.
    static constexpr std::int64_t kDefaultStepLimit = 50000000;

    explicit CCodeTree(IScript* owner = nullptr);
    ~CCodeTree() override;
    CCodeTree(const CCodeTree&) = delete;
    CCodeTree& operator=(const CCodeTree&) = delete;

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        int count) override;
    std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                             int count) override;

    // Reads a program at the stream's position; false when the stream is malformed (the
    // program is then empty).
    bool LoadFromStream(CMemoryStream& stream);
    void SaveToStream(CMemoryStream& stream) const;

    // The two diagnostic dumps.
    void DumpTree(std::string& out, std::string& errors) const;
    void DumpSymbols(std::string& out) const;

    // Hands out the next node of the array while loading; null when the count is used up.
    CTreeNode* NextNode();
    // Puts a loaded symbol into the table (or merges it with a table symbol); returns the
    // symbol the node keeps.
    CVarItem* MergeSymbol(CVarItem* item);
    bool InTable(const CVarItem* item) const;

    // A program built in memory (tests, tools): nodes are appended to the array.
    CTreeNode* AddNode(int kind, int line = -1);
    CVarItem* AddSymbol(CVarItem* item);

    CTreeNode* Root() const { return m_Nodes.empty() ? nullptr : m_Nodes.front().get(); }
    int NodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int UsedNodes() const { return m_iUsedNodes; }
    const std::vector<CVarItem*>& Symbols() const { return m_Symbols; }
    CVarItem* FindSymbol(const char* name) const;

    void SetLoopLimit(int limit) { m_iLoopLimit = limit < 0 ? 0 : limit; }
    int GetLoopLimit() const { return m_iLoopLimit; }

    // The longest text a value may hold; a longer result is refused with a script error.
    static constexpr std::int32_t kDefaultTextLimit = 64 * 1024;
    // Text bytes one outermost run may build and copy; past them the run stops with a script
    // error (within the text limit, loops could still copy quadratically).
    static constexpr std::int64_t kDefaultByteLimit = 64 * 1024 * 1024;

    // Takes bytes from the run's text budget; false once it is spent (the first time with a
    // script error on that line, and the run stops).
    bool ChargeBytes(std::size_t bytes, int line) {
        if (static_cast<std::int64_t>(bytes) <= bytesLeft) {
            bytesLeft -= static_cast<std::int64_t>(bytes);
            return true;
        }
        return BudgetSpent(line);
    }
    bool BudgetSpent(int line);
    // Ends the run as the step limit does, without its error (below -1 it is not recorded).
    void StopRun() { stepsLeft = -2; }
    // Starts an outermost run with the whole budgets.
    void StartRun() {
        stepsLeft = stepLimit;
        bytesLeft = byteLimit;
    }

    IScript* owner;
    CScriptValue switchValue;
    CScriptValue returnValue;
    int callDepth = 0;
    int runDepth = 0;
    std::int64_t stepLimit = kDefaultStepLimit;
    std::int64_t stepsLeft = kDefaultStepLimit;
    std::int32_t textLimit = kDefaultTextLimit;
    std::int64_t byteLimit = kDefaultByteLimit;
    std::int64_t bytesLeft = kDefaultByteLimit;

private:
    void Clear();

    std::vector<CVarItem*> m_Symbols;  // owned
    std::vector<std::unique_ptr<CTreeNode>> m_Nodes;
    int m_iLoopLimit;
    int m_iUsedNodes;
};

// ---- The script error list, one for the process ----
struct SScriptError {
    std::int32_t line;
    char text[256];
};
// Further errors are dropped once the list holds this many (one log line tells).
constexpr int kMaxScriptErrors = 1000;
void AddScriptError(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ClearScriptErrors();
int GetScriptErrorCount();
const SScriptError* GetScriptErrorList();
