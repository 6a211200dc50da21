// The interpreter: statements run, expressions evaluate to a text with a data type. Faults
// are recorded in the script error list and the run goes on with the stated fallback.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "engine/Log.h"
#include "script/CodeTree.h"

namespace {

constexpr int kMaxCallArgs = 10;
constexpr int kMaxCommandArgs = 6;

const char* Str(const CScriptValue& t) { return t.c_str(); }

// Texts compared byte by byte up to their end, none counting as empty.
bool TextEqual(const CScriptValue& a, const CScriptValue& b) {
    if (a.HoldsInt() && b.HoldsInt()) return a.IntValue() == b.IntValue();
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

// A copy of a text value, taken from the run's text budget.
void CopyText(CScriptValue& dest, const CScriptValue& src, CCodeTree* tree, int line) {
    if (std::size_t bytes = src.TextBytes(); bytes > 0 && !tree->ChargeBytes(bytes, line)) {
        dest.reset();
        return;
    }
    dest = src;
}

// A copy of a value; an integer has no text to copy. Inlined: every read of a variable,
// call or command result copies.
[[gnu::always_inline]] inline void CopyValue(CScriptValue& dest, const CScriptValue& src, CCodeTree* tree, int line) {
    if (src.HoldsInt()) dest.SetInt(src.IntValue());
    else CopyText(dest, src, tree, line);
}

// A text result longer than the program's text limit is refused with a script error.
bool TextFits(std::size_t length, CTreeNode* node) {
    if (length <= static_cast<std::size_t>(node->tree->textLimit)) return true;
    AddScriptError(node->line, "Runtime error: text longer than %d bytes", node->tree->textLimit);
    return false;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
        char y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

bool IsTrue(int type, const CScriptValue& text, const CTreeNode* node) {
    switch (type) {
        case DT_INT:
        case DT_FLOAT:
            if (text.HoldsInt()) return text.IntValue() != 0;
            return !text || *text != "0";
        case DT_BOOL: return EqualNoCase(Str(text), "true");
        case DT_CHAR: return text && text.Length() != 0;
        default:
            // A stopped run unwinds with values missing: its one error says why.
            if (node->tree->stepsLeft >= 0) AddScriptError(node->line, "Runtime error: expression mismatch");
            return false;
    }
}

// Counts nested Exec/Eval of one program; past the limit the run unwinds with an error.
class CDepthGuard {
public:
    explicit CDepthGuard(CCodeTree* tree) : m_pTree(tree) { ++tree->runDepth; }
    ~CDepthGuard() { --m_pTree->runDepth; }
    bool TooDeep(int line) const {
        if (--m_pTree->stepsLeft < 0) {
            if (m_pTree->stepsLeft == -1) AddScriptError(line, "Runtime error: step limit reached");
            return true;
        }
        if (m_pTree->runDepth <= CCodeTree::kMaxRunDepth) return false;
        AddScriptError(line, "Runtime error: nesting too deep");
        return true;
    }

private:
    CCodeTree* m_pTree;
};

// The elements of a chain of links: a link holds its element in child 1 and the next link
// in child 0; the walk stops at a link without element or at an element of another kind.
template <class F>
void WalkChain(CTreeNode* link, int elementKind, F&& f) {
    int guard = 0;
    while (link && link->children[1] && link->children[1]->kind == elementKind && guard++ < 100000) {
        if (!f(link->children[1])) return;
        link = link->children[0];
    }
}

void SetBool(CScriptValue& value, int& type, bool b) {
    value.SetText(b ? "true" : "false");
    type = DT_BOOL;
}

bool IsNumber(int type) { return type == DT_INT || type == DT_FLOAT; }

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<std::int32_t>(v);
}

// An operand's text: a variable's or constant's own text without a copy, anything else
// evaluated into `held`. Counted as one visited node like an evaluation.
const CScriptValue kNoValue;

// A value made only when an operand needs one: most operands are leaves read in place, and
// building and dropping two values per operator was a good part of an integer loop's cost.
using LazyValue = std::optional<CScriptValue>;

// Inlined: operands are the interpreter's innermost step.
[[gnu::always_inline]] inline const CScriptValue& Operand(CTreeNode* node, LazyValue& held, int& type) {
    if (!node) return kNoValue;
    const int kind = node->kind;
    if (node->item && (kind == IDENT_EXPR || kind == INT_EXPR || kind == STR_EXPR || kind == FLOAT_EXPR) &&
        --node->tree->stepsLeft >= 0) {
        type = kind == IDENT_EXPR ? node->item->type : (kind == STR_EXPR ? DT_CHAR : kind == INT_EXPR ? DT_INT : DT_FLOAT);
        return node->item->value;
    }
    if (kind == IDENT_EXPR || kind == INT_EXPR || kind == STR_EXPR || kind == FLOAT_EXPR) ++node->tree->stepsLeft;
    node->Eval(held.emplace(), type);
    return *held;
}

// A leaf whose operand reading is an integer: a variable or constant of type INT.
inline bool IntLeaf(const CTreeNode* node) {
    return node && node->item && (node->kind == INT_EXPR || (node->kind == IDENT_EXPR && node->item->type == DT_INT));
}

// An integer sum, difference or product of two integer leaves, as Eval would give it (the same
// three visited nodes and the same result), without a value in between. False, having touched
// nothing, for any other node or when the budgets could run out within it: Eval then takes it.
inline bool FastIntArithmetic(CTreeNode* node, std::int32_t& out) {
    const int kind = node->kind;
    if (kind != PLUS_EXPR && kind != MINUS_EXPR && kind != MULTI_EXPR) return false;
    CTreeNode* a = node->children[0];
    CTreeNode* b = node->children[1];
    CCodeTree* tree = node->tree;
    if (!IntLeaf(a) || !IntLeaf(b) || tree->stepsLeft < 3 || tree->runDepth >= CCodeTree::kMaxRunDepth) return false;
    tree->stepsLeft -= 3;
    const auto x = static_cast<std::uint32_t>(a->item->value.IntValue());
    const auto y = static_cast<std::uint32_t>(b->item->value.IntValue());
    out = static_cast<std::int32_t>(kind == PLUS_EXPR ? x + y : kind == MINUS_EXPR ? x - y : x * y);
    return true;
}

// An assignment of such a result to an integer variable, its own node spent with the three
// of the expression. False, having touched nothing, where Exec must run it.
inline bool FastIntAssign(CTreeNode* node) {
    if (node->kind != ASSIGN_EXPR || !node->item || node->item->type != DT_INT || !node->children[0]) return false;
    CTreeNode* expr = node->children[0];
    const int kind = expr->kind;
    if (kind != PLUS_EXPR && kind != MINUS_EXPR && kind != MULTI_EXPR) return false;
    CTreeNode* a = expr->children[0];
    CTreeNode* b = expr->children[1];
    CCodeTree* tree = node->tree;
    if (!IntLeaf(a) || !IntLeaf(b) || tree->stepsLeft < 4 || tree->runDepth + 1 >= CCodeTree::kMaxRunDepth) return false;
    tree->stepsLeft -= 4;
    const auto x = static_cast<std::uint32_t>(a->item->value.IntValue());
    const auto y = static_cast<std::uint32_t>(b->item->value.IntValue());
    node->item->value.SetInt(static_cast<std::int32_t>(kind == PLUS_EXPR ? x + y : kind == MINUS_EXPR ? x - y : x * y));
    return true;
}

void Arithmetic(CTreeNode* node, CScriptValue& value, int& type) {
    LazyValue heldA, heldB;
    int ta = DT_UNKNOWN, tb = DT_UNKNOWN;
    const CScriptValue& a = Operand(node->children[0], heldA, ta);
    const CScriptValue& b = Operand(node->children[1], heldB, tb);
    const int kind = node->kind;
    if (kind == PLUS_EXPR && ta == DT_CHAR && tb == DT_CHAR) {
        type = DT_CHAR;
        const std::size_t length = a.Length() + b.Length();
        if (!TextFits(length, node) || !node->tree->ChargeBytes(length, node->line)) {
            value.reset();
            return;
        }
        std::string joined;
        joined.reserve(length);
        joined.append(a.Text()).append(b.Text());
        value.SetText(std::move(joined));
        return;
    }
    if (!IsNumber(ta) || !IsNumber(tb)) {
        value.reset();
        type = ta;
        return;
    }
    if (ta == DT_INT && tb == DT_INT) {
        std::int32_t x = a.IntValue(), y = b.IntValue(), r = 0;
        switch (kind) {
            case PLUS_EXPR: r = WrapAdd(x, y); break;
            case MINUS_EXPR: r = WrapSub(x, y); break;
            case MULTI_EXPR: r = WrapMul(x, y); break;
            case DIV_EXPR:
                if (y == 0) {
                    AddScriptError(node->line, "Runtime error: division by zero");
                    r = 0;
                } else if (x == INT_MIN && y == -1) {
                    r = INT_MIN;  // the one quotient 32 bits cannot hold wraps
                } else {
                    r = x / y;
                }
                break;
            case POWER_EXPR: r = TruncToInt(std::pow(static_cast<double>(x), static_cast<double>(y))); break;
        }
        value.SetInt(r);
        type = DT_INT;
        return;
    }
    float x = static_cast<float>(ScriptFloatValue(Str(a))), y = static_cast<float>(ScriptFloatValue(Str(b))), r = 0;
    switch (kind) {
        case PLUS_EXPR: r = x + y; break;
        case MINUS_EXPR: r = x - y; break;
        case MULTI_EXPR: r = x * y; break;
        case DIV_EXPR:
            if (y == 0.0f) {
                AddScriptError(node->line, "Runtime error: division by zero");
                r = 0.0f;
            } else {
                r = x / y;
            }
            break;
        case POWER_EXPR: r = std::pow(x, y); break;
    }
    value.SetText(ScriptFormatFloat(r));
    type = DT_FLOAT;
}

bool IsComparison(int kind) { return kind >= EQUAL_EXPR && kind <= LEEQ_EXPR; }

// A comparison's answer: 1 true, 0 false, -1 no value.
int CompareTruth(const CTreeNode* node) {
    LazyValue heldA, heldB;
    int ta = DT_UNKNOWN, tb = DT_UNKNOWN;
    const CScriptValue& a = Operand(node->children[0], heldA, ta);
    const CScriptValue& b = Operand(node->children[1], heldB, tb);
    if (ta != tb) return -1;
    if (node->kind == EQUAL_EXPR || node->kind == NOTEQUAL_EXPR) {
        bool equal = TextEqual(a, b);
        return (node->kind == EQUAL_EXPR ? equal : !equal) ? 1 : 0;
    }
    int c;
    if (ta == DT_INT) {
        std::int32_t x = a.IntValue(), y = b.IntValue();
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (ta == DT_FLOAT) {
        double x = ScriptFloatValue(Str(a)), y = ScriptFloatValue(Str(b));
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (ta == DT_CHAR) {
        c = std::strcmp(Str(a), Str(b));  // unsigned bytes; a prefix is smaller
    } else {
        return -1;
    }
    bool r = false;
    switch (node->kind) {
        case GREATER_EXPR: r = c > 0; break;
        case LESS_EXPR: r = c < 0; break;
        case GREQ_EXPR: r = c >= 0; break;
        case LEEQ_EXPR: r = c <= 0; break;
    }
    return r ? 1 : 0;
}

void Compare(const CTreeNode* node, CScriptValue& value, int& type) {
    const int r = CompareTruth(node);
    type = DT_BOOL;
    if (r < 0) value.reset();
    else SetBool(value, type, r == 1);
}

// The truth test of a condition node, as Eval then IsTrue would give it: a comparison
// answers without writing its "true" or "false".
bool Condition(CTreeNode* cond, const CTreeNode* at) {
    // Two integer leaves: the comparison's three nodes are spent at once (the step counter is
    // the loop's longest chain of memory updates).
    if (cond && IsComparison(cond->kind) && IntLeaf(cond->children[0]) && IntLeaf(cond->children[1])) {
        CCodeTree* tree = cond->tree;
        const CScriptValue& a = cond->children[0]->item->value;
        const CScriptValue& b = cond->children[1]->item->value;
        // Equality of integers given as texts compares the texts ("05" is not "5").
        const bool byNumber = (cond->kind != EQUAL_EXPR && cond->kind != NOTEQUAL_EXPR) || (a.HoldsInt() && b.HoldsInt());
        if (byNumber && tree->stepsLeft >= 3 && tree->runDepth < CCodeTree::kMaxRunDepth) {
            tree->stepsLeft -= 3;
            const std::int32_t x = a.IntValue();
            const std::int32_t y = b.IntValue();
            switch (cond->kind) {
                case EQUAL_EXPR: return x == y;
                case NOTEQUAL_EXPR: return x != y;
                case GREATER_EXPR: return x > y;
                case LESS_EXPR: return x < y;
                case GREQ_EXPR: return x >= y;
                default: return x <= y;
            }
        }
    }
    if (cond && IsComparison(cond->kind)) {
        CDepthGuard guard(cond->tree);
        if (guard.TooDeep(cond->line)) return IsTrue(DT_UNKNOWN, CScriptValue(), at);
        return CompareTruth(cond) == 1;
    }
    CScriptValue v;
    int t = DT_UNKNOWN;
    if (cond) cond->Eval(v, t);
    return IsTrue(t, v, at);
}

// A return's value into the program's return value (its own node already spent).
void SetReturnValue(CTreeNode* node) {
    CTreeNode* expr = node->children[0];
    if (!expr) return;
    std::int32_t r;
    int t = DT_UNKNOWN;
    if (FastIntArithmetic(expr, r)) node->tree->returnValue.SetInt(r);
    else expr->Eval(node->tree->returnValue, t);
}

// A call of a procedure whose body only returns an integer sum, difference or product of two
// integer leaves, with an integer leaf holding a number for each parameter: what CallProc and
// the body's Exec would do, the call's node, two per argument, the body's and the three of its
// expression spent at once. False, having touched nothing, for any other shape or when a budget
// could run out within it: the caller then runs the call node by node.
bool FastIntCall(CTreeNode* call, std::int32_t& out) {
    CTreeNode* decl = call->item ? call->item->procNode : nullptr;
    CTreeNode* body = decl ? decl->children[1] : nullptr;
    if (!body || body->kind != RETURN_STMT) return false;
    CTreeNode* expr = body->children[0];
    if (!expr || (expr->kind != PLUS_EXPR && expr->kind != MINUS_EXPR && expr->kind != MULTI_EXPR) ||
        !IntLeaf(expr->children[0]) || !IntLeaf(expr->children[1]))
        return false;
    CCodeTree* tree = call->tree;
    if (tree->callDepth >= CCodeTree::kMaxCallDepth || tree->runDepth + 2 >= CCodeTree::kMaxRunDepth) return false;
    CVarItem* params[kMaxCallArgs];
    std::int32_t values[kMaxCallArgs];
    int n = 0;
    CTreeNode* arg = call->children[0];
    for (CTreeNode* link = decl->children[0]; link && link->children[1] && link->children[1]->kind == VAR_DECL;
         link = link->children[0]) {
        if (n == kMaxCallArgs) return false;
        CTreeNode* element = arg && arg->children[1] && arg->children[1]->kind == PARAM ? arg->children[1] : nullptr;
        CTreeNode* leaf = element ? element->children[0] : nullptr;
        if (!IntLeaf(leaf) || !leaf->item->value.HoldsInt()) return false;
        params[n] = link->children[1]->item;
        values[n++] = leaf->item->value.IntValue();
        arg = arg->children[0];
    }
    const std::int64_t steps = 5 + 2 * static_cast<std::int64_t>(n);
    if (tree->stepsLeft < steps) return false;
    tree->stepsLeft -= steps;
    for (int i = 0; i < n; ++i)
        if (params[i]) params[i]->value.SetInt(values[i]);
    const auto x = static_cast<std::uint32_t>(expr->children[0]->item->value.IntValue());
    const auto y = static_cast<std::uint32_t>(expr->children[1]->item->value.IntValue());
    const int kind = expr->kind;
    out = static_cast<std::int32_t>(kind == PLUS_EXPR ? x + y : kind == MINUS_EXPR ? x - y : x * y);
    tree->returnValue.SetInt(out);
    call->item->value.SetInt(out);
    return true;
}

// An integer command whose only value is its number, given by a leaf.
bool IntCommand(const CTreeNode* node) {
    if (node->kind != OPERATOR_STMT || !node->item || node->item->type != DT_INT) return false;
    const CTreeNode* link = node->children[0];
    if (!link || !link->children[1] || link->children[1]->kind != PARAM) return false;
    const CTreeNode* next = link->children[0];
    if (next && next->children[1] && next->children[1]->kind == PARAM) return false;
    const CTreeNode* leaf = link->children[1]->children[0];
    return leaf && leaf->item &&
           (leaf->kind == IDENT_EXPR || leaf->kind == INT_EXPR || leaf->kind == STR_EXPR || leaf->kind == FLOAT_EXPR);
}

// Runs a command IntCommand accepted, at the nesting its evaluation would run it at; its nodes
// are already spent.
std::int32_t RunIntCommand(CTreeNode* node, int depth) {
    CCodeTree* tree = node->tree;
    struct SNest {
        CCodeTree* t;
        int d;
        ~SNest() { t->runDepth -= d; }
    } nest{tree, depth};
    tree->runDepth += depth;
    // The number's text is charged as its copy would be.
    const CTreeNode* leaf = node->children[0]->children[1]->children[0];
    const CScriptValue& v = leaf->item->value;
    const std::size_t bytes = v.HoldsInt() ? 0 : v.TextBytes();
    const std::int32_t id = bytes > 0 && !tree->ChargeBytes(bytes, leaf->line) ? 0 : v.IntValue();
    const std::int32_t r = tree->UserFuncInt(id, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    node->item->value.SetInt(r);
    return r;
}

// An integer leaf plus, minus or times such a command, as Eval would give it inside an
// assignment: the operator's node, the leaf's and the command's three spent before the command
// runs, and the leaf read after it, as the operand it refers to is. False, having touched
// nothing, for any other node or short budgets. (With the command first, the leaf's node would
// be spent after the command: that order is left to Eval.)
bool FastIntCommandArithmetic(CTreeNode* expr, std::int32_t& out) {
    const int kind = expr->kind;
    if (kind != PLUS_EXPR && kind != MINUS_EXPR && kind != MULTI_EXPR) return false;
    CTreeNode* leaf = expr->children[0];
    CTreeNode* command = expr->children[1];
    if (!IntLeaf(leaf) || !command || !IntCommand(command)) return false;
    CCodeTree* tree = expr->tree;
    if (tree->stepsLeft < 5 || tree->runDepth + 3 >= CCodeTree::kMaxRunDepth) return false;
    tree->stepsLeft -= 5;
    const auto y = static_cast<std::uint32_t>(RunIntCommand(command, 2));
    const auto x = static_cast<std::uint32_t>(leaf->item->value.IntValue());
    out = static_cast<std::int32_t>(kind == PLUS_EXPR ? x + y : kind == MINUS_EXPR ? x - y : x * y);
    return true;
}

}  // namespace

// ===================================================================== Exec

bool CTreeNode::Exec() {
    XTRY
        CDepthGuard guard(tree);
        if (guard.TooDeep(line)) return false;
        switch (kind) {
            case PROC_DECL: return true;
            case PROC_STMT: CallProc(); return true;
            case OPERATOR_STMT: ExecOper(); return true;
            case WRITE_STMT:
            case WRITELN_STMT:
                WalkChain(children[0], PARAM, [](CTreeNode* p) {
                    CScriptValue v;
                    int t = DT_UNKNOWN;
                    p->Eval(v, t);
                    std::fputs(Str(v), stdout);
                    return true;
                });
                if (kind == WRITELN_STMT) std::fputs("\n", stdout);
                return true;
            case INC_STMT:
            case DEC_STMT:
                if (item && item->type == DT_INT) {
                    std::int32_t v = item->value.IntValue();
                    item->value.SetInt(kind == INC_STMT ? WrapAdd(v, 1) : WrapSub(v, 1));
                } else {
                    AddScriptError(line, "Runtime error: param mismatch");
                }
                return true;
            case WHILE_STMT: return ExecWhile();
            case IFTHEN_STMT:
            case IFTHENELSE_STMT: {
                bool cond = Condition(children[0], this);
                CTreeNode* body = cond ? children[1] : (kind == IFTHENELSE_STMT ? children[2] : nullptr);
                return body ? body->Exec() : true;
            }
            case ASSIGN_EXPR: {
                std::int32_t r;
                if (item && item->type == DT_INT && children[0] &&
                    (FastIntArithmetic(children[0], r) || FastIntCommandArithmetic(children[0], r) ||
                     (children[0]->kind == PROC_STMT && children[0]->item && children[0]->item->type == DT_INT &&
                      FastIntCall(children[0], r)))) {
                    item->value.SetInt(r);
                    return true;
                }
                // A procedure's result of the variable's type, taken without a value in
                // between: the call's node is spent here as its evaluation would spend it.
                CTreeNode* call = children[0];
                if (item && call && call->kind == PROC_STMT && call->item && call->item->type == item->type &&
                    tree->stepsLeft >= 1 && tree->runDepth < CCodeTree::kMaxRunDepth) {
                    --tree->stepsLeft;
                    CDepthGuard callGuard(tree);
                    call->CallProc();
                    const CScriptValue& r = call->item->value;
                    if (r.HoldsInt()) {
                        item->value.SetInt(r.IntValue());
                        return true;
                    }
                    CScriptValue v;
                    CopyText(v, r, tree, call->line);
                    if (v) item->value = std::move(v);
                    else item->value.SetText("");
                    return true;
                }
                CScriptValue v;
                int t = DT_UNKNOWN;
                if (children[0]) children[0]->Eval(v, t);
                if (!item) return true;
                if (t == item->type) {
                    if (v.HoldsInt()) item->value.SetInt(v.IntValue());
                    else if (v) item->value = std::move(v);
                    else item->value.SetText("");
                } else {
                    AddScriptError(line, "Runtime error: expression type mismatch at line %d;\n", line);
                }
                return true;
            }
            case RETURN_STMT: SetReturnValue(this); return false;
            case SWITCH_STMT: {
                bool result = true;
                if (children[0]) {
                    int t = DT_UNKNOWN;
                    children[0]->Eval(tree->switchValue, t);
                }
                for (int i = 0; i < 3 && children[i]; ++i)
                    if (!children[i]->Exec()) result = false;
                return result;
            }
            case CASE_STMT: {
                CScriptValue v;
                int t = DT_UNKNOWN;
                if (children[0]) children[0]->Eval(v, t);
                if (TextEqual(v, tree->switchValue) && children[1]) return children[1]->Exec();
                return true;
            }
            default:
                for (int i = 0; i < 3 && children[i]; ++i)
                    if (!FastIntAssign(children[i]) && !children[i]->Exec()) return false;
                return true;
        }
    XCATCH("CTreeNode::Exec")
}

namespace {

// A loop's integer comparison and single integer sum assignment, read through pointers taken
// once: while the loop runs, kinds, symbols and children stay as loaded and a symbol's type
// can only become INT (a command's result), so a shape found at the start holds. Each round
// still checks the budgets as Condition and FastIntAssign do and otherwise leaves the node
// to them.
struct SIntLoop {
    SIntLoop(CTreeNode* cond, CTreeNode* body) {
        if (cond && IsComparison(cond->kind) && IntLeaf(cond->children[0]) && IntLeaf(cond->children[1])) {
            condKind = cond->kind;
            condA = &cond->children[0]->item->value;
            condB = &cond->children[1]->item->value;
        }
        if (!body || body->kind != ASSIGN_EXPR || !body->item || body->item->type != DT_INT) return;
        CTreeNode* expr = body->children[0];
        if (!expr || (expr->kind != PLUS_EXPR && expr->kind != MINUS_EXPR && expr->kind != MULTI_EXPR)) return;
        if (!IntLeaf(expr->children[0]) || !IntLeaf(expr->children[1])) return;
        sumKind = expr->kind;
        sumA = &expr->children[0]->item->value;
        sumB = &expr->children[1]->item->value;
        target = &body->item->value;
    }

    // The body's four nodes; false, having touched nothing, where the budgets could run out.
    bool Body(CCodeTree* tree) const {
        if (!target || tree->stepsLeft < 4 || tree->runDepth + 1 >= CCodeTree::kMaxRunDepth) return false;
        tree->stepsLeft -= 4;
        const auto x = static_cast<std::uint32_t>(sumA->IntValue());
        const auto y = static_cast<std::uint32_t>(sumB->IntValue());
        target->SetInt(static_cast<std::int32_t>(sumKind == PLUS_EXPR ? x + y : sumKind == MINUS_EXPR ? x - y : x * y));
        return true;
    }

    // The condition's three nodes into `truth`; false, having touched nothing, where the
    // budgets could run out or an equality must compare texts.
    bool Cond(CCodeTree* tree, bool& truth) const {
        if (!condA || tree->stepsLeft < 3 || tree->runDepth >= CCodeTree::kMaxRunDepth) return false;
        if ((condKind == EQUAL_EXPR || condKind == NOTEQUAL_EXPR) && !(condA->HoldsInt() && condB->HoldsInt()))
            return false;
        tree->stepsLeft -= 3;
        const std::int32_t x = condA->IntValue();
        const std::int32_t y = condB->IntValue();
        switch (condKind) {
            case EQUAL_EXPR: truth = x == y; break;
            case NOTEQUAL_EXPR: truth = x != y; break;
            case GREATER_EXPR: truth = x > y; break;
            case LESS_EXPR: truth = x < y; break;
            case GREQ_EXPR: truth = x >= y; break;
            default: truth = x <= y; break;
        }
        return true;
    }

    const CScriptValue* condA = nullptr;
    const CScriptValue* condB = nullptr;
    int condKind = NT_UNKNOWN;
    CScriptValue* target = nullptr;
    const CScriptValue* sumA = nullptr;
    const CScriptValue* sumB = nullptr;
    int sumKind = NT_UNKNOWN;
};

}  // namespace

bool CTreeNode::ExecWhile() {
    const SIntLoop shape(children[0], children[1]);
    bool cond;
    if (!shape.Cond(tree, cond)) cond = Condition(children[0], this);
    const int limit = tree->GetLoopLimit();
    int rounds = 0;
    bool result = true;
    while (cond && rounds < limit) {
        if (children[1] && !shape.Body(tree) && !FastIntAssign(children[1]) && !children[1]->Exec()) {
            result = false;
            break;
        }
        if (!shape.Cond(tree, cond)) cond = Condition(children[0], this);
        ++rounds;
    }
    if (rounds == limit) AddScriptError(line, "Runtime error: limit loop count");
    return result;
}

namespace {

// Values built only when used, in slots that are neither cleared nor destroyed unused: a call
// or a command fills few of the slots it has room for, and clearing them all cost it most.
template <int N>
class CHeldValues {
public:
    CHeldValues() = default;
    CHeldValues(const CHeldValues&) = delete;
    CHeldValues& operator=(const CHeldValues&) = delete;
    ~CHeldValues() {
        for (std::uint32_t made = m_uMade; made != 0; made &= made - 1) At(std::countr_zero(made)).~CScriptValue();
    }
    // A new empty value in slot i, which must be unused.
    CScriptValue& Make(int i) {
        m_uMade |= 1u << i;
        return *new (m_Raw[i]) CScriptValue();
    }
    bool Made(int i) const { return (m_uMade >> i & 1u) != 0; }
    CScriptValue& At(int i) { return *std::launder(reinterpret_cast<CScriptValue*>(m_Raw[i])); }

private:
    static_assert(N <= 32);
    std::uint32_t m_uMade = 0;
    alignas(CScriptValue) unsigned char m_Raw[N][sizeof(CScriptValue)];
};

// A call's argument values, held until every argument is evaluated (an argument may read the
// procedure's own parameters). Integers stay numbers.
class CCallArgs {
public:
    int Count() const { return m_iCount; }
    void AddInt(CVarItem* param, std::int32_t v) {
        m_pParams[m_iCount] = param;
        m_iInt[m_iCount++] = v;
    }
    // A new empty value for the parameter.
    CScriptValue& Add(CVarItem* param) {
        m_pParams[m_iCount] = param;
        return m_Values.Make(m_iCount++);
    }
    // Moves the values into their parameters.
    void Assign() {
        for (int i = 0; i < m_iCount; ++i) {
            CVarItem* p = m_pParams[i];
            if (!p) continue;
            if (!m_Values.Made(i)) {
                p->value.SetInt(m_iInt[i]);
                continue;
            }
            CScriptValue& v = m_Values.At(i);
            if (v.HoldsInt()) p->value.SetInt(v.IntValue());
            else if (v) p->value = std::move(v);
            else p->value.SetText("");
        }
    }

private:
    int m_iCount = 0;
    CVarItem* m_pParams[kMaxCallArgs];
    std::int32_t m_iInt[kMaxCallArgs];
    CHeldValues<kMaxCallArgs> m_Values;
};

}  // namespace

void CTreeNode::CallProc() {
    CTreeNode* decl = item ? item->procNode : nullptr;
    if (!decl) return;
    if (tree->callDepth >= CCodeTree::kMaxCallDepth) {
        AddScriptError(line, "Runtime error: calls nested deeper than %d", CCodeTree::kMaxCallDepth);
        return;
    }
    tree->returnValue.SetInt(0);
    CCallArgs args;
    bool cut = false;
    XTRY
        CTreeNode* arg = children[0];
        WalkChain(decl->children[0], VAR_DECL, [&](CTreeNode* paramDecl) {
            if (args.Count() == kMaxCallArgs) {
                cut = true;
                return false;
            }
            CTreeNode* element = arg && arg->children[1] && arg->children[1]->kind == PARAM ? arg->children[1] : nullptr;
            if (element) {
                // An integer argument: the element's and the leaf's nodes spent at once.
                CTreeNode* leaf = element->children[0];
                if (IntLeaf(leaf) && leaf->item->value.HoldsInt() && tree->stepsLeft >= 2 &&
                    tree->runDepth + 1 < CCodeTree::kMaxRunDepth) {
                    tree->stepsLeft -= 2;
                    args.AddInt(paramDecl->item, leaf->item->value.IntValue());
                } else {
                    int t = DT_UNKNOWN;
                    element->Eval(args.Add(paramDecl->item), t);
                }
                arg = arg->children[0];
            } else {
                CVarItem* p = paramDecl->item;
                args.Add(p).SetText(p && p->initValue ? std::string_view(*p->initValue) : std::string_view());
            }
            return true;
        });
    XCATCH("Params1")
    if (cut) AddScriptError(line, "Runtime error: more than %d parameters", kMaxCallArgs);
    XTRY
        args.Assign();
        ++tree->callDepth;
        struct SLeave {
            CCodeTree* t;
            ~SLeave() { --t->callDepth; }
        } leave{tree};
        // A body that only returns is run here, its node spent as its Exec would spend it.
        if (CTreeNode* body = decl->children[1]; body && body->kind == RETURN_STMT && tree->stepsLeft >= 1 &&
                                                 tree->runDepth < CCodeTree::kMaxRunDepth) {
            --tree->stepsLeft;
            CDepthGuard bodyGuard(tree);
            SetReturnValue(body);
        } else if (body) {
            body->Exec();
        }
        if (tree->returnValue) CopyValue(item->value, tree->returnValue, tree, line);
        else item->value.SetInt(0);
    XCATCH("Proc decl")
}

void CTreeNode::ExecOper() {
    if (kind != OPERATOR_STMT) AddScriptError(line, "CTreeNode::ExecOper type error");
    CHeldValues<kMaxCommandArgs> args;
    int n = 0;
    bool cut = false;
    std::optional<std::int32_t> leafId;
    WalkChain(children[0], PARAM, [&](CTreeNode* p) {
        if (n == kMaxCommandArgs) {
            cut = true;
            return false;
        }
        // The command's number from a leaf is read in place, as its copy would read: the
        // element's and the leaf's nodes spent, the copied text charged.
        CTreeNode* leaf = p->children[0];
        if (n == 0 && leaf && leaf->item && (leaf->kind == IDENT_EXPR || leaf->kind == INT_EXPR || leaf->kind == STR_EXPR ||
                                             leaf->kind == FLOAT_EXPR) &&
            tree->stepsLeft >= 2 && tree->runDepth + 1 < CCodeTree::kMaxRunDepth) {
            tree->stepsLeft -= 2;
            const CScriptValue& v = leaf->item->value;
            const std::size_t bytes = v.HoldsInt() ? 0 : v.TextBytes();
            leafId = bytes > 0 && !tree->ChargeBytes(bytes, leaf->line) ? 0 : v.IntValue();
            ++n;
            return true;
        }
        int t = DT_UNKNOWN;
        p->Eval(args.Make(n++), t);
        return true;
    });
    if (n == 0) return;
    if (cut) AddScriptError(line, "Runtime error: more than %d command values", kMaxCommandArgs);
    if (!item) SetOwnItem(new CVarItem(nullptr, IT_VAR, DT_INT, 0, nullptr, nullptr, line));
    const char* p[5] = {};
    for (int i = 1; i < n; ++i) p[i - 1] = Str(args.At(i));
    int id = leafId ? *leafId : args.At(0).IntValue();
    if (item->type == DT_CHAR) {
        ScriptText r = tree->UserFunc(id, p[0], p[1], p[2], p[3], p[4], n - 1);
        if (r && TextFits(r->size(), this)) item->value.SetText(std::move(*r));
    } else {
        item->value.SetInt(tree->UserFuncInt(id, p[0], p[1], p[2], p[3], p[4], n - 1));
        item->type = DT_INT;
    }
}

// ===================================================================== Eval

void CTreeNode::Eval(ScriptText& value, int& type) {
    CScriptValue v;
    Eval(v, type);
    value = v.ToText();
}

void CTreeNode::Eval(CScriptValue& value, int& type) {
    CDepthGuard guard(tree);
    if (guard.TooDeep(line)) {
        value.reset();
        type = DT_UNKNOWN;
        return;
    }
    switch (kind) {
        case PARAM: {
            int ignored = type;
            if (children[0]) children[0]->Eval(value, ignored);
            else value.reset();
            return;
        }
        case PROC_STMT:
        case OPERATOR_STMT:
        case IDENT_EXPR:
            if (kind == PROC_STMT) CallProc();
            else if (kind == OPERATOR_STMT) ExecOper();
            if (item) CopyValue(value, item->value, tree, line);
            else value.reset();
            type = item ? item->type : DT_UNKNOWN;
            return;
        case STR_EXPR:
        case INT_EXPR:
        case FLOAT_EXPR:
            if (item) CopyValue(value, item->value, tree, line);
            else value.reset();
            type = kind == STR_EXPR ? DT_CHAR : (kind == INT_EXPR ? DT_INT : DT_FLOAT);
            return;
        case EQUAL_EXPR:
        case NOTEQUAL_EXPR:
        case GREATER_EXPR:
        case LESS_EXPR:
        case GREQ_EXPR:
        case LEEQ_EXPR: Compare(this, value, type); return;
        case NOT_EXPR: {
            CScriptValue v;
            int t = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(v, t);
            SetBool(value, type, !IsTrue(t, v, this));
            return;
        }
        case AND_EXPR:
        case OR_EXPR: {
            // Both sides always run: a command on the right acts whatever the left gave.
            CScriptValue a, b;
            int ta = DT_UNKNOWN, tb = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(a, ta);
            if (children[1]) children[1]->Eval(b, tb);
            bool x = IsTrue(ta, a, this), y = IsTrue(tb, b, this);
            SetBool(value, type, kind == AND_EXPR ? (x && y) : (x || y));
            return;
        }
        case PLUS_EXPR:
        case MINUS_EXPR:
        case MULTI_EXPR:
        case DIV_EXPR:
        case POWER_EXPR: Arithmetic(this, value, type); return;
        case UMINUS_EXPR: {
            CScriptValue v;
            int t = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(v, t);
            type = t;
            if (t == DT_INT) value.SetInt(WrapSub(0, v.IntValue()));
            else value.reset();
            return;
        }
        case BUILTIN_EXPR: {
            type = DT_CHAR;
            const char* name = children[0] && children[0]->item ? Str(children[0]->item->value) : "";
            if (std::strcmp(name, "BuiltInValue.001") == 0) {
                value.SetText("001.BuiltInValue");
            } else if (std::strcmp(name, "BuiltInValue.002") == 0) {
                value.SetText("");
            } else {
                AddScriptError(line, "Runtime error; BuiltIn [%s] not found\n", name);
                value.reset();
            }
            return;
        }
        case CONCAT_EXPR: {
            // Every element runs (commands among them act), but a text past the limit is
            // dropped.
            std::string joined;
            bool fits = true;
            WalkChain(children[0], PARAM, [&](CTreeNode* p) {
                CScriptValue v;
                int t = DT_UNKNOWN;
                p->Eval(v, t);
                if (fits && (fits = TextFits(joined.size() + v.Length(), this) &&
                                    tree->ChargeBytes(2 * v.Length(), line)))
                    joined += v.Text();
                return true;
            });
            if (!item) SetOwnItem(new CVarItem(nullptr, IT_VAR, DT_CHAR, 0, nullptr, nullptr, line));
            type = DT_CHAR;
            if (!fits) {
                item->value.reset();
                value.reset();
                return;
            }
            item->value.SetText(joined);
            value.SetText(std::move(joined));
            return;
        }
        case INT_STMT:
        case FLOAT_STMT: {
            CScriptValue v;
            int t = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(v, t);
            if (t == DT_CHAR) value.SetInt(v.IntValue());
            else if (t == DT_BOOL) value.SetInt(IsTrue(t, v, this) ? 1 : 0);
            else value = std::move(v);
            type = kind == INT_STMT ? DT_INT : DT_FLOAT;
            return;
        }
        case CHAR_STMT: {
            int t = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(value, t);
            else value.reset();
            type = DT_CHAR;
            return;
        }
        case BOOL_STMT: {
            CScriptValue v;
            int t = DT_UNKNOWN;
            if (children[0]) children[0]->Eval(v, t);
            SetBool(value, type, IsTrue(t, v, this));
            return;
        }
        default:
            if (children[0] && children[0]->item) {
                CopyValue(value, children[0]->item->value, tree, line);
                type = children[0]->item->type;
            } else {
                value.reset();
                type = DT_UNKNOWN;
            }
            return;
    }
}

// ===================================================================== name check

int CTreeNode::StaticType() const {
    switch (kind) {
        case INT_STMT: return DT_INT;
        case FLOAT_STMT: return DT_FLOAT;
        case CHAR_STMT:
        case BUILTIN_EXPR:
        case CONCAT_EXPR: return DT_CHAR;
        case EQUAL_EXPR: case NOTEQUAL_EXPR: case GREATER_EXPR: case LESS_EXPR: case GREQ_EXPR: case LEEQ_EXPR:
        case NOT_EXPR: case AND_EXPR: case OR_EXPR: case BOOL_STMT: return DT_BOOL;
        case PLUS_EXPR: case MINUS_EXPR: case UMINUS_EXPR: case MULTI_EXPR: case DIV_EXPR: case POWER_EXPR:
            return children[0] ? children[0]->StaticType() : DT_UNKNOWN;
        case PROC_STMT: case OPERATOR_STMT: case IDENT_EXPR: case STR_EXPR: case INT_EXPR: case FLOAT_EXPR:
            return item ? item->type : DT_UNKNOWN;
        default: return DT_UNKNOWN;
    }
}

bool CTreeNode::CheckNode() {
    if (kind != VAR_DECL && item && item->kind == IT_VAR && item->line >= line && item->name)
        AddScriptError(line, "Variable not declared [%s]", item->name->c_str());
    if (kind == PROC_STMT) {
        CTreeNode* decl = item ? item->procNode : nullptr;
        if (!decl) {
            AddScriptError(line, "Procedure not declared");
        } else {
            CTreeNode* param = decl->children[0];
            CTreeNode* arg = children[0];
            int guard = 0;
            while (arg && arg->children[1] && arg->children[1]->kind == PARAM && guard++ < 100000) {
                CTreeNode* p = param && param->children[1] && param->children[1]->kind == VAR_DECL ? param->children[1]
                                                                                                   : nullptr;
                if (!p) {
                    AddScriptError(line, "Too many parameters");
                    break;
                }
                CTreeNode* expr = arg->children[1]->children[0];
                int argType = expr ? expr->StaticType() : DT_UNKNOWN;
                int paramType = p->item ? p->item->type : DT_UNKNOWN;
                if (argType != paramType && !(argType == DT_INT && paramType == DT_FLOAT)) {
                    AddScriptError(line, "Proc param mismatch");
                    break;
                }
                arg = arg->children[0];
                param = param->children[0];
            }
        }
    }
    if ((kind == INC_STMT || kind == DEC_STMT) && (!item || item->type != DT_INT))
        AddScriptError(line, "Param mismatch");
    if (kind == ASSIGN_EXPR && item && children[0] && children[0]->StaticType() != item->type)
        AddScriptError(line, "Type mismatch [%s]", item->name ? item->name->c_str() : "");
    for (int i = 0; i < 3 && children[i]; ++i) children[i]->CheckNode();
    return true;
}

bool CTreeNode::CheckNames() {
    XTRY
        CheckNode();
        return GetScriptErrorCount() == 0;
    XCATCH("CTreeNode::CheckNames")
}
