// The button family: faces by visual state, sprites and mirroring, sounds, the radio's
// clickable caption, the check box's hit area and the dialog buttons' sprite kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SFill;
using uitest::SImageDraw;
using uitest::SoundLog;
using uitest::WidgetGraphic;
using Seq = std::vector<std::pair<std::uint32_t, std::intptr_t>>;

// Drives single buttons on a recording screen and checks what they draw, play and send.
// ButtonsScreen joins a stepped clock, a scripted mouse, a recording graphic and this screen
// class, which keeps the commands that reach it in order and leaves focus changes out. A test
// feeds the mouse through Frame or Click when the button's state should come from messages, or
// sets the state fields itself when just the drawing matters. It then clears the recorder, calls
// Render and compares fills, texts and images with exact pixels and colours.
class CButtonsScreen : public CScreenUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code != UICMD_SETFOCUS && code != UICMD_KILLFOCUS) seen.emplace_back(code, param);
        CScreenUI::OnCommand(code, param);
    }
    Seq seen;
};

struct ButtonsScreen {
    ButtonsScreen() : clock(0.05f) { s.Init(&g, &input); }
    // The mouse is set first, so the messages handled in this frame see its new position; time
    // moves on last. Nothing is rendered here, so a test calls Render on the button itself.
    void Frame(int x, int y, bool left) {
        input.Frame(x, y, left);
        s.ProcessMessages();
        clock.Tick();
    }
    // Cursor in, press, release: one click.
    void Click(int x, int y) {
        Frame(x, y, false);
        Frame(x, y, true);
        Frame(x, y, false);
        for (int i = 0; i < 8; ++i) clock.Tick();  // no double click with the next
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    // Declared last, so it is destroyed before the graphic and the input whose addresses Init was
    // given.
    CButtonsScreen s;
};

// The qualified call runs CButton's own Init, whatever the derived class declares. The caller gets
// a pointer to look at and does not delete it, unlike the buttons in
// StandardDataKeepsAChosenTexture, which are put on no screen.
CImageButton* AddImageButton(ButtonsScreen& sc, const RECT& rect, std::uint16_t id) {
    auto* b = new CImageButton();
    b->CButton::Init(rect, "Start", 0, id);
    sc.s.AddControl(b);
    return b;
}

// Looks for one exact fill among those recorded; other fills and their order do not matter.
bool HasFill(const WidgetGraphic& g, const SFill& f) {
    for (const SFill& x : g.fills)
        if (x == f) return true;
    return false;
}

// Each row runs a short mouse script and then checks the state number and the face that goes with
// it: 0 disabled, 1 outside, 2 hovered, 3 held. The bar and the caption colour vary separately: a
// held button keeps the bar but has the gold caption again, and m_bNoHighlight removes the bar
// while the caption still turns white.
TEST(UIImageButton, CaptionFaceFollowsTheVisualState) {
    struct SRow {
        const char* name;
        bool enabled, noHighlight;
        std::vector<std::pair<POINT, bool>> frames;  // cursor, left held
        int state;
        DWORD caption;
        bool bar;
    };
    // The held row moves the cursor in before the press, so that the press lands on a button
    // already hovered.
    const std::vector<SRow> rows = {
        {"outside", true, false, {{{5, 5}, false}}, 1, 0xFFFFD400, false},
        {"hovered", true, false, {{{150, 120}, false}}, 2, 0xFFFFFFFF, true},
        {"held", true, false, {{{150, 120}, false}, {{150, 120}, true}}, 3, 0xFFFFD400, true},
        {"hovered without highlight", true, true, {{{150, 120}, false}}, 2, 0xFFFFFFFF, false},
        {"disabled under the cursor", false, false, {{{150, 120}, false}}, 0, 0xFF222222, false},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonsScreen sc;
        SoundLog sounds;
        CImageButton* b = AddImageButton(sc, RECT{100, 100, 508, 151}, 1000);
        sc.s.SetStandartButtonData(b);
        b->m_bNoHighlight = row.noHighlight;
        b->SetEnabled(row.enabled);
        for (const auto& [p, held] : row.frames) {
            sc.Frame(p.x, p.y, held);
            if (!row.enabled) b->ProcessMessages();  // the group skips it; call it anyway
        }
        EXPECT_EQ(b->m_iVisualState, row.state);
        // Drops whatever was recorded before, so that the counts below belong to this one Render.
        sc.g.ClearAll();
        b->Render();
        EXPECT_EQ(HasFill(sc.g, SFill{{100, 100, 508, 151}, 0x88FFD400}), row.bar);
        // Every caption is drawn twice, first in black as a shadow and then in its own colour on
        // top, hence index 1 for the caption. The assert stops the row before the indexing if a
        // draw is absent.
        ASSERT_EQ(sc.g.textDraws.size(), 2u);
        // Alignment 4, offset (0, 7), left margin 32: the caption sits at (132, 107 + 20).
        EXPECT_EQ(sc.g.textDraws[1].x, 132);
        // The text is 10 pixels high in a button of 51, and (51 - 10) / 2 gives the 20.
        EXPECT_EQ(sc.g.textDraws[1].y, 127);
        EXPECT_EQ(sc.g.textDraws[1].colour, row.caption);
        EXPECT_EQ(sc.g.textDraws[1].font, "big");
        EXPECT_EQ(sc.g.textDraws[0].colour, 0xFF000000u);
        // The caption itself was drawn in "big"; this is the font left set once Render has
        // returned.
        EXPECT_EQ(sc.g.font, "small");
        EXPECT_TRUE(sc.g.draws.empty());  // a new button shows its caption, not a sprite
        if (!row.enabled) {
            EXPECT_TRUE(sounds.played.empty());
        }
    }
}

// The hover sound belongs to the step from outside to inside, the click sound to the release over
// the button. The same button is then pressed again and left, which must undo the pressed look.
TEST(UIImageButton, HoverSoundOncePerEntryAndClickSound) {
    ButtonsScreen sc;
    SoundLog sounds;
    CImageButton* b = AddImageButton(sc, RECT{100, 100, 300, 140}, 1234);
    sc.s.SetStandartButtonData(b);
    // Two entries, at the second and the fifth step. The third step moves from 150 to 160 inside
    // the button and must stay silent.
    const std::vector<std::pair<POINT, bool>> script = {
        {{5, 5}, false}, {{150, 120}, false}, {{160, 120}, false}, {{5, 5}, false}, {{150, 120}, false}};
    for (const auto& [p, held] : script) sc.Frame(p.x, p.y, held);
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SND_I_MENU_TOGGLE", "SND_I_MENU_TOGGLE"}));
    sounds.played.clear();
    // The hovering above may have sent commands of its own; from here on the list holds just those
    // of the press and the release.
    sc.s.seen.clear();
    sc.Frame(150, 120, true);
    EXPECT_EQ(b->m_bChecked, 1);  // a push button is checked from mouse-down
    sc.Frame(150, 120, false);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SND_I_MENU_CLICK"});
    // The comparison is exact, so the button's own id 1234 has to arrive once, between the two
    // other commands and with parameter 0.
    EXPECT_EQ(sc.s.seen, (Seq{{0xF0D, 257}, {1234, 0}, {0xF16, 0}}));
    EXPECT_EQ(sc.s.m_bCapture, 0);
    sc.Frame(150, 120, true);
    sc.Frame(5, 5, false);
    EXPECT_EQ(b->m_bChecked, 0);  // ... until the cursor leaves
    EXPECT_EQ(b->m_iVisualState, 1);
}

// The button is 50 x 30. A sprite rectangle gives the corner where the window into the texture
// starts and the full picture size, here 256 x 512; the window's size comes from the button. For
// the normal look that is 51 + 50 = 101 and 126 + 30 = 156.
TEST(UIImageButton, SpriteByStateAndMirror) {
    struct SRow {
        const char* name;
        int state, mirror;
        POINT spriteSize;
        RECT dest, window;
    };
    const RECT r{10, 20, 60, 50};
    // Mirroring is expressed by swapped edges of the destination: bit 1 swaps left and right, bit
    // 2 top and bottom, and 3 does both, while the window stays as it was. A size override changes
    // the window instead: 51 + 100 = 151 and 126 + 60 = 186, squeezed into the same 50 x 30
    // button.
    const std::vector<SRow> rows = {
        {"normal", 1, 0, {0, 0}, r, {51, 126, 101, 156}},
        {"hover", 2, 0, {0, 0}, r, {0, 126, 50, 156}},
        {"pressed", 3, 0, {0, 0}, r, {7, 9, 57, 39}},
        {"unknown state draws the normal look", 7, 0, {0, 0}, r, {51, 126, 101, 156}},
        {"mirror left-right", 1, 1, {0, 0}, {60, 20, 10, 50}, {51, 126, 101, 156}},
        {"mirror top-bottom", 1, 2, {0, 0}, {10, 50, 60, 20}, {51, 126, 101, 156}},
        {"mirror both", 1, 3, {0, 0}, {60, 50, 10, 20}, {51, 126, 101, 156}},
        {"size override scales a larger picture", 1, 0, {100, 60}, r, {51, 126, 151, 186}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonsScreen sc;
        CImageButton* b = AddImageButton(sc, r, 1);
        b->m_bImageMode = true;
        b->SetDefaultTexture(SNameID("TEX_MENU_ELEMENTS"));
        b->m_Sprites[1] = RECT{51, 126, 307, 638};
        b->m_Sprites[2] = RECT{0, 126, 256, 638};
        b->m_Sprites[3] = RECT{7, 9, 263, 521};
        // Set by hand, with no frame run afterwards, so that a number such as 7, which the mouse
        // scripts do not produce, can be drawn too.
        b->m_iVisualState = row.state;
        b->m_iMirror = row.mirror;
        b->m_SpriteSize = row.spriteSize;
        sc.g.ClearAll();
        b->Render();
        const std::vector<SImageDraw> expected = {{"TEX_MENU_ELEMENTS", row.dest, {256, 512}, row.window, 24, 1}};
        EXPECT_EQ(sc.g.draws, expected);
        EXPECT_TRUE(sc.g.textDraws.empty());
    }
    ButtonsScreen sc;
    CImageButton* b = AddImageButton(sc, r, 1);
    b->m_bImageMode = true;
    b->SetEnabled(false);  // no disabled look given: nothing drawn
    sc.g.ClearAll();
    b->Render();
    EXPECT_TRUE(sc.g.draws.empty());
}

// The standard data fills in sounds, alignment, offset and margins, but gives its texture just to
// a button that has none yet.
TEST(UIImageButton, StandardDataKeepsAChosenTexture) {
    ButtonsScreen sc;
    auto* fresh = new CImageButton();
    auto* chosen = new CImageButton();
    chosen->SetTexture(SNameID("TEX_OWN"));
    sc.s.SetStandartButtonData(fresh);
    sc.s.SetStandartButtonData(chosen);
    // A null button is accepted and ignored; the test gets past this line only if it is not
    // dereferenced.
    sc.s.SetStandartButtonData(nullptr);
    EXPECT_STREQ(fresh->GetTexture().GetText(), "TEX_MENU_SCREEN_START");
    EXPECT_STREQ(chosen->GetTexture().GetText(), "TEX_OWN");
    EXPECT_STREQ(fresh->m_ClickSound.GetText(), "SND_I_MENU_CLICK");
    EXPECT_STREQ(fresh->m_HoverSound.GetText(), "SND_I_MENU_TOGGLE");
    EXPECT_EQ(fresh->m_iTextAlign, 4);
    EXPECT_EQ(fresh->m_TextOffset.y, 7);
    EXPECT_TRUE(SameRect(fresh->m_TextMargins, RECT{32, 0, 0, 0}));
    EXPECT_FALSE(fresh->m_bImageMode);
    // These two were not added to the screen, so the test still owns them.
    delete fresh;
    delete chosen;
}

// Runs the same clicks with and without a clickable caption. The expected values follow from the
// flag: with it the caption click selects the button and the later box click clears it again;
// without it the first click misses and the second one selects.
TEST(UIImageRadioButton, ClickableCaptionTogglesAndTheBoxIsRestored) {
    for (bool clickable : {true, false}) {
        SCOPED_TRACE(clickable);
        ButtonsScreen sc;
        auto* b = new CImageRadioButton();
        b->CButton::Init(RECT{100, 100, 120, 120}, "Fast", 0, 77);  // caption 24 px wide
        b->m_bCaptionClickable = clickable;
        sc.s.AddControl(b);
        // The caption starts 10 pixels right of the box and is 24 wide, so it ends at 120 + 10 +
        // 24 = 154. That edge is exclusive: 153 is the last pixel that counts.
        EXPECT_EQ(b->IsPointOver(POINT{153, 110}), clickable);
        EXPECT_FALSE(b->IsPointOver(POINT{154, 110}));
        sc.Click(140, 110);  // on the caption
        EXPECT_EQ(b->m_bSelected, clickable);
        EXPECT_EQ(b->m_iVisualState, clickable ? 2 : 1);
        // Hits on the caption must leave the button's own rectangle as Init set it, or the box
        // would be drawn and hit at another size from then on.
        EXPECT_TRUE(SameRect(b->m_Rect, RECT{100, 100, 120, 120}));
        sc.Frame(500, 500, false);
        // With the cursor away, a selected radio button rests in state 3 and an unselected one in
        // state 1.
        EXPECT_EQ(b->m_iVisualState, clickable ? 3 : 1);
        sc.Click(110, 110);  // on the box
        EXPECT_EQ(b->m_bSelected, !clickable);
    }
}

// The bar starts 5 pixels right of the box and is m_iHighlightWidth wide, 125 to 185. The caption
// starts at 130 and is centred in the height: 100 + (30 - 10) / 2 = 110.
TEST(UIImageRadioButton, CaptionBesideTheBox) {
    ButtonsScreen sc;
    auto* b = new CImageRadioButton();
    b->CButton::Init(RECT{100, 100, 120, 130}, "Fast", 0, 77);
    sc.s.AddControl(b);
    b->m_bImageMode = true;  // no sprites given: only the caption beside it is drawn
    b->m_bCentreCaption = true;
    b->m_bHighlightSelected = true;
    b->m_iHighlightWidth = 60;
    b->m_bSelected = true;
    b->m_iVisualState = 3;
    sc.g.ClearAll();
    b->Render();
    EXPECT_TRUE(HasFill(sc.g, SFill{{125, 100, 185, 130}, 0x88FFD400}));
    ASSERT_EQ(sc.g.textDraws.size(), 2u);
    EXPECT_EQ(sc.g.textDraws[1].x, 130);
    EXPECT_EQ(sc.g.textDraws[1].y, 110);
    EXPECT_EQ(sc.g.textDraws[1].colour, 0xFFFFFFFFu);
    // The shadow lies one pixel to the right of the caption.
    EXPECT_EQ(sc.g.textDraws[0].x, 131);
}

// While held, the whole face moves 5 pixels right and down: caption, shadow and underline
// together.
TEST(UITextButton, TurnsGreenAndSinksWhileHeld) {
    struct SRow {
        const char* name;
        POINT cursor;
        bool held;
        DWORD colour;
        int shift;
    };
    const std::vector<SRow> rows = {
        {"outside", {5, 5}, false, 0xFFFFD400, 0},
        {"hovered", {150, 110}, false, 0xFF00FF00, 0},
        {"held", {150, 110}, true, 0xFF00FF00, 5},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonsScreen sc;
        auto* b = new CTextButton();
        b->CButton::Init(RECT{100, 100, 200, 120}, "OK", 0, 17000);
        b->m_bUnderline = true;
        sc.s.AddControl(b);
        // Only the input is advanced and no messages are processed, so the colour and the shift
        // checked below have to come from Render reading the mouse itself.
        sc.input.Frame(row.cursor.x, row.cursor.y, row.held);
        sc.g.ClearAll();
        b->Render();
        // "OK" is 12 pixels wide, so it starts at 100 + (100 - 12) / 2 = 144. The stored y is the
        // button's top; the 5 pixels of vertical centring, (20 - 10) / 2, show up just in the
        // drawn text.
        EXPECT_EQ(b->m_CaptionPos.x, 144 + row.shift);
        EXPECT_EQ(b->m_CaptionPos.y, 100 + row.shift);
        ASSERT_EQ(sc.g.textDraws.size(), 2u);
        EXPECT_EQ(sc.g.textDraws[1].colour, row.colour);
        EXPECT_EQ(sc.g.textDraws[1].x, 144 + row.shift);  // centred (alignment 0), no margins
        EXPECT_EQ(sc.g.textDraws[1].y, 105 + row.shift);
        // The underline is a fill one pixel high, directly below the button and as wide as the
        // button, not as the caption.
        EXPECT_TRUE(HasFill(sc.g, SFill{{100 + row.shift, 120 + row.shift, 200 + row.shift, 121 + row.shift}, 0xFFFFFFFF}));
        EXPECT_EQ(sc.g.font, "FT_DEFAULT");
    }
}

// The caption stands left of the box and shares its clicks. It takes 244 to 280, which leaves 20
// pixels before the box at 300, and the hit area covers that gap as well.
TEST(UICheckButton, CaptionTakesTheMouseAndDisabledDoesNothing) {
    ButtonsScreen sc;
    SoundLog sounds;
    auto* c = new CCheckButton();
    c->Init(RECT{300, 100, 320, 120}, "Mirror");  // caption 36 px: hit area from 244
    c->m_uCommandId = 55;
    c->SetTexture(SNameID("TEX_MENU_ELEMENTS"));
    sc.s.AddControl(c);
    EXPECT_EQ(c->GetHitRect().left, 244);
    sc.Click(250, 110);
    EXPECT_TRUE(c->m_bOn);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SND_I_RACE"});
    // Searched for rather than compared with the whole list, since the click brings other commands
    // along.
    EXPECT_NE(std::find(sc.s.seen.begin(), sc.s.seen.end(), std::pair<std::uint32_t, std::intptr_t>{55, 0}),
              sc.s.seen.end());
    sc.g.ClearAll();
    c->Render();
    const std::vector<SImageDraw> on = {{"TEX_MENU_ELEMENTS", {300, 100, 320, 120}, {0, 0}, {64, 290, 84, 310}, 19, 1}};
    EXPECT_EQ(sc.g.draws, on);
    EXPECT_EQ(sc.g.textDraws[1].x, 244);
    EXPECT_EQ(sc.g.textDraws[1].colour, 0xFFFFD400u);  // hovered
    c->SetEnabled(false);
    sounds.played.clear();
    // Called directly, past the screen's routing, to show that the control itself refuses while
    // disabled: the mark stays on and no sound is played.
    c->OnMouseLClick();
    EXPECT_TRUE(c->m_bOn);
    EXPECT_TRUE(sounds.played.empty());
    sc.g.ClearAll();
    c->Render();
    ASSERT_EQ(sc.g.draws.size(), 1u);
    // A disabled box is still drawn, at half strength.
    EXPECT_FLOAT_EQ(sc.g.draws[0].alpha, 0.5f);
}

// The rows fix the order in which the looks win: disabled, then checked, then hovered, then
// normal. A kind without a disabled look is still drawn, just at half alpha. The second part
// covers Hide, which here is not the same as being invisible to the toolkit.
TEST(UIDialogButton, SpriteKindsAndHiddenClicks) {
    struct SRow {
        const char* name;
        int kind;
        bool enabled, checked, hovered;
        RECT window;  // {-1}: drawn as a plain button
        float alpha;
    };
    const std::vector<SRow> rows = {
        {"ok normal", 0xF70, true, false, false, {376, 821, 456, 851}, 1},
        {"ok hovered", 0xF70, true, false, true, {539, 821, 619, 851}, 1},
        {"ok checked beats hovered", 0xF70, true, true, true, {539, 899, 619, 929}, 1},
        {"ok disabled beats all", 0xF70, false, true, true, {376, 899, 456, 929}, 0.5f},
        {"tab without a disabled look", 0xF7E, false, false, true, {717, 330, 797, 360}, 0.5f},
        {"tab 0xF003 normal", 0xF003, true, false, false, {492, 304, 572, 334}, 1},
        {"kind 0: plain button", 0, true, false, false, {-1, 0, 0, 0}, 1},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonsScreen sc;
        auto* b = new CDialogButton();
        b->CButton::Init(RECT{100, 100, 180, 130}, "OK", 0, static_cast<std::uint16_t>(row.kind));
        b->m_iSpriteKind = row.kind;
        b->SetTexture(SNameID("TEX_INT_UI1"));
        b->SetEnabled(row.enabled);
        b->m_bChecked = row.checked;
        // The flags are set directly and no frame is run, so a row can combine states freely, such
        // as disabled and hovered.
        b->m_bHovered = row.hovered;
        sc.s.AddControl(b);
        sc.g.ClearAll();
        b->Render();
        // Kind 0 has no sprite: the button falls back to the plain filled face and draws no image,
        // although a texture is set.
        if (row.window.left < 0) {
            EXPECT_TRUE(sc.g.draws.empty());
            EXPECT_TRUE(HasFill(sc.g, SFill{{100, 100, 180, 130}, 0x7F194B7F}));
            continue;
        }
        const std::vector<SImageDraw> expected = {
            {"TEX_INT_UI1", {100, 100, 180, 130}, {0, 0}, row.window, 19, row.alpha}};
        EXPECT_EQ(sc.g.draws, expected);
        EXPECT_FLOAT_EQ(sc.g.draws[0].alpha, row.alpha);
    }
    ButtonsScreen sc;
    SoundLog sounds;
    auto* b = new CDialogButton();
    b->CButton::Init(RECT{100, 100, 180, 130}, "OK", 0, 0xF70);
    sc.s.AddControl(b);
    b->Hide();
    // Hide leaves m_bVisible at 1. A hidden button draws no fill and sends no command, yet a
    // direct click still plays its sound.
    EXPECT_EQ(b->m_bVisible, 1);
    b->OnMouseLClick();
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SND_I_OK"});
    EXPECT_TRUE(sc.s.seen.empty());
    sc.g.ClearAll();
    b->Render();
    EXPECT_TRUE(sc.g.fills.empty());
    // After Show the same call sends the id again, so Hide has lost nothing.
    b->Show();
    b->OnMouseLClick();
    EXPECT_EQ(sc.s.seen.back(), (std::pair<std::uint32_t, std::intptr_t>{0xF70, 0}));
}

TEST(UIDialogTabButton, CaptionCentredThreePixelsLower) {
    ButtonsScreen sc;
    auto* b = new CDialogTabButton();
    b->CButton::Init(RECT{100, 100, 181, 131}, "Top", 0, 0xF7E);
    sc.s.AddControl(b);
    sc.g.ClearAll();
    // Calls the text step alone, so no face is involved. "Top" is 18 x 10, and the halves of 81
    // and 31 are rounded down to 40 and 15.
    b->RenderText();
    ASSERT_EQ(sc.g.textDraws.size(), 2u);
    // 100 + 40 - 9 and 100 + 15 - 5 + 3.
    EXPECT_EQ(sc.g.textDraws[1].x, 131);
    EXPECT_EQ(sc.g.textDraws[1].y, 113);
    EXPECT_EQ(sc.g.textDraws[1].colour, 0xFFFFFFFFu);
}

}  // namespace
