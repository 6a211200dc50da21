/*
 * Holds a parsed script as a tree of nodes plus a symbol table, and converts it to and from a
 * binary stream or a readable dump. Loading creates all nodes first; the root then reads its
 * record and draws its descendants from that pool in stream order. A symbol read on the way is
 * either merged into the table, which the tree owns, or kept by its node. Saving walks the same
 * order, so the two sides must change together. Script number conversion, value comparison and the
 * error list shared by all trees are here too.
 */
#include "script/CodeTree.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "script/Script.h"

namespace {

// Indexed by node kind, so the order must follow the NT_ enumeration; NodeKindFromName searches
// the same table.
const char* const kNodeKindNames[NT_COUNT] = {
    "NT_UNKNOWN", "STMT_LIST", "VAR_DECL", "PROC_DECL", "PARAM_LIST", "PARAM", "PARAMS", "PROC_STMT",
    "OPERATOR_STMT", "EMPTY_STMT", "EXPR_STMT", "ASSIGN_STMT", "WRITE_STMT", "WRITELN_STMT", "INC_STMT",
    "DEC_STMT", "WHILE_STMT", "IFTHEN_STMT", "IFTHENELSE_STMT", "ERROR_STMT", "EQUAL_EXPR", "NOTEQUAL_EXPR",
    "GREATER_EXPR", "LESS_EXPR", "GREQ_EXPR", "LEEQ_EXPR", "NOT_EXPR", "AND_EXPR", "OR_EXPR", "ASSIGN_EXPR",
    "PLUS_EXPR", "MINUS_EXPR", "UMINUS_EXPR", "MULTI_EXPR", "DIV_EXPR", "POWER_EXPR", "IDENT_EXPR", "STR_EXPR",
    "INT_EXPR", "FLOAT_EXPR", "BUILTIN_EXPR", "CONCAT_EXPR", "RETURN_STMT", "SWITCH_STMT", "CASE_STMT",
    "INT_STMT", "FLOAT_STMT", "CHAR_STMT", "BOOL_STMT",
};

// One list for the whole program, not one per tree.
std::vector<SScriptError> g_ScriptErrors;
bool g_bErrorsCapped = false;

// The caller must have checked that length is not negative. Length 0 yields a present but empty
// text, and on a failed read out keeps its old content.
bool ReadText(CMemoryStream& stream, std::int32_t length, ScriptText& out) {
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0 && !stream.ReadChecked(text.data(), length)) return false;
    out = std::move(text);
    return true;
}

// An absent text and an empty one both write no bytes and a length of 0, so an absent text comes
// back as an empty one after loading.
void WriteText(CMemoryStream& stream, const ScriptText& text) {
    if (text && !text->empty()) stream.Write(text->data(), static_cast<std::int32_t>(text->size()));
}

void WriteText(CMemoryStream& stream, const CScriptValue& text) {
    if (text && !text->empty()) stream.Write(text->data(), static_cast<std::int32_t>(text->size()));
}

std::int32_t TextLength(const ScriptText& text) { return text ? static_cast<std::int32_t>(text->size()) : 0; }
std::int32_t TextLength(const CScriptValue& text) { return text ? static_cast<std::int32_t>(text->size()) : 0; }

bool ReadText(CMemoryStream& stream, std::int32_t length, CScriptValue& out) {
    ScriptText text;
    if (!ReadText(stream, length, text)) return false;
    out.SetText(std::move(*text));
    return true;
}

}  // namespace

const char* const kDataTypeNames[6] = {"DT_UNKNOWN", "DT_VOID", "DT_INT", "DT_BOOL", "DT_CHAR", "DT_FLOAT"};
const char* const kItemKindNames[5] = {"IT_UNKNOWN", "IT_CONST", "IT_VAR", "IT_PROC", "IT_OPERATOR"};

// Kinds read from a stream are not range checked there, so an unknown one gets a placeholder name
// here.
const char* NodeKindName(int kind) { return kind >= 0 && kind < NT_COUNT ? kNodeKindNames[kind] : "NT_?"; }

// The match is exact and case sensitive; a null or unknown name gives -1.
int NodeKindFromName(const char* name) {
    for (int k = 0; k < NT_COUNT; ++k)
        if (name && std::strcmp(kNodeKindNames[k], name) == 0) return k;
    return -1;
}

// ===================================================================== errors

void AddScriptError(int line, const char* format, ...) {
    // At the cap new errors are dropped, and the log is told once until ClearScriptErrors resets
    // the flag.
    if (static_cast<int>(g_ScriptErrors.size()) >= kMaxScriptErrors) {
        if (!g_bErrorsCapped) g_Log.Error("Script: error list full, further script errors dropped");
        g_bErrorsCapped = true;
        return;
    }
    SScriptError e{};
    e.line = line;
    va_list args;
    va_start(args, format);
    // Longer messages are cut to the size of e.text, still terminated.
    std::vsnprintf(e.text, sizeof(e.text), format, args);
    va_end(args);
    g_ScriptErrors.push_back(e);
}

void ClearScriptErrors() {
    g_ScriptErrors.clear();
    g_bErrorsCapped = false;
}

int GetScriptErrorCount() { return static_cast<int>(g_ScriptErrors.size()); }
// The pointer goes into the vector's storage: adding or clearing errors can invalidate it.
const SScriptError* GetScriptErrorList() { return g_ScriptErrors.empty() ? nullptr : g_ScriptErrors.data(); }

// ===================================================================== numbers

std::int32_t ScriptIntValue(const char* text) {
    // Reading stops at the first character that is not a digit: " 12ab" gives 12, while "ab" and
    // null give 0.
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::uint32_t v = 0;  // two's complement wrap, without undefined behaviour
    while (*text >= '0' && *text <= '9') v = v * 10u + static_cast<std::uint32_t>(*text++ - '0');
    // Negating while unsigned lets "-2147483648" through without signed overflow.
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

double ScriptFloatValue(const char* text) {
    if (!text) return 0.0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // from_chars does not accept a leading plus, so it is skipped by hand.
    if (*text == '+') ++text;
    double v = 0.0;
    const char* end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v, std::chars_format::general);
    // Trailing text is ignored, so "1.5x" gives 1.5; no number at all, or one out of range such as
    // "1e999", gives 0.
    return r.ec == std::errc() ? v : 0.0;
}

std::string ScriptFormatInt(std::int32_t v) {
    // The longest result, "-2147483648", takes 11 characters.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

std::string ScriptFormatFloat(double v) {
    if (std::isnan(v)) return v < 0 || std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Fixed notation of the largest double needs 309 digits before the point, plus sign, point and
    // six decimals, which fits. 1.5 becomes "1.500000".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// ===================================================================== values

std::int32_t CScriptValue::ReadIntValue() const {
    // Parses the text once and keeps the number; m_bIntKnown marks it as ready even when the text
    // held no number and the result is 0.
    m_iInt = m_eKind == kText ? ScriptIntValue(m_Text.c_str()) : 0;
    m_bIntKnown = true;
    return m_iInt;
}

// For a number whose text has not been built, the characters are counted in a local buffer instead
// of creating the string: -120 gives 4.
std::size_t CScriptValue::Length() const {
    if (m_eKind != kInt || m_bTextReady) return m_Text.size();
    char buf[16];
    return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof(buf), m_iInt).ptr - buf);
}

// An unset value equals only another unset one, not an empty text. A number and a text compare by
// spelling: 7 matches "7" but not "07".
bool CScriptValue::SameText(const CScriptValue& other) const {
    if (m_eKind != other.m_eKind && (m_eKind == kNone || other.m_eKind == kNone)) return false;
    if (m_eKind == kNone) return true;
    if (m_eKind == kInt && other.m_eKind == kInt) return m_iInt == other.m_iInt;  // both texts are canonical
    return Text() == other.Text();
}

bool CCodeTree::BudgetSpent(int line) {
    // Setting bytesLeft to -1 below marks the budget as reported, so further calls neither add an
    // error nor stop the run again. The result is false either way.
    if (bytesLeft >= 0) {
        AddScriptError(line, "Runtime error: text budget of %lld bytes spent", static_cast<long long>(byteLimit));
        StopRun();
    }
    bytesLeft = -1;
    return false;
}

// ===================================================================== CVarItem

CVarItem::CVarItem(const char* n, int k, int t, int a, const char* v, const char* init, int l)
    : kind(k), type(t), area(a), line(l) {
    // Null arguments leave the text absent, which differs from an empty text.
    if (n) name = n;
    if (v) value.SetText(v);
    if (init) initValue = init;
}

bool CVarItem::LoadFromStream(CMemoryStream& stream) {
    XTRY
        std::int32_t head[8];
        if (!stream.ReadChecked(head, sizeof(head))) return false;
        std::int32_t nameLen = head[0], valueLen = head[2], initLen = head[3];
        // The sum is taken in 64 bits so that large lengths cannot wrap past the check. The extra
        // 4 is the area stored between name and value: lengths 3, 2 and 0 need 9 bytes.
        if (nameLen < 0 || valueLen < 0 || initLen < 0 ||
            static_cast<std::int64_t>(nameLen) + valueLen + initLen + 4 > stream.GetRemaining()) {
            g_Log.Error("CVarItem::LoadFromStream bad lengths %d %d %d", nameLen, valueLen, initLen);
            return false;
        }
        kind = head[5];
        type = head[6];
        line = head[7];
        // The read order must mirror SaveToStream, and the chain stops at the first failed read.
        return ReadText(stream, nameLen, name) && stream.ReadChecked(area) && ReadText(stream, valueLen, value) &&
               ReadText(stream, initLen, initValue);
    XCATCH("CVarItem::LoadFromStream")
}

void CVarItem::SaveToStream(CMemoryStream& stream) const {
    // Slot 1 is written as 0, and slot 4 tells whether a procedure node is attached. Loading uses
    // neither: the link is set again when the PROC_DECL node is read.
    std::int32_t head[8] = {TextLength(name), 0, TextLength(value), TextLength(initValue), procNode ? 1 : 0,
                            kind, type, line};
    stream.Write(head, sizeof(head));
    WriteText(stream, name);
    stream.WriteValue(area);
    WriteText(stream, value);
    WriteText(stream, initValue);
}

// ===================================================================== CTreeNode

CTreeNode::~CTreeNode() {
    // Items from the symbol table are left alone here, because CCodeTree::Clear deletes them.
    if (ownItem) delete item;
}

// The node takes ownership of newItem, and an item it owned before is deleted first, so the same
// owned pointer must not be passed again. Null leaves the node without a symbol.
void CTreeNode::SetOwnItem(CVarItem* newItem) {
    if (ownItem) delete item;
    item = newItem;
    ownItem = newItem != nullptr;
}

// Counts up to the first empty slot; a child behind a hole is not included, nor is it saved.
int CTreeNode::ChildCount() const {
    int n = 0;
    while (n < 3 && children[n]) ++n;
    return n;
}

bool CTreeNode::LoadFromStream(CMemoryStream& stream, int depth) {
    XTRY
        if (depth > CCodeTree::kMaxDepth) {
            g_Log.Error("CTreeNode::LoadFromStream tree deeper than %d levels", CCodeTree::kMaxDepth);
            return false;
        }
        std::uint8_t rec[6];
        if (!stream.ReadChecked(rec, sizeof(rec))) return false;
        line = rec[0] | (rec[1] << 8);
        kind = rec[2];
        extra = rec[5];
        int flag = rec[3], count = rec[4];
        if (flag > 2 || count > 3) {
            g_Log.Error("CTreeNode::LoadFromStream bad node record (symbol flag %d, %d children)", flag, count);
            return false;
        }
        // Flag 0 means no symbol, 1 one shared through the table, 2 one owned by this node.
        if (flag != 0) {
            auto* loaded = new CVarItem();
            if (!loaded->LoadFromStream(stream)) {
                delete loaded;
                return false;
            }
            if (flag == 1) {
                // MergeSymbol may delete loaded and return an existing symbol, so only its result
                // may be used afterwards.
                item = tree->MergeSymbol(loaded);
            } else {
                item = loaded;
                ownItem = true;
            }
            // Uses that were merged into the same symbol reach the procedure body through this
            // link, even if they were read before the declaration.
            if (kind == PROC_DECL) item->procNode = this;
        }
        for (int i = 0; i < count; ++i) {
            // Nodes come from the pool made for the stream's count, so records asking for more
            // fail here. The pool owns them, so a failed load leaks none.
            CTreeNode* child = tree->NextNode();
            if (!child) {
                g_Log.Error("CTreeNode::LoadFromStream more nodes than the count");
                return false;
            }
            children[i] = child;
            if (!child->LoadFromStream(stream, depth + 1)) return false;
        }
        return true;
    XCATCH("CTreeNode::LoadFromStream")
}

void CTreeNode::SaveToStream(CMemoryStream& stream, int& written) const {
    // Counts this node for the total that CCodeTree::SaveToStream puts at the front.
    ++written;
    int count = ChildCount();
    int flag = !item ? 0 : (tree->InTable(item) ? 1 : 2);
    // Only 16 bits of the line are kept, so values up to 65535 survive saving.
    std::uint8_t rec[6] = {static_cast<std::uint8_t>(line & 0xFF), static_cast<std::uint8_t>((line >> 8) & 0xFF),
                           static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(flag),
                           static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(extra)};
    stream.Write(rec, sizeof(rec));
    if (item) item->SaveToStream(stream);
    for (int i = 0; i < count; ++i) children[i]->SaveToStream(stream, written);
}

// ===================================================================== CCodeTree

CCodeTree::CCodeTree(IScript* o) : owner(o), m_iLoopLimit(100), m_iUsedNodes(0) {}

CCodeTree::~CCodeTree() { Clear(); }

void CCodeTree::Clear() {
    // Deleting the nodes also deletes the symbols they own themselves.
    m_Nodes.clear();  // nodes first: a node's procNode link points into the table
    for (CVarItem* item : m_Symbols) delete item;
    m_Symbols.clear();
    m_iUsedNodes = 0;
}

SNameID CCodeTree::GetGUID() { return MakeGUID("ICodeTree"); }

ScriptText CCodeTree::UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                               const char* p5, int count) {
    // Without an owner the call yields an absent text.
    return owner ? owner->UserFunc(id, p1, p2, p3, p4, p5, count) : std::nullopt;
}

std::int32_t CCodeTree::UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                    const char* p5, int count) {
    return owner ? owner->UserFuncInt(id, p1, p2, p3, p4, p5, count) : 0;
}

CTreeNode* CCodeTree::NextNode() {
    // Null tells the loader that the pool is used up.
    if (m_iUsedNodes >= static_cast<int>(m_Nodes.size())) return nullptr;
    return m_Nodes[static_cast<size_t>(m_iUsedNodes++)].get();
}

// Compares addresses, not names: an equal symbol owned by a node is not in the table.
bool CCodeTree::InTable(const CVarItem* item) const {
    for (const CVarItem* s : m_Symbols)
        if (s == item) return true;
    return false;
}

// Takes ownership of item: it is either added to the table or deleted in favour of the match that
// is returned.
CVarItem* CCodeTree::MergeSymbol(CVarItem* item) {
    CVarItem* found = nullptr;
    if (item->kind == IT_CONST) {
        for (CVarItem* s : m_Symbols) {
            // Constants are shared by type and value, regardless of name.
            if (s->kind == IT_CONST && s->type == item->type && s->value == item->value) {
                found = s;  // the first wins
                break;
            }
        }
    } else {
        // Within the symbol's own kind, so that a call's procedure symbol meets its
        // declaration's; the last match wins.
        for (CVarItem* s : m_Symbols)
            if (s->kind == item->kind && s->name == item->name && (item->area == 0 || s->area == item->area)) found = s;
    }
    // For other kinds, area 0 in the new item matches any area, while area 2 matches only a table
    // symbol of area 2.
    if (!found) {
        m_Symbols.push_back(item);
        return item;
    }
    delete item;
    return found;
}

bool CCodeTree::LoadFromStream(CMemoryStream& stream) {
    XTRY
        Clear();
        std::int32_t count;
        if (!stream.ReadChecked(count)) return false;
        // Every node record takes six bytes at least: a count the stream cannot hold is refused
        // before anything is allocated.
        if (count <= 0 || count > stream.GetRemaining() / 6) {
            g_Log.Error("CCodeTree::LoadFromStream bad node count %d", count);
            return false;
        }
        // All nodes exist before the first record is read, so NextNode only has to hand them out.
        m_Nodes.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_Nodes.push_back(std::make_unique<CTreeNode>());
            m_Nodes.back()->tree = this;
        }
        CTreeNode* root = NextNode();
        // A failed load leaves an empty tree rather than a partial one.
        if (!root->LoadFromStream(stream, 0)) {
            Clear();
            return false;
        }
        return true;
    XCATCH("CCodeTree::LoadFromStream")
}

void CCodeTree::SaveToStream(CMemoryStream& stream) const {
    std::int32_t at = stream.GetPosition();
    std::int32_t placeholder = 0;
    // The node count is known only after the walk, so its place is reserved here and filled in
    // below.
    stream.WriteValue(placeholder);
    int written = 0;
    if (CTreeNode* root = Root()) root->SaveToStream(stream, written);
    std::int32_t end = stream.GetPosition();
    // The data pointer is fetched after the writing, as the buffer may have moved while it grew. A
    // tree without root stores 0, which LoadFromStream refuses.
    std::memcpy(stream.GetData() + at, &written, 4);
    stream.SetPosition(end);
}

CTreeNode* CCodeTree::AddNode(int kind, int line) {
    m_Nodes.push_back(std::make_unique<CTreeNode>());
    CTreeNode* node = m_Nodes.back().get();
    node->tree = this;
    node->kind = kind;
    node->line = line;
    // Nodes added this way count as used, so NextNode does not hand them out.
    m_iUsedNodes = static_cast<int>(m_Nodes.size());
    return node;
}

CVarItem* CCodeTree::AddSymbol(CVarItem* item) {
    // The table now owns the item, and no duplicate check is made.
    m_Symbols.push_back(item);
    return item;
}

// Returns the first symbol of that name, whatever its kind or area.
CVarItem* CCodeTree::FindSymbol(const char* name) const {
    for (CVarItem* s : m_Symbols)
        if (s->name && name && *s->name == name) return s;
    return nullptr;
}

namespace {

void DumpNode(const CTreeNode* node, int depth, std::string& out, std::string& errors) {
    if (depth > CCodeTree::kMaxDepth) return;
    // Lists and empty statements print no line of their own, yet their children are still indented
    // one level deeper.
    if (node->kind != STMT_LIST && node->kind != EMPTY_STMT) {
        char buf[128];
        out.append(static_cast<size_t>(depth) * 2, ' ');
        std::snprintf(buf, sizeof(buf), "T=%s C%d", NodeKindName(node->kind), node->ChildCount());
        out += buf;
        if (node->item && node->item->name) out += " N=" + *node->item->name;
        if (node->item && node->item->value) out += " V=\"" + *node->item->value + "\"";
        std::snprintf(buf, sizeof(buf), " line = %d\n", node->line);
        out += buf;
    }
    for (int i = 0; i < 3; ++i) {
        if (node->children[i]) {
            DumpNode(node->children[i], depth + 1, out, errors);
        } else {
            // A hole before a later child is what the dump reports.
            for (int j = i + 1; j < 3; ++j) {
                if (node->children[j]) {
                    char buf[64];
                    std::snprintf(buf, sizeof(buf), "parse error; syntax error at line %d;\n", node->line);
                    errors += buf;
                    break;
                }
            }
        }
    }
}

}  // namespace

void CCodeTree::DumpTree(std::string& out, std::string& errors) const {
    if (CTreeNode* root = Root()) DumpNode(root, 0, out, errors);
}

void CCodeTree::DumpSymbols(std::string& out) const {
    out += "D {DT_UNKNOWN, DT_VOID, DT_INT, DT_BOOL, DT_CHAR};\n";
    out += "T {IT_UNKNOWN, IT_CONST, IT_VAR, IT_PROC, IT_OPERATOR};\n";
    out += "Name       Area       T D P L    Value\n";
    for (const CVarItem* s : m_Symbols) {
        char buf[96];
        // The P column shows a star for a symbol linked to its procedure node.
        std::snprintf(buf, sizeof(buf), "%-10s %d %d %d %s %-4d ", s->name ? s->name->c_str() : "", s->area, s->kind,
                      s->type, s->procNode ? "*" : " ", s->line);
        out += buf;
        // The value is appended outside buf, so its length is not limited by it.
        out += "\"" + s->value.Text() + "\"\n";
    }
    out += "\n";
}
