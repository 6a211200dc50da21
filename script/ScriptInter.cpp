/*
 * Turns line-based script text into a pool of tokens and runs it by walking that pool with one
 * index. LoadScript works through LoadFile, which makes at most one token of a line and recurses
 * for includes. RunScript places m_iIndex and calls RunBlock step by step; RunBlock moves the
 * index, asks CheckCondition about IF and passes calls to the virtual Call. ParseCall leaves its
 * findings in m_szCallName and m_Arguments, so they hold only until the next call is parsed.
 * SavePool and LoadPool move a finished pool to and from a file.
 */
#include "script/ScriptInter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/BasePath.h"
#include "engine/XString.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "script/ScriptManager.h"

namespace {

// Cuts the text to N - 1 characters and ends it with a zero. The "%s" keeps percent signs in
// script text from being read as a format.
template <size_t N>
void CopyText(char (&dest)[N], const std::string& text) {
    std::snprintf(dest, N, "%s", text.c_str());
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

CScriptInter::CScriptInter()
    : m_szCondition{}, m_szResult{}, m_pPool(nullptr), m_Arguments(8000, 10), m_szCallName{}, m_iIndex(0), m_iDepth(0) {}

CScriptInter::~CScriptInter() = default;

bool CScriptInter::LoadScript(const char* name, CStringPool& pool, bool topLevel) {
    XTRY
        if (topLevel) pool.Clear();
        m_pPool = &pool;
        // The count covers one whole load. LoadFile recurses into itself and not into LoadScript,
        // so an include neither resets the count nor clears the pool.
        m_iLoadedFiles = 0;
        return LoadFile(name, pool, 0);
    XCATCH("CScriptInter::LoadScript")
}

bool CScriptInter::LoadFile(const char* name, CStringPool& pool, int depth) {
    // The named file has depth 0, so with a limit of 8 a chain of eight includes below it is
    // allowed and the ninth is refused. This also stops a file that includes itself.
    if (depth > kMaxIncludeDepth) {
        g_Log.Error("CScriptInter::LoadScript includes nested deeper than %d at '%s'", kMaxIncludeDepth, name);
        return false;
    }
    if (++m_iLoadedFiles > kMaxLoadedFiles) {
        g_Log.Error("CScriptInter::LoadScript more than %d files to load at '%s'", kMaxLoadedFiles, name);
        return false;
    }
    // Names from scripts become paths: only plain relative names below SCRIPT\.
    if (!IsSafeScriptName(name)) {
        g_Log.Error("CScriptInter::LoadScript refused script name '%s'", name ? name : "");
        return false;
    }
    std::string path = MakeBasePath((std::string("SCRIPT\\") + name).c_str());
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) {
        g_Log.Error("CScriptInter::LoadScript can`t open '%s'", path.c_str());
        return false;
    }
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0 && data.size() <= static_cast<size_t>(kMaxFileBytes))
        data.append(buf, n);
    std::fclose(file);
    if (data.size() > static_cast<size_t>(kMaxFileBytes)) {
        g_Log.Error("CScriptInter::LoadScript '%s' is larger than %ld bytes", path.c_str(), kMaxFileBytes);
        return false;
    }

    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        // Only a line feed ends a line: a last line without one keeps its last character.
        std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? data.size() : end + 1;
        if (line.size() > static_cast<size_t>(kLineLength)) line.resize(kLineLength);
        CXAnsiString upper(line.c_str());
        upper.MakeUpper();
        std::string text = upper.c_str();
        // The name is whatever follows the last blank: "#include town.txt;" gives "TOWN.TXT".
        // Without a blank it is empty, which IsSafeScriptName refuses. One failed include fails
        // the whole load, and tokens added before it stay in the pool.
        if (text.find("INCLUDE") != std::string::npos && (text.empty() || text[0] != '/')) {
            size_t blank = text.find_last_of(" \t");
            std::string included = blank == std::string::npos ? std::string() : text.substr(blank + 1);
            while (!included.empty() && (included.back() == '\r' || included.back() == ';')) included.pop_back();
            if (!LoadFile(included.c_str(), pool, depth + 1)) return false;
            continue;
        }
        if (text.find("//") != std::string::npos) continue;
        // Blanks and semicolons vanish, so "PROC Start" becomes "PROCSTART", the form RunScript
        // looks up. A brace or ELSE needs a line of its own, because RunBlock compares the whole
        // token.
        std::string token;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') token += c;
        if (token.empty()) continue;
        if (pool.Add(token.c_str()) < 0) {
            g_Log.Error("CScriptInter::LoadScript the token pool is full at '%s'", name);
            return false;
        }
    }
    return true;
}

// Splits "_GIVE(KEY,2)" into the name GIVE and the arguments KEY and 2. Text from the first ')' on
// is ignored, and "()" or no brackets at all gives no arguments. Callers test only the sign of the
// result: "_AB" gives 65 + 66 = 131. On -1 the name and arguments of the previous call stay in
// place.
int CScriptInter::ParseCall(const char* token) {
    if (!token || token[0] != '_' || token[1] == 0) return -1;
    const char* open = std::strchr(token, '(');
    std::string name = open ? std::string(token + 1, open) : std::string(token + 1);
    CopyText(m_szCallName, name);
    m_Arguments.Clear();
    if (open) {
        std::string rest = open + 1;
        size_t close = rest.find(')');
        if (close != std::string::npos) rest.resize(close);
        size_t at = 0;
        while (!rest.empty()) {
            size_t comma = rest.find(',', at);
            m_Arguments.Add(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str());
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    int number = 0;
    for (unsigned char c : name) number += c;
    return number;
}

// Evaluates what stands between the first '(' and the token's last character. "IF(!_HAS(3)&NIGHT)"
// becomes two terms: the left asks Call with HAS and 3 and inverts the answer, the right asks
// CheckNamedCondition with NIGHT. Evaluation stops early, so the right term is not asked when the
// left one decides.
bool CScriptInter::CheckCondition(const char* token) {
    XTRY
        const char* open = token ? std::strchr(token, '(') : nullptr;
        size_t len = token ? std::strlen(token) : 0;
        if (!open || len < 2) return false;
        std::string cond(open + 1, token + len - 1 > open ? token + len - 1 : open + 1);
        CopyText(m_szCondition, cond);
        auto term = [this](std::string t) {
            bool negate = !t.empty() && t[0] == '!';
            if (negate) t.erase(0, 1);
            bool value = ParseCall(t.c_str()) >= 0 ? Call(m_szCallName, m_Arguments) : CheckNamedCondition(t.c_str());
            return negate ? !value : value;
        };
        size_t amp = cond.find('&'), bar = cond.find('|');
        if (amp != std::string::npos) return term(cond.substr(0, amp)) && term(cond.substr(amp + 1));
        if (bar != std::string::npos) return term(cond.substr(0, bar)) || term(cond.substr(bar + 1));
        size_t bang = cond.find('!');
        if (bang != std::string::npos && bang != 0) {
            g_Log.Error("CScriptInter::CheckCondition Logical error");
            return false;
        }
        return term(cond);
    XCATCH("CScriptInter::CheckCondition")
}

// Nested braces are counted: in "{ { } }" the third token lowers the depth to 1 and the fourth
// ends the walk. False means the pool ran out first.
bool CScriptInter::SkipBlock(CStringPool& pool) {
    // At a "{": moves past its matching "}".
    int depth = 0;
    while (m_iIndex < pool.GetCount()) {
        const char* t = pool.Get(m_iIndex++);
        if (std::strcmp(t, "{") == 0) ++depth;
        else if (std::strcmp(t, "}") == 0 && --depth == 0) return true;
    }
    return false;
}

// Runs one step, not a whole block. An opened block only moves the index inside, and the loop in
// RunScript carries on from there, which is how END and RETURN are noticed at any nesting. On
// false the index may already have moved.
bool CScriptInter::RunBlock(CStringPool& pool) {
    XTRY
        const char* token = pool.Get(m_iIndex);
        if (!token) return false;
        ++m_iIndex;
        if (std::strcmp(token, "{") == 0) {
            ++m_iDepth;
            return true;
        }
        if (std::strcmp(token, "}") == 0) {
            --m_iDepth;
            return true;
        }
        // In a well-formed script this is reached only after the IF block above it has run, since
        // a false condition jumps past ELSE and its brace below.
        if (std::strcmp(token, "ELSE") == 0) {
            const char* next = pool.Get(m_iIndex);
            if (!next || std::strcmp(next, "{") != 0) return false;
            return SkipBlock(pool);
        }
        if (StartsWith(token, "IF")) {
            bool cond = CheckCondition(token);
            const char* next = pool.Get(m_iIndex);
            if (!next || std::strcmp(next, "{") != 0) return false;
            if (cond) {
                ++m_iIndex;
                ++m_iDepth;
                return true;
            }
            // SkipBlock leaves the index behind the closing brace. If ELSE and "{" follow, both
            // are stepped over, so the next step is the first token inside the ELSE block.
            if (!SkipBlock(pool)) return false;
            const char* after = pool.Get(m_iIndex);
            if (after && std::strcmp(after, "ELSE") == 0) {
                const char* brace = pool.Get(m_iIndex + 1);
                if (!brace || std::strcmp(brace, "{") != 0) return false;
                m_iIndex += 2;
                ++m_iDepth;
            }
            return true;
        }
        if (ParseCall(token) < 0) return false;
        Call(m_szCallName, m_Arguments);
        return true;
    XCATCH("CScriptInter::RunBlock")
}

void CScriptInter::RunScript(CStringPool& pool, const char* procedure) {
    XTRY
        m_pPool = &pool;
        m_iDepth = 0;
        m_iIndex = 0;
        if (procedure) {
            std::string name = std::string("PROC") + procedure;
            int at = pool.Find(name.c_str());
            // Tokens keep their brackets, so START is looked for as "PROCSTART" and then as
            // "PROCSTART()".
            if (at < 0) at = pool.Find((name + "()").c_str());
            if (at <= 0) return;
            m_iIndex = at + 1;
        }
        while (m_iIndex < pool.GetCount()) {
            const char* token = pool.Get(m_iIndex);
            if (std::strcmp(token, "END") == 0) break;
            if (std::strstr(token, "RETURN")) {
                size_t len = std::strlen(token);
                // "RETURN(5)" gives the result "5", "RETURN()" an empty text and the bare word,
                // with six characters, a single blank.
                if (len >= 7) {
                    const char* open = std::strchr(token, '(');
                    const char* close = std::strrchr(token, ')');
                    std::string value = open && close && close > open ? std::string(open + 1, close) : std::string();
                    CopyText(m_szResult, value);
                } else {
                    CopyText(m_szResult, " ");
                }
                break;
            }
            int before = m_iIndex;
            RunBlock(pool);
            if (m_iIndex <= before) ++m_iIndex;  // a token that did not run is passed over
        }
    XCATCH("CScriptInter::RunScript")
}

// The byte count is known only after the pool is written, so a zero first holds its four bytes and
// is then overwritten. The count leaves itself out: 104 bytes in the stream give 100.
bool CScriptInter::SavePool(const CStringPool& pool, const char* path) {
    XTRY
        CMemoryStream stream;
        stream.Reset(80000);
        std::int32_t count = 0;
        stream.WriteValue(count);
        pool.SaveToStream(stream);
        count = stream.GetPosition() - 4;
        std::memcpy(stream.GetData(), &count, 4);
        // Through the durable writer: a failed save leaves the previous file whole.
        return path && platform::WriteFileAtomically(
                           path, std::string_view(reinterpret_cast<const char*>(stream.GetData()),
                                                  static_cast<size_t>(stream.GetPosition())));
    XCATCH("CScriptInter::SavePool")
}

bool CScriptInter::LoadPool(CStringPool& pool, const char* path) {
    XTRY
        IFileHandler* file = OpenFileHandler(path, true);
        if (!file) return false;
        CMemoryStream stream;
        bool ok = file->ReadStream(stream);
        CloseFileHandler(file);
        if (!ok) return false;
        stream.SetPosition(0);
        return pool.LoadFromStream(stream);
    XCATCH("CScriptInter::LoadPool")
}
