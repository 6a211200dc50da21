#pragma once
// Widget tests need more of a draw than the toolkit's recorder keeps: the images' rectangles,
// texel windows and image sizes, the texts' colours, the fonts and the alpha; and keys other
// than the mouse buttons.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/UITestKit.h"
#include "ui/toolkit/UISound.h"

namespace uitest {

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct SImageDraw {
    std::string texture;
    RECT dest;
    POINT size;  // {0, 0} for DrawImage, whose size is the texture's
    RECT source;
    int kind;
    float alpha;
    bool operator==(const SImageDraw& o) const {
        return texture == o.texture && SameRect(dest, o.dest) && size.x == o.size.x && size.y == o.size.y &&
               SameRect(source, o.source) && kind == o.kind;
    }
};

struct STextDraw {
    std::string text;
    int x, y;
    DWORD colour;
    std::string font;
};

class WidgetGraphic : public RecordingGraphic {
public:
    void DrawImage(SNameID& t, const RECT& d, const RECT& s, int kind) override {
        RecordingGraphic::DrawImage(t, d, s, kind);
        draws.push_back({t.GetText(), d, POINT{0, 0}, s, kind, alpha});
    }
    void DrawImageFlip(SNameID& t, const RECT& d, const POINT& size, const RECT& s, int kind) override {
        RecordingGraphic::DrawImageFlip(t, d, size, s, kind);
        draws.push_back({t.GetText(), d, size, s, kind, alpha});
    }
    void DrawText(const char* t, int x, int y, DWORD c) override {
        RecordingGraphic::DrawText(t, x, y, c);
        textDraws.push_back({t, x, y, c, font});
    }
    CFont* SetFont(SNameID& f) override {
        font = f.GetText();
        return nullptr;
    }
    void SetAlpha(float a) override { alpha = a; }
    void ClearAll() {
        Clear();
        draws.clear();
        textDraws.clear();
    }
    // The texts drawn in a colour, shadows apart.
    std::vector<std::string> TextsIn(DWORD colour) const {
        std::vector<std::string> out;
        for (const STextDraw& t : textDraws)
            if (t.colour == colour) out.push_back(t.text);
        return out;
    }
    std::vector<SImageDraw> draws;
    std::vector<STextDraw> textDraws;
    std::string font;
    float alpha = 1.0f;
};

// Adds keyboard keys to the frame script: held keys go down with the next Frame.
class KeyInput : public FakeInput {
public:
    KeyInput() {
        std::memset(m_KeyHeld, 0, sizeof(m_KeyHeld));
        std::memset(m_KeyPrev, 0, sizeof(m_KeyPrev));
    }
    void Frame(int x, int y, bool left, std::vector<int> keys = {}) {
        FakeInput::Frame(x, y, left);
        std::memcpy(m_KeyPrev, m_KeyHeld, sizeof(m_KeyHeld));
        std::memset(m_KeyHeld, 0, sizeof(m_KeyHeld));
        for (int k : keys)
            if (Key(k)) m_KeyHeld[k] = true;
    }
    bool IsKeyPressed(int c) override { return Key(c) ? m_KeyHeld[c] && !m_KeyPrev[c] : FakeInput::IsKeyPressed(c); }
    bool IsKeyReleased(int c) override { return Key(c) ? !m_KeyHeld[c] && m_KeyPrev[c] : FakeInput::IsKeyReleased(c); }
    bool IsKeyDown(int c) override { return Key(c) ? m_KeyHeld[c] : FakeInput::IsKeyDown(c); }

private:
    static bool Key(int c) { return c >= 0 && c < 256; }
    bool m_KeyHeld[256];
    bool m_KeyPrev[256];
};

// Records the sound keys played while it lives.
class SoundLog {
public:
    SoundLog() {
        SetUISoundHook([this](EUISoundRequest r, const SNameID& key) {
            if (r == EUISoundRequest::Play) played.emplace_back(key.GetText());
        });
    }
    ~SoundLog() { SetUISoundHook(nullptr); }
    SoundLog(const SoundLog&) = delete;
    SoundLog& operator=(const SoundLog&) = delete;
    std::vector<std::string> played;
};

}  // namespace uitest
