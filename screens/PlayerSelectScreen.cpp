/*
 * Shows the profile list with the selected profile's statistics, glider and five rating bars, and
 * turns clicks into screen changes. Init builds the controls and calls SelectItem for the starting
 * profile; later a click on a list row becomes command 16003, which calls SelectItem again, and
 * that ends in ShowAttributeGld1 for the bars. The row number in the list doubles as the profile
 * index everywhere, so list and profile store must stay in step. Deleting takes two steps: command
 * 16002 only asks, and OnParam acts on the answer held in g_iDialogAnswer.
 */
#include "screens/PlayerSelectScreen.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/DialogScreen.h"
#include "screens/NewPlayerScreen.h"
#include "screens/ProfileServices.h"
#include "screens/RoadSelectScreen.h"
#include "screens/ScreenServices.h"
#include "screens/ShowReplayScreen.h"
#include "ui/toolkit/ScreenParam.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"
#include "ui/widgets/UIHelpers.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

// Polled through IsKeyPressed in ProcessMessages, where a press over a list row becomes command
// 16003.
constexpr int kChoiceClick = 257;

// The text key of one rating bar and its icon's rectangle within the 256 by 512 elements texture.
struct SProfileBar {
    const char* key;
    RECT icon;
};
// The order is shared with fRating, fMax and iLevels: ShowAttributeGld1 fills bar a from entry a
// of each and gives index 2, top speed, a base of its own. Moving a row here without those would
// put values under the wrong caption.
constexpr SProfileBar kProfileBars[5] = {{"INT_PROFILE_GL_STRENGTH", {0, 4, 22, 21}},
                           {"INT_PROFILE_GL_ACCELERATION", {0, 27, 22, 47}},
                           {"INT_PROFILE_GL_TOP_SPEED", {0, 54, 22, 70}},
                           {"INT_PROFILE_GL_MANEUR", {0, 78, 22, 96}},
                           {"INT_PROFILE_GL_FIREPOWER", {0, 101, 22, 123}}};

// Null for a level outside 0 to 3, which SelectItem shows as "-" instead of indexing past the
// table.
const char* DifficultyKey(int level) {
    static const char* const kKeys[4] = {"INT_PROFILE_STAT_DIFF_EASY", "INT_PROFILE_STAT_DIFF_NORMAL",
                                         "INT_PROFILE_STAT_DIFF_HARD", "INT_PROFILE_STAT_DIFF_IMP"};
    return level >= 0 && level < 4 ? kKeys[level] : nullptr;
}

// A date counts as set as soon as one of its three numbers is not zero; all zero means there is
// none.
bool DateSet(const std::int32_t d[3]) { return d[0] != 0 || d[1] != 0 || d[2] != 0; }

}  // namespace

// Moves the selection by one row for a press of Up or Down. It leaves when m_bHoverNotified is
// set, since the list then reads the keys itself and one press would count twice. It sends no
// command of its own.
void ProfileListKeys(CListUI* list, IInput* input) {
    // The list reads Up and Down only while an item is under the mouse; here they always work.
    if (!list || !input || list->m_bHoverNotified || list->GetItemCount() == 0) return;
    // Not zero after the guard above, so count - 1 is a valid last row.
    const int count = list->GetItemCount();
    int next = list->m_iSelected;
    // Up from row 0, or from no selection (-1), gives row 0. Down needs a selection and stops at
    // the end: with 3 rows, Down on row 2 gives min(3, 2) = 2.
    if (input->IsKeyPressed(200)) next = next <= 0 ? 0 : next - 1;
    else if (input->IsKeyPressed(208) && next != -1) next = std::min(next + 1, count - 1);
    else return;
    // Selection, scroll bar and visible rows are separate state, so all three are brought up to
    // date together.
    list->m_iSelected = next;
    if (list->m_pScrollBar) list->m_pScrollBar->SetPos(next);
    list->RefreshControls();
}

void CPlayerSelectScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_PROFILE_HEADER");
    // The size used when there is no graphic interface to ask.
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    // Only the position of the two bottom buttons follows the screen scale; their size stays 408
    // by 51 pixels.
    const int top = ScaleY(693);
    m_pExit = MakeSheetButton(RECT{ScaleX(26), top, ScaleX(26) + 408, top + 51}, "INT_EXIT", 16000,
                              "TEX_MENU_SCREEN_PLAYER_NEW", 141, 558, "SND_I_BACKWARD");
    m_pExit->m_iTextAlign = 4;
    m_pExit->m_TextMargins = RECT{32, 0, 0, 0};
    m_pExit->m_HoverSound = SNameID();
    AddControl(m_pExit);
    // Continue is placed from the right edge of the real screen width: with w = 1024 and a scaled
    // margin of 26 it runs from 590 to 998.
    const int right = w - ScaleX(26);
    m_pContinue = MakeSheetButton(RECT{right - 408, top, right, top + 51}, "INT_PROFILE_CONTINUE", 16001,
                                  "TEX_MENU_SCREEN_PLAYER_NEW", 72, 489, "SND_I_FORWARD");
    m_pContinue->m_iTextAlign = 5;
    m_pContinue->m_TextMargins = RECT{0, 32, 0, 0};
    m_pContinue->m_HoverSound = SNameID();
    AddControl(m_pContinue);

    m_pDelete = new CTextButton();
    m_pDelete->Init(RECT{ScaleX(577), ScaleY(600), ScaleX(577) + ScaleX(200), ScaleY(600) + ScaleY(50)},
                    TextName("INT_PROFILE_DELETE").c_str(), 0, 16002);
    AddControl(m_pDelete);
    m_pNew = new CTextButton();
    m_pNew->Init(RECT{ScaleX(26), ScaleY(600), ScaleX(26) + 300, ScaleY(600) + ScaleY(50)},
                 TextName("INT_PROFILE_NEW").c_str(), 0, 16004);
    AddControl(m_pNew);

    m_pProfiles = new CListUI();
    // The row height is measured in the same big font the items get below, with 4 pixels to spare.
    // Without a graphic interface the list keeps its own height.
    if (m_pGraphic) {
        { SNameID big("big"); m_pGraphic->SetFont(big); }
        m_pProfiles->m_iItemHeight = m_pGraphic->TextHeight() + 4;
    }
    m_pProfiles->Init(RECT{ScaleX(26), ScaleY(154), ScaleX(26) + ScaleX(469), ScaleY(154) + ScaleY(434)}, this);
    if (m_pProfiles->m_pFrame) {
        m_pProfiles->m_pFrame->SetTopRightStyle(2);
        m_pProfiles->m_pFrame->SetBottomRightStyle(2);
    }
    // One row for every profile, even when reading it fails: the view is then blank, but the row
    // still holds its place, so row i remains profile i.
    for (int i = 0; i < ScreenProfileCount(); ++i) {
        SProfileView view;
        ScreenGetProfile(i, view);
        auto* item = new CPlayerListItem();
        item->Init(RECT{0, 0, 0, 0});
        item->SetText(view.sName.c_str());
        item->m_FontKey = SNameID("big");
        m_pProfiles->AddControl(item);
    }
    AddControl(m_pProfiles);

    m_pStats = new CDataTable();
    m_pStats->Init(RECT{ScaleX(520), ScaleY(360), ScaleX(520) + ScaleX(500), ScaleY(360) + ScaleY(220)});
    // SelectItem writes these rows by number, 0 to 6, so the order is fixed by it. Row 5 takes the
    // difficulty and row 6 a date, whose caption changes too.
    static const char* const kRows[7][2] = {{"INT_PROFILE_STAT_SCORE", "24 792"}, {"INT_PROFILE_STAT_SPEED_TOP", "230"},
                                            {"INT_PROFILE_STAT_SPEED_AVRG", "92"},  {"INT_PROFILE_STAT_KILLS", "42"},
                                            {"INT_PROFILE_STAT_WL_RATIO", "32/12"}, {"INT_PROFILE_STAT_DIFF", ""},
                                            {"INT_PROFILE_STAT_LAST_PLAYED", "29/08/2006"}};
    for (const auto& row : kRows) m_pStats->AddLines(TextName(row[0]), row[1], 0xFFFFFFFF, 0xFFFFFFFF);
    AddControl(m_pStats);

    m_pRatings = new CListElements();
    const RECT rr{ScaleX(750), ScaleY(125), ScaleX(750) + ScaleX(225), ScaleY(125) + ScaleY(225)};
    m_pRatings->Init(rr, this);
    // Five bars have four gaps between them, which share what is left of the height after 200
    // pixels. A height of 225 gives 25 / 4 = 6; a height of 200 or less would give nothing or a
    // negative gap, so 2 is the least.
    m_pRatings->m_iGap = std::max(2, static_cast<int>((rr.bottom - rr.top - 200) / 4));
    // Each bar goes into the visible list and into m_Bars, through which ShowAttributeGld1 reaches
    // it by rating index.
    for (const SProfileBar& b : kProfileBars) {
        auto* bar = new CValueLine();
        bar->Init(TextName(b.key).c_str(), RECT{0, 0, 0, 0}, this);
        bar->SetImage(SNameID("TEX_MENU_ELEMENTS"), 256, 512, b.icon);
        m_Bars.Add(bar);
        m_pRatings->AddControl(bar);
    }
    AddControl(m_pRatings);

    m_InfoRect = RECT{ScaleX(512), ScaleY(113), ScaleX(512) + ScaleX(486), ScaleY(113) + ScaleY(221)};
    // The left half of the information rectangle, 40 pixels high: unscaled, 512 to 512 + 486 / 2 =
    // 755. Render draws the configuration's name in it.
    m_InfoCaptionRect = RECT{m_InfoRect.left, m_InfoRect.top, m_InfoRect.left + (m_InfoRect.right - m_InfoRect.left) / 2,
                             m_InfoRect.top + 40};

    // The set-up's configuration gives the first glider and name. SelectItem below replaces them
    // when the profile's own configuration can be read.
    const SNameID config = g_ScreenServices.pfnGetSetupConfig ? g_ScreenServices.pfnGetSetupConfig() : SNameID();
    SGliderConfigView view;
    if (!config.IsEmpty() && g_ScreenServices.pfnGetGliderConfig && g_ScreenServices.pfnGetGliderConfig(config, view)) {
        if (!view.model.IsEmpty()) m_GliderModel = view.model;
        m_sConfigName = view.sName;
    }
    m_pGlider = new CWindowGliderInfo();
    m_pGlider->Init(RECT{ScaleX(519), ScaleY(154), ScaleX(519) + ScaleX(215), ScaleY(154) + ScaleY(194)}, this);
    if (m_pGlider->m_pSelect) m_pGlider->m_pSelect->Hide();
    if (m_pGlider->m_pToggle) m_pGlider->m_pToggle->Hide();
    if (m_pGlider->m_pFrame) {
        m_pGlider->m_pFrame->SetCornerStyle(2);
        m_pGlider->m_pFrame->m_dwBackColor = 0;
    }
    m_pGlider->m_Model = m_GliderModel;
    AddControl(m_pGlider);

    // The current profile when there is one, else the first.
    const int current = g_ProfileServices.pfnCurrentProfile ? g_ProfileServices.pfnCurrentProfile() : -1;
    // An index past the end counts as none: current 3 with 2 profiles gives 0.
    const int first = current >= 0 && current < ScreenProfileCount() ? current : 0;
    if (ScreenProfileCount() > 0) {
        m_pProfiles->m_iSelected = first;
        m_pProfiles->RefreshControls();
    }
    // Setting m_iSelected only moves the list; this call fills the panels. It comes last because
    // it writes to the table, the glider and the bars made above. With no profiles, index 0 is
    // refused and it returns at once.
    SelectItem(first);
    XCATCH("CPlayerSelectScreen::Init()")
}

// Fills the statistics, the glider and the bars from one profile. It does not touch the list's
// selection, so callers set m_iSelected themselves. An index that cannot be read changes nothing.
void CPlayerSelectScreen::SelectItem(int index) {
    XTRY
    SProfileView p;
    if (!m_pStats || !ScreenGetProfile(index, p)) return;
    char text[64];
    std::snprintf(text, sizeof(text), "%d", p.iScore);
    m_pStats->SetValue(0, text);
    // Speeds are rounded to whole numbers: 229.6 shows as "230".
    std::snprintf(text, sizeof(text), "%0.0f", p.fBestSpeed);
    m_pStats->SetValue(1, text);
    std::snprintf(text, sizeof(text), "%0.0f", p.fAverageSpeed);
    m_pStats->SetValue(2, text);
    std::snprintf(text, sizeof(text), "%d", p.iKills);
    m_pStats->SetValue(3, text);
    std::snprintf(text, sizeof(text), "%d/%d", p.iWins, p.iDefeats);
    m_pStats->SetValue(4, text);
    const char* level = DifficultyKey(p.iDifficulty);
    // The text made by TextName lives until the end of this statement, which is long enough for
    // the call. Keeping its c_str() in a variable first would leave a dangling pointer.
    m_pStats->SetValue(5, level ? TextName(level).c_str() : "-");
    // A profile that has never been played shows its creation date instead, and the caption
    // changes with it.
    const bool played = DateSet(p.lastPlayed);
    const std::int32_t* d = played ? p.lastPlayed : p.created;
    m_pStats->SetCaption(6, TextName(played ? "INT_PROFILE_STAT_LAST_PLAYED" : "INT_PROFILE_STAT_CREATED").c_str());
    // Day, month and year without leading zeros, as in "5.3.2007".
    std::snprintf(text, sizeof(text), "%d.%d.%d", d[0], d[1], d[2]);
    m_pStats->SetValue(6, text);

    SGliderConfigView view;
    if (g_ScreenServices.pfnGetGliderConfig && g_ScreenServices.pfnGetGliderConfig(p.config, view)) {
        // A configuration without a model leaves the glider on display as it is.
        if (!view.model.IsEmpty() && m_pGlider) m_pGlider->m_Model = view.model;
        m_sConfigName = view.sName;
    }
    ShowAttributeGld1(index);
    XCATCH("CPlayerSelectScreen::SelectItem()")
}

void CPlayerSelectScreen::ShowAttributeGld1(int index) {
    XTRY
    SProfileView p;
    SGliderConfigView view;
    if (!ScreenGetProfile(index, p) || !g_ScreenServices.pfnGetGliderConfig ||
        !g_ScreenServices.pfnGetGliderConfig(p.config, view))
        return;
    // Bounded by the bars really made as well, so a call before Init has filled m_Bars does
    // nothing.
    for (int a = 0; a < 5 && a < m_Bars.GetCount(); ++a) {
        // Top speed counts from 500, as everywhere its bar is shown.
        const float base = a == 2 ? 500.0f : 0.0f;
        // The base comes off both value and maximum, so the bar shows the part above it: a top
        // speed of 740 out of 900 becomes 240 out of 400.
        m_Bars[a]->SetValues(view.fRating[a] - base, view.fMax[a] - base, 0);
        m_Bars[a]->m_iStars = p.iLevels[a];
    }
    XCATCH("CPlayerSelectScreen::ShowAttributeGld1()")
}

// The screen was made, and showed the first profile, before the answer deleted the last one:
// its statistics, glider and bars would go on showing a pilot that no longer exists, beside a
// Continue and a Delete that have nothing to act on. Only New and Exit remain.
void CPlayerSelectScreen::ShowNoProfile() {
    XTRY
    for (IControl* c : std::initializer_list<IControl*>{m_pStats, m_pRatings, m_pGlider, m_pContinue, m_pDelete})
        if (c) c->Hide();
    // Render draws the name itself, not through a control, so hiding the controls would leave it
    // on screen; an empty name stops it.
    m_sConfigName.clear();
    XCATCH("CPlayerSelectScreen::ShowNoProfile()")
}

// Deletes the profile first and its row only when that succeeded, so a refusal leaves list and
// store the same. The selection is left to OnParam, which corrects it afterwards.
void CPlayerSelectScreen::DeleteAccaunt(int index) {
    XTRY
    if (index < 0 || index >= ScreenProfileCount() || !g_ProfileServices.pfnDeleteProfile) return;
    if (!g_ProfileServices.pfnDeleteProfile(index)) return;
    if (m_pProfiles) m_pProfiles->Clear(index);
    XCATCH("CPlayerSelectScreen::DeleteAccaunt()")
}

// Takes a pointer to a parameter array, each entry carrying a profile index in iValue. Deletes
// that profile if the question was answered so, then selects what now stands at the index. The
// array is emptied at the end but not freed here.
void CPlayerSelectScreen::OnParam(std::intptr_t data) {
    XTRY
    auto* array = reinterpret_cast<CScreenParamArray*>(data);
    if (!array || array->GetCount() == 0 || !m_pProfiles) return;
    for (const SScreenParam& p : *array) {
        // Answer 3 deletes and 4 only dismisses. Both are reset to 0 once used, or the next entry
        // or the next call would delete another profile on the same answer.
        if (g_iDialogAnswer == 3) {
            DeleteAccaunt(p.iValue);
            g_iDialogAnswer = 0;
        } else if (g_iDialogAnswer == 4) {
            g_iDialogAnswer = 0;
        }
        const int count = ScreenProfileCount();
        if (count <= 0) {
            m_pProfiles->m_iSelected = -1;
            ShowNoProfile();
            continue;
        }
        // After a deletion the index may lie past the end: removing index 4 of 5 leaves 4
        // profiles, so 3 is selected. Removing index 1 selects the profile that moved up into its
        // place. An index of -1, sent when nothing was selected, becomes 0.
        const int b = std::clamp(p.iValue, 0, count - 1);
        m_pProfiles->m_iSelected = b;
        if (m_pProfiles->m_pScrollBar) m_pProfiles->m_pScrollBar->SetPos(b);
        m_pProfiles->RefreshControls();
        SelectItem(b);
    }
    array->RemoveAll();
    XCATCH("CPlayerSelectScreen::OnParam()")
}

void CPlayerSelectScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    // The base call above can run a command that finishes the screen, after which nothing more is
    // read.
    if (IsDone() || !m_pInput || !m_pProfiles) return;
    ProfileListKeys(m_pProfiles, m_pInput);
    if (!m_pInput->IsKeyPressed(kChoiceClick)) return;
    const POINT m = GetMousePos();
    // The command shows the row in m_iSelected, not the one under the mouse, so this stays after
    // the base call that lets the list handle its input.
    if (m_pProfiles->IsPointOverItem(m.x, m.y)) OnCommand(16003, 0);
    XCATCH("CPlayerSelectScreen::ProcessMessages()")
}

void CPlayerSelectScreen::Render() {
    XTRY
    // Up and Down move the selection without the mouse on the list.
    if (m_pProfiles) m_pProfiles->m_bHoverNotified = 1;
    CScreenUI::Render();
    // Drawn after the controls, so that the name lies over the glider panel's area.
    if (!m_sConfigName.empty())
        UI::DrawText(m_InfoCaptionRect, m_sConfigName.c_str(), 0, this, 0xFFFFFFFF, nullptr, true);
    XCATCH("CPlayerSelectScreen::Render()")
}

// Commands come from the buttons (16000 to 16002 and 16004) and from ProcessMessages (16003). The
// selection is checked against the current profile count, since it may be -1.
void CPlayerSelectScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (IsDone() || !m_pProfiles) return;
    const int selected = m_pProfiles->m_iSelected;
    const bool valid = selected >= 0 && selected < ScreenProfileCount();
    switch (code) {
    case 16000: Finish(1001); break;
    case 16001:
        // Continue needs a profile: without a valid selection the game would run with none.
        if (!valid || !g_ProfileServices.pfnSelectProfile || !g_ProfileServices.pfnSelectProfile(selected)) break;
        // Reached only when the profile really became current; otherwise the screen stays open.
        Finish(1006);
        break;
    // Nothing is deleted yet. The index travels with the question and comes back in OnParam as
    // iValue.
    case 16002: {
        if (!valid) break;
        SProfileView view;
        ScreenGetProfile(selected, view);
        const std::string text = FormatOneString(TextName("INT_PROFILE_DEL_QUEST").c_str(), view.sName.c_str());
        AskQuestion(this, 2, text.c_str(), 1020, selected);
        break;
    }
    case 16003: SelectItem(selected); break;
    // The selected index goes along in the parameter array, -1 included, and is set before the
    // screen finishes.
    case 16004: {
        CScreenParamArray* array = NewScreenParamArray();
        SScreenParam p;
        p.iValue = selected;
        array->Add(p);
        SetParamArray(array);
        Finish(1019);
        break;
    }
    default: break;
    }
    XCATCH("CPlayerSelectScreen::OnCommand()")
}

IInterface* CreatePlayerSelectScreen() { return new CPlayerSelectScreen(); }
