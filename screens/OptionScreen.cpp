/*
 * Builds and runs the options menu: Init creates the controls of all five pages once, and changing
 * page only hides and shows them. m_Values is the working copy of the settings. LoadControls
 * copies it into the controls, StoreControls reads the controls back, and SOptions::Get and Set
 * exchange it with the configuration and the engine. Clicks arrive in OnCommand as numeric codes
 * that lead to ShowPage, Apply or a toggle. PageState snapshots, taken when a page is loaded or
 * applied, tell Apply which hidden pages were edited. Init must run first, since the other methods
 * dereference the controls it creates.
 */
#include "screens/OptionScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "graphics/Graphic.h"
#include "resources/FontManager.h"
#include "resources/GraphicInterface.h"
#include "screens/ScreenServices.h"
#include "script/TextDB.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/UIHelpers.h"

namespace {

struct SPage {
    const char* texture;
    const char* caption;
};
// The position in this table is the page number minus one. Init gives entry k the command 18003 +
// k and OnCommand turns it back into page k + 1, so entry 3 sends 18006 and opens page 4. A new
// order here needs the same order in ShowPage's switch and in the option groups.
constexpr SPage kPages[5] = {{"TEX_MENU_OPTIONS_VIDEO", "INT_OPTIONS_SEL_VIDEO"},
                             {"TEX_MENU_OPTIONS_SOUND", "INT_OPTIONS_SEL_SOUND"},
                             {"TEX_MENU_OPTIONS_CONTROLS", "INT_OPTIONS_SEL_CONTROLS"},
                             {"TEX_MENU_OPTIONS_NETWORK", "INT_OPTIONS_SEL_NETWORK"},
                             {"TEX_MENU_OPTIONS_GAME", "INT_OPTIONS_SEL_GAME"}};

// One row of the key list: the text key that names the action and the slot number handed to the
// list with it.
struct SKeyEntry {
    const char* key;
    int slot;
};
// Rows are added to the list in this order, which is independent of the slot numbers: the third
// row carries slot 3 and the fourth slot 2. Rows can be moved freely as long as each key keeps its
// slot.
constexpr SKeyEntry kKeyEntries[15] = {
    {"INT_OPTIONS_KEY_FORWARD", 0},    {"INT_OPTIONS_KEY_BACKWARD", 1},   {"INT_OPTIONS_KEY_LEFT", 3},
    {"INT_OPTIONS_KEY_RIGHT", 2},      {"INT_OPTIONS_KEY_RESPAWN", 28},   {"INT_OPTIONS_KEY_FIRE", 6},
    {"INT_OPTIONS_KEY_FIRE2", 7},      {"INT_OPTIONS_KEY_ROCKET", 8},     {"INT_OPTIONS_KEY_MINE", 10},
    {"INT_OPTIONS_KEY_SELTARGET", 24}, {"INT_OPTIONS_KEY_AFTERBURN", 22}, {"INT_OPTIONS_KEY_JUMP", 11},
    {"INT_OPTIONS_KEY_LOOKBACK", 29},  {"INT_OPTIONS_KEY_PAUSE", 30},     {"INT_OPTIONS_KEY_CHANGEVIEW", 31}};

// Index k is shared by this table, m_pGame[k], SOptions::game[k] and kGameOptionKeys[k]. Index 2,
// for instance, is the map caption here and "DrawMap" in the configuration, so an entry moved in
// one table has to move in the others.
constexpr const char* kGameCaptions[10] = {
    "INT_OPTIONS_GAME_AUTOTARGET", "INT_OPTIONS_GAME_ARROW",        "INT_OPTIONS_GAME_MAP",
    "INT_OPTIONS_GAME_ENEMYLIST",  "INT_OPTIONS_GAME_ENENYSTATUS",  "INT_OPTIONS_GAME_GUN",
    "INT_OPTIONS_GAME_CAMINERTIA", "INT_OPTIONS_GAME_AUTORESPAWN", "INT_OPTIONS_GAME_SLOWMOTION",
    "INT_OPTIONS_GAME_OLDCOCKPIT"};

// The index is the control type itself and also selects the scheme in SOptions::keys. ShowPage and
// OnCommand test it by number: 0 has no sensitivity controls, 1 is the mouse, and 2 and above use
// the joystick controls.
const char* const kControlTypes[5] = {"INT_OPTIONS_CTRL_KEYBOARD", "INT_OPTIONS_CTRL_MOUSE", "INT_OPTIONS_CTRL_JOYSTICK",
                                      "INT_OPTIONS_CTRL_GAMEPAD", "INT_OPTIONS_CTRL_WHEEL"};

void SetShown(IControl* c, bool shown) {
    if (!c) return;
    if (shown) c->Show();
    else c->Hide();
}

void LabelLook(CLabel* l) {
    l->SetBorderKind(2);
    l->SetColors(kClearLabelColours);
}

// Sixteen characters are enough for a 32-bit int: the longest, -2147483648, takes eleven and the
// terminator.
std::string Number(int v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", v);
    return text;
}

// Appends the display sizes on offer to out. A hook replaces the device query completely; with
// neither a hook nor a device the list stays as it came. The same size can appear several times,
// because a device lists it once per refresh rate, and Init drops the repeats.
void DeviceModes(std::vector<std::pair<int, int>>& out) {
    if (g_OptionsHooks.pfnDisplayModes) {
        g_OptionsHooks.pfnDisplayModes(out);
        return;
    }
    SDisplayModes* modes = graph.m_lpDevice ? graph.GetDisplayModes(graph.m_iAdapter) : nullptr;
    if (!modes) return;
    for (int i = 0; i < modes->iCount; ++i) {
        const D3DDISPLAYMODE& m = modes->pModes[i];
        // Modes of other pixel formats are passed over, so a size offered only in 16-bit colour
        // does not reach the list.
        if (m.Format == D3DFMT_X8R8G8B8) out.emplace_back(static_cast<int>(m.Width), static_cast<int>(m.Height));
    }
    // The mode list is owned here once returned. The array goes first, because its pointer is read
    // from the structure deleted after it.
    delete[] modes->pModes;
    delete modes;
}

}  // namespace

// Creates every control of every page, then fills and shows them. The base Init comes first and
// the values are loaded last, because LoadControls and ShowPage touch controls from all the
// sections between.
void COptionScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_OPTIONS_HEADER");
    // These sizes stand when there is no graphic interface to ask; W later places the Apply button
    // against the right edge.
    int W = 1024, H = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&W, &H);
    const int L = m_iLineHeight;
    const SNameID elements("TEX_MENU_ELEMENTS"), small("small");

    // The helpers below create a control, add it to the screen and list it in m_PageControls, the
    // list ShowPage hides before showing a page. A page control left out of that list would stay
    // visible on the other pages. This one takes a width and a height, not a right and a bottom
    // edge.
    auto track = [&](int x, int y, int w, int h, int lo, int hi, const char* key) {
        auto* t = new COptionTrackBar();
        t->Init(x, y, x + w, y + h, lo, hi, 1);
        t->SetTexture(elements);
        t->SetCaption(TextName(key).c_str());
        AddControl(t);
        Key(t, key);
        m_PageControls.push_back(t);
        return t;
    };
    auto check = [&](int x, int y, const char* key) {
        auto* c = new CCheckButton();
        c->Init(RECT{x, y, x + 20, y + 20}, TextName(key).c_str());
        c->SetTexture(elements);
        c->m_FontKey = small;
        AddControl(c);
        Key(c, key);
        m_PageControls.push_back(c);
        return c;
    };
    auto combo = [&](const RECT& r, const char* key, std::uint16_t command) {
        auto* c = new COptionComboBox();
        c->Init(r, TextName(key).c_str(), command);
        AddControl(c);
        Key(c, key);
        m_PageControls.push_back(c);
        return c;
    };
    // Unlike the other helpers this one registers no text key, so hovering over a toggle leaves
    // the description panel blank. Its selected state is not kept by the screen's loading code
    // either: ShowPage sets it from m_Values.
    auto toggle = [&](const RECT& r, const char* key, std::uint16_t command) {
        auto* b = new CImageRadioButton();
        b->Init(r, TextName(key).c_str(), 0, command);
        b->SetSounds(SNameID("SND_I_MENU_CLICK"), SNameID());
        b->m_bImageMode = true;
        b->SetDefaultTexture(elements);
        // Four places in the elements texture: x 90 is the switched-off look and x 111 the
        // switched-on one, while y 21 is the plain row and y 0 the hovered row.
        const RECT off{90, 21, 90 + 256, 21 + 512}, offHover{90, 0, 90 + 256, 512}, on{111, 21, 111 + 256, 21 + 512},
            onHover{111, 0, 111 + 256, 512};
        b->m_Sprites[CImageButton::STATE_DISABLED] = off;
        b->m_Sprites[CImageButton::STATE_NORMAL] = off;
        b->m_Sprites[CImageButton::STATE_HOVER] = offHover;
        b->m_Sprites[CImageButton::STATE_PRESSED] = on;
        b->m_RadioSprites[1] = offHover;
        b->m_RadioSprites[3] = onHover;
        b->SetFont(small);
        b->m_bCaptionClickable = true;
        AddControl(b);
        m_PageControls.push_back(b);
        return b;
    };

    // 1. Pages.
    m_pCarousel = new CControlListUI();
    m_pCarousel->Init(RECT{ScaleX(26), ScaleY(110), ScaleX(26) + ScaleX(972), ScaleY(110) + ScaleY(140)}, this);
    m_pCarousel->SetVisibleCount(5);
    for (int k = 0; k < 5; ++k) {
        auto* item = new CControlListItemUI();
        // The item's command carries its page: k = 0 gives 18003 for page 1, k = 4 gives 18007 for
        // page 5.
        item->Init(RECT{0, 0, 0, 0}, this, static_cast<std::uint16_t>(18003 + k));
        item->SetText(TextName(kPages[k].caption).c_str());
        item->SetPicture(SNameID(kPages[k].texture), 128, 128);
        item->m_Source = RECT{0, 0, 128, 128};
        item->m_iDisplay = CControlListItemUI::DISPLAY_PICTURE;
        m_pCarousel->AddItemControl(item);
    }
    m_pCarousel->SetCurSelect(0);
    AddControl(m_pCarousel);

    // 2-5. Frames and titles.
    m_pDescriptionFrame = new CFrameUI();
    const RECT df{ScaleX(703), ScaleY(278), ScaleX(703) + ScaleX(293), ScaleY(278) + ScaleY(365)};
    m_pDescriptionFrame->Init(df, this);
    m_pDescriptionFrame->SetCornerStyle(2);
    AddControl(m_pDescriptionFrame);
    m_pDescriptionTitle = new CLabel();
    m_pDescriptionTitle->Init(RECT{df.left + 10, df.top + 10, df.left + 10 + ScaleX(293) - 20, df.top + 10 + 30}, "");
    LabelLook(m_pDescriptionTitle);
    AddControl(m_pDescriptionTitle);
    // The area Render draws the description into, below the title. Starting 50 pixels down and
    // being 60 shorter than the frame, it ends 10 pixels above the frame's bottom edge, the same
    // margin as at the sides.
    m_DescriptionRect =
        RECT{df.left + 10, df.top + 50, df.left + 10 + ScaleX(293) - 20, df.top + 50 + ScaleY(365) - 60};
    auto* pageFrame = new CFrameUI();
    pageFrame->Init(RECT{ScaleX(28), ScaleY(278), ScaleX(28) + ScaleX(650), ScaleY(278) + ScaleY(365)}, this);
    pageFrame->SetTopRightStyle(2);
    pageFrame->SetBottomRightStyle(2);
    AddControl(pageFrame);
    m_pPageTitle = new CLabel();
    const int pl = ScaleX(47), pt = ScaleY(278) + 2;
    m_pPageTitle->Init(RECT{pl, pt, pl + ScaleX(577) - 20, pt + 40}, TextName(kPages[0].caption).c_str());
    LabelLook(m_pPageTitle);
    m_pPageTitle->m_FontKey = SNameID("big");
    AddControl(m_pPageTitle);

    // 6. Reset.
    auto* reset = new CImageButton();
    // Reset, Back and Apply are not put in m_PageControls, so they stay visible on every page;
    // Reset acts on the page in m_iPage.
    reset->Init(RECT{ScaleX(47), ScaleY(600), ScaleX(47) + 120, ScaleY(600) + 30}, TextName("INT_OPTIONS_RESET").c_str(), 0,
                18008);
    reset->m_bNoHighlight = true;
    reset->SetSounds(SNameID("SND_I_MENU_CLICK"), SNameID());
    reset->m_iTextAlign = 4;
    reset->SetFont(small);
    AddControl(reset);

    // 7-8. Video.
    int captionW = 0;
    if (m_pGraphic) {
        // The caption is measured in the small font because toggle gives its button that font;
        // another font here would misplace the box.
        SNameID f = small;
        m_pGraphic->SetFont(f);
        captionW = m_pGraphic->TextWidth(TextName("INT_OPTIONS_DETAIL").c_str());
    }
    // The toggle is placed by its right end, so a longer translation grows to the left. With
    // ScaleX(640) at 640 and a caption 70 pixels wide, the box starts at 640 - 100 = 540.
    const int dx = ScaleX(640) - (captionW + 30);
    m_pVideoDetail = toggle(RECT{dx, ScaleY(600), dx + 20, ScaleY(600) + 20}, "INT_OPTIONS_DETAIL", 18009);
    // The column is kept at 350 pixels or more to leave room for the captions on its left. At a
    // scale of 0.78125 the scaled position would be only 293, so 350 is used.
    const int vx = std::max(ScaleX(376), 350);
    // The width is what remains up to design position 640, at most 230. At scale 1 that is min(640
    // - 376, 230) = 230; at 0.78125 it is 500 - 350 = 150.
    const int vw = static_cast<int>(std::min(640 * m_fScaleX - vx, 230.0f));
    // Top of row k, shared by the video and game pages. At vertical scale 1 row 0 is at 320 and
    // row 3 at 320 + 84 = 404.
    auto y = [&](int k) { return static_cast<int>(300 * m_fScaleY + 20) + static_cast<int>(28 * m_fScaleY * k); };
    // OnCommand has no case for 0xF000: picking a resolution does nothing at once, and the
    // selection is read when the page is stored.
    m_pResolution = combo(RECT{vx, y(0), vx + vw, y(0) + L}, "INT_OPTIONS_VID_RESOLUTION", 0xF000);
    std::vector<std::pair<int, int>> modes;
    DeviceModes(modes);
    for (const auto& m : modes) {
        // Sizes under 800 x 600 and repeats are skipped. The entry text and m_Modes are appended
        // together, so entry i of the box is always m_Modes[i]; LoadControls and StoreControls
        // depend on that.
        if (m.first < 800 || m.second < 600 || std::find(m_Modes.begin(), m_Modes.end(), m) != m_Modes.end()) continue;
        char text[32];
        std::snprintf(text, sizeof(text), "%dx%d", m.first, m.second);
        m_pResolution->AddString(text);
        m_Modes.push_back(m);
    }
    // The overall slider and the distance slider share row 1. ShowPage shows one or the other,
    // depending on bUseDetail.
    m_pOverall = track(vx, y(1), vw, 25, 0, 9, "INT_OPTIONS_VID_OVERALL");
    m_pDistance = track(vx, y(1), vw, 25, 0, 3, "INT_OPTIONS_VID_DISTANCE");
    m_pTextures = track(vx, y(2), vw, 25, 0, 2, "INT_OPTIONS_VID_TEXTURES");
    m_pWater = track(vx, y(3), vw, 28, 0, 2, "INT_OPTIONS_VID_WATER");
    m_pBloom = check(vx, y(4) + 4, "INT_OPTIONS_VID_BLOOM");
    m_pBlur = check(vx, y(5) + 4, "INT_OPTIONS_VID_BLUR");
    m_pHeat = check(vx, y(6) + 4, "INT_OPTIONS_VID_HEAT");
    m_pCollision = check(vx, y(7) + 4, "INT_OPTIONS_VID_COLLISION");
    // The upper end is found the same way as in SOptions, hook first and device capability second,
    // so slider and stored value agree on the range.
    const unsigned maxAniso = g_OptionsHooks.pfnMaxAnisotropy ? g_OptionsHooks.pfnMaxAnisotropy() : graph.m_uMaxAnisotropyCaps;
    m_pAnisotropy = track(vx, y(8), vw, 25, 0, static_cast<int>(maxAniso), "INT_OPTIONS_VID_ANISOTROPY");
    m_pAntialiasing = track(vx, y(9), vw, 25, 0, 8, "INT_OPTIONS_VID_ANTIALIASING");

    // 9. Sound.
    m_pSoundExtended = toggle(RECT{ScaleX(400), ScaleY(600), ScaleX(400) + 20, ScaleY(600) + 20}, "INT_OPTIONS_ADDITIONAL",
                              18010);
    const int sx = ScaleX(376), sy = ScaleY(326);
    m_pSoundVolume = track(sx, sy, 230, 25, 0, 100, "INT_OPT_SND_VOLUME");
    m_pMusicVolume = track(sx, sy + ScaleY(45), 230, 25, 0, 100, "INT_OPT_SND_MUSIC");
    m_pEngineVolume = track(sx, sy + ScaleY(90), 230, 25, 0, 100, "INT_OPT_SND_ENGINE");
    // This slider is a share from 0 to 100 and not a number of sources; SOptions turns it into a
    // count when it writes it.
    m_pSoundCount = track(sx, sy + ScaleY(135), 230, 25, 0, 100, "INT_OPT_SND_COUNT");
    m_pUserMusic = check(sx, sy + ScaleY(180), "INT_OPT_SND_USE_USER_MUSIC");
    m_pHardware = check(sx, sy + ScaleY(225), "INT_OPT_SND_HARDWARE");

    // 10. Controls.
    m_pControlType = combo(RECT{sx, sy, sx + 230, sy + L}, "INT_OPTIONS_CTRL_TYPE", 18012);
    for (const char* key : kControlTypes) m_pControlType->AddString(TextName(key).c_str());
    m_pControlType->SetCurSel(0);
    // The mouse and joystick controls occupy the same two rows, and ShowPage shows the pair that
    // fits the control type. The mouse slider runs from 0 to 9 for stored values 1 to 10.
    m_pMouseSens = track(sx, sy + ScaleY(25), 230, 25, 0, 9, "INT_OPTIONS_CTRL_SENS");
    m_pAutoRotate = check(sx, sy + ScaleY(50), "INT_OPTIONS_CTRL_AUTOROTATE");
    m_pJoySens = track(sx, sy + ScaleY(25), 230, 25, 0, 9, "INT_OPTIONS_CTRL_JSENS");
    m_pFeedback = check(sx, sy + ScaleY(50), "INT_OPTIONS_CTRL_FEEDBACK");
    m_pKeys = new COptionControlList();
    // The list is not registered with Key, because its rows have different texts: RefreshLabels
    // asks it for the current row instead.
    for (const SKeyEntry& e : kKeyEntries) m_pKeys->AddItem(SNameID(e.key), e.slot);
    const int kl = static_cast<int>(28 * m_fScaleX + 8), kt = sy + ScaleY(75);
    m_pKeys->Init(RECT{kl, kt, kl + static_cast<int>(650 * m_fScaleX - 16), kt + ScaleY(204)}, this);
    AddControl(m_pKeys);
    m_PageControls.push_back(m_pKeys);

    // 11. Network.
    m_pNetExtended = toggle(RECT{dx, ScaleY(600), dx + 20, ScaleY(600) + 20}, "INT_OPTIONS_DETAIL", 18011);
    const int bw = ScaleX(280);
    // Creates an input box with its label and hands the label back through the reference. Both get
    // the same text key, so hovering over either shows the same description, and both are page
    // controls, so they hide together.
    auto box = [&](int top, const char* key, bool digits, CLabel*& label) {
        auto* b = new CTextInputBox();
        b->CButton::Init(RECT{sx, top, sx + bw, top + 30}, "", 0, 0xF000);
        b->Init(this);
        b->m_bEditable = true;
        b->m_TextFont = small;
        if (digits) b->SetInputMode(1);
        AddControl(b);
        m_PageControls.push_back(b);
        label = new CLabel();
        label->Init(RECT{sx - 280, top, sx, top + 30}, TextName(key).c_str());
        LabelLook(label);
        label->m_FontKey = small;
        // Fitted to its text, the label would start at its left edge, left of the page frame at
        // 800 x 600; its whole width keeps the right-aligned text against the box.
        label->m_bFitWidth = 0;
        label->SetAlignText(1);
        AddControl(label);
        m_PageControls.push_back(label);
        Key(b, key);
        Key(label, key);
        return b;
    };
    m_pHost = box(sy, "INT_OPTIONS_NET_HOST", false, m_pHostLabel);
    m_pHost->m_iMaxLength = kOptionHostLength;
    // The boxes keep their 30 pixels at every size: the port's row starts below the host's.
    m_pPort = box(sy + std::max(ScaleY(35), 35), "INT_OPTIONS_NET_PORT", true, m_pPortLabel);
    // Five characters hold the highest port, 65535. A larger entry such as 99999 still fits, and
    // StoreControls brings it down to 65535.
    m_pPort->m_iMaxLength = 5;
    m_pReplaySize = box(sy + ScaleY(105), "INT_OPTIONS_NET_REPLAY_SIZE", true, m_pReplayLabel);
    // Two characters allow up to 99, which StoreControls limits to 64.
    m_pReplaySize->m_iMaxLength = 2;

    // 12. Game.
    for (int k = 0; k < 10; ++k) m_pGame[k] = check(vx, y(k), kGameCaptions[k]);

    // 13. Back and Apply.
    auto* back = new CImageButton();
    back->Init(RECT{ScaleX(26), ScaleY(693), ScaleX(26) + 400, ScaleY(693) + 51}, TextName("INT_BACK").c_str(), 0, 10101);
    back->m_bNoHighlight = true;
    SetStandartButtonData(back);
    back->m_TextureKey = SNameID();
    AddControl(back);
    auto* apply = new CImageButton();
    apply->Init(RECT{W - ScaleX(26) - 400, ScaleY(693), W - ScaleX(26), ScaleY(693) + 51},
                TextName("INT_OPTIONS_APPLY").c_str(), 0, 10102);
    apply->m_bNoHighlight = true;
    SetStandartButtonData(apply);
    apply->m_TextureKey = SNameID();
    apply->m_iTextAlign = 5;
    AddControl(apply);

    // 14.
    m_Values.Get(0);
    LoadControls(0);
    ShowPage(1);
    XCATCH("COptionScreen::Init")
}

// Hides all page controls and shows those of the given page, according to the toggles and the
// control type. It is also called for the page already open, to refresh it after a toggle. A
// number outside 1 to 5 changes nothing.
void COptionScreen::ShowPage(int page) {
    XTRY
    if (page < 1 || page > 5) return;
    for (IControl* c : m_PageControls) c->Hide();
    // The title names the page, not the carousel's selection: a click pressed and released in
    // one frame sends the item's command before the carousel moves its selection.
    if (m_pPageTitle) m_pPageTitle->SetText(TextName(kPages[page - 1].caption).c_str());
    if (m_pCarousel && m_pCarousel->GetCurSelect() != page - 1) m_pCarousel->SetCurSelect(page - 1);
    const SOptions& v = m_Values;
    switch (page) {
    case 1: {
        const bool detail = v.video.bUseDetail;
        SetShown(m_pVideoDetail, true);
        m_pVideoDetail->m_bSelected = detail;
        SetShown(m_pResolution, true);
        SetShown(m_pOverall, !detail);
        // The casts are needed because a braced list in a range loop must have one element type,
        // and these are sliders and check boxes.
        for (IControl* c : {static_cast<IControl*>(m_pDistance), static_cast<IControl*>(m_pTextures),
                            static_cast<IControl*>(m_pWater), static_cast<IControl*>(m_pBloom),
                            static_cast<IControl*>(m_pBlur), static_cast<IControl*>(m_pHeat),
                            static_cast<IControl*>(m_pCollision), static_cast<IControl*>(m_pAnisotropy),
                            static_cast<IControl*>(m_pAntialiasing)})
            SetShown(c, detail);
        break;
    }
    case 2: {
        SetShown(m_pSoundExtended, true);
        m_pSoundExtended->m_bSelected = v.bSoundExtended;
        SetShown(m_pSoundVolume, true);
        SetShown(m_pMusicVolume, true);
        for (IControl* c : {static_cast<IControl*>(m_pEngineVolume), static_cast<IControl*>(m_pSoundCount),
                            static_cast<IControl*>(m_pHardware), static_cast<IControl*>(m_pUserMusic)})
            SetShown(c, v.bSoundExtended);
        break;
    }
    case 3:
        m_pKeys->SetValues(m_Values.keys[std::clamp(m_iControlType, 0, kOptionSchemes - 1)]);
        SetShown(m_pKeys, true);
        SetShown(m_pControlType, true);
        // Type 0 shows neither pair, type 1 the mouse pair, and types 2 and above the joystick
        // pair.
        SetShown(m_pMouseSens, m_iControlType == 1);
        SetShown(m_pAutoRotate, m_iControlType == 1);
        SetShown(m_pJoySens, m_iControlType >= 2);
        SetShown(m_pFeedback, m_iControlType >= 2);
        break;
    case 4:
        SetShown(m_pNetExtended, true);
        m_pNetExtended->m_bSelected = v.bNetExtended;
        for (IControl* c : {static_cast<IControl*>(m_pHost), static_cast<IControl*>(m_pHostLabel),
                            static_cast<IControl*>(m_pPort), static_cast<IControl*>(m_pPortLabel)})
            SetShown(c, true);
        // Host and port are shown in both modes; only the replay size depends on the extended
        // toggle. That toggle is a matter of display, and SOptions::Set does not write it.
        SetShown(m_pReplaySize, v.bNetExtended);
        SetShown(m_pReplayLabel, v.bNetExtended);
        break;
    case 5:
        for (CCheckButton* c : m_pGame) SetShown(c, true);
        break;
    default: return;
    }
    // Recorded only after a valid page has been set up, since Reset and Apply take this number as
    // the option group to work on.
    m_iPage = page;
    XCATCH("COptionScreen::ShowPage")
}

std::string COptionScreen::PageState(int group) {
    XTRY
    std::string s;
    // The comma keeps neighbouring numbers apart: without it 1 followed by 12 would read the same
    // as 11 followed by 2.
    auto add = [&s](int v) { s += std::to_string(v) + ','; };
    auto onOff = [&add](const CCheckButton* c) { add(c->m_bOn ? 1 : 0); };
    switch (group) {
    case 1:
        add(m_pResolution->GetCurSel());
        for (COptionTrackBar* t : {m_pOverall, m_pDistance, m_pTextures, m_pWater, m_pAnisotropy, m_pAntialiasing})
            add(t->GetValue());
        for (const CCheckButton* c : {m_pBloom, m_pBlur, m_pHeat, m_pCollision}) onOff(c);
        add(m_Values.video.bUseDetail ? 1 : 0);
        break;
    case 2:
        for (COptionTrackBar* t : {m_pSoundVolume, m_pMusicVolume, m_pEngineVolume, m_pSoundCount}) add(t->GetValue());
        onOff(m_pHardware);
        onOff(m_pUserMusic);
        break;
    case 3: {
        add(m_iControlType);
        add(m_pMouseSens->GetValue());
        add(m_pJoySens->GetValue());
        onOff(m_pAutoRotate);
        onOff(m_pFeedback);
        // The list holds the shown scheme; a scheme left by a control type change keeps its
        // edits in the working values.
        SKeyBinding shown[kOptionKeys] = {};
        m_pKeys->GetValues(shown);
        for (int scheme = 0; scheme < kOptionSchemes; ++scheme)
            for (int a = 0; a < kOptionKeys; ++a) {
                const SKeyBinding& b = scheme == m_iControlType ? shown[a] : m_Values.keys[scheme][a];
                add(b.first);
                add(b.second);
            }
        break;
    }
    case 4:
        // The raw text is compared, so 007 and 7 count as different. Apply takes its snapshot
        // after StoreControls has written the corrected numbers back, so a corrected box does not
        // look edited afterwards.
        s = std::string(m_pHost->Text().c_str()) + '\n' + m_pPort->Text().c_str() + '\n' + m_pReplaySize->Text().c_str();
        break;
    case 5:
        for (const CCheckButton* c : m_pGame) onOff(c);
        break;
    default: break;
    }
    return s;
    XCATCH("COptionScreen::PageState")
}

// Copies the working values of one group into its controls, or of all groups for 0, and takes new
// snapshots. It reads m_Values and not the configuration; SOptions::Get has to run before it to
// pick up stored settings.
void COptionScreen::LoadControls(int group) {
    XTRY
    if (group < 0 || group > 5) return;
    const bool all = group == 0;
    SOptions& v = m_Values;
    if (all || group == 1) {
        // A size missing from the list selects the first entry, and an empty list selects nothing
        // (-1).
        int entry = 0;
        for (size_t i = 0; i < m_Modes.size(); ++i)
            if (m_Modes[i].first == v.video.iScreenWidth && m_Modes[i].second == v.video.iScreenHeight)
                entry = static_cast<int>(i);
        m_pResolution->SetCurSel(m_Modes.empty() ? -1 : entry);
        m_pOverall->SetPos(v.video.iOverall);
        m_pDistance->SetPos(v.video.iDistance);
        m_pTextures->SetPos(v.video.iTexture);
        m_pWater->SetPos(v.video.iReflection);
        m_pAnisotropy->SetPos(v.video.iAnisotropy);
        m_pAntialiasing->SetPos(v.video.iAntialiasing);
        m_pBloom->m_bOn = v.video.bBloom;
        m_pBlur->m_bOn = v.video.bMotionBlur;
        m_pHeat->m_bOn = v.video.bHeat;
        m_pCollision->m_bOn = v.video.bCollision;
    }
    if (all || group == 2) {
        // Volumes read back from the devices sit a hair below their percent: rounded, not cut.
        m_pSoundVolume->SetPos(static_cast<int>(std::lround(v.fSoundVolume * 100.0)));
        m_pMusicVolume->SetPos(static_cast<int>(std::lround(v.fMusicVolume * 100.0)));
        m_pEngineVolume->SetPos(static_cast<int>(std::lround(v.fPlayerFade * 100.0)));
        m_pSoundCount->SetPos(static_cast<int>(v.fSoundSources));
        COptionTrackBar* sliders[4] = {m_pSoundVolume, m_pMusicVolume, m_pEngineVolume, m_pSoundCount};
        // The position is read back from the slider instead of reusing the number passed in, so
        // StoreControls later compares like with like. The slider order must be the same in both
        // methods.
        for (int k = 0; k < 4; ++k) m_iSoundLoaded[k] = sliders[k]->GetValue();
        m_pHardware->m_bOn = v.bHardwareSounds;
        m_pUserMusic->m_bOn = v.bUserMusic;
    }
    if (all || group == 3) {
        // The type comes from stored settings and is used as an index into keys, hence the clamp
        // before its first use.
        m_iControlType = std::clamp(v.iControlType, 0, kOptionSchemes - 1);
        m_pControlType->SetCurSel(m_iControlType);
        // Stored sensitivity counts from 1 and the slider from 0: a stored 5 sits at position 4,
        // and StoreControls adds the 1 back.
        m_pMouseSens->SetPos(v.iMouseSensitivity - 1);
        m_pJoySens->SetPos(v.iJoySensitivity);
        m_pAutoRotate->m_bOn = v.bMouseAutoRotate;
        m_pFeedback->m_bOn = v.bForceFeedback;
        m_pKeys->SetValues(v.keys[m_iControlType]);
    }
    if (all || group == 4) {
        m_pHost->Text() = v.sHost.substr(0, kOptionHostLength).c_str();
        m_pPort->Text() = Number(v.iPort).c_str();
        m_pReplaySize->Text() = Number(v.iReplaySize).c_str();
    }
    if (all || group == 5)
        for (int k = 0; k < 10; ++k) m_pGame[k]->m_bOn = v.game[k];
    // Taken once the controls hold their values, because PageState reads the controls. Element 0
    // is unused, as the groups count from 1.
    for (int g = 1; g <= 5; ++g)
        if (all || group == g) m_PageLoaded[g] = PageState(g);
    XCATCH("COptionScreen::LoadControls")
}

// The reverse of LoadControls: reads the controls of one group, or of all for 0, into m_Values.
// Nothing reaches the configuration or the engine until SOptions::Set is called.
void COptionScreen::StoreControls(int group) {
    XTRY
    if (group < 0 || group > 5) return;
    const bool all = group == 0;
    SOptions& v = m_Values;
    if (all || group == 1) {
        // With no modes listed the size already held is kept. With a list, a selection outside it
        // falls back to the first mode.
        if (!m_Modes.empty()) {
            const int sel = m_pResolution->GetCurSel();
            const auto& m = m_Modes[static_cast<size_t>(sel >= 0 && sel < static_cast<int>(m_Modes.size()) ? sel : 0)];
            v.video.iScreenWidth = m.first;
            v.video.iScreenHeight = m.second;
        }
        v.video.iOverall = m_pOverall->GetValue();
        v.video.iDistance = m_pDistance->GetValue();
        v.video.iTexture = m_pTextures->GetValue();
        v.video.iReflection = m_pWater->GetValue();
        v.video.iAnisotropy = m_pAnisotropy->GetValue();
        v.video.iAntialiasing = m_pAntialiasing->GetValue();
        v.video.bBloom = m_pBloom->m_bOn;
        v.video.bMotionBlur = m_pBlur->m_bOn;
        v.video.bHeat = m_pHeat->m_bOn;
        v.video.bCollision = m_pCollision->m_bOn;
    }
    if (all || group == 2) {
        // A slider left where it was loaded keeps its value exactly (16 sources show as 12 and
        // would come back as 15).
        COptionTrackBar* sliders[4] = {m_pSoundVolume, m_pMusicVolume, m_pEngineVolume, m_pSoundCount};
        float* fields[4] = {&v.fSoundVolume, &v.fMusicVolume, &v.fPlayerFade, &v.fSoundSources};
        for (int k = 0; k < 4; ++k) {
            const int value = sliders[k]->GetValue();
            // The first three sliders are percents of a volume, so position 80 becomes 0.8; the
            // fourth is stored on its own 0 to 100 scale.
            if (value != m_iSoundLoaded[k]) *fields[k] = k == 3 ? static_cast<float>(value) : value * 0.01f;
            // The stored position becomes the new reference, so a second store without a move
            // leaves the value alone.
            m_iSoundLoaded[k] = value;
        }
        v.bHardwareSounds = m_pHardware->m_bOn;
        v.bUserMusic = m_pUserMusic->m_bOn;
    }
    if (all || group == 3) {
        v.iControlType = m_iControlType;
        v.iMouseSensitivity = m_pMouseSens->GetValue() + 1;
        v.iJoySensitivity = m_pJoySens->GetValue();
        v.bMouseAutoRotate = m_pAutoRotate->m_bOn;
        v.bForceFeedback = m_pFeedback->m_bOn;
        m_pKeys->GetValues(v.keys[m_iControlType]);
    }
    if (all || group == 4) {
        v.sHost = std::string(m_pHost->Text().c_str()).substr(0, kOptionHostLength);
        // Shown corrected: what is applied is what the boxes then hold.
        v.iPort = ParseOptionNumber(m_pPort->Text().c_str(), 1, 65535, v.iPort);
        // An empty box gives 5, 0 becomes 1 and 99 becomes 64.
        v.iReplaySize = ParseOptionNumber(m_pReplaySize->Text().c_str(), 1, 64, 5);
        m_pPort->Text() = Number(v.iPort).c_str();
        m_pReplaySize->Text() = Number(v.iReplaySize).c_str();
    }
    if (all || group == 5)
        for (int k = 0; k < 10; ++k) v.game[k] = m_pGame[k]->m_bOn;
    XCATCH("COptionScreen::StoreControls")
}

// Stores, sets and snapshots each page that needs it, then rebuilds the fonts and ends the screen
// if the resolution changed.
void COptionScreen::Apply() {
    XTRY
    const int w = m_Values.video.iScreenWidth, h = m_Values.video.iScreenHeight;
    // The page shown, and every page edited and left unapplied: a key rebound before a page
    // change is applied with the rest instead of being dropped without a word.
    for (int g = 1; g <= 5; ++g) {
        if (g != m_iPage && !PageEdited(g)) continue;
        // Set works from m_Values, so the controls are stored first; the snapshot comes last so
        // that the page counts as unedited from here on.
        StoreControls(g);
        m_Values.Set(g);
        m_PageLoaded[g] = PageState(g);
    }
    if (g_OptionsHooks.pfnReinitCockpit) g_OptionsHooks.pfnReinitCockpit();
    if (m_Values.video.iScreenWidth != w || m_Values.video.iScreenHeight != h) {
        if (g_OptionsHooks.pfnRecreateFonts) {
            g_OptionsHooks.pfnRecreateFonts();
        } else if (g_pFontManager) {
            // The fonts of the new resolution's folder.
            delete g_pFontManager;
            g_pFontManager = new CFontManager();
            g_pFontManager->Init();
            static SNameID s_Small("small"), s_Big("big");
            // The global font pointers are taken again from the new manager, because the one
            // before it has just been deleted.
            g_pFontSmall = g_pFontManager->GetFont(s_Small);
            g_pFontBig = g_pFontManager->GetFont(s_Big);
        }
        // The drawing interface must not keep a font of the old manager.
        if (m_pGraphic) {
            SNameID small("small");
            m_pGraphic->SetFont(small);
        }
        Finish(1024);
    }
    LoadConfig();
    XCATCH("COptionScreen::Apply")
}

void COptionScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    // The base class handles the command first and may already have ended the screen; nothing more
    // is done then.
    if (IsDone()) return;
    switch (code) {
    case 10101: Finish(1011); break;
    case 10102: Apply(); break;
    case 18003:
    case 18004:
    case 18005:
    case 18006:
    case 18007: ShowPage(static_cast<int>(code - 18003) + 1); break;
    case 18008:
        // Reset discards what the controls hold in favour of the working values. Page 3 is shown
        // again because loading can change m_iControlType, which decides the visible controls.
        LoadControls(m_iPage);
        if (m_iPage == 1 || m_iPage == 3) ShowPage(m_iPage);
        break;
    case 18009:
        m_Values.video.bUseDetail = !m_Values.video.bUseDetail;
        // Switching to detail starts the separate controls from the overall level. StoreControls
        // must run first: it fetches the slider's current level and also writes the detail fields,
        // which VideoOverallToDetail then replaces before LoadControls displays them. Switching
        // back only changes what is shown.
        if (m_Values.video.bUseDetail) {
            StoreControls(1);
            m_Values.VideoOverallToDetail();
            LoadControls(1);
        }
        ShowPage(1);
        break;
    case 18010:
        m_Values.bSoundExtended = !m_Values.bSoundExtended;
        ShowPage(2);
        break;
    case 18011:
        m_Values.bNetExtended = !m_Values.bNetExtended;
        ShowPage(4);
        break;
    case 18012: {
        const int index = m_pControlType->GetCurSel();
        // No selection and the type already active are ignored, so picking the same type again
        // does not reload the key list.
        if (index < 0 || index >= kOptionSchemes || index == m_iControlType) break;
        // The list holds one scheme at a time. Its bindings are saved under the old type before
        // m_iControlType changes, because ShowPage(3) fills the list with the new scheme.
        m_pKeys->GetValues(m_Values.keys[m_iControlType]);
        m_iControlType = index;
        if (m_pInput) m_pInput->SetJoystickEnabled(index > 1);
        ShowPage(3);
        break;
    }
    default: break;
    }
    XCATCH("COptionScreen::OnCommand")
}

// Finds the title and description for the hovered control. Null or a control without a registered
// key clears both.
void COptionScreen::RefreshLabels(IControl* control) {
    XTRY
    const char* key = nullptr;
    // Declared outside the branch because key may point into its text, which has to last until the
    // lookup below.
    SNameID listKey;
    if (control && control == m_pKeys) {
        listKey = m_pKeys->GetCurrentItemID();
        key = listKey.IsEmpty() ? nullptr : listKey.GetText();
    } else {
        for (const auto& k : m_Keys)
            if (k.first == control) key = k.second;
    }
    CXAnsiString title, text;
    if (key) {
        ITextDB* db = GetTextDB();
        // Without a database or an entry, the plain name serves as title and the description stays
        // empty.
        if (!db || !db->GetTextAndName(SNameID(key), text, title)) {
            title = TextName(key);
            text = "";
        }
    }
    if (m_pDescriptionTitle) m_pDescriptionTitle->SetText(title.c_str());
    m_Description = text;
    XCATCH("COptionScreen::RefreshLabels")
}

// The labels are refreshed before the base class draws, so the title label shows the control
// hovered in this frame. The description is drawn afterwards, over the frame, since it is not a
// control of its own.
void COptionScreen::Render() {
    XTRY
    RefreshLabels(m_pHovered);
    CScreenUI::Render();
    if (!m_Description.IsEmpty())
        UI::DrawText(m_DescriptionRect, m_Description.c_str(), 1, this, 0xFFFFFFFF, nullptr, true);
    XCATCH("COptionScreen::Render")
}

// Returns a bare object whose control pointers are still null; Init must be called before it is
// used.
IInterface* CreateOptionScreen() { return new COptionScreen(); }
