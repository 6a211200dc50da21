#pragma once
// CScreenBatch: the 2D interface's screen quads (pre-transformed, two texture sets) held back
// while an overlay pass runs and sent together: quads of one kind, texture pair and fog setting
// that follow each other reach the device as one draw. Anything else that draws, changes the
// texture factor or switches targets flushes them first (graphics' FlushHeldDraws), so the
// picture is the one the quads make drawn one by one, in the same order.
#include <vector>

#include "resources/ModelManager.h"

class CTexture;

// A quad as it was taken: its screen bounds and the texture it reads first (null none).
struct SScreenPiece {
    float left, top, right, bottom;
    const CTexture* texture;
};

class CScreenBatch {
public:
    static constexpr int kMaxVertices = 4096;
    static constexpr int kMaxIndices = 6144;

    CScreenBatch();
    ~CScreenBatch();
    CScreenBatch(const CScreenBatch&) = delete;
    CScreenBatch& operator=(const CScreenBatch&) = delete;

    // Between Begin and End (they nest) quads are held; outside they are drawn at once. End of
    // the outermost scope draws what is held.
    void Begin();
    void End();
    bool Holding() const { return m_iDepth > 0 && m_bHold; }
    // Off: every quad is its own draw, scopes or not (the benchmarks' side by side).
    void SetHold(bool hold) {
        Flush();
        m_bHold = hold;
    }

    // Triangles over `vertexCount` vertices: `indexCount` indices into them. fogOff: drawn
    // with the device's fog switched off. Kinds with programs are never held (their constants
    // change outside the factor): the held quads go first, then they are drawn at once.
    void Draw(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
              const WORD* indices, int indexCount, bool fogOff);
    // One piece drawn only over the clips (target pixels), leaving out pixels it cannot change.
    // A screen rectangle is cut to each clip, its texture coordinates carried along, and the
    // cuts are held as quads are; any other piece is drawn once under each clip with the
    // device's scissor, each its own draw. No clips: nothing is drawn.
    void DrawClipped(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                     const WORD* indices, int indexCount, bool fogOff, const std::vector<RECT>& clips);
    // Sends what is held as one draw.
    void Flush();

    // Quads (4 vertices each) taken and draws sent since the last ResetCounts.
    int Pieces() const { return m_iPieces; }
    int Draws() const { return m_iDraws; }
    void ResetCounts() { m_iPieces = m_iDraws = 0; }
    // When set, every quad taken is appended as a piece (the benchmarks' plain-GL floor).
    std::vector<SScreenPiece>* m_pRecord = nullptr;

private:
    void Send(int kind, CTexture* first, CTexture* second, bool fogOff);
    void Record(const SScreenVertex* vertices, int vertexCount, CTexture* first);
    bool Usable(const SScreenVertex* vertices, int vertexCount, const WORD* indices, int indexCount) const;
    // Whether quads of this kind are held now (kinds with programs never are).
    bool HeldKind(int kind) const;
    // Holds the triangles, after what is held when they can join it, else alone.
    void Join(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
              const WORD* indices, int indexCount, bool fogOff);
    void Hold(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
              const WORD* indices, int indexCount, bool fogOff);

    SMeshBuffer m_Held;
    int m_iDepth = 0;
    bool m_bHold = true;
    int m_iKind = -1;
    CTexture* m_pFirst = nullptr;
    CTexture* m_pSecond = nullptr;
    bool m_bFogOff = false;
    int m_iPieces = 0;
    int m_iDraws = 0;
};

CScreenBatch& GetScreenBatch();

// Holds the screen batch for a scope.
class CScreenBatchScope {
public:
    CScreenBatchScope() { GetScreenBatch().Begin(); }
    ~CScreenBatchScope() { GetScreenBatch().End(); }
    CScreenBatchScope(const CScreenBatchScope&) = delete;
    CScreenBatchScope& operator=(const CScreenBatchScope&) = delete;
};
