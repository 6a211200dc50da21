// The cockpit's drawing routines: each reads `info` (filled by FillInfo, or made up by a test)
// and the cockpit's own fields, and draws through the cockpit's graphic interface.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/ObjectList.h"
#include "physics/IPhysEngine.h"
#include "objects/ObjectManager.h"
#include "objects/track/Bonus.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MechEqp.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "presentation/Renderer.h"
#include "resources/ComplexObject.h"
#include "resources/GraphicInterface.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "resources/ScreenBatch.h"
#include "resources/TextureManager.h"
#include "scene/ColorOps.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "script/TextDB.h"
#include "ui/widgets/ModelView.h"

namespace {

// The cockpit's switches are compared with 1 where they are read, so a stored value other than 1
// counts as off; ForsageStartPercent is the one used as a number.
int CockpitOption(const char* key) { return g_OptionsManager.GetInt(key, "CONFIG"); }

// Falls back to the key itself when there is no text database, no entry or an empty buffer
// pointer, so a missing translation shows up on the screen as its key.
CXAnsiString DbName(const char* key) {
    CXAnsiString text;
    ITextDB* db = GetTextDB();
    if (!db || !db->GetName(SNameID(key), text) || !text.GetBuffer()) text = key;
    return text;
}

// Writes one four-float vector to pixel shader constant 0, with the alpha in its first and last
// components. Without a device it does nothing.
void CockpitPixelConstant(float a) {
    if (!graph.m_lpDevice) return;
    const float v[4] = {a, 0, 0, a};
    graph.m_lpDevice->SetPixelShaderConstant(0, v, 1);
}

// Sets the same alpha in two places, the texture factor and pixel constant 0, so the two cannot
// disagree. DrawArc calls this itself unless told to keep the colour; a caller wanting a tint of
// its own calls it first.
void Factor(DWORD colour) {
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(colour, 1);
    CockpitPixelConstant(static_cast<float>(colour >> 24) / 255.0f);
}

float EngineClock() { return static_cast<float>(g_FrameTimer.GetTime()); }

// The Value of a bonus record (0 when the bonus table does not hold it).
float BonusValue(const SNameID& id) {
    IMainManager* mm = g_WorldLinks.pMainManager;
    SNameID name("Bonus"), key = id;
    CObjectManager* bonuses = mm ? mm->FindManager(&name) : nullptr;
    const auto* r = bonuses ? static_cast<const SBonusRecord*>(bonuses->FindRecord(key)) : nullptr;
    return r ? r->Value : 0.0f;
}

// The render kind of a loaded model's part (its load is requested while it is missing).
void SetPartKind(SNameID& model, int part, int kind) {
    CComplexObject* object = g_pModelManager ? g_pModelManager->GetModel(model) : nullptr;
    // The part type is tested before the cast, because a part of another type is not a CModel. A
    // part number past the end is ignored, so callers need not know how many parts a model has.
    if (object && part < object->GetPartCount() && object->GetPartType(part) == PART_MODEL)
        static_cast<CModel*>(object->GetPart(part))->m_iShader = kind;
}

// What a draw of its own costs llvmpipe, in pixels of an arc's program (the strips' trade-off).
constexpr int kArcDrawPixels = 1500;

// Row by row, the span of atlas piece (u, v, w, h) holding a texel with alpha, widened by one
// texel each way (a filter at one texel a pixel may reach a neighbour). Only a full-size
// A8R8G8B8 atlas is read; false leaves the arc whole.
bool ReadLitRows(IDirect3DTexture8* t, int u, int v, int w, int h, std::vector<cockpit::SRowSpan>& rows) {
    // These sizes match the divisors DrawArc uses for its atlas coordinates. An atlas of another
    // size would put the piece on other texels, so the spans read here would be wrong for it.
    constexpr int kAtlasW = 512, kAtlasH = 1024;
    D3DSURFACE_DESC desc{};
    if (!t || w <= 0 || h <= 0 || u < 0 || v < 0 || u + w > kAtlasW || v + h > kAtlasH) return false;
    // Level 0 must be exactly 512 x 1024 with four bytes a texel, since the loops below step by
    // four bytes and read the alpha directly.
    if (FAILED(t->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 || desc.Width != kAtlasW || desc.Height != kAtlasH)
        return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
    // Texel rows v - 1 .. v + h, each its span over columns u - 1 .. u + w.
    std::vector<cockpit::SRowSpan> texelRows(static_cast<std::size_t>(h) + 2, cockpit::SRowSpan{0, 0});
    // Row r of the piece is stored at index r + 1, which leaves room for the neighbour rows above
    // and below. Neighbour rows outside the atlas keep the empty span {0, 0}.
    for (int r = -1; r <= h; ++r) {
        if (v + r < 0 || v + r >= kAtlasH) continue;
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(v + r) * locked.Pitch;
        cockpit::SRowSpan& span = texelRows[static_cast<std::size_t>(r + 1)];
        // Starts inverted, first above last, so the first lit texel sets both ends and a row
        // without one still reads as empty.
        span = {w + 1, -1};
        // The column range is cut so that u + c stays inside the atlas. Alpha is byte 3 of each
        // little-endian A8R8G8B8 texel.
        for (int c = std::max(-1, -u); c <= w && u + c < kAtlasW; ++c)
            if (row[static_cast<std::size_t>(u + c) * 4 + 3] != 0) span.first = std::min(span.first, c), span.last = c + 1;
    }
    t->UnlockRect(0);
    rows.assign(static_cast<std::size_t>(h), cockpit::SRowSpan{0, 0});
    // Output row r joins stored rows r to r + 2, which are the piece's rows r - 1 to r + 1. A
    // single lit texel at column 10 of row 5 therefore lights rows 4, 5 and 6.
    for (int r = 0; r < h; ++r) {
        int first = w + 1, last = -1;
        for (int k = r; k <= r + 2; ++k) {
            const cockpit::SRowSpan& s = texelRows[static_cast<std::size_t>(k)];
            if (s.first < s.last) first = std::min(first, s.first), last = std::max(last, s.last);
        }
        // Widens by one texel and cuts to the piece: the lit texel at column 10 has span {10, 11}
        // and becomes {9, 12}. A texel just outside at column w still lights the last column. Rows
        // with nothing lit stay {0, 0}, a form DrawArc relies on.
        if (first < last) rows[static_cast<std::size_t>(r)] = {std::max(0, first - 1), std::min(w, last + 1)};
    }
    return true;
}

// Where a square A8R8G8B8 mask may show alpha, per level-0 texel: texels with alpha, and the
// level-0 texels under level-1 texels with alpha, widened by three texels (wrapping round the
// edges) for the filter of the two levels and the step from pixel to texel. Empty when it
// cannot be read.
std::vector<std::uint8_t> ReadMaskCover(IDirect3DTexture8* t, int& side) {
    constexpr int kReach = 3;
    D3DSURFACE_DESC desc{};
    if (!t || FAILED(t->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 || desc.Width != desc.Height ||
        desc.Width < 4 || desc.Width > 4096)
        return {};
    const int n = static_cast<int>(desc.Width);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * n, 0);
    // Adding n before the remainder keeps the index in range for coordinates down to -n.
    auto mark = [&](int x, int y) { raw[static_cast<std::size_t>((y + n) % n) * n + static_cast<std::size_t>((x + n) % n)] = 1; };
    for (UINT level = 0; level < 2 && level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC d{};
        D3DLOCKED_RECT locked{};
        // A level that cannot be read gives up the whole cover instead of returning half of it,
        // since missing marks would cut away pixels that should show. The previous level is
        // already unlocked at this point.
        if (FAILED(t->GetLevelDesc(level, &d)) || d.Format != D3DFMT_A8R8G8B8) return {};
        if (FAILED(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return {};
        // How many level-0 texels one texel of this level spans: 1 at level 0 and 2 at level 1 of
        // an even-sized mask. Level-1 texel (3, 5) then marks columns 6 to 7 of rows 10 to 11.
        const int f = n / static_cast<int>(d.Width);
        for (int y = 0; y < static_cast<int>(d.Height); ++y) {
            const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            for (int x = 0; x < static_cast<int>(d.Width); ++x)
                if (row[static_cast<std::size_t>(x) * 4 + 3] != 0)
                    for (int j = 0; j < f; ++j)
                        for (int i = 0; i < f; ++i) mark(x * f + i, y * f + j);
        }
        t->UnlockRect(level);
    }
    // Spreading along rows into one buffer and then along columns into another turns a mark into a
    // 7 x 7 square with far fewer writes than filling the square directly. Separate buffers keep
    // fresh marks from being spread again.
    std::vector<std::uint8_t> rows(raw.size(), 0), lit(raw.size(), 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (raw[static_cast<std::size_t>(y) * n + x])
                for (int d = -kReach; d <= kReach; ++d) rows[static_cast<std::size_t>(y) * n + static_cast<std::size_t>((x + d + n) % n)] = 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (rows[static_cast<std::size_t>(y) * n + x])
                for (int d = -kReach; d <= kReach; ++d) lit[static_cast<std::size_t>((y + d + n) % n) * n + static_cast<std::size_t>(x)] = 1;
    // Set on success alone; the caller takes a side of 0 whenever the returned list is empty.
    side = n;
    return lit;
}

}  // namespace

// Keeps the cover of one mask and reads it again when the texture pointer changes. A mask that
// cannot be read is remembered as well, with side 0, so it is not locked again for every arc.
const CCockpit::SMaskCover& CCockpit::MaskCover(CTexture* mask) {
    const void* texture = mask->m_lpTexture;
    if (m_MaskCover.texture != texture) {
        int side = 0;
        std::vector<std::uint8_t> lit = ReadMaskCover(mask->m_lpTexture, side);
        // Braced initialisation runs left to right, so lit.empty() is evaluated before lit is
        // moved from. Keep that order.
        m_MaskCover = SMaskCover{texture, lit.empty() ? 0 : side, std::move(lit)};
    }
    return m_MaskCover;
}

// Finds the cached clip for this texture and piece, or builds and stores one. The reference points
// into m_ArcClips, so the next call may invalidate it; DrawArc uses it up before asking for
// another.
const CCockpit::SArcClip& CCockpit::ArcClip(CTexture* atlas, int u, int v, int w, int h) {
    const void* texture = atlas->m_lpTexture;
    for (const SArcClip& c : m_ArcClips)
        if (c.texture == texture && c.u == u && c.v == v && c.w == w && c.h == h) return c;
    // A reloaded atlas leaves entries behind: they go while the cache stays small.
    if (m_ArcClips.size() >= 16) m_ArcClips.clear();
    // Starts as unreadable and is stored even if the read fails, so a failed read is not tried
    // again for each draw. The two dials use two arc pieces each, which makes four entries per
    // atlas texture.
    SArcClip clip{texture, u, v, w, h, false, {}, {}};
    if (ReadLitRows(atlas->m_lpTexture, u, v, w, h, clip.rows)) {
        clip.readable = true;
        // The piece is drawn at one texel a pixel, so spans in atlas texels serve directly as
        // panel pixels.
        clip.strips = cockpit::CoverSpans(clip.rows, kArcDrawPixels);
    }
    m_ArcClips.push_back(std::move(clip));
    return m_ArcClips.back();
}

// The interface takes the source in texels: the piece is as large as its destination.
void CCockpit::Piece(int u, int v, const RECT& dest) {
    // A mirrored destination, with right below left, has a negative extent; the absolute value
    // keeps the source rectangle the right way round.
    const int w = std::abs(dest.right - dest.left), h = std::abs(dest.bottom - dest.top);
    graphic->DrawImage(atlasId, dest, RECT{u, v, u + w, v + h}, -1);
}

// Draws one quad with two sets of texture coordinates: the first lays the atlas piece over the
// panel, the second turns the dial mask about (px, py) by an angle taken from k. The mask decides
// how much of the arc shows. With keepColour the factor already set is used and alpha is ignored.
void CCockpit::DrawArc(int u, int v, const RECT& panel, float px, float py, float r, float k, int side, float alpha,
                       bool keepColour) {
    // The alpha goes into the top byte over white: 0.5 gives 127, so the factor is 0x7FFFFFFF.
    if (!keepColour) Factor(static_cast<DWORD>(static_cast<int>(alpha * 255.0f)) << 24 | 0xFFFFFFu);
    CTexture* atlas = g_pTextureManager ? g_pTextureManager->GetTexture(atlasId) : nullptr;
    CTexture* mask = g_pTextureManager ? g_pTextureManager->GetTexture(maskId) : nullptr;
    if (!atlas || !mask || !g_pModelManager || !g_pTexShaderManager) return;
    // The clamp matters because callers bound k only from above: a negative ratio would otherwise
    // turn the mask past its empty position.
    const float t = cockpit::ArcAngle(std::clamp(k, 0.0f, 1.0f), side);
    const float pw = static_cast<float>(panel.right - panel.left), ph = static_cast<float>(panel.bottom - panel.top);
    SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(panel, nullptr, false);
    for (int i = 0; i < 4; ++i) {
        // Vertices run top left, top right, bottom left, bottom right, which is why i % 2 picks
        // the side and i / 2 the row.
        auto* vx = reinterpret_cast<SScreenVertex*>(quad.Vertex(i));
        const float x = i % 2 ? pw : 0.0f, y = i / 2 ? ph : 0.0f;
        // Texels to 0..1 coordinates of the 512 x 1024 atlas: for the piece at u = 132, the right
        // edge of a 128-pixel panel lands at 260 / 512.
        vx->u0 = (static_cast<float>(u) + x) / 512.0f;
        vx->v0 = (static_cast<float>(v) + y) / 1024.0f;
        cockpit::ArcMaskUV(x, y, px, py, t, r, vx->u1, vx->v1);
    }
    const auto* vertices = reinterpret_cast<const SScreenVertex*>(quad.VertexAt(0));
    // Most of the panel is clear: the arc is drawn only over the atlas rows' lit spans.
    const SArcClip* clip = clipArcs ? &ArcClip(atlas, u, v, static_cast<int>(pw), static_cast<int>(ph)) : nullptr;
    // Without usable spans the quad is drawn whole. The clipping below is a saving in pixels and
    // is not meant to change the picture.
    if (!clip || !clip->readable) {
        GetScreenBatch().Draw(SHADER_TEX2MASK_FACTORBLEND, atlas, mask, vertices, 4, quad.pIndexData, 6, false);
        return;
    }
    // Each strip shrinks further to the pixels whose mask texels may reveal them, while the
    // mask's filter reads its first two levels only (a texel step under 1.4 a pixel, turned).
    const SMaskCover& cover = MaskCover(mask);
    const int n = cover.side;
    // Mask texels per panel pixel. A 256-texel mask gives about 1.13 at radius 113 and 0.85 at
    // radius 150; a 512-texel one gives about 2.27 at radius 113, above the limit, so its strips
    // are not shrunk.
    const float scale = 0.5f / r * static_cast<float>(n);
    // Also guards the lookup below: with side 0 the cover is empty, and indexing it or taking a
    // remainder by n would be invalid.
    const bool masked = n > 0 && scale < 1.4f;
    // The pivot maps to the middle of the mask. The extra half texel turns a position into an
    // index counted from texel centres, 127.5 for a side of 256.
    const float c = std::cos(t) * scale, sn = std::sin(t) * scale, half = 0.5f * static_cast<float>(n) - 0.5f;
    // Repeats the mask turn of the vertices for one panel pixel and looks the resulting texel up
    // in the cover. It must stay in step with the mask coordinates set above, or visible pixels
    // would be clipped.
    auto revealed = [&](int x, int y) {
        // The half pixel moves the test to the pixel's centre.
        const float dx = static_cast<float>(x) + 0.5f - px, dy = static_cast<float>(y) + 0.5f - py;
        // Texel coordinates stay far above -4096: the offset turns the cast into a floor.
        const int tu = static_cast<int>(half + dx * c + dy * sn + 4096.0f) - 4096, tv = static_cast<int>(half + dy * c - dx * sn + 4096.0f) - 4096;
        const auto at = [&](int a, int b) { return cover.lit[static_cast<std::size_t>(b) * static_cast<std::size_t>(n) + static_cast<std::size_t>(a)] != 0; };
        // A negative coordinate becomes a huge unsigned value, so one comparison checks both ends
        // of the range.
        if (static_cast<unsigned>(tu) < static_cast<unsigned>(n) && static_cast<unsigned>(tv) < static_cast<unsigned>(n)) return at(tu, tv);
        // Outside the mask: either addressing, wrapped round or held at the edge.
        return at(((tu % n) + n) % n, ((tv % n) + n) % n) || at(std::clamp(tu, 0, n - 1), std::clamp(tv, 0, n - 1));
    };
    std::vector<RECT> clips;
    clips.reserve(clip->strips.size());
    for (const RECT& s : clip->strips) {
        RECT lit = s;
        if (masked) {
            // Starts as an inside-out rectangle that grows around what is found. Strip {10, 0, 60,
            // 20} starts as {60, 20, 10, 0}; one revealed pixel at (30, 5) makes it {30, 5, 31,
            // 6}.
            lit = RECT{s.right, s.bottom, s.left, s.top};
            for (LONG y = s.top; y < s.bottom; ++y) {
                const cockpit::SRowSpan& span = clip->rows[static_cast<std::size_t>(y)];
                // The row's first and last revealed pixels, each looked for from its own end.
                int first = span.first;
                while (first < span.last && !revealed(first, static_cast<int>(y))) ++first;
                // Covers both a row with no revealed pixel and an unlit row, whose span is {0, 0}.
                // An inverted empty span would get past this equality test.
                if (first == span.last) continue;
                int last = span.last - 1;
                while (last > first && !revealed(last, static_cast<int>(y))) --last;
                // Takes the union over the strip's rows, so pixels between two revealed runs stay
                // inside; the result may be too large but leaves out no revealed pixel.
                lit = RECT{std::min<LONG>(lit.left, first), std::min(lit.top, y), std::max<LONG>(lit.right, last + 1), std::max(lit.bottom, y + 1)};
            }
            // Still inside out: no pixel of this strip is revealed, so it adds no clip rectangle.
            if (lit.left >= lit.right) continue;
        }
        // Moves from panel to screen pixels. On a screen lower than 269 pixels the panel's top is
        // negative, so coordinates are held at 0.
        clips.push_back(RECT{std::max<LONG>(0, panel.left + lit.left), std::max<LONG>(0, panel.top + lit.top),
                             std::max<LONG>(0, panel.left + lit.right), std::max<LONG>(0, panel.top + lit.bottom)});
    }
    // All strips share the one quad with its full texture coordinates; the rectangles merely limit
    // where it is painted, so the strips need no coordinates of their own.
    GetScreenBatch().DrawClipped(SHADER_TEX2MASK_FACTORBLEND, atlas, mask, vertices, 4, quad.pIndexData, 6, false, clips);
}

bool CCockpit::ModelLoaded(SNameID& model) { return g_pModelManager && g_pModelManager->GetModel(model) != nullptr; }

// Draws the whole display for a frame. The guards come before FillInfo, so nothing is drawn or
// advanced without a player glider, a graphic interface or both textures. Several routines also
// move state forward by the frame time, so a second call in one frame would run the animations and
// message timers twice.
void CCockpit::DrawKokpit() {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    if (!world || !world->GetPlayerGlider() || !graphic) return;
    if (!g_pTextureManager || !g_pTextureManager->GetTexture(atlasId) || !g_pTextureManager->GetTexture(maskId)) return;
    // Must come before the drawing routines, which take speed, ratios, standings and angles from
    // info.
    FillInfo();
    // The pieces and texts go to the device in runs of one texture and tint.
    CScreenBatchScope batch;
    DrawRacingCursor();
    DrawRacingTarget();
    DrawRacingTablo();
    DrawRacingMap();
    DrawRacingSpeed();
    DrawRacingHP();
    DrawCockpitBonus();
    // The same flag decides whether the arrow is drawn and whether the message lines start below
    // it, so the two cannot disagree.
    const bool arrow = race.stage == 1 && CockpitOption("DrawArrow") == 1;
    if (arrow) DrawCockpitPointer();
    DrawRacingMessages(arrow);
    if (g_EngineOptions.bShowObjInfo) DrawObjectInfo();
    XCATCH("Cockpit::DrawKokpit")
}

// Shows the messages without the rest of the display. It does not refresh info, so the wrong-way
// test uses the angles left there, and it ages the messages just as DrawKokpit does.
void CCockpit::DrawMessages() {
    CScreenBatchScope batch;
    if (graphic) DrawRacingMessages();
}

// Draws the dial frame and speed number, the speed and afterburner arcs, then the small model. It
// also runs the ready signal of the afterburner, which depends on this being called each frame.
void CCockpit::DrawRacingSpeed() {
    XTRY
    const int W = ScreenW(), H = ScreenH();
    const RECT panel{W - 129, H - 269, W - 1, H - 1};
    graphic->SetAlpha(1.0f);
    Piece(2, 284, panel);
    graphic->SetFont(fontBig);
    char text[32];
    // Shows the speed divided by 3.6 and cut to a whole number: 400 reads 111.
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(info.speed * 0.2777778f));
    graphic->DrawText(text, W - 80, H - graphic->TextHeight() - 4, 0xFFFFFFFF);
    // A maximum of 0 leaves the arc empty instead of dividing by zero, and a speed above the
    // maximum holds it full.
    const float speedK = info.maxSpeed > 0.0f ? std::min(info.speed / info.maxSpeed, 1.0f) : 0.0f;
    DrawArc(132, 284, panel, 123, 123, 113, speedK, -1, 1.0f, false);
    const float threshold = cockpit::AfterburnerThreshold(CockpitOption("ForsageStartPercent"));
    // The charge must fall to the threshold before the signal can sound again. With a threshold of
    // 0.25, a charge of 0.2 arms it; on reaching 0.3 with the burner off, the sound plays once and
    // disarms. If the burner is still running the signal stays armed and waits.
    if (info.afterburner <= threshold) {
        afterburnerArmed = true;
    } else if (afterburnerArmed && !info.afterburnerRunning) {
        SNameID ready("SND_C_AFTERBURNER_READY");
        if (g_pSoundManager) g_pSoundManager->Play2D(ready, false);
        afterburnerArmed = false;
        // Restarts the flash clock. The field starts at 1, past the flash's half second, so no
        // flash shows before the first signal.
        afterburnerFlash = 0.0f;
    }
    if (afterburnerFlash < 0.5f) {
        // Red whose alpha climbs from 0 to full in half a second: 0.25 s in, it is 127. The arc is
        // then drawn with keepColour, since DrawArc would otherwise put white over this tint.
        Factor(0x00FF0000u | static_cast<DWORD>(static_cast<int>(2.0f * std::fabs(afterburnerFlash) * 255.0f)) << 24);
        DrawArc(262, 284, panel, 123, 123, 150, std::min(info.afterburner, 1.0f), -1, 1.0f, true);
        afterburnerFlash += FrameTime();
    } else {
        DrawArc(262, 284, panel, 123, 123, 150, std::min(info.afterburner, 1.0f), -1, 1.0f, false);
    }
    if (ModelLoaded(speedModel)) {
        // A running angle: it grows by twice the spin rate per second, and stands still while the
        // model is not loaded.
        dialSpin += 2.0f * FrameTime() * info.spinRate;
        // A slow engine hides the dial's first part (a model part only: others keep their kind).
        CComplexObject* dial = g_pModelManager->GetModel(speedModel);
        // The hidden type has to be accepted too, because the next line switches between the two;
        // otherwise a part once hidden would never come back.
        if (dial && dial->GetPartCount() > 0 && (dial->GetPartType(0) == PART_MODEL || dial->GetPartType(0) == PART_HIDDEN_MODEL))
            dial->PartRecord(0).iType = info.spinRate <= 1.0f ? PART_HIDDEN_MODEL : PART_MODEL;
        // The fourth part turns with the model clock: its speed makes the angle dialSpin now.
        float speed = 0.0f;
        // The speed is worked out anew each frame because the model clock moves on while the
        // wanted angle is dialSpin. If no usable speed comes back, the part keeps its last one.
        if (dial && dial->GetPartCount() > 3 && dial->GetPartType(3) == PART_MODEL &&
            cockpit::DialRotationSpeed(dialSpin, GetModelClock(), speed))
            static_cast<CModel*>(dial->GetPart(3))->m_fRotationSpeed = speed;
        UIRenderObject(speedModel, -static_cast<float>(M_PI) / 8.0f, RECT{W - 50, H - 190, W - 1, H - 90}, false,
                       0xFFFFFFFF, 1.0f, 0.0f, true, 1.1f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, true);
    }
    XCATCH("CCockpit::DrawRacingSpeed")
}

// Draws the left dial with its percentage, the lives, the weapon column, the two health arcs and
// the turning damage model. The model's turning, its swell and the decay of pendingDamage all
// advance here by the frame time.
void CCockpit::DrawRacingHP() {
    XTRY
    const int W = ScreenW(), H = ScreenH();
    const RECT panel{0, H - 269, 128, H - 1};
    graphic->SetAlpha(1.0f);
    Piece(0, 0, panel);
    graphic->SetFont(fontBig);
    char text[32];
    // The extra half keeps whole percentages from being cut down by rounding: 0.57 gives 57.285
    // and reads 57. A full ratio still reads 100.
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(info.totalRatio * 100.5f));
    graphic->DrawText(text, 80 - graphic->TextWidth(text), H - graphic->TextHeight() - 4, 0xFFFFFFFF);
    Piece(399, 408, RECT{180, H - 60, 254, H - 5});
    Piece(476, 220, RECT{244, H - 43, 263, H - 25});
    int lives = 0;
    // Bounded by the list as well as by racerCount, since a made-up info may set one without the
    // other. Without a player entry the display shows 0 lives.
    for (int i = 0; i < info.racerCount && i < static_cast<int>(info.racers.size()); ++i)
        if (info.racers[static_cast<std::size_t>(i)].isPlayer) lives = info.racers[static_cast<std::size_t>(i)].lives;
    std::snprintf(text, sizeof(text), "%d", lives);
    graphic->DrawText(text, 265, H - 52, 0xFFFFFFFF);
    // In the last two seconds before weapons are allowed, the panel is on in every other quarter
    // second: 1.9 s gives 7, odd, so it shows; 1.6 s gives 6, so it is hidden.
    const bool shown = race.weaponsAllowed ||
                       (race.weaponsIn < 2.0f && static_cast<int>(4.0f * race.weaponsIn) % 2 == 1);
    if (shown) {
        int drawn = 0;
        for (int i = 0; i < 4; ++i) {
            const SCockpitWeapon& w = info.weapons[i];
            // The first slot is listed even when empty, the others only with a count. Counts 0, 5,
            // 0, 2 put slots 0, 1 and 3 at H - 60, H - 120 and H - 180, with no gap for the
            // skipped one.
            if (w.count == 0 && i != 0) continue;
            const int x = W - 290, y = H - 60 - 60 * drawn;
            ++drawn;
            const int index = cockpit::WeaponIconIndex(i, w.icon);
            graphic->SetAlpha(w.ready ? 1.0f : 0.5f);
            const int v = cockpit::WeaponIconV(index);
            // A slot without an icon position still gets its small sign and its count.
            if (v >= 0) Piece(399, v, RECT{x, y, x + 74, y + 55});
            Piece(476, 220, RECT{x + 72, y + 25, x + 91, y + 43});
            std::snprintf(text, sizeof(text), "%d", w.count);
            graphic->DrawText(text, x + 93, y + 16, (w.ready ? 0xFF000000u : 0x7F000000u) | 0xFFFFFFu);
        }
    }
    graphic->SetAlpha(1.0f);
    // The arc for the total goes first and the hull's arc is laid over it, so what sticks out
    // beyond the second is the shield's share. With a total of 0.8 and a shield part of 0.3 the
    // second arc stops at 0.5.
    DrawArc(130, 0, panel, 5, 128, 150, std::min(info.totalRatio, 1.0f), 1, 1.0f, true);
    float a = 1.0f;
    if (info.lowHull) a = cockpit::LowHullAlpha(EngineClock());
    DrawArc(260, 0, panel, 0, 128, 150, std::min(info.totalRatio - info.shieldPart, 1.0f), 1, a, false);
    const RECT model{0, H - 185, 45, H - 95};
    // The wander takes the cockpit's own generator: drawing never moves the game's CRandom.
    const int n = GetEffectRandom(EEffectStream::Cockpit).Rand10000();
    const float dt = FrameTime();
    // The random number varies the pace of the phase: n = 5000 gives 0.4 of the frame time, and a
    // value above 8333 would move the phase backwards.
    modelPhase += (1.0f - 0.00012f * static_cast<float>(n)) * dt;
    // Yaw advances by |sin| and pitch by |cos| of the phase, each halved, so the combined turning
    // speed stays at 0.5 radians a second while its direction wanders. Neither angle ever
    // decreases at a positive frame time.
    modelYaw += dt * std::fabs(std::sin(modelPhase)) * 0.5f;
    // The square root of 1 - sin² is |cos|; the max guards against a tiny negative from rounding,
    // which would give NaN.
    modelPitch += dt * std::sqrt(std::max(0.0f, 1.0f - std::sin(modelPhase) * std::sin(modelPhase))) * 0.5f;
    SNameID* chosen = info.hullRatio > 0.99f   ? &shieldModel
                      : info.hullRatio > 0.75f ? &shieldModel1
                      : info.hullRatio > 0.5f  ? &shieldModel2
                      : info.hullRatio > 0.25f ? &shieldModel3
                                               : &shieldModel;
    // Points at one of the cockpit's own fields, so it stays valid as long as the cockpit does.
    damageModel = chosen;
    if (g_pModelManager) {
        g_pModelManager->SetUseValue(shieldFxModel, 61.0f);
        g_pModelManager->SetUseValue(*chosen, 65.0f);
    }
    // Set again on each draw, so a model that has just been loaded or just been chosen gets the
    // right kind the first time it is there.
    SetPartKind(*chosen, 0, SHADER_ALPHA_EFFECT_FACTOR_ADD);
    SetPartKind(*chosen, 1, SHADER_ALPHA_EFFECT_FACTOR_ADD);
    float s = 1.0f;
    if (pendingDamage != 0.0f) {
        // Divides by about 100 for each second passed, independent of the frame rate: a damage of
        // 50 is down to 5 after half a second and below 1 after about 0.85 s.
        pendingDamage /= std::pow((std::fabs(pendingDamage) * 1e-10f + 1.0f) * 100.0f, dt);
        damagePhase += 4.0f * dt;
        const float k = std::min(0.1f * pendingDamage, 1.0f);
        // The swell beats with |sin| of a phase that starts at 0, so it grows smoothly from 1. A
        // pending damage of 10 or more allows the full factor of 3; at 5 the peak is 2.
        s = 2.0f * k * std::fabs(std::sin(damagePhase)) + 1.0f;
        // The decay alone would never reach zero, so a remainder below 1 is dropped. That ends the
        // swell, and a negative amount goes at once too.
        if (pendingDamage < 1.0f) pendingDamage = 0.0f;
    }
    if (pendingDamage == 0.0f) {
        damagePhase = 0.0f;
        s = 1.0f;
    }
    damageSwell = s;
    // Falls as the swell rises: 1 at rest, 0.5 at a swell of 1.5, and 0 from 2 upwards.
    const float g = std::max(2.0f - s, 0.0f);
    UIRenderObject(*chosen, modelYaw, model, false, 0xFFFFFFFF, 1.0f, modelPitch, true, -1.1f, 0.1f, 0.0f, s, g, g, true);
    // The glow fades faster than the shield: a full shield gives 1, half gives 0.0625, and at a
    // ratio of about 0.45 or less it is gone.
    const float glow = std::max(info.shieldRatio * info.shieldRatio * 1.25f - 0.25f, 0.0f);
    // Takes the same angles, rectangle and swell as the damage model, so that the two turn and
    // grow together.
    UIRenderObject(shieldFxModel, modelYaw, model, false,
                   static_cast<DWORD>(static_cast<int>(std::min(glow, 1.0f) * 255.0f)) << 24 | 0xFFFFFFu, 1.0f,
                   modelPitch, true, -1.1f, 0.0f, 0.0f, s, g, g, false);
    XCATCH("CCockpit::DrawRacingHP")
}

// With DrawEnemyList on, draws one row per racer and the race time beneath; otherwise just the
// player's place over the number of racers, and nothing while the place is below 1.
void CCockpit::DrawRacingTablo() {
    XTRY
    char text[64];
    if (CockpitOption("DrawEnemyList") == 1) {
        graphic->SetFont(fontCockpit);
        const CXAnsiString killed = DbName("COCKPIT_MECH_KILLED");
        const CXAnsiString left = DbName("COCKPIT_MECH_LEFT");
        const int rows = std::min<int>(info.racerCount, static_cast<int>(info.racers.size()));
        for (int i = 0; i < rows; ++i) {
            const SCockpitRacer& r = info.racers[static_cast<std::size_t>(i)];
            // Rows hold places 1-9: a tenth racer has no row (nor a digit).
            if (r.place < 1 || r.place > kRows) continue;
            // A finished racer shows its own progress value; one still racing shows the difference
            // from the player's.
            const float v = r.finished ? r.progress : r.progress - info.ownProgress;
            // Having left is tested before having no lives, so a racer for whom both hold is shown
            // as left.
            if (r.left)
                std::snprintf(text, sizeof(text), "%s", left.GetBuffer() ? left.GetBuffer() : "");
            else if (r.lives < 1)
                std::snprintf(text, sizeof(text), "%s", killed.GetBuffer() ? killed.GetBuffer() : "");
            else
                FormatRaceTime(text, sizeof(text), !r.finished, v);
            const DWORD colour = cockpit::StandingsColour(r, info.place);
            // The row follows from the place, not from the position in the list, so racers need
            // not be sorted. Place 1 lands at y = 9 and place 9 at 153, just above the bar at 166.
            const int y = 1 - 10 + r.place * 18;
            // The player's own row has no time while racing, since the difference from oneself is
            // always zero. Once finished or gone, the row gets its text like the others.
            if (!(r.isPlayer && !r.finished && !r.left)) graphic->DrawText(text, 225 - graphic->TextWidth(text), y, colour);
            // One character holds the place, which works because places outside 1 to 9 were
            // skipped above.
            std::snprintf(text, sizeof(text), "%c %s", static_cast<char>('0' + r.place),
                          r.name.GetBuffer() ? r.name.GetBuffer() : "");
            graphic->DrawText(text, 9, y, colour);
        }
        graphic->SetAlpha(1.0f);
        Piece(201, 555, RECT{1, 166, 99, 195});
        Piece(261, 555, RECT{99, 166, 239, 195});
        graphic->SetFont(fontSmall);
        FormatRaceTime(text, sizeof(text), false, info.raceTime);
        graphic->DrawText(text, 206 - graphic->TextWidth(text), 168, 0xFFFFFFFF);
    } else if (info.place >= 1) {
        graphic->SetFont(fontCockpit);
        const CXAnsiString place = DbName("COCKPIT_PLACE");
        const char* p = place.GetBuffer() ? place.GetBuffer() : "";
        // Centres the text in a 192-pixel column at the left edge; the lap display mirrors this at
        // the right.
        graphic->DrawText(p, (192 - graphic->TextWidth(p)) / 2, 10, 0xFFFFFFFF);
        graphic->SetFont(fontBig);
        std::snprintf(text, sizeof(text), "%d/%d", info.place, info.racerCount);
        graphic->DrawText(text, (192 - graphic->TextWidth(text)) / 2, 40, 0xFFFFFFFF);
    }
    XCATCH("CCockpit::DrawRacingTablo")
}

// With DrawMap on, draws the radar and the lap bar below it, otherwise the lap count as large
// text. Without a radar the frame and the laps are still drawn.
void CCockpit::DrawRacingMap() {
    XTRY
    const int W = ScreenW();
    char text[64];
    const CXAnsiString lapName = DbName("COCKPIT_LAP");
    const char* lap = lapName.GetBuffer() ? lapName.GetBuffer() : "";
    if (CockpitOption("DrawMap") == 1) {
        CRadar* radar = m_pRadar ? m_pRadar : GetRadar();
        const RECT r{W - 193, 1, W - 1, 166};
        if (radar) {
            // The map goes first, so the objects lie on top of it.
            radar->RenderMap(r);
            radar->RenderObjects(r);
        }
        graphic->SetAlpha(1.0f);
        Piece(1, 555, RECT{W - 199, 166, W - 1, 196});
        graphic->SetFont(fontCockpit);
        std::snprintf(text, sizeof(text), "%d", info.lap);
        graphic->DrawText(text, W - 166, 170, 0xFFFFFFFF);
        // Measured before text is overwritten, so that the total and the lap word follow directly
        // after the current lap, however many digits it has.
        const int width = graphic->TextWidth(text);
        std::snprintf(text, sizeof(text), "/%d %s", info.laps, lap);
        graphic->DrawText(text, W - 166 + width, 170, 0xFFFFFFFF);
    } else {
        graphic->SetFont(fontCockpit);
        // Centres in the rightmost 192 pixels: a text 100 wide starts at W - 146 and ends at W -
        // 46, leaving 46 on both sides.
        graphic->DrawText(lap, W - (graphic->TextWidth(lap) + 192) / 2, 10, 0xFFFFFFFF);
        graphic->SetFont(fontBig);
        std::snprintf(text, sizeof(text), "%d/%d", info.lap, info.laps);
        graphic->DrawText(text, W - (graphic->TextWidth(text) + 192) / 2, 40, 0xFFFFFFFF);
    }
    XCATCH("CCockpit::DrawRacingMap")
}

// Finds up to three nearest opponents in view, then marks each with its name and, by option, a
// hull gauge, fainter the farther it ranks. Everything is worked out anew from the world in each
// call.
void CCockpit::DrawRacingTarget() {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
    if (!player) return;
    const int W = ScreenW(), H = ScreenH();
    struct SKept {
        CMech* mech;
        CGliderObj* glider;
        float distance;
    };
    SKept kept[3];
    int count = 0;
    std::vector<CMech*>& mechs = world->GetMechs();
    // Starts at 1, so the first mech in the list never gets a marker.
    for (std::size_t i = 1; i < mechs.size(); ++i) {
        CMech* m = mechs[i];
        auto* g = m ? dynamic_cast<CGliderObj*>(m->Object()) : nullptr;
        if (!g || m->destroyed || !g->exists || g->stopped || g->dead) continue;
        D3DXVECTOR3 c;
        g_RenderCamera.TransformByViewProj(c, g->GetPosition());
        // Compares before dividing by z, which also drops points behind the camera. The 2 % margin
        // keeps a glider just past the edge: at z = 10 an x of 10.1 passes, 10.3 does not. Written
        // as a negated test so that NaN is rejected too.
        if (!(c.z >= 0.0f && std::fabs(c.x) <= 1.02f * c.z && std::fabs(c.y) <= 1.02f * c.z)) continue;
        const D3DXVECTOR3 d = g->GetPosition() - player->GetPosition();
        // The squared distance is enough for ranking and saves a square root.
        const float dist = d.x * d.x + d.y * d.y + d.z * d.z;
        int at = count;
        while (at > 0 && kept[at - 1].distance > dist) --at;
        if (at >= 3) continue;
        // Insertion into a sorted list of three: with 4, 9 and 16 kept, a new 6 goes to index 1, 9
        // moves to index 2 and 16 drops off. Starting at min(count, 2) keeps the shift inside the
        // array.
        for (int k = std::min(count, 2); k > at; --k) kept[k] = kept[k - 1];
        kept[at] = SKept{m, g, dist};
        count = std::min(count + 1, 3);
    }
    static const float alphas[3] = {1.0f, 0.66f, 0.33f};
    graphic->SetFont(fontSmall);
    // Names already drawn: a farther glider's name that would cover one steps up above it, so
    // gliders side by side on the screen keep names that read.
    RECT drawn[3];
    int drawnCount = 0;
    for (int k = 0; k < count; ++k) {
        CGliderObj* g = kept[k].glider;
        CMechEqp* e = kept[k].mech->GetMechEqp();
        // A glider skipped here still holds its rank: no fourth one moves up, and the others keep
        // their alpha.
        if (g->dead || (e && e->IsItemActive())) continue;
        D3DXVECTOR3 c;
        g_RenderCamera.TransformByViewProj(c, g->GetPosition());
        // Avoids a division by zero for a glider level with the camera; the test after it stops
        // NaN or infinity, whose conversion to int is undefined.
        if (std::fabs(c.z) < 0.001f) c.z = 0.001f;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) continue;
        // Maps -1..1 to the screen width: on an 800-pixel screen, x / z = 0.5 gives 600. The next
        // line does the same with y turned over, as screen rows count downwards.
        const int sx = static_cast<int>((c.x / c.z + 1.0f) * static_cast<float>(W / 2));
        const int sy = static_cast<int>(static_cast<float>(H / 2) - static_cast<float>(H / 2) * c.y / c.z);
        const float alpha = alphas[k];
        if (CockpitOption("DrawEnemyStatus") == 1 && e) {
            const float h = e->GetHull(0);
            // The colour runs from red at an empty hull through yellow at half to green at full;
            // both halves meet at yellow.
            DWORD colour = h > 0.5f ? LerpColorOpaque(0xFFFF00, 0x00FF00, 2.0f * (h - 0.5f))
                                    : LerpColorOpaque(0xFF0000, 0xFFFF00, 2.0f * h);
            colour = (colour & 0xFFFFFFu) | static_cast<DWORD>(static_cast<int>(alpha * 255.0f)) << 24;
            graphic->SetAlpha(alpha);
            Piece(475, 327, RECT{sx - 11, sy - 80, sx + 10, sy});
            const int n = static_cast<int>(h * 15.0f);
            graphic->SetColor(colour);
            // Shows the lowest n rows of the gauge picture with the bottom edge fixed, so the bar
            // grows upwards: half a hull gives n = 7 of 15 rows. Piece takes its height from the
            // destination, so the two rectangles move together.
            Piece(475, 259 - n, RECT{sx - 11, sy - 61 - n, sx + 10, sy - 61});
        }
        const char* name = kept[k].mech->displayName.GetText();
        if (!name || !*name) name = kept[k].mech->name.GetText();
        const int width = graphic->TextWidth(name), height = std::max(graphic->TextHeight(), 1);
        RECT label{sx - width / 2, sy - 100, sx - width / 2 + width, sy - 100 + height};
        // Each move goes up by one line height and 2 pixels, and all names already drawn are then
        // checked again, since the new position may touch another. A label at 100 to 110 against
        // one at 95 to 105 moves to 88, still touches, and ends at 76. The counter bounds the
        // loop.
        for (int moved = 0; moved <= drawnCount; ++moved) {
            bool covers = false;
            for (int d = 0; d < drawnCount && !covers; ++d)
                covers = label.left < drawn[d].right && drawn[d].left < label.right && label.top < drawn[d].bottom &&
                         drawn[d].top < label.bottom;
            if (!covers) break;
            label.top -= height + 2;
            label.bottom -= height + 2;
        }
        // Stores the final position after any moves, so later names avoid where this one really
        // stands.
        drawn[drawnCount++] = label;
        // Names are drawn at half the marker's strength: alpha 128, 84 and 42 for the three ranks.
        graphic->DrawText(name, label.left, label.top, 0x00FF00u | static_cast<DWORD>(static_cast<int>(alpha * 128.0f)) << 24);
        if (g_EngineOptions.bDrawStrength && e) {
            const DWORD a = static_cast<DWORD>(static_cast<int>(alpha * 127.5f)) << 24;
            char text[64];
            std::snprintf(text, sizeof(text), "%d", kept[k].mech->lives);
            graphic->DrawText(text, sx - graphic->TextWidth(text) / 2, sy - 140, 0xFF1493u | a);
            std::snprintf(text, sizeof(text), "%3.f/%3.f", e->GetShield(1) + e->GetHull(1), e->GetShield(2) + e->GetHull(2));
            graphic->DrawText(text, sx - graphic->TextWidth(text) / 2, sy - 120, 0xFF0000u | a);
        }
    }
    // Puts the alpha back to full, so the dimming of the last marker does not carry over to what
    // is drawn next.
    graphic->SetAlpha(1.0f);
    XCATCH("CCockpit::DrawRacingTarget")
}

// Lists the player's running timed effects from the bottom upwards, 60 pixels apart, each with its
// icon and whole seconds left.
void CCockpit::DrawCockpitBonus() {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* g = world ? world->GetPlayerGlider() : nullptr;
    CMech* m = g ? g->GetMech() : nullptr;
    CMechEqp* e = m ? m->GetMechEqp() : nullptr;
    if (!e) return;
    graphic->SetFont(fontSmall);
    int y = ScreenH() - 120;
    const int x = 180;
    static const int iconV[] = {353, 298, 243, 188, 683, 738};
    // Bounded by the array size too, so a count above it cannot read past the effects.
    for (int i = 0; i < e->effectCount && i < CMechEqp::kMaxEffects; ++i) {
        const STimedEffect& b = e->effects[i];
        const float left = b.timeLeft;
        graphic->SetAlpha(cockpit::BonusAlpha(left));
        const int icon = cockpit::BonusIcon(b.kind, BonusValue(b.bonus));
        // An effect without an icon still shows its seconds and takes up its row. The icon index
        // must stay within the six entries of iconV.
        if (icon >= 0) Piece(399, iconV[icon], RECT{x, y, x + 74, y + 55});
        char text[32];
        std::snprintf(text, sizeof(text), ":%d", static_cast<int>(left));
        graphic->DrawText(text, x + 62, y + 20, 0xFFFFFFFF);
        y -= 60;
    }
    graphic->SetAlpha(1.0f);
    XCATCH("CCockpit::DrawCockpitBonus")
}

// Eases a frame of four corner pieces towards the player's target, or back to a resting frame at
// the screen's centre when there is none. The frame's position is kept between calls in
// frameCorner0 and frameCorner1.
void CCockpit::DrawRacingCursor() {
    XTRY
    const int W = ScreenW(), H = ScreenH();
    float cx = static_cast<float>(W / 2), cy = static_cast<float>(H / 2);
    // The resting half sizes: 800 x 600 gives 100 both ways, a square. Small screens stop at 73.
    float hx = static_cast<float>(std::max(W / 8, 73)), hy = static_cast<float>(std::max((4 * H / 3) / 8, 73));
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    auto* g = world ? dynamic_cast<CGliderObj*>(world->GetPlayerGlider()) : nullptr;
    if (g && g->target) {
        const D3DXVECTOR3 p = g->target->GetPosition();
        D3DXVECTOR3 c;
        g_RenderCamera.TransformByViewProj(c, p);
        if (std::fabs(c.z) < 0.001f) c.z = 0.001f;
        const float ux = (c.x / c.z + 1.0f) * static_cast<float>(W / 2);
        const float uy = static_cast<float>(H / 2) - static_cast<float>(H / 2) * c.y / c.z;
        const D3DXVECTOR3 R = g_RenderCamera.right, U = g_RenderCamera.up;
        const float r = g->target->radius;
        D3DXVECTOR3 c2;
        // Projects a second point, one radius to the right and up as the camera sees it; its
        // distance from the projected centre gives the half sizes on the screen.
        g_RenderCamera.TransformByViewProj(c2, p + (R + U) * r);
        if (std::fabs(c2.z) < 0.001f) c2.z = 0.001f;
        const float x2 = (c2.x / c2.z + 1.0f) * static_cast<float>(W / 2);
        const float y2 = static_cast<float>(H / 2) - static_cast<float>(H / 2) * c2.y / c2.z;
        // If any coordinate is not finite, the resting frame stays the goal; a NaN stored in the
        // corners would never leave them again.
        if (std::isfinite(ux) && std::isfinite(uy) && std::isfinite(x2) && std::isfinite(y2)) {
            cx = std::trunc(ux);
            cy = std::trunc(uy);
            // A corner piece is 27 pixels wide, so a half size of at least 27 keeps opposite
            // corners of the goal from overlapping.
            hx = std::max(std::fabs(std::trunc(x2 - ux)), 27.0f);
            hy = std::max(std::fabs(std::trunc(y2 - uy)), 27.0f);
        }
    }
    const D3DXVECTOR3 t0(cx - hx, cy - hy, 0.0f), t1(cx + hx, cy + hy, 0.0f);
    // The share of the remaining distance that is kept: a tenth after half a second, a hundredth
    // after one. Because it is a power of the frame time, two short frames move the frame as far
    // as one long one.
    const float keep = 1.0f / std::pow(100.0f, FrameTime());
    frameCorner0 = t0 + (frameCorner0 - t0) * keep;
    frameCorner1 = t1 + (frameCorner1 - t1) * keep;
    const int ex = static_cast<int>((frameCorner1.x - frameCorner0.x) * 0.5f);
    const int ey = static_cast<int>((frameCorner1.y - frameCorner0.y) * 0.5f);
    const int mx = static_cast<int>((frameCorner1.x + frameCorner0.x) * 0.5f);
    const int my = static_cast<int>((frameCorner1.y + frameCorner0.y) * 0.5f);
    static const int signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    graphic->SetAlpha(1.0f);
    for (const auto& s : signs) {
        // A sign of -1 starts at the far edge and runs back, giving a mirrored rectangle: with mx
        // = 400 and ex = 100 it spans 500 to 473. One corner picture thus serves all four.
        const int left = mx - s[0] * ex, top = my - s[1] * ey;
        graphic->DrawImage(atlasId, RECT{left, top, left + 27 * s[0], top + 27 * s[1]}, RECT{474, 189, 474 + 27, 189 + 27},
                           SHADER_ALPHA_EFFECT_NOLIGHT);
    }
    XCATCH("CCockpit::DrawRacingCursor")
}

// Draws the course arrow and plays the wrong-way sound. It reads wrongWayTime as the last
// DrawRacingMessages left it, since DrawKokpit draws the messages afterwards.
void CCockpit::DrawCockpitPointer() {
    XTRY
    const int W = ScreenW(), H = ScreenH();
    SNameID wrong("SND_C_WRONGWAY");
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    // The sound starts after one second, before the written warning at two, and repeats as soon as
    // it has ended. It plays only in the camera modes that look from the glider.
    if (g_pSoundManager && !g_pSoundManager->IsPlayingResource(wrong) && world && world->GetPlayerGlider() &&
        IsGliderCameraMode(race.cameraMode) && wrongWayTime > 1.0f)
        g_pSoundManager->Play2D(wrong, false);
    // The top scales with a 768-line screen while the arrow stays 192 pixels. DrawRacingMessages
    // repeats this sum to find the arrow's lower edge, so the two must change together.
    const int left = (W - 192) / 2, top = H * 80 / 768;
    SetPartKind(arrowModel, 0, SHADER_ALPHA_EFFECT_FACTOR);
    UIRenderObject(arrowModel, info.farAngle, RECT{left, top, left + 192, top + 192}, false,
                   cockpit::ArrowColour(info.farAngle), 1.25f, 0.0f, false, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, true);
    XCATCH("CCockpit::DrawCockpitPointer")
}

// Prints four object counts by category and five figures from the physics engine. Whatever source
// is absent leaves its numbers at 0.
void CCockpit::DrawObjectInfo() {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IObjectList* list = world ? world->GetObjectList() : nullptr;
    int counts[4] = {0, 0, 0, 0};
    const char* categories[4] = {"Celestial", "Missile", "Splinter", "Explosions"};
    for (int i = 0; i < 4 && list; ++i) counts[i] = list->GetObjectCount(SNameID(categories[i]), SNameID("ALL_OBJECT"));
    int stats[5] = {0, 0, 0, 0, 0};
    if (IPhysEngine* phys = world ? world->GetPhysEngine() : nullptr) phys->GetStat(&stats[0], &stats[1], &stats[2], &stats[3], &stats[4]);
    char text[512];
    // The nine labels pair by order with the four counts and then the five statistics, so a change
    // in one list needs the same change in the other.
    std::snprintf(text, sizeof(text),
                  "\xCA\xEE\xEB-\xE2\xEE \xED\xE5\xE1\xEE\xE6\xE8\xF2\xE5\xEB\xE5\xE9: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xF1\xED\xE0\xF0\xFF\xE4\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xEE\xF1\xEA\xEE\xEB\xEA\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xE2\xE7\xF0\xFB\xE2\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xF4\xE8\xE7.\xEE\xE1\xFA\xE5\xEA\xF2\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xE4\xE8\xED.\xEE\xE1\xFA\xE5\xEA\xF2\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xEA\xE8\xED.\xEE\xE1\xFA\xE5\xEA\xF2\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xF0\xEE\xE2: %d\n"
                  "\xCA\xEE\xEB-\xE2\xEE \xE0\xEA\xF2.\xEE\xE1\xFA\xE5\xEA\xF2\xEE\xE2: %d",
                  counts[0], counts[1], counts[2], counts[3], stats[0], stats[1], stats[2], stats[3], stats[4]);
    SNameID tiny("tiny");
    graphic->SetFont(tiny);
    graphic->DrawText(text, 20, 200, 0xFFF8F8FF);
    XCATCH("CCockpit::DrawObjectInfo")
}

// Updates the wrong-way timer, draws either one blinking notice or the message list, and drops an
// expired message. The timers run here, so messages age only in calls that draw them.
void CCockpit::DrawRacingMessages(bool underArrow) {
    XTRY
    const int W = ScreenW(), H = ScreenH();
    graphic->SetFont(fontBig);
    // The arrow's model reaches below the first line's top: the lines would cover it.
    const int y0 = std::max(H * 100 / 768 + 96, underArrow ? H * 80 / 768 + 192 : 0);
    const float limit = 0.45f * static_cast<float>(M_PI);
    const float dt = FrameTime();
    // The limit is 81 degrees. If either angle is within it the timer resets, so the time counts
    // only while both the near and the far course point away.
    if ((info.nearAngle > -limit && info.nearAngle < limit) || (info.farAngle > -limit && info.farAngle < limit))
        wrongWayTime = 0.0f;
    else
        wrongWayTime += dt;
    // Pause wins over the wrong-way warning. While either shows, the message list is neither drawn
    // nor aged, so its lines continue afterwards where they stopped.
    const char* blink = race.paused ? "COCKPIT_PAUSE" : wrongWayTime > 2.0f ? "COCKPIT_WRONGWAY" : nullptr;
    if (blink) {
        // The fraction of twice the clock, so the colour runs through its change two times a
        // second.
        const float t = 2.0f * static_cast<float>(g_FrameTimer.GetTime()), f = t - std::trunc(t);
        const DWORD colour = LerpColor(0xFFFFFFFF, race.paused ? 0xFFFF8000 : 0xFFF00000, 1.0f - f, 1.0f);
        const CXAnsiString text = DbName(blink);
        const char* p = text.GetBuffer() ? text.GetBuffer() : "";
        graphic->DrawText(p, (W - graphic->TextWidth(p)) / 2, y0, colour);
    } else {
        float y = static_cast<float>(y0);
        // Runs from newest to oldest, so the latest message takes the top line and older ones move
        // down.
        for (int i = messageCount - 1; i >= 0; --i) {
            SCockpitMessage& m = messages[i];
            const float e = m.lifetime - m.remaining;
            const bool countdown = cockpit::IsCountdownLine(m.id.szID);
            const DWORD colour = countdown ? cockpit::CountdownColour(e, m.remaining) : cockpit::MessageColour(e, m.remaining);
            const float k = cockpit::MessageLineScale(m.id.szID);
            const float s = cockpit::MessageScale(e) * k;
            const char* p = m.text.GetBuffer() ? m.text.GetBuffer() : "";
            const int w = graphic->TextWidth(p);
            const int h = graphic->TextHeight();
            // Grows the line about its centre: a text 100 wide at scale 2 on an 800-pixel screen
            // starts at 300 rather than 350 and ends at 500.
            const int left = static_cast<int>(static_cast<float>((W - w) / 2) - static_cast<float>(w / 2) * (s - 1.0f));
            // Half the extra height is taken off for the whole scale and half of the lasting
            // enlargement k is added back. A double-size line whose MessageScale is 1 thus starts
            // exactly at y, and a passing swell spreads up and down alike.
            const int top = static_cast<int>(y - static_cast<float>(h) * (s - 1.0f) * 0.5f) +
                            static_cast<int>(static_cast<float>(h) * (k - 1.0f) * 0.5f);
            // The shadow goes first so the line covers it, and is left out while the line itself
            // is fully clear.
            if (countdown && (colour >> 24) != 0)
                graphic->DrawTextScaled(p, left + cockpit::kCountdownShadow, top + cockpit::kCountdownShadow,
                                        cockpit::CountdownShadow(colour), s);
            graphic->DrawTextScaled(p, left, top, colour, s);
            // Steps by the lasting size k, not by the momentary scale s, so the lines below do not
            // jump while this one swells.
            y += static_cast<float>(h) * k;
            m.remaining -= dt;
        }
    }
    // Looks at the oldest entry alone and removes at most one a call. Shifting the rest down keeps
    // the oldest at index 0, the order the drawing loop depends on.
    if (messageCount != 0 && messages[0].remaining < 0.0f) {
        for (int i = 1; i < messageCount; ++i) messages[i - 1] = messages[i];
        // Clears the vacated slot, so no old text stays behind the end of the list.
        messages[messageCount - 1] = SCockpitMessage();
        --messageCount;
    }
    XCATCH("CCockpit::DrawRacingMessages")
}
