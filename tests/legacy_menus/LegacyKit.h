/*
 * Lets a test run legacy menu code against memory and then look at public containers to see what
 * it did. Draw and procedure calls are appended in the order they arrive, while texts and journal
 * entries go the other way: the test puts them in first and the code under test reads them. The
 * fakes share no state with each other.
 */
#pragma once
// Fakes for the legacy menu tests: a 2D interface that records every sprite (texture, source,
// destination, size for the flipped kind), a text database in memory and a script manager
// that records procedure calls and lets a test leave results.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "tests/ui/UITestKit.h"

namespace legacytest {

// For an unflipped draw, size is zero and flip is false; a mirrored sprite may still arrive that
// way, with swapped source edges.
struct SImage {
    std::string texture;
    RECT dest, source;
    POINT size;
    int kind;
    bool flip;
};

// Edges are compared as given, so a mirrored rectangle differs from its upright form.
inline bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ImageGraphic : public uitest::RecordingGraphic {
public:
    void DrawImage(SNameID& t, const RECT& d, const RECT& s, int kind) override {
        images_.push_back({t.GetText(), d, s, POINT{0, 0}, kind, false});
        // Keeps the inherited counter in step, since this override does not call the base method.
        ++images;
    }
    void DrawImageFlip(SNameID& t, const RECT& d, const POINT& size, const RECT& s, int kind) override {
        images_.push_back({t.GetText(), d, s, size, kind, true});
        ++images;
    }
    void Reset() {
        Clear();
        images_.clear();
    }
    std::vector<SImage> images_;
};

class MemoryTextDB : public ITextDB {
public:
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID id) override { return texts.count(id.GetText()) != 0; }
    bool GetText(SNameID id, CXAnsiString& text) override {
        auto it = texts.find(id.GetText());
        // A missing key leaves text untouched here, whereas GetTextAndName hands back the key as
        // the text and GetName hands it back as the name.
        if (it == texts.end()) return false;
        text = it->second.second.c_str();
        return true;
    }
    bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) override {
        auto it = texts.find(id.GetText());
        if (it == texts.end()) {
            text = id.GetText();
            name = "";
            return false;
        }
        text = it->second.second.c_str();
        name = it->second.first.c_str();
        return true;
    }
    bool GetName(SNameID id, CXAnsiString& name) override {
        auto it = texts.find(id.GetText());
        name = it == texts.end() ? id.GetText() : it->second.first.c_str();
        return it != texts.end();
    }
    std::map<std::string, std::pair<std::string, std::string>> texts;  // key -> (name, text)
};

class RecordingScripts : public CScriptManager {
public:
    struct SCall {
        std::string script, proc, args;
    };
    const char* RunScriptProc(const char* script, const char* proc, const char* arg1, bool, const char*) override {
        // Null arguments are stored as empty strings, because building a std::string from null is
        // undefined.
        calls.push_back({script ? script : "", proc ? proc : "", arg1 ? arg1 : ""});
        return "";
    }
    const char* GetScriptName() override { return "quest"; }
    // Appends an entry to the array from GetTextArray, whose count is kept as a 32-bit integer
    // right after the kJournalSize entries. The default script equals what GetScriptName returns.
    void Leave(int kind, const char* id, int count = 1, const char* script = "quest") {
        SJournalEntry* e = GetTextArray();
        std::int32_t n = Count();
        SJournalEntry& r = e[n];
        std::memset(&r, 0, sizeof(r));
        std::strncpy(r.szScript, script, 63);
        std::strncpy(r.szText, id, 63);
        r.iCount = count;
        r.iKind = kind;
        ++n;
        std::memcpy(reinterpret_cast<char*>(e + kJournalSize), &n, 4);
    }
    std::int32_t Count() {
        std::int32_t n = 0;
        std::memcpy(&n, reinterpret_cast<char*>(GetTextArray() + kJournalSize), 4);
        return n;
    }
    std::vector<SCall> calls;
};

}  // namespace legacytest
