/*
 * Builds the button column of the main or escape menu and turns button commands into dialogs,
 * question boxes or a final result code. Build fills the column from top to bottom; a command then
 * reaches OnCommand, which finishes the menu, opens a dialog beside the column, or raises a box
 * and notes its question in m_iPending for the answer that comes later. The column owns the
 * dialogs, and the two dialog fields only refer to them. Init must run first, since it creates the
 * column. A separate authors window scrolls its text by the system tick count.
 */
#include "legacy_menus/StartMenu.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "legacy_menus/MenuButton.h"
#include "resources/GraphicInterface.h"
#include "resources/ResourceEngine.h"
#include "platform/WinTime.h"
#include "script/TextDB.h"
#include "ui/markup/HTMLObject.h"
#include "ui/toolkit/StandardControls.h"

namespace {
constexpr std::uint16_t kContinue = 606, kNewGame = 3941, kNetwork = 602, kSettings = 3943, kRecords = 604,
                        kQuit = 3946, kToMenu = 3948, kResume = 3950;
constexpr DWORD kDialogBack = 0x88004488;

// A missing profile store counts as having no profiles, so callers need no null test.
bool HasProfiles() {
    ILegacyProfiles* p = GetLegacyProfiles();
    return p && p->Count() > 0;
}
}  // namespace

// The remainder is taken before the cast because converting a huge double to an integer is
// undefined. fmod keeps the sign of its input, so negative clocks need the extra 16: a clock of
// 1.0 gives frame 30 and cell 14, and -0.5 gives -15 and cell 1. A NaN or infinite clock falls
// back to cell 0.
int LegacyGlowCell(double clock) {
    const double f = std::trunc(clock * 30.0);
    if (!std::isfinite(f)) return 0;
    const long long n = static_cast<long long>(std::fmod(f, 16.0));
    return static_cast<int>(n < 0 ? n + 16 : n);
}

CStartMenu::CStartMenu() = default;

// Inside a destructor the virtual call runs this class's Done, even for a CGameMenu. That override
// only forwards here, so nothing is missed now, but cleanup added to it would not run at this
// point.
CStartMenu::~CStartMenu() { Done(); }

// Turns off the Escape shortcut in ProcessMessages, which would otherwise raise the quit question.
CGameMenu::CGameMenu() { m_iEscapeDisabled = 1; }

// The caller sets m_pGraphic and m_pInput beforehand, as they are handed on at once. SetRect comes
// next because both the group and the first button strip are measured from m_Rect.
void CStartMenu::Build(const RECT& rect, bool escapeMenu) {
    CUI::Init(m_pGraphic, m_pInput);
    SetRect(rect);
    auto* group = new CGroupControl();
    group->Init(m_Rect, this);
    IGroupControl* column = group;
    // Must be set before the first AddButton, which uses m_pColumn without a null test.
    m_pColumn = column;
    // Coordinates are relative to the column. With a column 200 wide, the strip runs from 10 to
    // 190, leaving equal margins, and from 10 down to 52.
    m_NextButton = RECT{m_iLeftMargin, m_iTopMargin, m_Rect.right - m_iLeftMargin - m_Rect.left, m_iButtonHeight};
    if (escapeMenu) {
        AddButton(LegacyCp("Возврат в игру").c_str(), kResume);
        AddButton(LegacyCp("Настройки").c_str(), kSettings);
        AddButton(LegacyCp("Рекорды").c_str(), kRecords);
        AddButton(LegacyCp("Выход в главное меню").c_str(), kToMenu);
        AddButton(LegacyCp("Выход в Windows").c_str(), kQuit);
    } else {
        // Has to stay the first button: OnCommand enables it as child 0.
        AddButton(LegacyCp("Продолжить игру").c_str(), kContinue);
        AddButton(LegacyCp("Новая игра").c_str(), kNewGame);
        AddButton(LegacyCp("Сетевая игра").c_str(), kNetwork);
        AddButton(LegacyCp("Настройки").c_str(), kSettings);
        AddButton(LegacyCp("Рекорды").c_str(), kRecords);
        AddButton(LegacyCp("Выход в Windows").c_str(), kQuit);
    }
    column->SetColors(SControlColors{0, 0, 0xFF35699E, 0xFF194B7F, 0xFF5094C6, 0xFFFFFFFF});
    SetRootControl(column);
}

void CStartMenu::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    m_pGraphic = graphic;
    m_pInput = input;
    Build(RECT{100, 100, 300, 500}, false);
    XCATCH("CStartMenu::Init()")
}

void CGameMenu::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    m_pGraphic = graphic;
    m_pInput = input;
    // This menu is 70 shorter than the main one because it has five buttons, not six; the last
    // ends at 320 of 330.
    Build(RECT{100, 100, 300, 430}, true);
    XCATCH("CGameMenu::Init()")
}

// A second call finds both fields null and removes nothing, so an explicit Done followed by the
// destructor works.
void CStartMenu::Done() {
    XTRY
    // The dialogs are children of the column, which frees them; only the fields go here.
    if (m_pColumn) {
        if (m_pRecords) m_pColumn->RemoveControl(m_pRecords);
        if (m_pProfiles) m_pColumn->RemoveControl(m_pProfiles);
    }
    m_pRecords = nullptr;
    m_pProfiles = nullptr;
    XCATCH("CStartMenu::Done()")
}

void CGameMenu::Done() {
    XTRY
    CStartMenu::Done();
    XCATCH("CGameMenu::Done()")
}

void CStartMenu::AddButton(const char* caption, std::uint16_t command) {
    XTRY
    auto* b = new CButton();
    b->Init(m_NextButton, caption, 0, command);
    // With no profile there is nothing to continue. The button is still added, only disabled, so
    // the order of the children does not change.
    if (command == kContinue && !HasProfiles()) b->SetEnabled(false);
    m_pColumn->AddControl(b);
    // Each button moves the strip down by 52 + 15 = 67, so the sixth spans 345 to 387, inside the
    // main menu's height of 400.
    const int step = m_iButtonHeight + m_iButtonGap;
    m_NextButton.top += step;
    m_NextButton.bottom += step;
    XCATCH("CStartMenu::AddButton()")
}

// Empties the dialog area before another dialog goes there, as both kinds use the same rectangle.
void CStartMenu::CheckControl() {
    XTRY
    if (m_pColumn) {
        if (m_pRecords) m_pColumn->RemoveControl(m_pRecords);
        if (m_pProfiles) m_pColumn->RemoveControl(m_pProfiles);
    }
    m_pRecords = nullptr;
    m_pProfiles = nullptr;
    XCATCH("CStartMenu::CheckControl()")
}

void CStartMenu::ConfirmQuit() {
    XTRY
    m_iPending = 0;
    auto* box = new CMessageBox();
    const RECT r{0, 0, 300, 150};
    box->Init(&r, this, LBS_OK | LBS_CANCEL | LBS_CENTRE_SCREEN);
    box->AddLine(LegacyCp("Вы хотите покинуть игру,"));
    // This game runs on more than one system: the box names the game, not one of them.
    box->AddLine(LegacyCp("и выйти из игры?"));
    box->SetTitle(LegacyCp("Выход из игры").c_str());
    m_pColumn->AddControl(box);
    // The box is a child of the column and also the interface's message box; ProcessMessages
    // ignores Enter and Escape while m_pMessageBox is set.
    SetMessageBox(box);
    XCATCH("CStartMenu::ConfirmQuit()")
}

void CStartMenu::ConfirmQuitToMenu() {
    XTRY
    m_iPending = 1;
    auto* box = new CMessageBox();
    const RECT r{0, 0, 300, 150};
    box->Init(&r, this, LBS_OK | LBS_CANCEL | LBS_CENTRE_SCREEN);
    box->AddLine(LegacyCp("Хотите покинуть игру,"));
    box->AddLine(LegacyCp("и выйти в главное меню?"));
    box->SetTitle(LegacyCp("Выход из текущей игры").c_str());
    m_pColumn->AddControl(box);
    SetMessageBox(box);
    XCATCH("CGameMenu::ConfirmQuitToMenu()")
}

void CStartMenu::ConfirmNewAccaunt() {
    XTRY
    m_iPending = 2;
    auto* box = new CNewAccaunt();
    const RECT r{0, 0, 300, 150};
    box->Init(&r, this, LBS_OK | LBS_CANCEL | LBS_NAME | LBS_CENTRE_SCREEN);
    box->AddLine(LegacyCp("Введите имя"));
    box->SetTitle(LegacyCp("Новый профиль").c_str());
    m_pColumn->AddControl(box);
    SetMessageBox(box);
    XCATCH("CStartMenu::ConfirmNewAccaunt()")
}

void CStartMenu::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CUI::OnCommand(code, param);
    // A param of 1 is the OK answer. With m_iPending at -1 no branch matches, so an OK to a box
    // raised elsewhere does not finish the menu.
    if (code == UICMD_BOXRESULT) {
        if (param == 1) {
            if (m_iPending == 0) Finish(LEGACY_RESULT_QUIT);
            else if (m_iPending == 1) Finish(LEGACY_RESULT_TO_MENU);
            else if (m_iPending == 2) Finish(LEGACY_RESULT_PROFILE);
        } else if (m_iPending == 0 || m_iPending == 1) {
            // A cancelled quit asks nothing more: kept, it answered the level box's OK of a
            // later Continue, and choosing a difficulty quit the game.
            m_iPending = -1;
        }
        return;
    }
    if (!m_pColumn) return;
    // Relative to the column: it starts 4 past the right edge, is 500 wide and as tall as the
    // menu. For the main menu that is 204, 0, 704, 400.
    const RECT dialog{(m_Rect.right - m_Rect.left) + 4, 0, (m_Rect.right - m_Rect.left) + 4 + 500,
                      m_Rect.bottom - m_Rect.top};
    switch (code) {
    case kQuit: ConfirmQuit(); break;
    case kToMenu: ConfirmQuitToMenu(); break;
    case kNewGame: ConfirmNewAccaunt(); break;
    case kResume: Finish(LEGACY_RESULT_RESUME); break;
    case kContinue: {
        // Child 0 is Continue only in the main menu; the escape menu has no button with this
        // command. The cast is needed because GetChild returns the interface, while SetEnabled is
        // called on CControl.
        if (HasProfiles())
            if (IControl* first = m_pColumn->GetChild(0))
                if (auto* c = dynamic_cast<CControl*>(first)) c->SetEnabled(true);
        // Must precede the assignment: overwriting the field first would leave the old dialog in
        // the column with nothing here to remove it by.
        CheckControl();
        m_pProfiles = new CProfileDialog();
        m_pProfiles->Init(dialog, this);
        m_pColumn->AddControl(m_pProfiles);
        m_pColumn->Show();
        break;
    }
    case kRecords:
        CheckControl();
        m_pRecords = new CRecordsDialog();
        m_pRecords->Init(dialog, this);
        m_pColumn->AddControl(m_pRecords);
        m_pColumn->Show();
        break;
    default: break;
    }
    XCATCH("CStartMenu::OnCommand()")
}

void CStartMenu::ProcessMessages() {
    XTRY
    CUI::ProcessMessages();
    // The base call may have run a command that finished the menu, and a finished menu must not
    // take further keys.
    if (IsDone()) return;
    // While a dialog or box is open, Enter and Escape are left to it and must not also trigger the
    // column.
    if ((m_pRecords && m_pRecords->m_bVisible) || (m_pProfiles && m_pProfiles->m_bVisible) || m_pMessageBox) return;
    if (!m_pInput) return;
    if (m_pInput->IsKeyPressed(LEGACY_KEY_ENTER)) {
        // Enter takes the same path as a click by sending the button's own command. The cast skips
        // a focused child that is not a button.
        if (auto* b = dynamic_cast<CButton*>(GetFocusedChild())) OnCommand(b->m_uCommandId, 0);
    }
    if (m_pInput->IsKeyPressed(LEGACY_KEY_ESCAPE) && m_iEscapeDisabled == 0) OnCommand(kQuit, 0);
    XCATCH("CStartMenu::ProcessMessages()")
}

void CStartMenu::Render() {
    XTRY
    if (!m_pGraphic) return;
    // Drawn before the fill and the picture, which then go over the inner half of the glow strips.
    RenderBorders();
    // Set on every frame, so a colour given to a dialog elsewhere does not last.
    if (m_pRecords) m_pRecords->m_dwBackground = kDialogBack;
    if (m_pProfiles) m_pProfiles->m_dwBackground = kDialogBack;
    m_pGraphic->FillRect(m_Rect, kDialogBack);
    m_pGraphic->SetAlpha(1.0f);
    if (!m_Background.IsEmpty()) {
        // The inset leaves a rim of plain fill around the picture: 104 to 296 across for a menu
        // from 100 to 300.
        const RECT inset{m_Rect.left + 4, m_Rect.top + 4, m_Rect.right - 4, m_Rect.bottom - 4};
        m_pGraphic->DrawImage(m_Background, inset, LegacySpriteSource(0, 357, inset), 19);
    }
    CUI::Render();
    XCATCH("CStartMenu::Render()")
}

void CStartMenu::RenderBorders() {
    XTRY
    if (!m_pGraphic) return;
    SNameID sheet("TEX_INT_EFECTOR_SIDED_GLOW");
    const int f = LegacyGlowCell(g_ResourceEngine.GetEngineTime());
    // The sheet is a grid of 4 by 4 cells, counted along the rows: cell 14 is column 2, row 3.
    const RECT cell{f % 4, f / 4, f % 4 + 1, f / 4 + 1};
    m_pGraphic->SetAlpha(1.0f);
    int right = m_Rect.right;
    // The frame stretches to the visible dialog's right edge, so menu and dialog share one
    // outline.
    if (m_pProfiles && m_pProfiles->m_bVisible) right = m_pProfiles->m_Rect.right;
    else if (m_pRecords && m_pRecords->m_bVisible) right = m_pRecords->m_Rect.right;
    const int L = m_Rect.left, T = m_Rect.top, B = m_Rect.bottom;
    const POINT flat{4, 4}, turned{-4, 4};
    // Each strip is 32 thick and centred on its edge, so a top of 100 gives 84 to 116. The strips
    // also run 16 past the corners, where they overlap and close the frame.
    m_pGraphic->DrawImageFlip(sheet, RECT{L - 16, T - 16, right + 16, T + 16}, flat, cell, 38);
    m_pGraphic->DrawImageFlip(sheet, RECT{L - 16, B - 16, right + 16, B + 16}, flat, cell, 38);
    m_pGraphic->DrawImageFlip(sheet, RECT{L - 16, T - 16, L + 16, B + 16}, turned, cell, 38);
    m_pGraphic->DrawImageFlip(sheet, RECT{right - 16, T - 16, right + 16, B + 16}, turned, cell, 38);
    XCATCH("CStartMenu::RenderBorders()")
}

IControl* CStartMenu::GetChildAt(int index) const { return m_pColumn ? m_pColumn->GetChild(index) : nullptr; }
int CStartMenu::GetChildCount() const { return m_pColumn ? m_pColumn->GetCount() : 0; }

// Focus is just the m_bHovered flag, shared by mouse and keyboard. If several children carry it,
// the lowest index wins.
IControl* CStartMenu::GetFocusedChild() const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (IControl* c = GetChildAt(i); c && c->m_bHovered) return c;
    return nullptr;
}

int CStartMenu::GetFocusedIndex() const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (IControl* c = GetChildAt(i); c && c->m_bHovered) return i;
    return -1;
}

void CStartMenu::SetFocusedControl(int index, bool flag) {
    XTRY
    IControl* c = GetChildAt(index);
    // Also covers a missing column, for which GetChildAt returns null, so m_pColumn can be used
    // below.
    if (!c) return;
    c->m_bHovered = flag ? 1 : 0;
    c->SetCommand(UICMD_SETFOCUS, 0);
    m_pColumn->KillOtherFocus(c);
    XCATCH("CStartMenu::SetFocusedControl()")
}

// An index out of range leaves m_iCurrent as it was and focuses that element again.
void CStartMenu::SetCurElement(int index) {
    XTRY
    if (index >= 0 && index < GetChildCount()) m_iCurrent = index;
    SetFocusedControl(m_iCurrent, true);
    XCATCH("CStartMenu::SetCurElement()")
}

void CStartMenu::SetNextElement() {
    XTRY
    // One pass over the column at most: a column without an enabled button ends the search.
    for (int pass = 0; pass < GetChildCount(); ++pass) {
        // Read again on each pass, because SetCurElement moves the focus even to a disabled button
        // and the search goes on from there. With six buttons, focus on 5 wraps to 0; if that one
        // is disabled, the next pass tries 1. No focus gives -1, so the search starts at 0.
        const int focused = GetFocusedIndex();
        const int next = focused + 1 >= GetChildCount() ? 0 : focused + 1;
        SetCurElement(next);
        auto* b = dynamic_cast<CButton*>(GetChildAt(next));
        if (b && b->m_bEnabled) return;
    }
    XCATCH("CStartMenu::SetNextElement()")
}

void CStartMenu::SetPrevElement() {
    XTRY
    for (int pass = 0; pass < GetChildCount(); ++pass) {
        const int focused = GetFocusedIndex();
        // Both the first button and no focus at all (-1) lead to the last one.
        const int prev = focused <= 0 ? GetChildCount() - 1 : focused - 1;
        SetCurElement(prev);
        auto* b = dynamic_cast<CButton*>(GetChildAt(prev));
        if (b && b->m_bEnabled) return;
    }
    XCATCH("CStartMenu::SetPrevElement()")
}

// ---------------------------------------------------------------------------------------------

COptionDialog::COptionDialog() = default;
// The text is not added to the group as a child, so it is freed here. That includes an object
// handed over before Init.
COptionDialog::~COptionDialog() { delete m_pText; }

void COptionDialog::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    m_Rect = m_Area = rect;
    // A text object given before Init (tests, other metrics) is kept.
    const RECT inner{rect.left + 20, rect.top + 20, rect.right - 20, rect.bottom - 20};
    if (m_pText) m_pText->SetRect(inner);
    else m_pText = new CHTMLObject(inner.left, inner.top, inner.right, inner.bottom);
    for (const char* key : {"INT_AUTORS", "INT_AUTORS1", "INT_AUTORS2", "INT_AUTORS3", "INT_AUTORS4", "INT_AUTORS6",
                            "INT_AUTORS7", "INT_AUTORS8"}) {
        CXAnsiString text;
        ITextDB* db = GetTextDB();
        // A missing database, key or buffer drops only that paragraph, and the others still load.
        if (db && db->GetText(SNameID(key), text) && text.GetBuffer()) m_pText->AddText(nullptr, text.GetBuffer(), "EMPTY", true);
    }
    // The blank lines lengthen the text, so the last names move further up before the end is
    // reached.
    for (int i = 0; i < 20; ++i) m_pText->AddText(nullptr, " ", "EMPTY", true);
    SetTexture(SNameID("TEX_INT_UI1"));
    // The first wait is counted from here, not from when the window is first drawn.
    m_dwTick = GetTickCount();
    m_bScrolling = false;
    XCATCH("COptionDialog::Init")
}

void COptionDialog::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (!m_pText) return;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0.
    if (!m_bScrolling && now - m_dwTick >= 5000) {
        m_dwTick = now;
        m_bScrolling = true;
    }
    if (m_bScrolling && now - m_dwTick >= 30) {
        m_dwTick = now;
        // A false result means the end. The large negative step then returns to the top, and as
        // m_dwTick was just set, the full five seconds pass before the next run. Each call moves
        // one pixel at most, so slow frames slow the text instead of making it jump.
        if (!m_pText->Scroll(1)) {
            m_pText->Scroll(-1000000);
            m_bScrolling = false;
        }
    }
    XCATCH("COptionDialog::ProcessMessages")
}

void COptionDialog::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible) return;
    const RECT& r = m_Rect;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    g->FillRect(r, m_dwBackground);
    DrawLegacyDialogFrame(g, r, m_TextureKey);
    // A faint grid with a line every 30: a window 500 wide gets 16 upright lines, at offsets 19 to
    // 469. It is drawn before the text so that it stays behind it.
    for (int x = L + 19; x < R - 23; x += 30) g->FillRect(RECT{x, T + 4, x + 1, B - 4}, 0x26FFFFFF);
    for (int y = T + 19; y < B - 23; y += 30) g->FillRect(RECT{L + 4, y, R - 4, y + 1}, 0x26FFFFFF);
    if (m_pText) m_pText->Render();
    CGroupControl::Render();
    XCATCH("COptionDialog::Render()")
}

// The new object has no column yet; Init has to follow before the menu can show or do anything.
IInterface* CreateStartMenu() { return new CStartMenu(); }
IInterface* CreateGameMenu() { return new CGameMenu(); }
