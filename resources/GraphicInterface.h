#pragma once
// IGraphicInterface: the 2D drawing of menus and overlays in screen pixels: filled
// rectangles, images by texture id, text in a current font and a clip rectangle. Colour and
// alpha are a tint (the texture factor) that stays in force until changed.
#include "engine/IInterface.h"
#include "resources/ModelManager.h"
#include "platform/WinTypes.h"

class CFont;

class IGraphicInterface : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IGraphicInterface"); }

    virtual void Restore() = 0;
    virtual void Invalidate() {}
    virtual void Release() = 0;
    virtual CFont* Init() = 0;
    virtual void GetScreenSize(int* width, int* height) = 0;
    // Rectangles are {x0, y0, x1, y1}, the far edges exclusive.
    virtual void FillRect(const RECT& rect, DWORD colour) = 0;
    // kind -1: SHADER_ALPHA_EFFECT_FACTOR.
    virtual void DrawImage(SNameID& texture, const RECT& dest, const RECT& source, int kind) = 0;
    // A negative width mirrors the image left to right.
    virtual void DrawImageFlip(SNameID& texture, const RECT& dest, const POINT& size, const RECT& source, int kind) = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void SetColor(DWORD colour) = 0;
    virtual void SetParam(int value) = 0;
    // The font becomes current when the font manager has it; null (current font kept) else.
    virtual CFont* SetFont(SNameID& font) = 0;
    virtual void DrawText(const char* text, int x, int y, DWORD colour) = 0;
    // The text scaled about its top left corner (the font's own scaled drawing).
    virtual void DrawTextScaled(const char* text, int x, int y, DWORD colour, float scale) { DrawText(text, x, y, colour); }
    virtual int TextWidth(const char* text) = 0;
    virtual int TextHeight() = 0;
    virtual void SetClipRect(const RECT& rect) = 0;
    virtual void ResetClipRect() = 0;
};

class CXqGraphicInterface : public IGraphicInterface {
public:
    CXqGraphicInterface();
    ~CXqGraphicInterface() override;
    SNameID GetGUID() override { return MakeGUID("IGraphicInterface"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Restore() override { Init(); }
    void Invalidate() override { Release(); }
    void Release() override {}
    CFont* Init() override;
    void GetScreenSize(int* width, int* height) override;
    void FillRect(const RECT& rect, DWORD colour) override;
    void DrawImage(SNameID& texture, const RECT& dest, const RECT& source, int kind) override;
    void DrawImageFlip(SNameID& texture, const RECT& dest, const POINT& size, const RECT& source, int kind) override;
    void SetAlpha(float alpha) override;
    void SetColor(DWORD colour) override;
    void SetParam(int value) override {}
    CFont* SetFont(SNameID& font) override;
    void DrawText(const char* text, int x, int y, DWORD colour) override;
    void DrawTextScaled(const char* text, int x, int y, DWORD colour, float scale) override;
    int TextWidth(const char* text) override;
    int TextHeight() override;
    void SetClipRect(const RECT& rect) override;
    void ResetClipRect() override;

    CFont* GetFont() const { return m_pFont; }

private:
    void Draw(SMeshBuffer& quad, int kind, class CTexture* texture);

    CFont* m_pFont;
    SMeshBuffer m_Quad;
};

// The registry's factory of "IGUID_IGraphicInterface".
IInterface* CreateXqGraphicInterface();
