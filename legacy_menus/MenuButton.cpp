/*
 * Draws the legacy menus' sprite buttons and scroll bars and turns the mouse on a bar into a
 * position. Except for the two tiled kinds, a button's sprite kind selects a row in LookupRow; the
 * row's rule lets ChooseState pick a cell from the button's flags, and Render draws it. A scroll
 * bar is a group of a thumb and up to two arrows, built by Init. PlaceThumb derives the thumb's
 * place from position and range, while Drag works the other way and reports through m_bChanged and
 * a command.
 */
#include "legacy_menus/MenuButton.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {

constexpr int kRenderKind = 19;
constexpr const char* kUI1 = "TEX_INT_UI1";
constexpr const char* kUII = "TEX_INT_UII";

// Own means the texture key held by the button itself; the other two name a fixed atlas.
enum EAtlas { Own, UI1, UII };
// How the state picks a sprite; see CMenuButton::ChooseState.
enum ERule { RuleNone, Rule1, Rule2, Rule3, Rule4, Rule5, Rule6, Rule7, RuleFixed };

// One kind's sprites. The cells hold corners without sizes, because the size is taken from the
// destination, and they are indexed by the numeric value of ESprite, so both orders have to stay
// the same.
struct SSpriteRow {
    EAtlas atlas;
    ERule rule;
    POINT cells[5];  // normal, hovered, disabled, checked, active; {-1,-1} means the normal one
    int mirror;      // 0 none, 1 left-right, 2 top-bottom (of the partner's sprites)
};

constexpr POINT S(int x, int y) { return POINT{x, y}; }
// Marks a state without a sprite of its own. Whoever reads a cell has to replace it with cells[0],
// as Render and LegacySpriteCell do; drawn as it stands it would address texel -1, -1.
constexpr POINT EQ = {-1, -1};

// The sprite of a kind, with the partner of a mirrored kind resolved.
bool LookupRow(int kind, SSpriteRow& row) {
    auto set = [&](EAtlas a, ERule r, POINT n, POINT h, POINT d, POINT c, POINT act) {
        // Resets mirror to 0, which is why the mirrored kinds set theirs after looking up the
        // partner.
        row = SSpriteRow{a, r, {n, h, d, c, act}, 0};
        return true;
    };
    // Column or row offsets of the sprite families, indexed by kind minus the family's first kind.
    // The range test at each use must not reach past the array; k70 serves three families, the
    // last of which uses three of its four entries.
    static constexpr int k37[] = {309, 335, 361};
    static constexpr int k53[] = {257, 283, 205, 231};
    static constexpr int k63[] = {153, 179, 75, 101, 127};
    static constexpr int k70[] = {836, 883, 930, 977};
    static constexpr int k74[] = {0, 80, 160};
    static constexpr int k77[] = {0, 39, 78, 117, 156};
    static constexpr int k82[] = {416, 441};
    static constexpr int k91[] = {736, 783};
    if (kind >= 1 && kind <= 13) {
        // Cells are 71 texels apart, so kind 3 starts at x 142. The checked state falls back to
        // the normal cell.
        const int x = 71 * (kind - 1);
        return set(UII, Rule1, S(x, 790), S(x, 908), S(x, 967), EQ, S(x, 849));
    }
    switch (kind) {
    case 20: return set(UII, Rule2, S(960, 880), S(924, 880), S(942, 880), S(992, 788), EQ);
    // The partner's row is copied whole, rule included, and only the flip is added, so a change to
    // kind 20 changes this one too.
    case 21: LookupRow(20, row), row.mirror = 2; return true;
    case 22: return set(Own, Rule6, S(803, 787), S(803, 764), EQ, EQ, EQ);
    case 23: LookupRow(22, row), row.mirror = 2; return true;
    case 26: return set(UII, Rule2, S(499, 226), S(482, 226), S(533, 226), S(516, 226), EQ);
    case 27: return set(UII, Rule2, S(941, 788), S(924, 788), S(975, 788), S(958, 788), EQ);
    case 28: LookupRow(29, row), row.mirror = 1; return true;
    case 29: return set(UII, Rule2, S(1000, 880), S(1000, 898), S(992, 844), S(992, 811), EQ);
    case 30: return set(UII, Rule4, S(217, 47), S(233, 47), EQ, S(249, 47), EQ);
    case 31: return set(UI1, Rule5, S(279, 1002), S(297, 1002), EQ, EQ, S(261, 1002));
    case 32: LookupRow(31, row), row.mirror = 2; return true;
    case 33: return set(UII, Rule2, S(960, 973), S(948, 973), S(936, 973), S(924, 973), EQ);
    case 34: return set(UII, Rule2, S(1008, 973), S(996, 973), S(984, 973), S(972, 973), EQ);
    case 35: return set(UII, Rule2, S(924, 961), S(924, 949), S(924, 937), S(924, 925), EQ);
    case 36: return set(UII, Rule2, S(965, 961), S(965, 949), S(965, 937), S(965, 925), EQ);
    case 40: return set(UII, Rule3, S(385, 225), S(385, 289), EQ, S(385, 353), EQ);
    case 45: return set(Own, Rule4, S(376, 743), S(376, 717), EQ, S(376, 769), EQ);
    case 46: return set(Own, Rule4, S(413, 743), S(413, 717), EQ, S(413, 769), EQ);
    case 57: return set(Own, RuleFixed, S(966, 2), EQ, EQ, EQ, EQ);
    case 58: return set(Own, RuleFixed, S(966, 22), EQ, EQ, EQ, EQ);
    case 59: return set(Own, RuleFixed, S(987, 1), EQ, EQ, EQ, EQ);
    case 60: return set(Own, RuleFixed, S(987, 22), EQ, EQ, EQ, EQ);
    case 61: return set(Own, RuleFixed, S(985, 45), EQ, EQ, EQ, EQ);
    case 62: return set(Own, Rule7, S(900, 47), EQ, EQ, EQ, S(884, 47));
    case 93: return set(UI1, Rule5, S(198, 881), S(198, 921), EQ, EQ, S(198, 901));
    case 94: return set(UI1, Rule5, S(239, 934), S(239, 908), EQ, EQ, S(239, 882));
    case 95: return set(UI1, Rule2, S(644, 999), S(739, 999), S(834, 999), S(929, 999), EQ);
    default: break;
    }
    // These families keep four states side by side and differ only in y: kind 38 takes k37[1], so
    // its normal cell is 0, 335 and its hovered one 96, 335.
    auto family = [&](int y) { return set(UII, Rule2, S(0, y), S(96, y), S(192, y), S(289, y), EQ); };
    if (kind >= 37 && kind <= 39) return family(k37[kind - 37]);
    if (kind >= 53 && kind <= 56) return family(k53[kind - 53]);
    if (kind >= 63 && kind <= 67) return family(k63[kind - 63]);
    if (kind >= 70 && kind <= 73) { const int x = k70[kind - 70]; return set(UI1, Rule5, S(x, 568), S(x, 594), EQ, EQ, S(x, 620)); }
    if (kind >= 74 && kind <= 76) { const int x = k74[kind - 74]; return set(UII, Rule5, S(x, 621), S(x, 604), EQ, EQ, S(x, 587)); }
    if (kind >= 77 && kind <= 81) { const int x = k77[kind - 77]; return set(UII, Rule5, S(x, 763), S(x, 738), EQ, EQ, S(x, 713)); }
    if (kind >= 82 && kind <= 83) { const int y = k82[kind - 82]; return set(UII, Rule5, S(262, y), S(332, y), EQ, EQ, S(402, y)); }
    if (kind >= 84 && kind <= 87) { const int x = k70[kind - 84]; return set(UI1, Rule5, S(x, 646), S(x, 672), EQ, EQ, S(x, 698)); }
    if (kind >= 88 && kind <= 90) { const int x = k70[kind - 88]; return set(UI1, Rule5, S(x, 803), S(x, 829), EQ, EQ, S(x, 855)); }
    if (kind >= 91 && kind <= 92) { const int x = k91[kind - 91]; return set(UI1, Rule5, S(x, 356), S(x, 382), EQ, EQ, S(x, 408)); }
    return false;
}


int Half(int v) { return v >> 1; }  // rounds down, also below zero

int RoundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Gives the source the size of the destination, so sprites are drawn one to one: a 7 by 7 corner
// at 692, 0 reads 692, 0, 699, 7. A larger destination therefore reaches into neighbouring sprites
// instead of stretching.
RECT LegacySpriteSource(int x, int y, const RECT& dest) {
    return RECT{x, y, x + (dest.right - dest.left), y + (dest.bottom - dest.top)};
}

// The flip is carried by swapped edges, so right minus left turns negative. Measure a rectangle
// before mirroring it; the two mirrors can be combined in either order.
RECT LegacyMirrorX(const RECT& source) { return RECT{source.right, source.top, source.left, source.bottom}; }

RECT LegacyMirrorY(const RECT& source) { return RECT{source.left, source.bottom, source.right, source.top}; }

void DrawLegacyDialogFrame(IGraphicInterface* g, const RECT& r, const SNameID& texture) {
    if (!g) return;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    SNameID tex = texture;
    const DWORD w = 0xFFFFFFFF;
    g->FillRect(RECT{L + 4, T + 13, L + 5, T + 27}, w);
    // The left line is broken between T + 27 and T + 154, where the side sprite is drawn last.
    g->FillRect(RECT{L + 4, T + 154, L + 5, B - 13}, w);
    g->FillRect(RECT{R - 5, T + 13, R - 4, B - 13}, w);
    // The horizontal lines have a fixed end at L + 408. They meet the right corners, which start
    // at R - 13, when the dialog is 421 wide.
    g->FillRect(RECT{L + 13, T + 4, L + 408, T + 5}, w);
    g->FillRect(RECT{L + 13, B - 5, L + 408, B - 4}, w);
    const RECT tl{L + 4, T + 4, L + 13, T + 13};
    const RECT src = LegacySpriteSource(831, 753, tl);
    g->DrawImage(tex, tl, src, 19);
    g->DrawImage(tex, RECT{L + 4, B - 13, L + 13, B - 4}, LegacyMirrorY(src), 19);
    g->DrawImage(tex, RECT{R - 13, B - 13, R - 4, B - 4}, LegacyMirrorY(LegacyMirrorX(src)), 19);
    g->DrawImage(tex, RECT{R - 13, T + 4, R - 4, T + 13}, LegacyMirrorX(src), 19);
    const RECT side{L + 3, T + 27, L + 9, T + 154};
    g->DrawImage(tex, side, LegacySpriteSource(1018, 743, side), 11);
}

// Gives other code the cell that Render would use. Either output may be null. A kind using the
// button's own texture reports an empty atlas name, and a mirrored kind reports its partner's cell
// without the flip.
bool LegacySpriteCell(int kind, CMenuButton::ESprite state, const char** atlas, POINT* texel) {
    SSpriteRow row{};
    if (kind == 0 || !LookupRow(kind, row)) return false;
    POINT cell = row.cells[static_cast<int>(state)];
    if (cell.x == -1 && cell.y == -1) cell = row.cells[0];
    if (atlas) *atlas = row.atlas == UI1 ? kUI1 : row.atlas == UII ? kUII : "";
    if (texel) *texel = cell;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CMenuButton

CMenuButton::CMenuButton() = default;
CMenuButton::~CMenuButton() = default;

void CMenuButton::SetTexture(const SNameID& key) {
    // The first key that is not empty stays; later calls are ignored. Render still replaces it for
    // kinds with a fixed atlas.
    if (m_TextureKey.IsEmpty()) m_TextureKey = key;
}

void CMenuButton::OnMouseLClick() {
    XTRY
    UISound(EUISoundRequest::Play, m_ClickSound);
    CButton::OnMouseLClick();
    XCATCH("CMenuButton::OnMouseLClick")
}

// Tests the flags in the order of the kind's rule, and the first match wins. Hover beats disabled
// wherever both are tested. Rules 2 and 3 ignore the check mark of a disabled button, while rule 4
// shows it: checked, disabled and not hovered, kind 26 looks disabled but kind 30 looks checked.
// The result may name a state without a cell; the caller handles that.
CMenuButton::ESprite CMenuButton::ChooseState() const {
    SSpriteRow row{};
    if (!LookupRow(m_iSpriteKind, row)) return ESprite::Normal;
    const bool hov = m_bHovered != 0, en = m_bEnabled != 0, chk = m_bChecked != 0;
    switch (row.rule) {
    case Rule1: return m_bActive ? ESprite::Active : hov ? ESprite::Hovered : !en ? ESprite::Disabled : ESprite::Normal;
    case Rule2: return chk && en ? ESprite::Checked : hov ? ESprite::Hovered : !en ? ESprite::Disabled : ESprite::Normal;
    case Rule3: return chk && en ? ESprite::Checked : hov ? ESprite::Hovered : ESprite::Normal;
    case Rule4: return chk ? ESprite::Checked : hov ? ESprite::Hovered : ESprite::Normal;
    case Rule5: return m_bActive ? ESprite::Active : hov ? ESprite::Hovered : ESprite::Normal;
    case Rule6: return hov ? ESprite::Hovered : ESprite::Normal;
    case Rule7: return m_bActive ? ESprite::Active : ESprite::Normal;
    default: return ESprite::Normal;
    }
}

void CMenuButton::DrawSprite(const char* atlas, int x, int y, const RECT& dest, int mirror) {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    RECT src = LegacySpriteSource(x, y, dest);
    if (mirror == 1) src = LegacyMirrorX(src);
    if (mirror == 2) src = LegacyMirrorY(src);
    // A null atlas means the button's own key.
    SNameID tex = atlas ? SNameID(atlas) : m_TextureKey;
    g->DrawImage(tex, dest, src, kRenderKind);
}

// Draws the raised tab behind an active button. It uses the graphic interface without a test, so
// it may be called only after Render has checked it. There is no bottom line, which leaves the tab
// open downwards.
void CMenuButton::DrawTabFrame() {
    IGraphicInterface* g = OwnerGraphic(this);
    const RECT& r = m_Rect;
    DrawSprite(kUI1, 670, 0, RECT{r.left, r.top, r.left + 22, r.top + 22}, 0);
    DrawSprite(kUI1, 670, 0, RECT{r.right - 22, r.top, r.right, r.top + 22}, 1);
    g->FillRect(RECT{r.left + 22, r.top, r.right - 22, r.top + 1}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.top + 22, r.left + 1, r.bottom}, 0xFFFFFFFF);
    g->FillRect(RECT{r.right - 1, r.top + 22, r.right, r.bottom}, 0xFFFFFFFF);
    // The two faint fills share no pixel, so the tint stays even; the 22-pixel corner squares are
    // left to the sprites.
    g->FillRect(RECT{r.left + 1, r.top + 22, r.right - 1, r.bottom}, 0x26FFFFFF);
    g->FillRect(RECT{r.left + 22, r.top, r.right - 22, r.top + 22}, 0x26FFFFFF);
}

void CMenuButton::DrawTiled(bool vertical) {
    const RECT& r = m_Rect;
    const int L = r.left, T = r.top;
    // Counts the 4-pixel middle tiles that fit beside a 3-pixel start cap and a 4-pixel end cap. A
    // thumb 50 long gets 43 / 4 = 10 tiles, and its end cap finishes at offset 48. The shortest
    // length SetThumbSize raises to, 11, still gets one tile.
    const int n = ((vertical ? r.bottom - r.top : r.right - r.left) - 7) / 4;
    if (vertical) {
        DrawSprite(kUII, 273, 3, RECT{L, T + 1, L + 17, T + 4}, 0);
        for (int i = 0; i < n; ++i) DrawSprite(kUII, 273, 7, RECT{L, T + 4 + 4 * i, L + 17, T + 8 + 4 * i}, 0);
        // A very short rectangle makes n negative; the end cap then follows the start cap directly
        // instead of moving in front of it.
        const int e = n > 0 ? n : 0;
        DrawSprite(kUII, 273, 42, RECT{L, T + 4 + 4 * e, L + 17, T + 8 + 4 * e}, 0);
    } else {
        DrawSprite(kUII, 229, 26, RECT{L + 1, T, L + 4, T + 17}, 0);
        for (int i = 0; i < n; ++i) DrawSprite(kUII, 232, 26, RECT{L + 4 + 4 * i, T, L + 8 + 4 * i, T + 17}, 0);
        const int e = n > 0 ? n : 0;
        DrawSprite(kUII, 268, 26, RECT{L + 4 + 4 * e, T, L + 8 + 4 * e, T + 17}, 0);
    }
}

void CMenuButton::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // Set here and again after the sprites, so a factor left by an earlier drawing does not tint
    // this button and none is passed on.
    g->SetAlpha(1.0f);
    const int kind = m_iSpriteKind;
    if (kind == 24 || kind == 25) {
        m_TextureKey.SetText(kUII);
        DrawTiled(kind == 24);
    } else {
        SSpriteRow row{};
        if (kind != 0 && LookupRow(kind, row)) {
            const char* atlas = row.atlas == UI1 ? kUI1 : row.atlas == UII ? kUII : nullptr;
            // Kinds with a fixed atlas overwrite the key, while the others keep the one given to
            // SetTexture.
            if (atlas) m_TextureKey.SetText(atlas);
            const ESprite state = ChooseState();
            POINT cell = row.cells[static_cast<int>(state)];
            if (cell.x == -1 && cell.y == -1) cell = row.cells[0];
            const RECT& r = m_Rect;
            if (kind == 62) {
                DrawSprite(nullptr, cell.x, cell.y, RECT{r.left, r.top, r.left + 14, r.top + 14}, 0);
                // This kind has two parts: a 14-pixel square that changes with the state and a
                // fixed sprite from 15 pixels on.
                DrawSprite(nullptr, 919, 49, RECT{r.left + 15, r.top + 1, r.right + 1, r.bottom + 1}, 0);
            } else if (kind >= 1 && kind <= 13) {
                if (state == ESprite::Active) {
                    DrawTabFrame();
                    // The frame's fills leave their colour in the texture factor.
                    g->SetAlpha(1.0f);
                }
                RECT dest = r;
                const int w = r.right - r.left, h = r.bottom - r.top;
                // A wider button shows its 70 by 56 picture centred: at 100 by 80 it is moved by
                // 15 and 12. When the button is lower than 56 the offset is negative, so a height
                // of 53 gives -2.
                if (w > 70) {
                    dest.left = r.left + Half(w - 70);
                    dest.top = r.top + Half(h - 56);
                    dest.right = dest.left + 70;
                    dest.bottom = dest.top + 56;
                }
                DrawSprite(atlas, cell.x, cell.y, dest, 0);
            } else {
                DrawSprite(atlas, cell.x, cell.y, r, row.mirror);
            }
        }
    }
    g->SetAlpha(1.0f);
    RenderToolTip();
    XCATCH("CMenuButton::Render")
}

// ---------------------------------------------------------------------------------------------
// CScrollControl

CScrollControl::CScrollControl() = default;

CScrollControl::~CScrollControl() {
    // Set for style 4, whose arrows are created but not added to the group. Arrows that were added
    // must not be deleted here.
    if (m_bOwnsArrows) {
        delete m_pFirst;
        delete m_pSecond;
    }
}

// Builds the parts for one layout. The rect is taken by value because style 0 replaces it, and the
// group is initialised before the styles narrow m_Rect to the track. Null arrow pointers are a
// normal result, so the other methods have to test them.
void CScrollControl::Init(RECT rect, int style, IUI* owner) {
    XTRY
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_bDragging = m_bChanged = m_bArmed = false;
    m_iLastNotified = 0;
    m_iStyle = style;
    if (style == 0) rect = RECT{19, H - 16, W + 20, H + 1};
    CGroupControl::Init(rect, owner);
    m_iArrowThickness = 17;
    m_iArrowLength = 22;
    m_pFirst = new CMenuButton();
    m_pSecond = new CMenuButton();
    m_pThumb = new CMenuButton();
    for (CMenuButton* b : {m_pFirst, m_pSecond, m_pThumb}) {
        b->SetSound(SNameID("SND_I_SCROLL"));
        UISound(EUISoundRequest::Load, b->m_ClickSound);
    }
    m_pThumb->Init(rect, "", 0, 0xF000);
    m_pFirst->Init(rect, "^", 0, 0xF000);
    m_pSecond->Init(rect, "V", 0, 0xF000);
    auto addArrow = [&](CMenuButton* b, int kind, RECT r) {
        b->SetKind(kind);
        b->SetToolTip("");
        AddControl(b);
        // Comes last, so these coordinates replace the whole-bar rect the button was initialised
        // with.
        b->SetRect(r);
    };
    RECT thumb{0, 0, 0, 0};
    switch (style) {
    case 0:
        delete m_pFirst;
        delete m_pSecond;
        // Cleared as well as deleted, because the later methods tell a bar without arrows by these
        // pointers.
        m_pFirst = m_pSecond = nullptr;
        m_pThumb->SetKind(25);
        thumb = RECT{19, H - 16, 30, H + 1};
        break;
    case 1:
        // Uses only the size of rect. At 300 by 200 the track is 283, 22, 300, 178, with the
        // arrows above and below it and outside m_Rect.
        m_Rect = RECT{W - 17, 22, W, H - 22};
        addArrow(m_pFirst, 20, RECT{W - 17, 0, W, 22});
        addArrow(m_pSecond, 21, RECT{W - 17, H - 22, W, H});
        m_pThumb->SetKind(24);
        thumb = RECT{W - 17, 22, W, 33};
        break;
    case 2:
        m_Rect = RECT{22, rect.top, W - 22, rect.bottom};
        addArrow(m_pFirst, 28, RECT{0, rect.bottom - 17, 22, rect.bottom});
        addArrow(m_pSecond, 29, RECT{W - 22, rect.bottom - 17, W, rect.bottom});
        m_pThumb->SetKind(25);
        thumb = RECT{22, rect.bottom - 17, 33, rect.bottom};
        break;
    case 4: {
        m_bOwnsArrows = true;
        m_pThumb->SetKind(30);
        // Centres the 15-pixel knob: a height of 40 puts it 12 below the top.
        const int top = rect.top + (H - 15) / 2;
        thumb = RECT{rect.left, top, rect.left + 15, top + 15};
        break;
    }
    default: break;
    }
    AddControl(m_pThumb);
    m_pThumb->SetRect(thumb);
    // With a range of 0 PlaceThumb does not move the thumb, so it keeps the rect just given.
    SetRange(0);
    SetPos(0);
    XCATCH("CScrollControl::Init")
}

void CScrollControl::SetEnabled(bool enabled) {
    // A disabled bar hides its thumb at once; the arrows follow in the next ProcessMessages.
    if (m_pThumb) m_pThumb->m_bVisible = enabled ? 1 : 0;
    m_bEnabled = enabled ? 1 : 0;
}

// Changes the thumb's far edge and leaves the near one in place, so PlaceThumb has to run
// afterwards to fit the new length to the position. Lengths from 0 to 10 are raised to 11.
void CScrollControl::SetThumbSize(int length) {
    if (!m_pThumb) return;
    if (static_cast<unsigned>(length) < 11u) length = 11;
    const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
    RECT& t = m_pThumb->m_Rect;
    if (h > w) {
        if (!m_pSecond || !m_pFirst) return;
        // The thumb stays 2 pixels shorter than the gap between the arrows: arrows ending at 22
        // and starting at 178 allow 154.
        const int limit = m_pSecond->m_Rect.top - m_pFirst->m_Rect.bottom - 2;
        t.bottom = t.top + std::min(length, limit);
    } else {
        // The parent test tells arrows that belong to the group from those of style 4, which exist
        // but have no place on the bar. Without usable arrows the bar's own width is the limit.
        const int limit = (m_pFirst && m_pFirst->m_pParent && m_pSecond)
                              ? m_pSecond->m_Rect.left - m_pFirst->m_Rect.right - 2
                              : w - 2;
        t.right = t.left + std::min(length, limit);
    }
}

void CScrollControl::SetPos(int n) {
    // A drag owns the position, so an owner that keeps copying its content's offset into the bar
    // cannot pull the thumb from under the mouse.
    if (m_bDragging || n == m_iPos) return;
    m_iPos = n;
    PlaceThumb();
}

void CScrollControl::SetRange(int n) {
    m_iRange = n;
    PlaceThumb();
}

int CScrollControl::GetPos() {
    // Clamped here as well, because PlaceThumb can return before its own clamp, with a range of 0
    // or while the thumb is held.
    if (m_iPos > m_iRange) m_iPos = m_iRange;
    return m_iPos;
}

// Reads and clears the drag flag, so one reader gets the change. Drag sends no further command
// until the flag has been taken, so an owner that never calls this hears of one drag step only.
bool CScrollControl::TakeChanged() {
    const bool was = m_bChanged;
    m_bChanged = false;
    return was;
}

// Turns position and range into the thumb's place, keeping its length. The position is raised to 0
// even when nothing is moved.
void CScrollControl::PlaceThumb() {
    if (m_iPos < 0) m_iPos = 0;
    // Also keeps the division below from meeting a zero range.
    if (m_iRange == 0 || !m_pThumb) return;
    // A thumb held by the mouse is placed by Drag.
    if (m_pOwner && m_pOwner->m_bCapture && m_pOwner->m_pHovered == m_pThumb) return;
    if (m_iPos > m_iRange) m_iPos = m_iRange;
    const int wb = m_Rect.right - m_Rect.left, hb = m_Rect.bottom - m_Rect.top;
    RECT& t = m_pThumb->m_Rect;
    const int tw = t.right - t.left, th = t.bottom - t.top;
    const float f = static_cast<float>(m_iPos) / static_cast<float>(m_iRange);
    // Position 150 of 600 on a track of 156 starting at 22, with a thumb of 50: 0.25 x 106 + 22 =
    // 48.5, rounded to 49. Kind 30 moves sideways whatever the bar's shape, and that branch cuts
    // the fraction off.
    if (hb >= wb && m_pThumb->GetKind() != 30) {
        t.top = RoundHalfAway(f * static_cast<float>(hb - th) + static_cast<float>(m_Rect.top));
        t.bottom = t.top + th;
    } else {
        t.left = static_cast<int>(f * static_cast<float>(wb - tw) + static_cast<float>(m_Rect.left));
        t.right = t.left + tw;
    }
}

void CScrollControl::Notify(std::uint32_t code) {
    // The parent comes first, and the owner is told only when there is none. The bar itself
    // travels as the parameter, so the receiver can tell which bar moved.
    if (m_pParent) m_pParent->OnCommand(code, reinterpret_cast<UICommandParam>(this));
    else if (m_pOwner) m_pOwner->OnCommand(code, reinterpret_cast<UICommandParam>(this));
}

void CScrollControl::OnScrollUp() {
    XTRY
    m_iPos = m_iPos - 1 < 0 ? 0 : m_iPos - 1;
    // Sent after the position has changed, so the receiver reads the new value, and before the
    // thumb is placed, so a position or range it sets in reply is what gets drawn.
    Notify(LEGACY_SCROLL_BACK);
    PlaceThumb();
    XCATCH("CScrollControl::OnScrollUp")
}

void CScrollControl::OnScrollDown() {
    // Stops at the range, as OnScrollUp stops at 0.
    XTRY
    m_iPos = m_iPos + 1 > m_iRange ? m_iRange : m_iPos + 1;
    Notify(LEGACY_SCROLL_FORWARD);
    PlaceThumb();
    XCATCH("CScrollControl::OnScrollDown")
}

// Moves the thumb to the mouse and computes the position from it. The thumb must exist and the
// range should not be 0; ProcessMessages tests both before calling.
void CScrollControl::Drag(POINT mouse) {
    RECT& t = m_pThumb->m_Rect;
    const RECT& b = m_Rect;
    const bool vertical = (b.bottom - b.top) > (b.right - b.left);
    int pos = 0;
    if (vertical) {
        const int th = t.bottom - t.top;
        // The grab offset keeps the point that was pressed under the mouse, so the thumb does not
        // jump when the drag starts.
        int top = mouse.y - m_iGrab;
        if (top + th > b.bottom) top = b.bottom - th;
        // Tested after the far end, so a thumb longer than its track rests at the near end.
        if (top < b.top) top = b.top;
        t.top = top;
        t.bottom = top + th;
        const int track = (b.bottom - b.top) - th;
        // A track no longer than the thumb has nowhere to move: position 0.
        if (track > 0) pos = RoundHalfAway(static_cast<float>(top - b.top) / static_cast<float>(track) * static_cast<float>(m_iRange));
    } else {
        const int tw = t.right - t.left;
        int left = mouse.x - m_iGrab;
        if (left + tw > b.right) left = b.right - tw;
        if (left < b.left) left = b.left;
        t.left = left;
        t.right = left + tw;
        const int track = (b.right - b.left) - tw;
        if (track > 0) pos = RoundHalfAway(static_cast<float>(left - b.left) / static_cast<float>(track) * static_cast<float>(m_iRange));
    }
    m_iPos = pos;
    // The position follows the mouse in any case, but the command waits until the last change was
    // taken and the value differs from the one last reported.
    if (!m_bChanged && pos != m_iLastNotified) {
        m_bChanged = true;
        m_iLastNotified = pos;
        SetCommand(LEGACY_SCROLL_DRAGGED, reinterpret_cast<UICommandParam>(this));
    }
}

// Handles a press, then a release, then the children, and moves a dragged thumb last, so nothing
// earlier in the pass overrides the place it gets from the mouse.
void CScrollControl::ProcessMessages() {
    XTRY
    if (!m_pOwner || !m_pThumb) return;
    // The parts copy the bar's enabled state on each pass, so setting it on them directly does not
    // last.
    m_pThumb->m_bVisible = m_bEnabled;
    if (m_pFirst) {
        m_pFirst->m_bEnabled = m_bEnabled;
        if (m_pSecond) m_pSecond->m_bEnabled = m_bEnabled;
    }
    IInput* in = m_pOwner->m_pInput;
    const POINT m = m_pOwner->GetMousePos();
    auto inside = [&](const IControl* c) { return c && UIPointInRect(c->m_Rect, m.x, m.y); };
    if (in && in->IsKeyPressed(UI_KEY_LBUTTON)) {
        if (inside(m_pThumb)) {
            m_bDragging = true;
            const bool tall = (m_Rect.bottom - m_Rect.top) > (m_Rect.right - m_Rect.left);
            // Measured along the direction the bar runs in, the same one Drag subtracts it from.
            m_iGrab = tall ? m.y - m_pThumb->m_Rect.top : m.x - m_pThumb->m_Rect.left;
        }
        if (UIPointInRect(m_Rect, m.x, m.y) || inside(m_pFirst) || inside(m_pSecond)) m_bArmed = true;
    }
    // Also ends a drag whose release was not seen, or when there is no input object.
    if (m_bDragging && !(in && in->IsKeyDown(UI_KEY_LBUTTON))) m_bDragging = false;
    if (in && in->IsKeyReleased(UI_KEY_LBUTTON) && m_bArmed && m_pFirst && m_pSecond) {
        m_bDragging = false;
        // An arrow steps by one on release, and only while it is hovered and visible.
        if (inside(m_pFirst) && m_pFirst->m_bHovered && m_pFirst->m_bVisible) OnScrollUp();
        if (inside(m_pSecond) && m_pSecond->m_bHovered && m_pSecond->m_bVisible) OnScrollDown();
    }
    CGroupControl::ProcessMessages();
    if (m_bDragging) {
        if (m_iPos > m_iRange) m_iPos = m_iRange;
        // With a range of 0 there is nothing to scroll, so the thumb stays where it is.
        if (m_iRange != 0) Drag(m);
    }
    XCATCH("CScrollControl::ProcessMessages")
}

void CScrollControl::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // An arrow of kind 32 is the sign of the tinted look. CHTMLScrollWnd::Render makes the same
    // test, so the frame and the bar match.
    const bool tinted = m_pSecond && m_pSecond->GetKind() == 32;
    const DWORD line = tinted ? 0xFFACF0F4 : 0xFFFFFFFF;
    const RECT& b = m_Rect;
    const int L = b.left, T = b.top, R = b.right, B = b.bottom;
    const bool vertical = (R - L) < (B - T);
    // A disabled vertical bar draws just the right side of the frame and returns before its
    // children, so the arrows do not appear.
    if (!m_bEnabled && vertical) {
        if (!m_pFirst || !m_pSecond) return;
        // Taken from the arrows because m_Rect covers only the track between them, while this edge
        // runs the full height.
        const int U = m_pFirst->m_Rect.top, D = m_pSecond->m_Rect.bottom;
        SNameID tex(kUI1);
        const RECT top{R - 7, U, R, U + 7}, bottom{R - 7, D - 7, R, D};
        const RECT src = tinted ? LegacySpriteSource(347, 796, top) : LegacySpriteSource(692, 0, top);
        g->DrawImage(tex, top, LegacyMirrorX(src), kRenderKind);
        g->DrawImage(tex, bottom, LegacyMirrorY(LegacyMirrorX(src)), kRenderKind);
        g->FillRect(RECT{R - 1, U + 7, R, D - 7}, line);
        // Short stubs join the window's lines to the corners: with the bar from 283 to 300 they
        // run from 289 to 293, where the corner sprite begins.
        g->FillRect(RECT{L + 6, U, L + 10, U + 1}, line);
        g->FillRect(RECT{L + 6, D - 1, L + 10, D}, line);
        return;
    }
    g->FillRect(b, 0x26FFFFFF);
    if (!vertical) {
        g->FillRect(RECT{L, T, R, T + 1}, line);
        g->FillRect(RECT{L, B - 1, R, B}, line);
        // A faint stripe every third pixel gives the track its hatching.
        for (int x = L; x < R; x += 3) g->FillRect(RECT{x, T + 1, x + 1, B - 1}, 0x26FFFFFF);
        g->FillRect(RECT{L, T, L + 1, B}, line);
        g->FillRect(RECT{R, T, R + 1, B}, line);
    } else {
        g->FillRect(RECT{L, T, L + 1, B}, line);
        g->FillRect(RECT{R - 1, T, R, B}, line);
        for (int y = T; y < B; y += 3) g->FillRect(RECT{L + 1, y, R - 1, y + 1}, 0x26FFFFFF);
    }
    // The arrows and the thumb are drawn last, on top of the track.
    CGroupControl::Render();
    XCATCH("CScrollControl::Render")
}
