/*
 * Lets the player pick, create and delete profiles and choose a profile's difficulty. The profile
 * dialog shows a list filled from the profile store beside a pane of details, and opens its delete
 * and difficulty boxes as message boxes of its owner. The difficulty box writes to the store
 * itself, while the delete box sends a command back to its parent, which does the work. Row
 * numbers of the list serve as profile numbers in the store, so the two must keep the same order
 * and change together.
 */
#include "legacy_menus/ProfileDialogs.h"

#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/Buttons.h"

namespace {
bool Pressed(IControl* c, int key) {
    IInput* in = c->m_pOwner ? c->m_pOwner->m_pInput : nullptr;
    return in && in->IsKeyPressed(key);
}
bool Released(IControl* c, int key) {
    IInput* in = c->m_pOwner ? c->m_pOwner->m_pInput : nullptr;
    return in && in->IsKeyReleased(key);
}
}  // namespace

// Counts from 1 (easy) to 3 (hard), with -1 for none yet. Being static, it is shared by the boxes
// and outlives them.
std::int32_t CSwitchLevelBox::s_iLastChoice = -1;

// ---------------------------------------------------------------------------------------------

void CNewAccaunt::OnCommand(std::uint32_t code, UICommandParam) {
    XTRY
    if (code == LEGACY_BOX_CANCEL) {
        SetResult(2);
        return;
    }
    if (code != LEGACY_BOX_OK) return;
    const std::string name = NameText();
    if (name.empty()) return;
    ILegacyProfiles* profiles = GetLegacyProfiles();
    if (!profiles) return;
    // A taken name keeps the box open, so the player can change it and press OK again.
    if (profiles->NameExists(name.c_str())) {
        ShowCurrentNameCreated();
        return;
    }
    profiles->Create(name.c_str());
    // Success sets the same result as cancel; the parent learns of the new profile from the
    // command that follows.
    SetResult(2);
    if (m_pParent) m_pParent->OnCommand(LEGACY_CMD_OPEN_PROFILES, 0);
    XCATCH("CNewAccaunt::OnCommand()")
}

// Clearing first replaces the message on each failed try; otherwise copies would pile up to the
// five-line limit.
void CNewAccaunt::ShowCurrentNameCreated() {
    ClearLines();
    AddLine(LegacyCp("Такое имя уже существует!"));
}

void CDeleteMsgBox::OnCommand(std::uint32_t code, UICommandParam) {
    XTRY
    if (code == LEGACY_BOX_OK) {
        // Matters only for a box made with a name field, where OK on an empty name closes it
        // without deleting.
        if (m_pNameBox && NameText()[0] == 0) {
            SetResult(2);
            return;
        }
        // No profile number goes along: the parent deletes the row selected when the command
        // arrives.
        if (m_pParent) m_pParent->OnCommand(LEGACY_CMD_DELETE_PROFILE, 0);
        SetResult(2);
    } else if (code == LEGACY_BOX_CANCEL) {
        SetResult(2);
    }
    XCATCH("CDeleteMsgBox::OnCommand()")
}

// ---------------------------------------------------------------------------------------------

void CSwitchLevelBox::Init(const RECT& rect, IUI* owner, int profile) {
    XTRY
    m_iProfile = profile;
    CGroupControl::Init(rect, owner);
    const int W = rect.right - rect.left, H = rect.bottom - rect.top, x = (W - 108) / 2;
    m_pOK = new CMenuButton();
    m_pOK->Init(RECT{x, H - 43, x + 36, H - 18}, "Ok", 0, LEGACY_BOX_OK);
    m_pOK->SetTexture(SNameID("TEX_INT_UI1"));
    m_pOK->SetKind(45);
    // Stays disabled until SwitchCheck finds a level ticked.
    m_pOK->SetEnabled(false);
    AddControl(m_pOK);
    m_pCancel = new CMenuButton();
    // The first letter of the cancel caption is the Latin O.
    std::string cancel(1, 'O');
    cancel += LegacyCp("тмена");
    m_pCancel->Init(RECT{x + 72, H - 43, x + 108, H - 18}, cancel.c_str(), 0, LEGACY_BOX_CANCEL);
    m_pCancel->SetTexture(SNameID("TEX_INT_UI1"));
    m_pCancel->SetKind(46);
    AddControl(m_pCancel);
    const char* captions[3] = {"Легкая игра", "Средняя игра", "Тяжелая игра"};
    // The index is the level number that OnCommand stores and ShowPlayerInfo reads back, so the
    // order easy, medium, hard must stay. The rows start at 40, 90 and 140; the last ends at 160,
    // above the buttons at 207 in a box 250 high.
    for (int i = 0; i < 3; ++i) {
        m_pLevels[i] = new CCheckButton();
        m_pLevels[i]->Init(RECT{150, 40 + 50 * i, 280, 60 + 50 * i}, LegacyCp(captions[i]).c_str());
        m_pLevels[i]->m_bOn = false;
        AddControl(m_pLevels[i]);
    }
    SetTexture(SNameID("TEX_INT_UI1"));
    XCATCH("CSwitchLevelBox::Init()")
}

void CSwitchLevelBox::Done() {
    XTRY
    if (m_pOK) RemoveControl(m_pOK);
    if (m_pCancel) RemoveControl(m_pCancel);
    // Taken by reference so that the member slots themselves become null, which SwitchCheck and
    // ProcessMessages test before using them.
    for (CCheckButton*& b : m_pLevels) {
        if (b) RemoveControl(b);
        b = nullptr;
    }
    m_pOK = m_pCancel = nullptr;
    XCATCH("CSwitchLevelBox::Done()")
}

void CSwitchLevelBox::OnCommand(std::uint32_t code, UICommandParam) {
    XTRY
    if (code == LEGACY_BOX_CANCEL) {
        SetResult(2);
    } else if (code == LEGACY_BOX_OK) {
        ILegacyProfiles* profiles = GetLegacyProfiles();
        // Without a valid profile number or a tick nothing is stored, yet the box still closes
        // with 1.
        if (profiles && m_iProfile >= 0) {
            int level = -1;
            for (int i = 0; i < 3 && level < 0; ++i)
                if (m_pLevels[i] && m_pLevels[i]->m_bOn) level = i;
            if (level >= 0) profiles->SetLevel(m_iProfile, level);
        }
        SetResult(1);
    }
    XCATCH("CSwitchLevelBox::OnCommand()")
}

// Makes three independent check boxes act as one choice. With two or more on, the first that is
// not the last choice is kept. If the last choice is 2 (medium) and hard gets ticked, i = 1 is
// passed over, i = 2 is kept and the last choice becomes 3.
void CSwitchLevelBox::SwitchCheck() {
    XTRY
    if (!m_pLevels[0] || !m_pLevels[1] || !m_pLevels[2]) return;
    int on = 0;
    for (CCheckButton* b : m_pLevels) on += b->m_bOn ? 1 : 0;
    if (on >= 2) {
        int kept = -1;
        for (int i = 0; i < 3; ++i)
            if (m_pLevels[i]->m_bOn && i + 1 != s_iLastChoice) {
                kept = i;
                break;
            }
        // Of two ticked boxes at least one differs from the last choice, so one is found and
        // exactly one tick remains.
        for (CCheckButton* b : m_pLevels) b->m_bOn = false;
        if (kept >= 0) {
            s_iLastChoice = kept + 1;
            m_pLevels[kept]->m_bOn = true;
        }
    }
    const bool any = m_pLevels[0]->m_bOn || m_pLevels[1]->m_bOn || m_pLevels[2]->m_bOn;
    if (m_pOK) m_pOK->SetEnabled(any);
    XCATCH("CSwitchLevelBox::SwitchCheck()")
}

void CSwitchLevelBox::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    // Runs before the keys, so that OK's state is up to date when Enter tests it.
    SwitchCheck();
    if (!m_pLevels[0] || !m_pLevels[1] || !m_pLevels[2]) return;
    // OnCommand would close the box even with no level ticked, so Enter has to respect the
    // disabled button.
    if (Pressed(this, LEGACY_KEY_ENTER) && m_pOK && m_pOK->m_bEnabled) SetCommand(LEGACY_BOX_OK, 0);
    if (Pressed(this, LEGACY_KEY_ESCAPE)) SetCommand(LEGACY_BOX_CANCEL, 0);
    bool& easy = m_pLevels[0]->m_bOn;
    bool& medium = m_pLevels[1]->m_bOn;
    bool& hard = m_pLevels[2]->m_bOn;
    // The arrows tick the neighbour and leave the old tick standing; SwitchCheck clears one of
    // them on the next pass. From easy, with the last choice at 1, Down adds medium and the next
    // pass keeps it. Both directions wrap around.
    if (Pressed(this, LEGACY_KEY_DOWN)) {
        if (easy) medium = true;
        else if (medium) hard = true;
        else easy = true;
    }
    if (Pressed(this, LEGACY_KEY_UP)) {
        if (easy) hard = true;
        else if (hard) medium = true;
        else if (medium) easy = true;
        else hard = true;
    }
    XCATCH("CSwitchLevelBox::ProcessMessages()")
}

void CSwitchLevelBox::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible) return;
    const RECT& r = m_Rect;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int th = g->TextHeight();
    g->FillRect(RECT{L, T, R, T + 9}, 0xA12E5A7B);
    g->FillRect(RECT{L, T + 9, R, T + 9 + th}, 0xCC000000);
    g->FillRect(RECT{L, T + 9 + th, R, B}, 0xA12E5A7B);
    g->FillRect(r, 0x26FFFFFF);
    g->FillRect(RECT{L + 2, T + 2, R - 2, T + 3}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 2, B - 2, R - 2, B - 1}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 2, T + 2, L + 3, B - 2}, 0xFFFFFFFF);
    g->FillRect(RECT{R - 2, T + 2, R - 1, B - 1}, 0xFFFFFFFF);
    CGroupControl::Render();
    SNameID big("big"), small("small");
    // Selected before measuring, since the title is centred by its width in this font.
    g->SetFont(big);
    const char* title = m_Title.GetBuffer() ? m_Title.GetBuffer() : "";
    const int x = L + ((R - L) - g->TextWidth(title)) / 2;
    g->DrawText(title, x + 1, T + 10, 0xFF000000);
    g->DrawText(title, x, T + 9, 0xFFFFFFFF);
    g->SetFont(small);
    XCATCH("CSwitchLevelBox::Render()")
}

// ---------------------------------------------------------------------------------------------

void CProfileDialog::Init(const RECT& rect, IUI* owner) {
    XTRY
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    CGroupControl::Init(rect, owner);
    m_iCaptionHeight = 40;
    m_pCaption = new CTextLabel();
    m_pCaption->Init(RECT{0, 0, W, 40}, LegacyText("INT_PROFILE_DIALOG_CAPTION").c_str());
    m_pCaption->m_dwTextColor = 0xFFFFFFFF;
    AddControl(m_pCaption);
    m_pPane = new CHTMLScrollWnd();
    // Pane and list each get half the width between margins of 20: at W = 400 the pane spans 20 to
    // 200 and the list 200 to 380. Their top of 40 is the caption's height.
    m_pPane->Init(RECT{20, 40, 20 + (W - 40) / 2, H - 60}, owner);
    AddControl(m_pPane);
    m_pList = new CAccauntsList();
    m_pList->Init(RECT{W / 2, 40, W / 2 + (W - 40) / 2, H - 60}, owner, W / 2);
    if (ILegacyProfiles* profiles = GetLegacyProfiles()) {
        // Rows are added in store order, because OnCommand passes the selected row to the store as
        // the profile number.
        for (int i = 0; i < profiles->Count(); ++i) {
            SLegacyProfile p;
            if (profiles->Get(i, p)) m_pList->AddItem(p);
        }
    }
    AddControl(m_pList);
    auto button = [&](RECT r, const char* caption, std::uint16_t command) {
        auto* b = new CDialogButton();
        b->Init(r, LegacyCp(caption).c_str(), 0, command);
        b->SetFont(SNameID("small"));
        b->SetEnabled(true);
        AddControl(b);
        return b;
    };
    // The button rectangles are fixed, unlike those of the pane and list, so they do not follow
    // the dialog's size.
    m_pDelete = button(RECT{10, 360, 139, 385}, "Удалить", LEGACY_CMD_CONFIRM_DELETE);
    // The two codes trade places in this dialog: the confirming button sends LEGACY_BOX_CANCEL and
    // the cancelling one LEGACY_BOX_OK. OnCommand and the keys in ProcessMessages follow the same
    // rule, so all three must change together.
    m_pOK = button(RECT{170, 360, 265, 385}, "Ок", LEGACY_BOX_CANCEL);
    m_pCancel = button(RECT{295, 360, 390, 385}, "Отмена", LEGACY_BOX_OK);
    SetTexture(SNameID("TEX_INT_UI1"));
    XCATCH("CProfileDialog::Init()")
}

void CProfileDialog::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible) return;
    g->FillRect(m_Rect, m_dwBackground);
    CGroupControl::Render();
    XCATCH("CProfileDialog::Render()")
}

void CProfileDialog::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (Released(this, LEGACY_KEY_ESCAPE)) SetCommand(LEGACY_BOX_OK, 0);
    if (Pressed(this, LEGACY_KEY_ENTER)) SetCommand(LEGACY_BOX_CANCEL, 0);
    m_iSelected = m_pList ? m_pList->m_iSelected : -1;
    // Rebuilds the details only when another row is selected. With no selection the last text
    // stays.
    if (m_iSelected != -1 && m_iSelected != m_iShown) {
        ShowPlayerInfo();
        m_iShown = m_iSelected;
    }
    const bool any = m_iSelected != -1;
    if (m_pDelete) m_pDelete->SetEnabled(any);
    if (m_pOK) m_pOK->SetEnabled(any);
    XCATCH("CProfileDialog::ProcessMessages()")
}

void CProfileDialog::OnCommand(std::uint32_t code, UICommandParam) {
    XTRY
    const int s = m_pList ? m_pList->m_iSelected : -1;
    ILegacyProfiles* profiles = GetLegacyProfiles();
    switch (code) {
    case LEGACY_CMD_DELETE_PROFILE:
        if (s != -1 && profiles && s < profiles->Count()) {
            m_pList->DeleteItem(s);
            profiles->Delete(s);
        }
        // Called directly because another profile can move up into the same row number, which
        // ProcessMessages would take for no change.
        ShowPlayerInfo();
        break;
    case LEGACY_CMD_CONFIRM_DELETE: ConfirmDelete(); break;
    case LEGACY_BOX_OK: Done(); break;
    case LEGACY_BOX_CANCEL: {
        SLegacyProfile p;
        if (s == -1 || !profiles || !profiles->Get(s, p)) break;
        // The owner learns the choice through the set-up's current profile.
        profiles->SetCurrent(s);
        // A level of -1 means none chosen yet, so the level box opens and the UI does not finish
        // here. The profile is read from the store each time, so confirming again after a level is
        // stored finishes the UI.
        if (p.iLevel == -1) ShowBoxSwitchLevel(s);
        else if (m_pOwner) m_pOwner->Finish(LEGACY_RESULT_PROFILE);
        break;
    }
    default: break;
    }
    XCATCH("CProfileDialog::OnCommand()")
}

void CProfileDialog::ShowPlayerInfo() {
    XTRY
    if (!m_pList || !m_pPane) return;
    // Set by the last ProcessMessages, so it can be out of date after a deletion and is checked
    // against the list's present size.
    const int s = m_iSelected;
    if (s < 0 || s >= static_cast<int>(m_pList->m_Profiles.size())) return;
    const SLegacyProfile& p = m_pList->m_Profiles[s];
    const char* keys[4] = {"INT_PROFILE_LEVEL_EASY", "INT_PROFILE_LEVEL_MEDIUM", "INT_PROFILE_LEVEL_HARD",
                           "INT_PROFILE_LEVEL_NONE"};
    // Values outside 0 to 2, such as the -1 of a profile without a level, pick entry 3.
    const std::string level = LegacyText(keys[p.iLevel >= 0 && p.iLevel <= 2 ? p.iLevel : 3]);
    char caption[96], created[40], last[40], text[768];
    // Cutting the name at 40 limits the caption to 67 characters, so the closing tag fits into the
    // buffer of 96.
    std::snprintf(caption, sizeof(caption), "<color=00ff00>Name: %.40s<color>", p.name.c_str());
    std::snprintf(created, sizeof(created), "%d.%d.%d", p.created.iDay, p.created.iMonth, p.created.iYear);
    std::snprintf(last, sizeof(last), "%d.%d.%d", p.lastPlay.iDay, p.lastPlay.iMonth, p.lastPlay.iYear);
    std::snprintf(text, sizeof(text),
                  "Score: %d<br>Glider: %.40s<br>MaxSpeed: %3.1f<br>MidSpeed: %3.1f<br>EnemyKill: %d<br>LastPlay: "
                  "%s<br>DateCreated: %s<br>GameLevel: %.80s",
                  p.iScore, p.glider.c_str(), p.fMaxSpeed, p.fMidSpeed, p.iKills, last, created, level.c_str());
    m_pPane->HTMLClear();
    m_pPane->AddText(text, caption, nullptr, -1, nullptr, true, true);
    XCATCH("CProfileDialog::ShowPlayerInfo()")
}

void CProfileDialog::ShowBoxSwitchLevel(int profile) {
    XTRY
    m_pSwitchLevel = new CSwitchLevelBox();
    // The box gets the profile number because it stores the level itself on OK.
    m_pSwitchLevel->Init(RECT{100, 100, 400, 350}, m_pOwner, profile);
    m_pSwitchLevel->SetTitle(LegacyCp("Выбери уровень сложности").c_str());
    AddControl(m_pSwitchLevel);
    if (m_pOwner) m_pOwner->SetMessageBox(m_pSwitchLevel);
    XCATCH("CProfileDialog::ShowBoxSwitchLevel()")
}

void CProfileDialog::ConfirmDelete() {
    XTRY
    m_pDeleteBox = new CDeleteMsgBox();
    const RECT r{100, 100, 400, 150};
    // Without LBS_NAME there is no name field, so the empty name test in CDeleteMsgBox does not
    // apply. Without a centring flag the rectangle is used as given.
    m_pDeleteBox->Init(&r, m_pOwner, LBS_OK | LBS_CANCEL);
    m_pDeleteBox->AddLine(LegacyCp("Вы хотите удалить текущий аккаунт?"));
    m_pDeleteBox->SetTitle(LegacyCp("Удаление аккаунта").c_str());
    AddControl(m_pDeleteBox);
    if (m_pOwner) m_pOwner->SetMessageBox(m_pDeleteBox);
    XCATCH("CProfileDialog::ConfirmDelete()")
}
