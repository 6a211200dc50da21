// The line-based interpreter and its string pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/LogCapture.h"
#include "engine/MemoryStream.h"
#include "script/ScriptInter.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

namespace {

namespace fs = std::filesystem;

// Stands in for a host program: it answers the interpreter's two callbacks, and the tests read
// back which calls were made and in what order.
class CRecordingInter : public CScriptInter {
public:
    // The match is exact and in upper case. It still works for "ready" in a script because loading
    // turns the text to upper case.
    bool CheckNamedCondition(const char* text) override { return std::string(text) == "READY"; }
    // Each call becomes one string, the name, then a colon, then the arguments parted by commas:
    // _do(1, 2) is kept as "DO:1,2", and a call without arguments as the bare name.
    bool Call(const char* name, CStringPool& arguments) override {
        std::string line = name;
        for (int i = 0; i < arguments.GetCount(); ++i) line += std::string(i ? "," : ":") + arguments.Get(i);
        calls.push_back(line);
        // Only HAS reports true, so _has(a) can serve as a condition that holds.
        return std::string(name) == "HAS";
    }
    std::vector<std::string> calls;
};

class ScriptInterTest : public ::testing::Test {
protected:
    ScriptInterTest() : m_Dir("inter"), m_Scope(sampledata::WinBaseFolder(m_Dir.Path())), m_Pool(8000, 100) {}
    void Put(const char* name, const std::string& text) { testsupport::WriteFile(m_Dir.Path() / "SCRIPT" / name, text); }

    // The order of these members matters: the scope is built from the directory's path, so the
    // directory has to be constructed first, and it is destroyed after the scope.
    testsupport::TempDir m_Dir;
    sampledata::CBaseFolderScope m_Scope;
    CStringPool m_Pool;
    CRecordingInter m_Inter;
};

TEST_F(ScriptInterTest, RunsBlocksConditionsAndCalls) {
    // In Main the first IF holds, so _do(1, 2) runs and its ELSE is skipped; !READY is false, so
    // _other() runs. RETURN sets the result and ends the procedure before _late(). _init() lies
    // outside both procedures and is not run.
    Put("main.scr",
        "_init()\r\n// a comment\r\nPROC Main()\r\n{\r\nif (_has(a) & ready)\r\n{\r\n_do(1, 2);\r\n}\r\nelse\r\n{\r\n"
        "_do(3)\r\n}\r\nIF (!READY)\r\n{\r\n_never()\r\n}\r\nELSE\r\n{\r\n_other()\r\n}\r\n_after()\r\nRETURN (done)\r\n"
        "_late()\r\nEND\r\nPROC Next\r\n_next()\r\nEND\r\nINCLUDE more.scr\r\n");
    Put("more.scr", "_more()");  // no line end: the last character stays
    ASSERT_TRUE(m_Inter.LoadScript("main.scr", m_Pool, true));
    // INCLUDE is the last line of main.scr, so the included text ends up as the last pool entry.
    EXPECT_EQ(m_Pool.Get(m_Pool.GetCount() - 1), std::string("_MORE()"));
    m_Inter.RunScript(m_Pool, "MAIN");
    EXPECT_EQ(m_Inter.calls, (std::vector<std::string>{"HAS:A", "DO:1,2", "OTHER", "AFTER"}));
    EXPECT_STREQ(m_Inter.GetResult(), "DONE");
    m_Inter.calls.clear();
    m_Inter.RunScript(m_Pool, "NEXT");
    EXPECT_EQ(m_Inter.calls, (std::vector<std::string>{"NEXT"}));
    EXPECT_STREQ(m_Inter.GetResult(), "DONE");  // END leaves the result as it was
}

TEST_F(ScriptInterTest, EdgesOfTheLanguage) {
    // A procedure on the very first line is not found; a brace on the IF line is no block.
    Put("first.scr", "PROC A\n_x()\nEND\n");
    ASSERT_TRUE(m_Inter.LoadScript("first.scr", m_Pool, true));
    m_Inter.RunScript(m_Pool, "A");
    EXPECT_TRUE(m_Inter.calls.empty());

    Put("brace.scr", "IF (READY) {\n_y()\n}\n");
    ASSERT_TRUE(m_Inter.LoadScript("brace.scr", m_Pool, true));
    EXPECT_FALSE(m_Inter.RunBlock(m_Pool));

    LogCapture log;
    EXPECT_FALSE(m_Inter.CheckCondition("IF(A!B)"));
    EXPECT_EQ(log.Messages().back(), "CScriptInter::CheckCondition Logical error");
    EXPECT_TRUE(m_Inter.CheckCondition("IF(!NOTREADY)"));
    EXPECT_TRUE(m_Inter.CheckCondition("IF(NOPE|READY)"));
    EXPECT_EQ(m_Inter.ParseCall("X"), -1);
    EXPECT_EQ(m_Inter.ParseCall("_"), -1);
    // The value is the sum of the name's characters, 65 + 66 = 131; the underscore and the
    // arguments do not count.
    EXPECT_EQ(m_Inter.ParseCall("_AB(1)"), 'A' + 'B');
}

TEST_F(ScriptInterTest, NamesStayInTheScriptFolderAndIncludesNestALimitedDepth) {
    LogCapture log;
    // The file really exists, one level above SCRIPT, so the loads below cannot fail merely
    // because it is missing.
    testsupport::WriteFile(m_Dir.Path() / "secret.scr", "_leak()\n");
    EXPECT_FALSE(m_Inter.LoadScript("..\\secret.scr", m_Pool, true));
    EXPECT_FALSE(m_Inter.LoadScript("/etc/passwd", m_Pool, true));
    Put("out.scr", "INCLUDE ..\\secret.scr\n");
    EXPECT_FALSE(m_Inter.LoadScript("out.scr", m_Pool, true));
    Put("self.scr", "_again()\nINCLUDE self.scr\n");
    EXPECT_FALSE(m_Inter.LoadScript("self.scr", m_Pool, true));
    // Each nested load adds its _AGAIN() line before it reaches the INCLUDE, so the count shows
    // how many levels were loaded: the outer file plus kMaxIncludeDepth includes.
    EXPECT_EQ(m_Pool.GetCount(), CScriptInter::kMaxIncludeDepth + 1);
    EXPECT_FALSE(m_Inter.LoadScript("missing.scr", m_Pool, true));

    // Eight files of 40 includes each would ask for 40^7 loads: the files one load may open
    // are counted, so it stops.
    for (int i = 0; i < 8; ++i) {
        std::string text;
        // f0 to f6 each include the next file 40 times; f7 ends the chain with comment lines
        // alone.
        for (int k = 0; k < 40; ++k) text += i < 7 ? "INCLUDE f" + std::to_string(i + 1) + ".scr\n" : "//\n";
        Put(("f" + std::to_string(i) + ".scr").c_str(), text);
    }
    log.Read();
    EXPECT_FALSE(m_Inter.LoadScript("f0.scr", m_Pool, true));
    EXPECT_NE(log.Read().find("more than 64 files to load"), std::string::npos);
    // The count starts again with every load: a wide but bounded include list loads.
    std::string wide;
    // One less than the limit, as wide.scr itself counts as a loaded file. Repeated includes of
    // f7.scr count each time.
    for (int k = 0; k < CScriptInter::kMaxLoadedFiles - 1; ++k) wide += "INCLUDE f7.scr\n";
    Put("wide.scr", wide);
    EXPECT_TRUE(m_Inter.LoadScript("wide.scr", m_Pool, true));
    EXPECT_TRUE(m_Inter.LoadScript("wide.scr", m_Pool, true));

    Put("huge.scr", std::string(CScriptInter::kMaxFileBytes + 1, '_'));
    EXPECT_FALSE(m_Inter.LoadScript("huge.scr", m_Pool, true));
}

TEST_F(ScriptInterTest, APoolFileComesBackAndAShorterSaveReplacesALongerOne) {
    Put("main.scr", "_a()\n_b(1)\n");
    ASSERT_TRUE(m_Inter.LoadScript("main.scr", m_Pool, true));
    std::string path = (m_Dir.Path() / "main.tok").string();
    CStringPool big(8000, 2000);
    // Makes the first file much longer: 1000 strings of 7 bytes give 7000 bytes of text, within
    // the pool's 8000. Bytes left over from it would show in the size check below.
    for (int i = 0; i < 1000; ++i) big.Add("filler");
    ASSERT_TRUE(CScriptInter::SavePool(big, path.c_str()));
    ASSERT_TRUE(CScriptInter::SavePool(m_Pool, path.c_str()));
    CStringPool back;
    ASSERT_TRUE(CScriptInter::LoadPool(back, path.c_str()));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_STREQ(back.Get(1), "_B(1)");
    // The offset table is written for all 100 possible entries, not just the two in use. With 5 +
    // 6 bytes of text the size is 4 + 12 + 11 + 4 + 400 = 431.
    EXPECT_EQ(fs::file_size(path), 4u + 12u + static_cast<unsigned>(m_Pool.GetUsed()) + 4u + 4u * 100u);
}

TEST(StringPool, FixedSizesAndAStreamThatIsChecked) {
    CStringPool pool(100, 10);
    // Equal strings are not merged; each gets its own index. Ten of them use 30 of the 100 bytes,
    // so the next Add fails on the entry limit, not on space.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pool.Add("ab"), i);
    EXPECT_EQ(pool.Add("ab"), -1);
    EXPECT_EQ(pool.Get(-1), nullptr);
    EXPECT_EQ(pool.Get(10), nullptr);
    EXPECT_EQ(pool.Find("ab"), 0);
    EXPECT_EQ(pool.Find("zz"), -1);
    CStringPool small(4, 10);
    EXPECT_FALSE(small.CanAdd("abcd"));
    EXPECT_EQ(small.Add("abc"), 0);  // three characters and the terminator fill it
    // Even an empty string needs a byte for its terminator, and none is left.
    EXPECT_EQ(small.Add(""), -1);

    CMemoryStream stream;
    pool.SaveToStream(stream);
    stream.RewindForRead();
    CStringPool copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.GetCount(), 10);
    EXPECT_STREQ(copy.Get(9), "ab");

    LogCapture log;
    std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetEnd());
    struct {
        size_t at;
        std::int32_t value;
    } damage[] = {{0, -1}, {4, 101}, {8, 11}, {12 + 30, 0x7FFFFFFF}, {12 + 30 + 4, 30}, {12 + 29, 'x'}};
    for (const auto& d : damage) {
        // A new copy for each case, so that one damaged value alone must make the load fail.
        std::vector<std::uint8_t> b = bytes;
        // The terminator is a single byte; the other cases overwrite a whole four-byte number.
        if (d.at == 12 + 29) b[d.at] = static_cast<std::uint8_t>(d.value);
        else std::memcpy(b.data() + d.at, &d.value, 4);
        CMemoryStream s;
        s.AttachRead(b.data(), static_cast<std::int32_t>(b.size()));
        CStringPool p;
        EXPECT_FALSE(p.LoadFromStream(s)) << d.at;
    }
}

}  // namespace
