/*
 * Parses the indented text into a tree of nodes, then writes that tree as a binary stream, parent
 * before children. AssembleScript() takes each line through Words() and ParseNode() and uses the
 * indent to find the parent. WriteNode() runs only once the whole text has parsed, so a bad line
 * leaves the caller's stream untouched. The node count is known only at the end and is filled in
 * afterwards. AssembleScriptFile() adds the file step, which takes the stream's position as its
 * length.
 */
#include "tools/lib/ScriptAssembler.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/MemoryStream.h"
#include "script/CodeTree.h"

namespace sampledata {

namespace {

// With flag 0 the node has no symbol, and WriteNode() writes only its six-byte record. kind and
// type are indexes into kKinds and kTypes.
struct SAsmSymbol {
    int flag = 0;  // 1 shared, 2 own
    int kind = 0, type = 0, area = 0, line = -1;
    std::string name, value, init;
};

struct SAsmNode {
    int kind = 0, line = 0, extra = 0, srcLine = 0;
    SAsmSymbol symbol;
    std::vector<std::unique_ptr<SAsmNode>> children;
};

// The position of a word in these lists is the number written to the program, so their order is
// part of the format.
const char* const kKinds[] = {"UNKNOWN", "CONST", "VAR", "PROC", "OPERATOR"};
const char* const kTypes[] = {"UNKNOWN", "VOID", "INT", "BOOL", "CHAR", "FLOAT"};

int Lookup(const char* const* names, int count, const std::string& word) {
    for (int i = 0; i < count; ++i)
        if (word == names[i]) return i;
    return -1;
}

bool ParseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end) return false;
    out = static_cast<int>(v);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words; a quoted text (after an optional "n=") is one word, unescaped.
bool Words(const std::string& line, std::vector<std::string>& words, std::string& why) {
    // No word comes out empty: it starts with a plain character or with the marker. ParseNode()
    // relies on that when it looks at a word's first character. A closing quote doesn't end the
    // word; only a blank or the end of the line does.
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string w;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] != '"') {
                w += line[i++];
                continue;
            }
            ++i;
            w += '\x01';  // marks a quoted word, so that n="" is told from n=
            while (true) {
                if (i >= line.size()) {
                    why = "unterminated text";
                    return false;
                }
                char c = line[i++];
                if (c == '"') break;
                if (c != '\\') {
                    w += c;
                    continue;
                }
                if (i >= line.size()) {
                    why = "unterminated escape";
                    return false;
                }
                char e = line[i++];
                if (e == 'n') w += '\n';
                else if (e == 't') w += '\t';
                else if (e == '\\' || e == '"') w += e;
                else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
                    // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, and a third digit
                    // stays plain text.
                    w += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
                    i += 2;
                } else {
                    why = std::string("bad escape \\") + e;
                    return false;
                }
            }
        }
        words.push_back(w);
    }
    return true;
}

// prefix is the length of the lead-in, 2 for n=. The marker must stand right after it, so n=abc
// without quotes fails, while n="" passes as an empty text.
bool TextValue(const std::string& word, size_t prefix, std::string& out) {
    if (word.size() <= prefix || word[prefix] != '\x01') return false;
    out = word.substr(prefix + 1);
    return true;
}

bool ParseNode(const std::vector<std::string>& w, SAsmNode& node, std::string& why) {
    node.kind = NodeKindFromName(w[0].c_str());
    if (node.kind < 0) {
        why = "unknown node kind " + w[0];
        return false;
    }
    size_t k = 1;
    if (k >= w.size() || w[k][0] != '@' || !ParseInt(w[k].substr(1), node.line) || node.line < 0 || node.line > 65535) {
        why = "node line @N (0-65535) expected";
        return false;
    }
    ++k;
    if (k < w.size() && w[k].rfind("x=", 0) == 0) {
        if (!ParseInt(w[k].substr(2), node.extra) || node.extra < 0 || node.extra > 255) {
            why = "extra x=N (0-255) expected";
            return false;
        }
        ++k;
    }
    if (k == w.size()) return true;
    SAsmSymbol& s = node.symbol;
    if (w[k] == "shared") s.flag = 1;
    else if (w[k] == "own") s.flag = 2;
    else {
        why = "shared or own expected, not " + w[k];
        return false;
    }
    // Five words from k on are needed. In "KIND @3 shared VAR INT a=0 l=3" k is 2 and there are 7
    // words, so k + 4 = 6 is the last index and passes.
    if (k + 4 >= w.size()) {
        why = "symbol: ITEMKIND TYPE a=AREA l=LINE expected";
        return false;
    }
    if ((s.kind = Lookup(kKinds, 5, w[k + 1])) < 0 || (s.type = Lookup(kTypes, 6, w[k + 2])) < 0) {
        why = "symbol kind and type expected";
        return false;
    }
    if (w[k + 3].rfind("a=", 0) != 0 || !ParseInt(w[k + 3].substr(2), s.area) || w[k + 4].rfind("l=", 0) != 0 ||
        !ParseInt(w[k + 4].substr(2), s.line)) {
        why = "symbol area a=N and line l=N expected";
        return false;
    }
    for (k += 5; k < w.size(); ++k) {
        const std::string& f = w[k];
        std::string* dest = f.rfind("n=", 0) == 0 ? &s.name : f.rfind("v=", 0) == 0 ? &s.value
                                                          : f.rfind("i=", 0) == 0 ? &s.init : nullptr;
        if (!dest || !TextValue(f, 2, *dest)) {
            why = "n=\"..\", v=\"..\" or i=\"..\" expected, not " + f;
            return false;
        }
    }
    return true;
}

// Writes a node, then each child with its whole subtree. The child count in the record is what
// lets a reader rebuild the tree from this flat order.
void WriteNode(const SAsmNode& node, CMemoryStream& out, int& count) {
    ++count;
    // The line goes low byte first: 300 is 0x012C and is stored as 2C 01. ParseNode() has kept it
    // within 65535 and extra within 255, and AssembleScript() allows three children at most, so
    // these fit their bytes.
    std::uint8_t rec[6] = {static_cast<std::uint8_t>(node.line & 0xFF), static_cast<std::uint8_t>(node.line >> 8),
                           static_cast<std::uint8_t>(node.kind), static_cast<std::uint8_t>(node.symbol.flag),
                           static_cast<std::uint8_t>(node.children.size()), static_cast<std::uint8_t>(node.extra)};
    out.Write(rec, 6);
    if (node.symbol.flag) {
        const SAsmSymbol& s = node.symbol;
        // The lengths come ahead of the texts, which are written without an ending zero. The area
        // isn't part of this head; it follows the name.
        std::int32_t head[8] = {static_cast<std::int32_t>(s.name.size()), 0, static_cast<std::int32_t>(s.value.size()),
                                static_cast<std::int32_t>(s.init.size()), node.kind == PROC_DECL ? 1 : 0,
                                s.kind, s.type, s.line};
        out.Write(head, sizeof(head));
        out.Write(s.name.data(), static_cast<std::int32_t>(s.name.size()));
        out.WriteValue(static_cast<std::int32_t>(s.area));
        out.Write(s.value.data(), static_cast<std::int32_t>(s.value.size()));
        out.Write(s.init.data(), static_cast<std::int32_t>(s.init.size()));
    }
    for (const auto& c : node.children) WriteNode(*c, out, count);
}

}  // namespace

bool AssembleScript(const std::string& source, CMemoryStream& program, std::string* error) {
    std::unique_ptr<SAsmNode> root;
    std::vector<SAsmNode*> stack;  // the open node of every indent level
    int lineNo = 0;
    size_t start = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // The <= lets an empty source, or the empty rest after a final newline, through once as a
    // blank line; the checks on end then leave the loop.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        if (indent == line.size() || line[indent] == '#') {
            if (end == source.size()) break;
            continue;
        }
        if (indent % 2) return fail("indent by two blanks a level");
        size_t level = indent / 2;
        std::vector<std::string> words;
        std::string why;
        if (!Words(line, words, why)) return fail(why);
        auto node = std::make_unique<SAsmNode>();
        node->srcLine = lineNo;
        if (!ParseNode(words, *node, why)) return fail(why);
        if (level == 0) {
            if (root) return fail("a second root node");
            root = std::move(node);
            stack.assign(1, root.get());
        } else {
            if (level > stack.size()) return fail("indented deeper than a child of the line above");
            // Cuts the stack back to the parent's level. After lines at levels 0, 1 and 2 it holds
            // three nodes; another line at level 1 cuts it to the root and becomes the root's
            // second child.
            stack.resize(level);
            SAsmNode* parent = stack.back();
            if (parent->children.size() == 3) return fail("more than three children");
            parent->children.push_back(std::move(node));
            // The pointer stays valid when the vector of children grows, as that moves the
            // unique_ptr and not the node.
            stack.push_back(parent->children.back().get());
        }
        if (end == source.size()) break;
    }
    if (!root) return fail("no nodes");
    std::int32_t at = program.GetPosition();
    // Holds the place of the count. Once that is filled in, the position must go back to the end,
    // since WriteProgramFile() takes it as the number of bytes.
    program.WriteValue(std::int32_t(0));
    int count = 0;
    WriteNode(*root, program, count);
    std::int32_t endPos = program.GetPosition();
    program.SetPosition(at);
    program.WriteValue(static_cast<std::int32_t>(count));
    program.SetPosition(endPos);
    return true;
}

bool WriteProgramFile(const std::filesystem::path& path, const CMemoryStream& program) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    std::int32_t n = program.GetPosition();
    bool ok = std::fwrite(&n, 4, 1, f) == 1 && (n == 0 || std::fwrite(program.GetData(), 1, n, f) == static_cast<size_t>(n));
    // fclose() comes first, so the file is closed even after a failed write. Its own failure
    // counts too, as buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

bool AssembleScriptFile(const std::string& source, const std::filesystem::path& path, std::string* error) {
    CMemoryStream program;
    if (!AssembleScript(source, program, error)) return false;
    if (!WriteProgramFile(path, program)) {
        if (error) *error = "can't write " + path.string();
        return false;
    }
    return true;
}

}  // namespace sampledata
