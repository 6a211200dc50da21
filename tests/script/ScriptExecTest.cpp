// The compiled program and its interpreter: expressions, loops, calls, the name check, the
// symbol merge, saving, and streams that are damaged on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "ScriptFixture.h"

namespace {

// One operator node with its operands and what evaluating it must give. An expected value of
// std::nullopt means that the node yields no value at all, which differs from an empty text; the
// type is checked in that case too.
struct SExprCase {
    const char* op;
    std::string left;   // "KIND TYPE value"
    std::string right;  // empty: a one-operand node
    ScriptText value;
    int type;
    const char* error;  // the script error it records, or null
};

// Splits at white space, so a value can't contain blanks. The widths in the format leave one byte
// of each buffer for the closing zero, and value starts out empty for a leaf that names none.
std::string Leaf(const std::string& leaf) {
    char kind[32], type[16], value[64] = "";
    std::sscanf(leaf.c_str(), "%31s %15s %63s", kind, type, value);
    return Const(kind, type, value, 1);
}

// Evaluates single nodes directly, without running a script. Mixing a text with a number gives no
// value but still a type, and records no error by itself. A division by zero gives zero and one
// error.
TEST(ScriptExpr, EvaluatesByTypeWithDefinedEdges) {
    // The smallest integer has no positive counterpart, so dividing it by -1 and negating it both
    // leave it unchanged.
    const std::string minInt = "INT_EXPR INT -2147483648";
    // Sums wrap, but powers stop at the ends of the range: 2^40 gives 2147483647 and (-2)^41 gives
    // -2147483648. Ordering follows the type: the text 10 is less than the text 9, while the
    // integer 10 is greater than 9. Equality goes by the text, so 5 and 05 differ. The text
    // 0.000000 counts as true in AND. Casting to an integer wraps as well: 4294967297 is 2^32 + 1
    // and gives 1.
    const SExprCase cases[] = {
        {"PLUS_EXPR", "INT_EXPR INT 1", "FLOAT_EXPR FLOAT 2.5", "3.500000", DT_FLOAT, nullptr},
        {"DIV_EXPR", "INT_EXPR INT 7", "INT_EXPR INT 2", "3", DT_INT, nullptr},
        {"DIV_EXPR", "INT_EXPR INT -7", "INT_EXPR INT 2", "-3", DT_INT, nullptr},
        {"POWER_EXPR", "INT_EXPR INT 2", "INT_EXPR INT 10", "1024", DT_INT, nullptr},
        {"PLUS_EXPR", "STR_EXPR CHAR ab", "STR_EXPR CHAR cd", "abcd", DT_CHAR, nullptr},
        {"PLUS_EXPR", "STR_EXPR CHAR ab", "INT_EXPR INT 1", std::nullopt, DT_CHAR, nullptr},
        {"MINUS_EXPR", "INT_EXPR INT 1", "STR_EXPR CHAR ab", std::nullopt, DT_INT, nullptr},
        {"MULTI_EXPR", "FLOAT_EXPR FLOAT 1.5", "INT_EXPR INT 2", "3.000000", DT_FLOAT, nullptr},
        {"PLUS_EXPR", "INT_EXPR INT 2147483647", "INT_EXPR INT 1", "-2147483648", DT_INT, nullptr},
        {"DIV_EXPR", minInt, "INT_EXPR INT -1", "-2147483648", DT_INT, nullptr},
        {"UMINUS_EXPR", minInt, "", "-2147483648", DT_INT, nullptr},
        {"UMINUS_EXPR", "INT_EXPR INT 5", "", "-5", DT_INT, nullptr},
        {"UMINUS_EXPR", "FLOAT_EXPR FLOAT 1.5", "", std::nullopt, DT_FLOAT, nullptr},
        {"POWER_EXPR", "INT_EXPR INT 2", "INT_EXPR INT 40", "2147483647", DT_INT, nullptr},
        {"POWER_EXPR", "INT_EXPR INT -2", "INT_EXPR INT 41", "-2147483648", DT_INT, nullptr},
        {"POWER_EXPR", "INT_EXPR INT 0", "INT_EXPR INT -1", "2147483647", DT_INT, nullptr},
        {"POWER_EXPR", "INT_EXPR INT 2", "INT_EXPR INT -1", "0", DT_INT, nullptr},
        {"DIV_EXPR", "INT_EXPR INT 1", "INT_EXPR INT 0", "0", DT_INT, "Runtime error: division by zero"},
        {"DIV_EXPR", "FLOAT_EXPR FLOAT 1", "FLOAT_EXPR FLOAT 0", "0.000000", DT_FLOAT, "Runtime error: division by zero"},
        {"LESS_EXPR", "STR_EXPR CHAR 10", "STR_EXPR CHAR 9", "true", DT_BOOL, nullptr},
        {"GREATER_EXPR", "INT_EXPR INT 10", "INT_EXPR INT 9", "true", DT_BOOL, nullptr},
        {"LEEQ_EXPR", "FLOAT_EXPR FLOAT 2.5", "FLOAT_EXPR FLOAT 2.50", "true", DT_BOOL, nullptr},
        {"LESS_EXPR", "STR_EXPR CHAR ab", "STR_EXPR CHAR abc", "true", DT_BOOL, nullptr},
        {"EQUAL_EXPR", "INT_EXPR INT 5", "FLOAT_EXPR FLOAT 5", std::nullopt, DT_BOOL, nullptr},
        {"NOTEQUAL_EXPR", "INT_EXPR INT 5", "INT_EXPR INT 05", "true", DT_BOOL, nullptr},
        {"AND_EXPR", "FLOAT_EXPR FLOAT 0.000000", "INT_EXPR INT 1", "true", DT_BOOL, nullptr},
        {"OR_EXPR", "INT_EXPR INT 0", "STR_EXPR CHAR x", "true", DT_BOOL, nullptr},
        {"NOT_EXPR", "INT_EXPR INT 0", "", "true", DT_BOOL, nullptr},
        {"INT_STMT", "STR_EXPR CHAR 2.5", "", "2", DT_INT, nullptr},
        {"FLOAT_STMT", "STR_EXPR CHAR 2.5", "", "2", DT_FLOAT, nullptr},
        {"INT_STMT", "STR_EXPR CHAR 4294967297", "", "1", DT_INT, nullptr},
    };
    for (const SExprCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.left + " " + c.right);
        std::string source = std::string(c.op) + " @1\n" + Leaf(c.left) + (c.right.empty() ? "" : Leaf(c.right));
        auto script = LoadScript(source);
        // Cleared after loading, so that the count below covers the evaluation alone.
        ClearScriptErrors();
        ScriptText value;
        // Starts at a value that no case expects, so an Eval that leaves the type unset fails the
        // check.
        int type = -1;
        script->GetProgram()->Root()->Eval(value, type);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(type, c.type);
        if (c.error) {
            ASSERT_EQ(ErrorTexts().size(), 1u);
            EXPECT_EQ(ErrorTexts()[0], c.error);
        } else {
            EXPECT_EQ(GetScriptErrorCount(), 0);
        }
    }
}

// Builds "i = 0; while (i < bound) i++", so the final i is the number of rounds that were run.
std::string CountingLoop(int bound) {
    return R"(STMT_LIST @1
  VAR_DECL @1 shared VAR INT a=0 l=1 n="i" i="0"
  WHILE_STMT @2
    LESS_EXPR @2
      IDENT_EXPR @2 shared VAR INT a=0 l=1 n="i"
      INT_EXPR @2 shared CONST INT a=0 l=2 v=")" +
           std::to_string(bound) + R"("
    INC_STMT @3 shared VAR INT a=0 l=1 n="i"
)";
}

// With the default limit of 100, a bound of 99 ends quietly. A bound of 100 runs its 100 rounds
// and still reports the limit, as the error comes with the hundredth round and not with a further
// true condition. A bound of 1000 is cut at the same place.
TEST(ScriptExec, LoopLimitCountsRoundsNotConditions) {
    struct {
        int bound;
        const char* rounds;
        bool error;
    } cases[] = {{99, "99", false}, {100, "100", true}, {1000, "100", true}, {0, "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        auto script = LoadScript(CountingLoop(c.bound));
        ClearScriptErrors();
        EXPECT_TRUE(script->Execute());
        EXPECT_STREQ(script->GetVarValue("i"), c.rounds);
        EXPECT_EQ(GetScriptErrorCount(), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_EQ(ErrorTexts()[0], "Runtime error: limit loop count");
            // The error carries the line of the WHILE_STMT, not that of the body.
            EXPECT_EQ(GetScriptErrorList()[0].line, 2);
        }
    }
    // Execute starts again from the declared values; the setter raises the limit.
    auto script = LoadScript(CountingLoop(500));
    // Without this the loop would be cut at 100 rounds.
    script->SetLoopLimit(1000);
    ClearScriptErrors();
    script->Execute();
    script->Execute();
    EXPECT_STREQ(script->GetVarValue("i"), "500");
    EXPECT_EQ(GetScriptErrorCount(), 0);
}

// F returns 42 from inside an endless loop, with an assignment to "after" behind it. G takes a,
// with 5 as its default, and b, and returns CONCAT(a, b). R does nothing but call itself. The main
// list runs r = F(), g = G(), done = 7 and leaves R to the tests. In these nested lists the
// outermost link holds the first parameter, so a comes before b.
const char* const kCalls = R"(STMT_LIST @1
  STMT_LIST @1
    PROC_DECL @1 shared PROC INT a=0 l=1 n="F"
      PARAM_LIST @1
      STMT_LIST @2
        WHILE_STMT @2
          BOOL_STMT @2
            INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
          RETURN_STMT @3
            INT_EXPR @3 shared CONST INT a=0 l=3 v="42"
        ASSIGN_EXPR @4 shared VAR INT a=0 l=1 n="after"
          INT_EXPR @4 shared CONST INT a=0 l=4 v="1"
    PROC_DECL @5 shared PROC CHAR a=0 l=5 n="G"
      PARAM_LIST @5
        PARAM_LIST @5
          PARAM_LIST @5
          VAR_DECL @5 shared VAR CHAR a=2 l=5 n="b"
        VAR_DECL @5 shared VAR INT a=2 l=5 n="a" i="5"
      RETURN_STMT @6
        CONCAT_EXPR @6
          PARAMS @6
            PARAMS @6
              PARAMS @6
              PARAM @6
                IDENT_EXPR @6 shared VAR CHAR a=2 l=5 n="b"
            PARAM @6
              IDENT_EXPR @6 shared VAR INT a=2 l=5 n="a"
    PROC_DECL @7 shared PROC INT a=0 l=7 n="R"
      PARAM_LIST @7
      PROC_STMT @8 shared PROC INT a=0 l=7 n="R"
  STMT_LIST @9
    ASSIGN_EXPR @9 shared VAR INT a=0 l=1 n="r"
      PROC_STMT @9 shared PROC INT a=0 l=1 n="F"
    ASSIGN_EXPR @10 shared VAR CHAR a=0 l=1 n="g"
      PROC_STMT @10 shared PROC CHAR a=0 l=5 n="G"
    ASSIGN_EXPR @11 shared VAR INT a=0 l=1 n="done"
      INT_EXPR @11 shared CONST INT a=0 l=11 v="7"
)";

// The return must leave both the loop and the procedure, or "after" would become 1. The caller
// goes on afterwards, which "done" shows.
TEST(ScriptExec, ReturnEndsTheProcedureAndMissingArgumentsTakeTheirDefaults) {
    auto script = LoadScript(kCalls);
    ClearScriptErrors();
    EXPECT_TRUE(script->Execute());
    EXPECT_STREQ(script->GetVarValue("r"), "42");
    EXPECT_STREQ(script->GetVarValue("after"), "");  // a loaded symbol's initial value is a text, if empty
    EXPECT_STREQ(script->GetVarValue("g"), "5");  // a = 5 (declared), b = "" (none declared)
    EXPECT_STREQ(script->GetVarValue("done"), "7");
    EXPECT_EQ(GetScriptErrorCount(), 0);
}

// R declares no parameters, so the "x" passed to it is ignored. However many calls are open when
// the limit is met, one error is recorded and the result is 0.
TEST(ScriptExec, RecursionStopsAtTheCallDepthLimit) {
    auto script = LoadScript(kCalls);
    ClearScriptErrors();
    const char* args[] = {"x"};
    EXPECT_STREQ(script->ExecuteProc("R", 1, args), "0");
    ASSERT_EQ(GetScriptErrorCount(), 1);
    EXPECT_NE(ErrorTexts()[0].find("nested deeper"), std::string::npos);
}

TEST(ScriptExec, RunsEndAtTheStepLimit) {
    // A procedure calling itself twice would take 2^64 calls within the depth limit.
    auto branching = LoadScript(R"(PROC_DECL @1 shared PROC INT a=0 l=1 n="B"
  PARAM_LIST @1
  STMT_LIST @2
    PROC_STMT @2 shared PROC INT a=0 l=1 n="B"
    PROC_STMT @3 shared PROC INT a=0 l=1 n="B"
)");
    // The step limit is what ends this run in good time; the depth limit alone leaves far too many
    // calls.
    branching->SetStepLimit(20000);
    ClearScriptErrors();
    branching->ExecuteProc("B", 0, nullptr);
    EXPECT_GT(GetScriptErrorCount(), 0);

    auto loop = LoadScript(CountingLoop(2000000000));
    // The loop limit is raised to the bound, so the step limit is the one that is met. The bound
    // still fits a 32-bit integer.
    loop->SetLoopLimit(2000000000);
    loop->SetStepLimit(20000);
    for (int run = 0; run < 2; ++run) {  // each run starts with the whole budget
        ClearScriptErrors();
        loop->Execute();
        std::vector<std::string> errors = ErrorTexts();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], "Runtime error: step limit reached");
        // A round visits four nodes, three for the condition and one for the increment, so 20000
        // steps allow about 5000 rounds. The check leaves wide margins on both sides.
        EXPECT_LT(ScriptIntValue(loop->GetVarValue("i")), 20000);
        EXPECT_GT(ScriptIntValue(loop->GetVarValue("i")), 1000);
    }
}

// r = a OP b with an integer variable a and constant b, as an assignment runs it.
std::string IntAssignment(const char* op, const std::string& a, const std::string& b) {
    // The values go into the quoted text as they are, so blanks and letters are allowed but a
    // quote would break the line. The variable r has no declaration; the assignment itself brings
    // in its symbol.
    return R"(STMT_LIST @1
  VAR_DECL @1 shared VAR INT a=0 l=1 n="a" i=")" + a + R"("
  ASSIGN_EXPR @2 shared VAR INT a=0 l=1 n="r"
    )" + op + R"( @2
      IDENT_EXPR @2 shared VAR INT a=0 l=1 n="a"
      INT_EXPR @2 shared CONST INT a=0 l=2 v=")" + b + "\"\n";
}

// Results wrap at 32 bits: 65536 * 65536 = 2^32 leaves 0. Operands are read as far as they look
// like a number: " 12abc" counts as 12, an empty text as 0, and 5 - 007 gives -2.
TEST(ScriptExec, IntegerAssignmentsWrapAndReadTextsAsNumbers) {
    const struct {
        const char* op;
        const char* a;
        const char* b;
        const char* r;
    } cases[] = {
        {"PLUS_EXPR", "2147483647", "1", "-2147483648"},   {"MINUS_EXPR", "-2147483648", "1", "2147483647"},
        {"MULTI_EXPR", "65536", "65536", "0"},             {"MULTI_EXPR", "-3", "7", "-21"},
        {"PLUS_EXPR", " 12abc", "1", "13"},                {"PLUS_EXPR", "", "1", "1"},
        {"MINUS_EXPR", "5", "007", "-2"},                  {"DIV_EXPR", "7", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        auto script = LoadScript(IntAssignment(c.op, c.a, c.b));
        ClearScriptErrors();
        script->Execute();
        EXPECT_STREQ(script->GetVarValue("r"), c.r);
        // The one division here is by zero and records its error; the wrapped sums and the odd
        // texts record none.
        EXPECT_EQ(GetScriptErrorCount(), std::strcmp(c.op, "DIV_EXPR") == 0 ? 1 : 0);
    }
}

// Every visited node spends one step, however the interpreter reaches the result: the value
// reached and the error at each budget are the same as node-by-node evaluation gives.
TEST(ScriptExec, AssignedSumsSpendOneStepPerNode) {
    // The list, the declaration and the loop take three steps. A round takes seven: three for the
    // condition, then the assignment, the sum and its two operands. Nine rounds are therefore done
    // after 3 + 9 * 7 = 66 steps, and the budgets below end within or just after the tenth.
    const std::string sumLoop = R"(STMT_LIST @1
  VAR_DECL @1 shared VAR INT a=0 l=1 n="i" i="0"
  WHILE_STMT @2
    LESS_EXPR @2
      IDENT_EXPR @2 shared VAR INT a=0 l=1 n="i"
      INT_EXPR @2 shared CONST INT a=0 l=2 v="1000"
    ASSIGN_EXPR @3 shared VAR INT a=0 l=1 n="i"
      PLUS_EXPR @3
        IDENT_EXPR @3 shared VAR INT a=0 l=1 n="i"
        INT_EXPR @3 shared CONST INT a=0 l=3 v="1"
)";
    // The budget running out in the condition, the assignment or one of its operands; an
    // operand cut off leaves a value of none or a mismatched type, each with its own error.
    const struct {
        std::int64_t steps;
        const char* i;
        bool mismatch;
    } cases[] = {{70, "9", true}, {71, "9", true}, {72, "", false}, {73, "10", false}, {76, "10", false}, {77, "10", true}};
    // From 66 steps, the condition reaches 69 and the assignment 70. A budget of 70 cuts off the
    // sum and one of 71 its first operand: both keep i at 9 and add a mismatch. With 72 the second
    // operand is cut, and i becomes empty without a mismatch. With 73 the sum is complete and i is
    // 10. With 77 the next assignment has started, and its missing sum gives the mismatch again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        auto script = LoadScript(sumLoop);
        script->SetStepLimit(c.steps);
        ClearScriptErrors();
        script->Execute();
        EXPECT_STREQ(script->GetVarValue("i"), c.i);
        const std::vector<std::string> errors = ErrorTexts();
        ASSERT_EQ(errors.size(), c.mismatch ? 2u : 1u);
        EXPECT_EQ(errors[0], "Runtime error: step limit reached");
        if (c.mismatch) {
            EXPECT_EQ(errors[1].rfind("Runtime error: expression type mismatch", 0), 0u);
        }
    }
}

// One run's visited nodes, counted by hand node by node: a call's argument and return, and a
// command's number, are each spent whichever way the interpreter reads them.
TEST(ScriptExec, CallsAndCommandsSpendOneStepPerNode) {
    // Runs r = F(r), where F(p) returns p + 1. The variable r starts as an empty text, which is
    // read as 0, so the result is 1.
    const std::string call = R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="F"
    PARAM_LIST @1
      PARAM_LIST @1
      VAR_DECL @1 shared VAR INT a=1 l=1 n="p"
    RETURN_STMT @1
      PLUS_EXPR @1
        IDENT_EXPR @1 shared VAR INT a=1 l=1 n="p"
        INT_EXPR @1 shared CONST INT a=0 l=1 v="1"
  ASSIGN_EXPR @2 shared VAR INT a=0 l=2 n="r"
    PROC_STMT @2 shared PROC INT a=0 l=1 n="F"
      PARAMS @2
        PARAMS @2
        PARAM @2
          IDENT_EXPR @2 shared VAR INT a=0 l=2 n="r"
)";
    // Runs a command with number 39 and no further parameters, and assigns its answer to r.
    const std::string command = R"(STMT_LIST @1
  ASSIGN_EXPR @2 shared VAR INT a=0 l=2 n="r"
    OPERATOR_STMT @2 own OPERATOR INT a=0 l=2
      PARAMS @2
        PARAMS @2
        PARAM @2
          INT_EXPR @2 shared CONST INT a=0 l=2 v="39"
)";
    const struct {
        // Points at the strings above, so the program's text can be printed when a count is wrong.
        const std::string* source;
        // An argument counts two steps, its PARAM node and the value below it; the PARAMS links
        // that chain the arguments are not charged. The call comes to 10 steps and the command to
        // 5.
        std::int64_t nodes;  // list, declaration or assignment, call, argument, return, sum
        const char* r;
    } cases[] = {{&call, 1 + 1 + 1 + 1 + 2 + 1 + 3, "1"}, {&command, 1 + 1 + 1 + 2, nullptr}};
    for (const auto& c : cases) {
        auto script = LoadScript(*c.source);
        ClearScriptErrors();
        script->Execute();
        const CCodeTree* program = script->GetProgram();
        // The budget less what is left of it gives the steps spent.
        EXPECT_EQ(program->stepLimit - program->stepsLeft, c.nodes) << *c.source;
        if (c.r) {
            EXPECT_STREQ(script->GetVarValue("r"), c.r);
        }
        EXPECT_EQ(GetScriptErrorCount(), 0);
    }
    // The budget running out at the call, its argument or its sum: the call cut off before it
    // starts leaves the variable as it was (its initial text, empty) with a mismatch, one cut off
    // inside returns 0.
    const struct {
        // The first three steps are the list, the declaration and the assignment, so a budget of 3
        // stops before the call. With 4 the call has begun and its argument is cut. With 9 only
        // the last operand of the sum is missing, and 10 is the exact cost of the whole run.
        std::int64_t steps;
        const char* r;
        bool mismatch;
    } cuts[] = {{3, "", true}, {4, "0", false}, {9, "0", false}, {10, "1", false}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.steps);
        auto script = LoadScript(call);
        script->SetStepLimit(c.steps);
        ClearScriptErrors();
        script->Execute();
        EXPECT_STREQ(script->GetVarValue("r"), c.r);
        const std::vector<std::string> errors = ErrorTexts();
        if (c.steps == 10) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), c.mismatch ? 2u : 1u);
        EXPECT_EQ(errors[0], "Runtime error: step limit reached");
    }
}

// Integer calls and commands in a loop (the second round finds integers everywhere) against
// the node-by-node interpreter's record of the same runs: the budget cut at each node of the
// last round leaves the same values, errors and spent steps. The second call's arguments are
// the procedure's own parameters, read before either is assigned.
TEST(ScriptExec, IntegerCallsAndCommandsStopWhereTheNodeWalkStops) {
    // F(p, q) returns p - q. With i = 0 and r = 5, two rounds run i = i + 1, r = F(i, r), r = F(q,
    // p) and r = r + command 39, which answers 39 * 100 + 88 = 3988. The first round gives r = -4,
    // 4, 3992 and the second -3990, 3990, 7978. If F(q, p) set p before reading it for q, both
    // would be 3992 in the second round and the result 0.
    const std::string source = R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="F"
    PARAM_LIST @1
      PARAM_LIST @1
        PARAM_LIST @1
        VAR_DECL @1 shared VAR INT a=1 l=1 n="q"
      VAR_DECL @1 shared VAR INT a=1 l=1 n="p"
    RETURN_STMT @1
      MINUS_EXPR @1
        IDENT_EXPR @1 shared VAR INT a=1 l=1 n="p"
        IDENT_EXPR @1 shared VAR INT a=1 l=1 n="q"
  STMT_LIST @2
    VAR_DECL @2 shared VAR INT a=0 l=2 n="i" i="0"
    STMT_LIST @2
      VAR_DECL @2 shared VAR INT a=0 l=2 n="r" i="5"
      WHILE_STMT @3
        LESS_EXPR @3
          IDENT_EXPR @3 shared VAR INT a=0 l=2 n="i"
          INT_EXPR @3 shared CONST INT a=0 l=3 v="2"
        STMT_LIST @4
          ASSIGN_EXPR @4 shared VAR INT a=0 l=2 n="i"
            PLUS_EXPR @4
              IDENT_EXPR @4 shared VAR INT a=0 l=2 n="i"
              INT_EXPR @4 shared CONST INT a=0 l=4 v="1"
          ASSIGN_EXPR @5 shared VAR INT a=0 l=2 n="r"
            PROC_STMT @5 shared PROC INT a=0 l=1 n="F"
              PARAMS @5
                PARAMS @5
                  PARAMS @5
                  PARAM @5
                    IDENT_EXPR @5 shared VAR INT a=0 l=2 n="r"
                PARAM @5
                  IDENT_EXPR @5 shared VAR INT a=0 l=2 n="i"
          STMT_LIST @6
            ASSIGN_EXPR @6 shared VAR INT a=0 l=2 n="r"
              PROC_STMT @6 shared PROC INT a=0 l=1 n="F"
                PARAMS @6
                  PARAMS @6
                    PARAMS @6
                    PARAM @6
                      IDENT_EXPR @6 shared VAR INT a=1 l=1 n="p"
                  PARAM @6
                    IDENT_EXPR @6 shared VAR INT a=1 l=1 n="q"
            ASSIGN_EXPR @7 shared VAR INT a=0 l=2 n="r"
              PLUS_EXPR @7
                IDENT_EXPR @7 shared VAR INT a=0 l=2 n="r"
                OPERATOR_STMT @7 own OPERATOR INT a=0 l=7
                  PARAMS @7
                    PARAMS @7
                    PARAM @7
                      INT_EXPR @7 shared CONST INT a=0 l=7 v="39"
)";
    // The step limit; then i, r, the steps spent and the errors: -1 none, 0 the step limit's,
    // else the step limit's and a type mismatch at that line.
    const struct {
        // Seven steps lead up to the loop, a round takes 35 and the last condition 3, together 7 +
        // 2 * 35 + 3 = 80. The second round starts after step 42, so the budgets from 44 on fall
        // into it or into the last condition, and 80 is just enough.
        std::int64_t steps;
        const char* i;
        const char* r;
        // May exceed the budget, because nodes that are refused are charged as well: with a budget
        // of 44 the loop's condition is cut at its last operand and 45 steps are spent.
        std::int64_t spent;
        int mismatchLine;
    } cases[] = {
        {44, "1", "3992", 45, 0}, {45, "1", "3992", 46, 0}, {46, "1", "3992", 47, 0}, {47, "1", "3992", 49, 4},
        {48, "1", "3992", 51, 4}, {49, "", "3992", 51, 0}, {50, "2", "3992", 51, 0}, {51, "2", "3992", 53, 5},
        {52, "2", "0", 56, 0}, {53, "2", "0", 57, 0}, {54, "2", "0", 57, 0}, {55, "2", "0", 58, 0},
        {56, "2", "0", 58, 0}, {57, "2", "0", 59, 0}, {58, "2", "0", 61, 0}, {59, "2", "0", 61, 0},
        {60, "2", "-3990", 61, 0}, {61, "2", "-3990", 62, 0}, {62, "2", "-3990", 64, 6}, {63, "2", "0", 67, 0},
        {64, "2", "0", 68, 0}, {65, "2", "0", 68, 0}, {66, "2", "0", 69, 0}, {67, "2", "0", 69, 0},
        {68, "2", "0", 70, 0}, {69, "2", "0", 72, 0}, {70, "2", "0", 72, 0}, {71, "2", "3990", 72, 0},
        {72, "2", "3990", 74, 7}, {73, "2", "3990", 76, 7}, {74, "2", "", 76, 0}, {75, "2", "4078", 77, 0},
        {76, "2", "4078", 78, 0}, {77, "2", "7978", 78, 0}, {78, "2", "7978", 80, 0}, {79, "2", "7978", 80, 0},
        {80, "2", "7978", 80, -1}};
    // Some cuts leave half a result. With a budget of 75 the command has started but its number is
    // cut off and read as 0, so it answers 88 and r becomes 3990 + 88 = 4078. With 74 the command
    // itself is cut, and r is left empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        auto script = LoadScript(source);
        script->SetStepLimit(c.steps);
        ClearScriptErrors();
        script->Execute();
        EXPECT_STREQ(script->GetVarValue("i"), c.i);
        EXPECT_STREQ(script->GetVarValue("r"), c.r);
        const CCodeTree* program = script->GetProgram();
        EXPECT_EQ(program->stepLimit - program->stepsLeft, c.spent);
        const std::vector<std::string> errors = ErrorTexts();
        // Turns the table's code into a count: none for -1, one for 0 and two for a line number.
        ASSERT_EQ(errors.size(), c.mismatchLine < 0 ? 0u : c.mismatchLine == 0 ? 1u : 2u);
        if (c.mismatchLine >= 0) {
            EXPECT_EQ(errors[0], "Runtime error: step limit reached");
        }
        if (c.mismatchLine > 0) {
            EXPECT_EQ(errors[1].rfind("Runtime error: expression type mismatch at line " + std::to_string(c.mismatchLine) + ";", 0), 0u);
        }
    }
}

// Texts that grow in loops: s = s + s doubles past any memory within the loop limit, and
// appending 1 KiB in three nested loops copies quadratically within the text limit.
const char* const kDoubling = R"(STMT_LIST @1
  VAR_DECL @1 shared VAR CHAR a=0 l=1 n="s" i="ab"
  WHILE_STMT @2
    BOOL_STMT @2
      INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
    ASSIGN_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
      PLUS_EXPR @3
        IDENT_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
        IDENT_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
)";
// The same doubling through CONCAT, which joins its arguments by another way than the plus sign
// and has to keep the same limit.
const char* const kConcatDoubling = R"(STMT_LIST @1
  VAR_DECL @1 shared VAR CHAR a=0 l=1 n="s" i="ab"
  WHILE_STMT @2
    BOOL_STMT @2
      INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
    ASSIGN_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
      CONCAT_EXPR @3
        PARAMS @3
          PARAMS @3
            PARAMS @3
            PARAM @3
              IDENT_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
          PARAM @3
            IDENT_EXPR @3 shared VAR CHAR a=0 l=1 n="s"
)";
// Three endless loops within each other, which the loop limit of 100 alone would let run 100 * 100
// * 100 times. The variable n counts the appends that were made.
const std::string kNestedAppend = R"(STMT_LIST @1
  STMT_LIST @1
    VAR_DECL @1 shared VAR CHAR a=0 l=1 n="s"
    VAR_DECL @1 shared VAR INT a=0 l=1 n="n" i="0"
  WHILE_STMT @2
    BOOL_STMT @2
      INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
    WHILE_STMT @3
      BOOL_STMT @3
        INT_EXPR @3 shared CONST INT a=0 l=2 v="1"
      WHILE_STMT @4
        BOOL_STMT @4
          INT_EXPR @4 shared CONST INT a=0 l=2 v="1"
        STMT_LIST @5
          ASSIGN_EXPR @5 shared VAR CHAR a=0 l=1 n="s"
            PLUS_EXPR @5
              IDENT_EXPR @5 shared VAR CHAR a=0 l=1 n="s"
              STR_EXPR @5 shared CONST CHAR a=0 l=5 v=")" + std::string(1024, 'x') + R"("
          INC_STMT @6 shared VAR INT a=0 l=1 n="n"
)";

// Doubling fails once: the refused text leaves s empty, and an empty text doubled stays empty
// until the loop limit ends the run. The appending loop grows again from empty after a refusal, so
// it meets the length limit several times before the budget for the whole run is spent.
TEST(ScriptExec, TextsAreBoundedPerValueAndPerRun) {
    const std::string tooLong = "Runtime error: text longer than " + std::to_string(CCodeTree::kDefaultTextLimit) + " bytes";
    const std::string spent =
        "Runtime error: text budget of " + std::to_string(CCodeTree::kDefaultByteLimit) + " bytes spent";
    const struct {
        const char* name;
        std::string source;
        int tooLongErrors;  // -1: some
        bool budgetSpent;
    } cases[] = {
        {"s = s + s", kDoubling, 1, false},
        {"s = CONCAT(s, s)", kConcatDoubling, 1, false},
        {"1 KiB appended in three nested loops", kNestedAppend, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = LoadScript(c.source);
        for (int run = 0; run < 2; ++run) {  // each run starts with the whole budget
            ClearScriptErrors();
            script->Execute();
            const std::vector<std::string> errors = ErrorTexts();
            const auto count = [&](const std::string& text) { return std::count(errors.begin(), errors.end(), text); };
            if (c.tooLongErrors >= 0) {
                EXPECT_EQ(count(tooLong), c.tooLongErrors);
            }
            else EXPECT_GT(count(tooLong), 1);
            EXPECT_EQ(count(spent), c.budgetSpent ? 1 : 0);
            // Shows that the text limits ended the growth and not the step limit, which would hide
            // a missing check.
            EXPECT_EQ(count("Runtime error: step limit reached"), 0);
            EXPECT_LE(std::strlen(script->GetVarValue("s")), static_cast<size_t>(CCodeTree::kDefaultTextLimit));
            if (c.budgetSpent) {
                // Stopped long before its million rounds.
                const int rounds = ScriptIntValue(script->GetVarValue("n"));
                // The lower bound shows that the budget leaves room for real work, the upper one
                // that it stops the loops early.
                EXPECT_GT(rounds, 1000);
                EXPECT_LT(rounds, 4000);
            }
        }
    }

    // Lower limits: a refused text leaves the variable empty, and the copies count too.
    auto script = LoadScript(kDoubling);
    script->SetTextLimits(8, 1 << 20);
    ClearScriptErrors();
    script->Execute();
    ASSERT_FALSE(ErrorTexts().empty());
    EXPECT_EQ(ErrorTexts()[0], "Runtime error: text longer than 8 bytes");
    EXPECT_EQ(GetScriptErrorList()[0].line, 3);
    // Now the single text may be long but the whole run may handle 100 bytes. The one error also
    // shows that the run ends there and does not report again in later rounds.
    script->SetTextLimits(1 << 20, 100);
    ClearScriptErrors();
    script->Execute();
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Runtime error: text budget of 100 bytes spent");
}

// Integer results keep their number beside their text: every way of reading them gives the
// text's own answer.
TEST(ScriptValues, NumbersReadAsTheirTexts) {
    // The first two values are built from a number and the others from a text. A text keeps its
    // own spelling, so "042" reads as 42 but is still three characters long.
    const struct {
        CScriptValue value;
        const char* text;
        std::int32_t number;
    } cases[] = {
        {CScriptValue::FromInt(-42), "-42", -42},
        {CScriptValue::FromInt(0), "0", 0},
        {CScriptValue(std::string("042")), "042", 42},
        {CScriptValue(std::string(" 7x")), " 7x", 7},
        {CScriptValue(std::string("")), "", 0},
    };
    for (const auto& c : cases) {
        // The number and the length are asked for before c_str, so a value built from an integer
        // has to answer both before its text has been requested.
        EXPECT_EQ(c.value.IntValue(), c.number) << c.text;
        EXPECT_EQ(c.value.Length(), std::strlen(c.text)) << c.text;
        EXPECT_STREQ(c.value.c_str(), c.text);
        EXPECT_EQ(c.value.IntValue(), c.number) << c.text;  // once the text is written too
        EXPECT_EQ(c.value.ToText(), ScriptText(c.text));
    }
    // A default value holds nothing and gives no text. It differs from an empty text, as the
    // comparison three lines below shows.
    EXPECT_FALSE(CScriptValue().ToText());
    // Values compare by their text and not by their number, so 5 equals "5" but not "05".
    EXPECT_TRUE(CScriptValue::FromInt(5) == CScriptValue(std::string("5")));
    EXPECT_FALSE(CScriptValue::FromInt(5) == CScriptValue(std::string("05")));
    EXPECT_FALSE(CScriptValue() == CScriptValue(std::string()));
    CScriptValue v(std::string("12"));
    // Read once before the change, so that a remembered number would show up as a wrong answer
    // afterwards.
    EXPECT_EQ(v.IntValue(), 12);
    v.SetText("13");
    EXPECT_EQ(v.IntValue(), 13);  // a new text forgets the old reading
}

// The name must match in case as well, since the script does have a procedure "R". The arguments
// go to the parameters in order, "9" to a and "zz" to b, and the third is dropped because G
// declares two.
TEST(ScriptExec, ExecuteProcFindsByNameAndUsesOnlyDeclaredParameters) {
    auto script = LoadScript(kCalls);
    EXPECT_STREQ(script->ExecuteProc("Nope", 0, nullptr), "PROC_NOTFOUND");
    EXPECT_STREQ(script->ExecuteProc("r", 0, nullptr), "PROC_NOTFOUND");  // a variable, no procedure
    const char* args[] = {"9", "zz", "extra"};
    script->ExecuteProc("G", 3, args);
    EXPECT_STREQ(script->GetVarValue("a"), "9");
    EXPECT_STREQ(script->GetVarValue("b"), "zz");
}

// A call or command with n arguments: a chain of n PARAM links.
std::string Chain(const char* link, int n, int indent, const char* leafKind = "INT_EXPR", const char* type = "INT") {
    // The innermost link has no element and ends the chain, hence n + 1 links for n values. With n
    // = 2 and indent 2 the links stand at depths 2, 3 and 4; then come a PARAM at depth 4 with the
    // value 2 and one at depth 3 with the value 1. The outermost element is the first argument, so
    // the values count up in call order.
    std::string out;
    for (int i = 0; i <= n; ++i) {
        out += std::string(static_cast<size_t>(indent + i) * 2, ' ') + link + " @1\n";
    }
    // Elements follow their links from the innermost out, so build from the deepest level.
    std::string tail;
    for (int i = n - 1; i >= 0; --i) {
        tail += std::string(static_cast<size_t>(indent + i + 1) * 2, ' ') + "PARAM @1\n";
        tail += std::string(static_cast<size_t>(indent + i + 2) * 2, ' ') + leafKind + " @1 shared CONST " + type +
                " a=0 l=1 v=\"" + std::to_string(i + 1) + "\"\n";
    }
    return out + tail;
}

// The seventh value is one more than a command takes. The run reports this once and still carries
// out the command with the values that fit.
TEST(ScriptExec, OverlongArgumentListsAreCutWithAnError) {
    // A command with seven values: the command number and six parameters.
    auto command = LoadScript("EXPR_STMT @1\n  OPERATOR_STMT @1 own OPERATOR INT a=0 l=1\n" + Chain("PARAMS", 7, 2));
    ClearScriptErrors();
    command->Execute();
    ASSERT_EQ(GetScriptErrorCount(), 1);
    EXPECT_NE(ErrorTexts()[0].find("more than 6"), std::string::npos);
    // The command number was the first value: the report hook answers 1 * 100 + 88.
    EXPECT_STREQ(command->GetProgram()->Root()->children[0]->item->value->c_str(), "188");
}

// Apart from the last, each program has one fault and must give exactly one error. The last passes
// an integer to a FLOAT parameter, which is allowed, while the case before it shows that a float
// for an INT parameter is not.
TEST(ScriptNames, CheckFindsEachFaultOnItsLine) {
    struct {
        const char* name;
        std::string source;
        const char* error;
    } cases[] = {
        {"late variable", "IDENT_EXPR @3 shared VAR INT a=0 l=3 n=\"x\"\n", "Variable not declared [x]"},
        {"no procedure", "PROC_STMT @2 shared PROC INT a=0 l=1 n=\"P\"\n", "Procedure not declared"},
        {"inc of text", "INC_STMT @2 shared VAR CHAR a=0 l=1 n=\"s\"\n", "Param mismatch"},
        {"assign", "ASSIGN_EXPR @2 shared VAR INT a=0 l=1 n=\"v\"\n  STR_EXPR @2 shared CONST CHAR a=0 l=2 v=\"a\"\n",
         "Type mismatch [v]"},
        {"too many", R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="P"
    PARAM_LIST @1
  PROC_STMT @2 shared PROC INT a=0 l=1 n="P"
    PARAMS @2
      PARAMS @2
      PARAM @2
        INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
)",
         "Too many parameters"},
        {"mismatch", R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="P"
    PARAM_LIST @1
      PARAM_LIST @1
      VAR_DECL @1 shared VAR INT a=1 l=1 n="p"
  PROC_STMT @2 shared PROC INT a=0 l=1 n="P"
    PARAMS @2
      PARAMS @2
      PARAM @2
        FLOAT_EXPR @2 shared CONST FLOAT a=0 l=2 v="1.5"
)",
         "Proc param mismatch"},
        {"int for float", R"(STMT_LIST @1
  PROC_DECL @1 shared PROC INT a=0 l=1 n="P"
    PARAM_LIST @1
      PARAM_LIST @1
      VAR_DECL @1 shared VAR FLOAT a=1 l=1 n="p"
  PROC_STMT @2 shared PROC INT a=0 l=1 n="P"
    PARAMS @2
      PARAMS @2
      PARAM @2
        INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
)",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = LoadScript(c.source);
        // CheckNames has to drop older errors before it starts: this one would otherwise raise the
        // count below to 2.
        AddScriptError(0, "left from an earlier run");
        EXPECT_EQ(script->CheckNames(), c.error == nullptr);
        if (c.error) {
            ASSERT_EQ(GetScriptErrorCount(), 1);
            EXPECT_EQ(ErrorTexts()[0], c.error);
        }
    }
}

// Nodes that share a symbol point to the same item, so the test compares pointers. Five symbols
// remain: the variable x in area 1 and in area 2, the constant 5 as an integer and as a text, and
// the procedure x.
TEST(ScriptProgram, SymbolsMergeWithinTheirKindAndAreaConstantsByTypeAndText) {
    auto script = LoadScript(R"(STMT_LIST @1
  STMT_LIST @1
    IDENT_EXPR @1 shared VAR INT a=1 l=1 n="x"
    IDENT_EXPR @1 shared VAR INT a=1 l=1 n="x"
    IDENT_EXPR @1 shared VAR INT a=2 l=1 n="x"
  STMT_LIST @1
    INT_EXPR @1 shared CONST INT a=0 l=1 v="5"
    INT_EXPR @1 shared CONST INT a=0 l=1 v="5"
    STR_EXPR @1 shared CONST CHAR a=0 l=1 v="5"
  STMT_LIST @1
    IDENT_EXPR @1 shared VAR INT a=0 l=1 n="x"
    PROC_DECL @1 shared PROC INT a=0 l=1 n="x"
      PARAM_LIST @1
    PROC_STMT @2 shared PROC INT a=0 l=1 n="x"
)");
    CCodeTree* tree = script->GetProgram();
    CTreeNode* root = tree->Root();
    CTreeNode* vars = root->children[0];
    CTreeNode* consts = root->children[1];
    CTreeNode* procs = root->children[2];
    EXPECT_EQ(vars->children[0]->item, vars->children[1]->item);
    EXPECT_NE(vars->children[0]->item, vars->children[2]->item);
    EXPECT_EQ(consts->children[0]->item, consts->children[1]->item);
    EXPECT_NE(consts->children[0]->item, consts->children[2]->item);
    // Area 0 matches every area, and the last candidate wins.
    EXPECT_EQ(procs->children[0]->item, vars->children[2]->item);
    // The call's procedure symbol meets its declaration's, not the variable of that name.
    EXPECT_EQ(procs->children[2]->item, procs->children[1]->item);
    // The symbol leads from a call to the procedure's declaration, which is where a call finds the
    // body to run.
    EXPECT_EQ(procs->children[2]->item->procNode, procs->children[1]);
    EXPECT_EQ(tree->Symbols().size(), 5u);
}

TEST(ScriptProgram, SavingALoadedProgramKeepsTreeAndSymbols) {
    // A merged node writes the table's symbol, so the first save may differ from a
    // hand-written stream; from then on load and save agree byte for byte.
    CMemoryStream first;
    Assemble(kCalls, first);
    CScript script;
    ASSERT_TRUE(script.LoadFromStream(first));
    CMemoryStream saved;
    script.SaveToStream(saved);
    saved.RewindForRead();
    CScript again;
    ASSERT_TRUE(again.LoadFromStream(saved));
    CMemoryStream savedAgain;
    again.SaveToStream(savedAgain);
    // The length is checked first, since the comparison of the bytes that follows reads
    // saved.GetEnd() bytes from both streams.
    ASSERT_EQ(savedAgain.GetPosition(), saved.GetEnd());
    EXPECT_EQ(std::memcmp(saved.GetData(), savedAgain.GetData(), static_cast<size_t>(saved.GetEnd())), 0);

    EXPECT_EQ(again.GetProgram()->NodeCount(), script.GetProgram()->NodeCount());
    EXPECT_EQ(again.GetProgram()->Symbols().size(), script.GetProgram()->Symbols().size());
    // The dumps compare what was loaded, the tree and then the symbols, as the equal bytes above
    // speak only for the saved form.
    std::string a, b, e;
    script.GetProgram()->DumpTree(a, e);
    script.GetProgram()->DumpSymbols(a);
    again.GetProgram()->DumpTree(b, e);
    again.GetProgram()->DumpSymbols(b);
    EXPECT_EQ(a, b);
    // A node with children 0 and 2 but no child 1 saves one child.
    CTreeNode* root = again.GetProgram()->Root();
    // The child is moved by hand from place 1 to place 2 to make the gap; nothing is created or
    // freed.
    CTreeNode* kept = root->children[1];
    root->children[1] = nullptr;
    root->children[2] = kept;
    CMemoryStream holed;
    again.SaveToStream(holed);
    // The stream starts with a record count of four bytes, and the child count is the byte at
    // offset 4 of the root's record.
    EXPECT_EQ(holed.GetData()[4 + 4], 1);  // the root's child count
    // Gives the tree back its own shape before the script is destroyed.
    root->children[1] = kept;
    root->children[2] = nullptr;
}

// The undamaged program is loaded first, so that the refusals that follow can be put down to the
// damage.
TEST(ScriptProgram, DamagedStreamsAreRefused) {
    CMemoryStream good;
    Assemble(kCalls, good);
    std::vector<std::uint8_t> bytes(good.GetData(), good.GetData() + good.GetEnd());
    // A stream that loads is also run and checked, so damage that slipped through would have to
    // get past the interpreter as well. The stream reads from the vector b, which outlives it.
    auto load = [](const std::vector<std::uint8_t>& b) {
        CMemoryStream s;
        s.AttachRead(b.data(), static_cast<std::int32_t>(b.size()));
        CScript script;
        bool ok = script.LoadFromStream(s);
        if (ok) {
            script.Execute();
            script.CheckNames();
        }
        return ok;
    };
    ASSERT_TRUE(load(bytes));
    // Every cut ends early.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(load(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)))) << n;
    // More records than the count, and a count the stream cannot hold.
    for (std::int32_t count : {1, 5, 0, -1, 0x7FFFFFFF}) {
        std::vector<std::uint8_t> b = bytes;
        // The first four bytes are the record count. A smaller count leaves records over, and a
        // negative or huge one must be refused too.
        std::memcpy(b.data(), &count, 4);
        EXPECT_FALSE(load(b)) << count;
    }
    // A negative value length in the first symbol (the third node's: count, three records).
    std::vector<std::uint8_t> b = bytes;
    std::int32_t negative = -5;
    // Offset 4 + 3 * 6 + 8 = 30: the count, three node records of six bytes each, and the eight
    // bytes of the first symbol that come before its value length.
    std::memcpy(b.data() + 4 + 3 * 6 + 8, &negative, 4);
    EXPECT_FALSE(load(b));
}

TEST(ScriptProgram, DeepTreesAreRefusedAtLoad) {
    // Builds a chain in which each node is the single child of the one before, so the number of
    // lines is the depth of the tree.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += std::string(static_cast<size_t>(i) * 2, ' ') + "NOT_EXPR @1\n";
        return s;
    };
    CMemoryStream ok, deep;
    // A tree of exactly kMaxDepth must still load, so the limit doesn't turn away a program that
    // just fits.
    Assemble(nested(CCodeTree::kMaxDepth), ok);
    Assemble(nested(CCodeTree::kMaxDepth + 2), deep);
    CScript a, b;
    EXPECT_TRUE(a.LoadFromStream(ok));
    EXPECT_FALSE(b.LoadFromStream(deep));
    // A script whose load was refused can still be asked to run and answers false.
    EXPECT_FALSE(b.Execute());
}

// Adds 50 errors more than the cap. The surplus is dropped without growing the list, and clearing
// it brings the count back to 0.
TEST(ScriptErrors, TheListStopsGrowingAtItsCap) {
    ClearScriptErrors();
    for (int i = 0; i < kMaxScriptErrors + 50; ++i) AddScriptError(i, "e%d", i);
    EXPECT_EQ(GetScriptErrorCount(), kMaxScriptErrors);
    ClearScriptErrors();
    EXPECT_EQ(GetScriptErrorCount(), 0);
}

// Leading blanks and a sign are accepted and reading stops at the first character that doesn't
// fit, so "abc" gives 0. An integer text beyond the range wraps: 2147483648 becomes INT_MIN.
// Floats are written with a point and six decimals, the form that the expected texts of the
// expression test above rely on.
TEST(ScriptNumbers, TextsAreReadAndWrittenWithoutTheLocale) {
    EXPECT_EQ(ScriptIntValue("  -12abc"), -12);
    EXPECT_EQ(ScriptIntValue("abc"), 0);
    EXPECT_EQ(ScriptIntValue("2147483648"), INT_MIN);
    EXPECT_DOUBLE_EQ(ScriptFloatValue("2.5x"), 2.5);
    EXPECT_DOUBLE_EQ(ScriptFloatValue("+1e2"), 100.0);
    EXPECT_EQ(ScriptFormatFloat(0.1f), "0.100000");
    EXPECT_EQ(ScriptFormatFloat(-3.0), "-3.000000");
}

}  // namespace
