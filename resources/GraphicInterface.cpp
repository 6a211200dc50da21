/*
 * Draws rectangles, images and text for the 2D interface. Rectangles are built in the object's own
 * m_Quad and images in a quad from the model manager; both go through Draw to the screen batch.
 * Text goes to the current font, which Init sets to the small font and SetFont replaces. The tint
 * is one texture factor in the shader manager, shared by SetColor, SetAlpha and FillRect. Draws
 * can be held back by the batch, so the clip methods flush them before they touch the viewport.
 */
#include "resources/GraphicInterface.h"

#include <cstdlib>

#include "resources/FontManager.h"
#include "engine/Log.h"
#include "resources/TextureManager.h"
#include "resources/Font.h"
#include "resources/ScreenBatch.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"

IInterface* CreateXqGraphicInterface() { return new CXqGraphicInterface(); }

CXqGraphicInterface::CXqGraphicInterface() : m_pFont(nullptr) {}

CXqGraphicInterface::~CXqGraphicInterface() {}

CFont* CXqGraphicInterface::Init() {
    XTRY
        m_Quad.Allocate(6, 4, kScreenFVF);
        // The corners are numbered top left, top right, bottom left, bottom right; the two
        // triangles 0-1-2 and 2-1-3 share the edge 1-2.
        const WORD pattern[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i) m_Quad.pIndexData[i] = pattern[i];
        for (int i = 0; i < 4; ++i) reinterpret_cast<SScreenVertex*>(m_Quad.Vertex(i))->rhw = 0.1f;
        // Restore runs Init as well, so a font chosen with SetFont gives way to the small font
        // there.
        m_pFont = g_pFontSmall;
        return m_pFont;
    XCATCH("CXqGraphicInterface::Init")
}

void CXqGraphicInterface::GetScreenSize(int* width, int* height) {
    if (width) *width = graph.m_iScreenWidth;
    if (height) *height = graph.m_iScreenHeight;
}

void CXqGraphicInterface::Draw(SMeshBuffer& quad, int kind, CTexture* texture) {
    if (!g_pModelManager || !g_pTexShaderManager) return;
    GetScreenBatch().Draw(kind, texture, nullptr, reinterpret_cast<const SScreenVertex*>(quad.VertexAt(quad.iFirstVertex)),
                          quad.iVertexCount, quad.pIndexData + quad.iFirstIndex, quad.iIndexCount, true);
}

void CXqGraphicInterface::FillRect(const RECT& r, DWORD colour) {
    XTRY
        if (!m_Quad.pVertexData) Init();
        // Direct3D 8 puts pixel centres on whole coordinates. With the half pixel shift a
        // rectangle from 10 to 20 spans 9.5 to 19.5 and covers pixels 10 to 19, which keeps the
        // far edge exclusive.
        const float xs[2] = {static_cast<float>(r.left) - 0.5f, static_cast<float>(r.right) - 0.5f};
        const float ys[2] = {static_cast<float>(r.top) - 0.5f, static_cast<float>(r.bottom) - 0.5f};
        for (int i = 0; i < 4; ++i) {
            auto* v = reinterpret_cast<SScreenVertex*>(m_Quad.Vertex(i));
            // The low bit of i picks left or right, the high bit top or bottom: corner 2 is xs[0],
            // ys[1], the bottom left.
            v->x = xs[i % 2];
            v->y = ys[i / 2];
            v->z = 0.0f;
            v->rhw = 0.1f;
        }
        m_Quad.iVertexCount = 4;
        m_Quad.iIndexCount = 6;
        // This is the same setting SetColor writes, so the fill colour stays in force as the tint
        // after the rectangle is drawn.
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(colour, 3);
        Draw(m_Quad, SHADER_FACTOR, nullptr);
    XCATCH("CXqGraphicInterface::FillRect")
}

void CXqGraphicInterface::DrawImage(SNameID& id, const RECT& dest, const RECT& source, int kind) {
    XTRY
        if (!g_pTextureManager || !g_pModelManager) return;
        CTexture* texture = g_pTextureManager->GetTexture(id);
        if (!texture || texture->m_iWidth <= 0 || texture->m_iHeight <= 0) return;
        POINT size{texture->m_iWidth, texture->m_iHeight};
        SMeshBuffer& quad = g_pModelManager->MakeScreenQuadEx(dest, false, size, &source);
        Draw(quad, kind == -1 ? SHADER_ALPHA_EFFECT_FACTOR : kind, texture);
    XCATCH("CXqGraphicInterface::DrawImage")
}

void CXqGraphicInterface::DrawImageFlip(SNameID& id, const RECT& dest, const POINT& size, const RECT& source, int kind) {
    XTRY
        if (!g_pTextureManager || !g_pModelManager) return;
        CTexture* texture = g_pTextureManager->GetTexture(id);
        if (!texture) return;
        // The sign of size.x only selects mirroring here; the size itself comes from the caller,
        // not from the texture as in DrawImage.
        SMeshBuffer& quad = g_pModelManager->MakeScreenQuadEx(dest, size.x < 0, size, &source);
        Draw(quad, kind == -1 ? SHADER_ALPHA_EFFECT_FACTOR : kind, texture);
    XCATCH("CXqGraphicInterface::DrawImageFlip")
}

void CXqGraphicInterface::SetAlpha(float alpha) {
    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    // An alpha of 0.5 gives 127.5, cut to 127, so the factor becomes 0x7FFFFFFF. The colour part
    // is set to white, which drops a tint set earlier with SetColor.
    SetColor(0x00FFFFFFu | (static_cast<DWORD>(alpha * 255.0f) << 24));
}

void CXqGraphicInterface::SetColor(DWORD colour) {
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(colour, 3);
}

CFont* CXqGraphicInterface::SetFont(SNameID& id) {
    XTRY
        CFont* font = g_pFontManager ? g_pFontManager->GetFont(id) : nullptr;
        if (!font) return nullptr;
        m_pFont = font;
        return font;
    XCATCH("CXqGraphicInterface::SetFont()")
}

void CXqGraphicInterface::DrawText(const char* text, int x, int y, DWORD colour) {
    if (m_pFont) m_pFont->RenderText(text, static_cast<float>(x), static_cast<float>(y), colour);
}

void CXqGraphicInterface::DrawTextScaled(const char* text, int x, int y, DWORD colour, float scale) {
    if (m_pFont) m_pFont->RenderTextScaled(text, static_cast<float>(x), static_cast<float>(y), colour, scale);
}

int CXqGraphicInterface::TextWidth(const char* text) { return m_pFont ? m_pFont->GetTextWidth(text) : 0; }

int CXqGraphicInterface::TextHeight() {
    XTRY
        return m_pFont ? m_pFont->GetLineHeight(1.0f) : 0;
    XCATCH("CXqGraphicInterface::TextHeight()")
}

void CXqGraphicInterface::SetClipRect(const RECT& r) {
    if (!graph.m_lpDevice || r.right <= r.left || r.bottom <= r.top) return;
    // Draws still held were issued under the old clip area and must reach the device before the
    // viewport changes.
    FlushHeldDraws();
    D3DVIEWPORT8 vp{static_cast<DWORD>(std::max<LONG>(0, r.left)), static_cast<DWORD>(std::max<LONG>(0, r.top)),
                    static_cast<DWORD>(r.right - r.left), static_cast<DWORD>(r.bottom - r.top), 0.0f, 1.0f};
    graph.m_lpDevice->SetViewport(&vp);
}

void CXqGraphicInterface::ResetClipRect() {
    if (!graph.m_lpDevice) return;
    FlushHeldDraws();
    D3DVIEWPORT8 vp{0, 0, static_cast<DWORD>(graph.m_iScreenWidth), static_cast<DWORD>(graph.m_iScreenHeight), 0.0f, 1.0f};
    graph.m_lpDevice->SetViewport(&vp);
}
