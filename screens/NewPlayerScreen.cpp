/*
 * Builds and runs the new-profile dialog. Init lays out the buttons, the four level buttons, the
 * profile list and the name box; after that ProcessMessages turns clicks into commands and keeps
 * Create shown only while IsCreate holds. OnCommand does the leaving: it finishes with a result
 * code and, where a profile is chosen or made, first hands over its index in a parameter array.
 * OnParam is the way back in and selects a row from such an array. List rows and profile indices
 * are the same numbers throughout.
 */
#include "screens/NewPlayerScreen.h"

#include <algorithm>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "resources/GraphicInterface.h"
#include "screens/DialogScreen.h"
#include "screens/PlayerSelectScreen.h"
#include "screens/ProfileServices.h"
#include "screens/RoadSelectScreen.h"
#include "screens/ScreenServices.h"
#include "screens/ShowReplayScreen.h"
#include "ui/toolkit/ScreenParam.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"
#include "ui/widgets/TextInput.h"

namespace {

constexpr int kNewProfileClick = 257;

struct SLevelButton {
    int y;
    const char* key;
    std::uint16_t command;
    int unselected, selected;  // texel rows
};
// The order is part of the meaning: the position here is the index into m_pLevels, the level
// GetLevel returns and the command minus 15002, so the commands must stay consecutive.
constexpr SLevelButton kLevels[4] = {{305, "INT_PROFILE_STAT_DIFF_EASY", 15002, 0, 64},
                                     {372, "INT_PROFILE_STAT_DIFF_NORMAL", 15003, 128, 191},
                                     {439, "INT_PROFILE_STAT_DIFF_HARD", 15004, 255, 318},
                                     {506, "INT_PROFILE_STAT_DIFF_IMP", 15005, 382, 445}};

std::string Upper(const std::string& text) {
    std::string s = text;
    if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

}  // namespace

void CNewPlayerScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_NEWPLAYER_CAPTION");
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    const int count = ScreenProfileCount();
    const int top = ScaleY(693);
    // With no profiles there is no profile choice to go back to, so the button sends 10101, which
    // finishes with 1001; otherwise 15000 finishes with 1020.
    m_pCancel = MakeSheetButton(RECT{ScaleX(26), top, ScaleX(26) + 408, top + 51},
                                count > 0 ? "INT_NEWPLAYER_CANCEL" : "INT_EXIT", count > 0 ? 15000 : 10101,
                                "TEX_MENU_SCREEN_PLAYER_NEW", 141, 558, "SND_I_BACKWARD");
    m_pCancel->m_iTextAlign = 4;
    m_pCancel->m_TextMargins = RECT{32, 0, 0, 0};
    m_pCancel->m_HoverSound = SNameID();
    AddControl(m_pCancel);
    // Create is placed from the right edge, since its width of 408 does not scale; the same edge
    // limits the level highlight below.
    const int right = w - ScaleX(26);
    m_pCreate = MakeSheetButton(RECT{right - 408, top, right, top + 51}, "INT_NEWPLAYER_CREATE", 15007,
                                "TEX_MENU_SCREEN_PLAYER_NEW", 72, 489, "SND_I_FORWARD");
    m_pCreate->m_iTextAlign = 5;
    m_pCreate->m_TextMargins = RECT{0, 32, 0, 0};
    m_pCreate->m_HoverSound = SNameID();
    AddControl(m_pCreate);

    for (int k = 0; k < 4; ++k) {
        auto* b = new CImageRadioButton();
        const int l = ScaleX(556), t = ScaleY(static_cast<float>(kLevels[k].y));
        b->Init(RECT{l, t, l + 130, t + 63}, TextName(kLevels[k].key).c_str(), 0, kLevels[k].command);
        b->m_bImageMode = true;
        b->SetDefaultTexture(SNameID("TEX_LEVEL_DIFFICULTY"));
        b->SetSounds(SNameID("SND_I_GLIDER_COLOR"), SNameID());
        b->m_bCaptionClickable = true;
        b->m_bCentreCaption = true;
        b->m_bHighlightSelected = true;
        // The selected level's band ends at the screen's margin (at 800 x 600 its full width
        // would run past the right edge).
        b->m_iHighlightWidth = std::min(250, right - (l + 130 + b->m_iHighlightInset));
        // The table gives the top row of each 512-row source rectangle: for the hard level, off
        // covers rows 255 to 767 and on covers 318 to 830.
        const RECT off{0, kLevels[k].unselected, 512, kLevels[k].unselected + 512};
        const RECT on{0, kLevels[k].selected, 512, kLevels[k].selected + 512};
        b->m_Sprites[CImageButton::STATE_DISABLED] = off;
        b->m_Sprites[CImageButton::STATE_NORMAL] = off;
        b->m_Sprites[CImageButton::STATE_HOVER] = off;
        b->m_Sprites[CImageButton::STATE_PRESSED] = on;
        b->m_RadioSprites[1] = off;
        b->m_RadioSprites[3] = on;
        b->m_bSelected = k == 1;  // a new profile defaults to normal
        b->m_iVisualState = b->m_bSelected ? CImageButton::STATE_PRESSED : CImageButton::STATE_NORMAL;
        AddControl(b);
        m_pLevels[k] = b;
        m_LevelButtons.Add(b);
    }

    m_pProfiles = new CListUI();
    // The font has to be set before TextHeight, because the row height is measured from the
    // current font.
    if (m_pGraphic) {
        { SNameID big("big"); m_pGraphic->SetFont(big); }
        m_pProfiles->m_iItemHeight = m_pGraphic->TextHeight() + 4;
    }
    const int ll = ScaleX(26), lt = ScaleY(154);
    m_pProfiles->Init(RECT{ll, lt, ll + ScaleX(469), lt + ScaleY(434)}, this);
    if (m_pProfiles->m_pFrame) {
        m_pProfiles->m_pFrame->SetTopRightStyle(2);
        m_pProfiles->m_pFrame->SetBottomRightStyle(2);
    }
    // Rows are added in profile order, one for each index whatever ScreenGetProfile answers, so
    // m_iSelected can be handed over as a profile index.
    for (int i = 0; i < count; ++i) {
        SProfileView view;
        ScreenGetProfile(i, view);
        auto* item = new CPlayerListItem();
        item->Init(RECT{0, 0, 0, 0});
        item->SetText(view.sName.c_str());
        item->m_FontKey = SNameID("big");
        m_pProfiles->AddControl(item);
    }
    AddControl(m_pProfiles);

    m_pName = new CTextInputBox();
    const int nl = ScaleX(577), nt = ScaleY(228) - 9;
    // Two set-up steps: the button base takes the rectangle and command, then the box's own Init
    // takes the screen.
    m_pName->CButton::Init(RECT{nl, nt, nl + ScaleX(340), nt + 47}, "", 0, 0xF000);
    m_pName->Init(this);
    m_pName->m_bActive = true;
    m_pName->m_bEditable = true;
    m_pName->m_iMaxLength = 10;
    m_pName->m_TextFont = SNameID("big");
    m_pName->m_iRightMargin = 12;
    AddControl(m_pName);
    XCATCH("CNewPlayerScreen::Init()")
}

void CNewPlayerScreen::Render() {
    XTRY
    CScreenUI::Render();
    if (m_pGraphic) {
        { SNameID big("big"); m_pGraphic->SetFont(big); }
        m_pGraphic->DrawText(TextName("INT_NEWPLAYER_NAME").c_str(), ScaleX(500), ScaleY(170), 0xFFFFFFFF);
        // Below the name box, whose height does not scale: at 800 x 600 the scaled place is
        // over its lower edge.
        const int diffTop = std::max(ScaleY(270), m_pName ? static_cast<int>(m_pName->GetRect().bottom) + 2 : 0);
        m_pGraphic->DrawText(TextName("INT_NEWPLAYER_DIFF").c_str(), ScaleX(500), diffTop, 0xFFFFFFFF);
    }
    // The list keeps answering Up and Down after the mouse has left it.
    if (m_pProfiles) m_pProfiles->m_bHoverNotified = 1;
    XCATCH("CNewPlayerScreen::Render()")
}

void CNewPlayerScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    // The base class may have run a command that finished the screen; nothing below should act
    // after that.
    if (IsDone()) return;
    if (m_pCreate) {
        if (IsCreate()) m_pCreate->Show();
        else m_pCreate->Hide();
    }
    ProfileListKeys(m_pProfiles, m_pInput);
    if (!m_pInput || !m_pInput->IsKeyPressed(kNewProfileClick)) return;
    const POINT m = GetMousePos();
    if (m_pProfiles && m_pProfiles->IsPointOverItem(m.x, m.y)) {
        // The command reads the row from the list's m_iSelected, not from the mouse position, and
        // finishes the screen, hence the second IsDone test.
        OnCommand(15006, 0);
        if (IsDone()) return;
    }
    // A radio button toggles itself on a click; the switch then clears the other three.
    for (CImageRadioButton* b : m_pLevels)
        if (b && b->IsPointOver(m)) OnSwitchLevel(b);
    XCATCH("CNewPlayerScreen::ProcessMessages()")
}

// Makes the given button the only selected one. It is reached both from the level commands and
// from the click test in ProcessMessages; a repeated call gives the same result, and a button that
// is not selected changes nothing.
void CNewPlayerScreen::OnSwitchLevel(CImageRadioButton* button) {
    XTRY
    if (!button || !button->m_bSelected) return;
    for (CImageRadioButton* b : m_pLevels) {
        b->m_bSelected = b == button;
        b->m_iVisualState = b->m_bSelected ? CImageButton::STATE_PRESSED : CImageButton::STATE_NORMAL;
    }
    XCATCH("CNewPlayerScreen::OnSwitchLevel()")
}

// Needs both a non-empty name and a selected level. It decides whether Create is shown and is
// tested again when the command arrives.
bool CNewPlayerScreen::IsCreate() {
    XTRY
    return m_pName && !m_pName->Text().IsEmpty() && GetLevel() >= 0;
    XCATCH("CNewPlayerScreen::IsCreate()")
}

// Returns 0 to 3 in the order of kLevels, or -1 when no button is selected, which makes IsCreate
// false.
int CNewPlayerScreen::GetLevel() {
    for (int k = 0; k < 4; ++k)
        if (m_pLevels[k] && m_pLevels[k]->m_bSelected) return k;
    return -1;
}

// When the profile service has its own test, that answer is final. Otherwise the names are
// compared in upper case, so "Max" and "MAX" count as the same, and a null name is treated as
// empty.
bool CNewPlayerScreen::IsNameUsed(const char* name) {
    if (g_ProfileServices.pfnIsNameUsed) return g_ProfileServices.pfnIsNameUsed(name);
    const std::string upper = Upper(name ? name : "");
    for (int i = 0; i < ScreenProfileCount(); ++i) {
        SProfileView view;
        if (ScreenGetProfile(i, view) && Upper(view.sName) == upper) return true;
    }
    return false;
}

void CNewPlayerScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (IsDone()) return;
    switch (code) {
    case 10101: Finish(1001); break;
    case 15000: Finish(1020); break;
    case 15002:
    case 15003:
    case 15004:
    // Maps 15002 to 15005 onto 0 to 3: 15004 gives m_pLevels[2], the hard level.
    case 15005: OnSwitchLevel(m_pLevels[code - 15002]); break;
    case 15006: {
        CScreenParamArray* array = NewScreenParamArray();
        SScreenParam p;
        // Without a list the index is -1, which OnParam skips as out of range.
        p.iValue = m_pProfiles ? m_pProfiles->m_iSelected : -1;
        array->Add(p);
        SetParamArray(array);
        Finish(1020);
        break;
    }
    case 15007: {
        if (!m_pName || !IsCreate()) break;
        const std::string name = m_pName->Text().c_str();
        // A name in use creates nothing here: the question is asked and the command ends.
        if (IsNameUsed(name.c_str())) {
            const std::string text = FormatOneString(TextName("INT_NEWPLAYER_OVERWRITE_Q").c_str(), name.c_str());
            AskQuestion(this, 1, text.c_str(), 1019);
            break;
        }
        const int index =
            g_ProfileServices.pfnCreateProfile ? g_ProfileServices.pfnCreateProfile(name.c_str(), GetLevel()) : -1;
        // A missing create hook also gives -1. The failure is logged and the screen stays open
        // with the name and level as entered.
        if (index < 0) {
            g_Log.Error("CNewPlayerScreen: Can`t create the profile %s", name.c_str());
            break;
        }
        // The new profile's index is attached before Finish, as for a clicked row.
        CScreenParamArray* array = NewScreenParamArray();
        SScreenParam p;
        p.iValue = index;
        array->Add(p);
        SetParamArray(array);
        Finish(1006);
        break;
    }
    default: break;
    }
    XCATCH("CNewPlayerScreen::OnCommand()")
}

// Takes the address of a parameter array as an integer. A null or empty array, or a call before
// Init has made the list, changes nothing.
void CNewPlayerScreen::OnParam(std::intptr_t data) {
    XTRY
    auto* array = reinterpret_cast<CScreenParamArray*>(data);
    if (!array || array->GetCount() == 0 || !m_pProfiles) return;
    for (const SScreenParam& p : *array) {
        // With three profiles, 0 to 2 are accepted while -1 and 3 are skipped; if several values
        // are valid, the last one stays selected.
        if (p.iValue < 0 || p.iValue >= m_pProfiles->GetItemCount()) continue;
        m_pProfiles->m_iSelected = p.iValue;
        if (m_pProfiles->m_pScrollBar) m_pProfiles->m_pScrollBar->SetPos(p.iValue);
        m_pProfiles->RefreshControls();
    }
    // The array is emptied once used, so the same selection is not applied again.
    array->RemoveAll();
    XCATCH("CNewPlayerScreen::OnParam()")
}

IInterface* CreateNewPlayerScreen() { return new CNewPlayerScreen(); }
