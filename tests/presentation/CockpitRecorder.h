/*
 * Draws append to one list in call order, so a test can check what was drawn over what. SetColor
 * and SetAlpha leave a colour that later image draws record, while fills and texts carry their
 * own. The list grows until a test clears it, usually just before the frame it examines.
 */
#pragma once
// A graphic interface that records every draw of the cockpit with its place, colour and scale;
// texts measure 10 pixels a character and 20 high.
#include <string>
#include <vector>

#include "resources/GraphicInterface.h"

struct SCall {
    std::string what;
    // Texts fill in only left and top; right and bottom stay 0.
    RECT rect{};
    RECT source{};
    DWORD colour = 0;
    float scale = 1.0f;
    std::string text;
};

class RecordingGraphic : public IGraphicInterface {
public:
    int GetObjectSize() override { return sizeof(*this); }
    void Restore() override {}
    void Release() override {}
    CFont* Init() override { return nullptr; }
    void GetScreenSize(int* w, int* h) override { *w = 1024, *h = 768; }
    void FillRect(const RECT& r, DWORD c) override { calls.push_back({"fill", r, {}, c, 1.0f, {}}); }
    // The image's name is not kept, so tests tell images apart by their source rectangle.
    void DrawImage(SNameID&, const RECT& d, const RECT& s, int) override { calls.push_back({"image", d, s, colour, 1.0f, {}}); }
    void DrawImageFlip(SNameID&, const RECT& d, const POINT&, const RECT& s, int) override {
        calls.push_back({"image", d, s, colour, 1.0f, {}});
    }
    // Replaces the whole colour with white at the truncated alpha: 0.5 gives 127, so 0x7FFFFFFF.
    void SetAlpha(float a) override { colour = static_cast<DWORD>(static_cast<int>(a * 255.0f)) << 24 | 0xFFFFFFu; }
    void SetColor(DWORD c) override { colour = c; }
    void SetParam(int) override {}
    CFont* SetFont(SNameID&) override { return nullptr; }
    void DrawText(const char* t, int x, int y, DWORD c) override { calls.push_back({"text", {x, y, 0, 0}, {}, c, 1.0f, t}); }
    void DrawTextScaled(const char* t, int x, int y, DWORD c, float s) override {
        calls.push_back({"text", {x, y, 0, 0}, {}, c, s, t});
    }
    int TextWidth(const char* t) override { return 10 * static_cast<int>(std::string(t).size()); }
    int TextHeight() override { return 20; }
    void SetClipRect(const RECT&) override {}
    void ResetClipRect() override {}

    // Returns copies in draw order, which stay valid after calls is cleared.
    std::vector<SCall> Texts() const {
        std::vector<SCall> out;
        for (const SCall& c : calls)
            if (c.what == "text") out.push_back(c);
        return out;
    }
    std::vector<SCall> calls;
    DWORD colour = 0xFFFFFFFF;
};

