/*
 * Builds and runs the modal boxes and turns the records that scripts leave behind into text.
 * Buttons and keys both become command codes for OnCommand, which sets the box's result or
 * finishes the owning UI. In the scrolling box a clicked link may run a script, whose records are
 * shown at once and then wiped from the script manager's array. Such a record can also lock the
 * box, hiding OK until a later one unlocks it. Init creates the child controls, so it has to run
 * before messages, links or records have any effect.
 */
#include "legacy_menus/MessageBoxes.h"

#include <cmath>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "legacy_menus/LinkCommands.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "resources/GraphicInterface.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/UIHelpers.h"

namespace {

bool PressedKey(IControl* c, int key) {
    IInput* in = c->m_pOwner ? c->m_pOwner->m_pInput : nullptr;
    return in && in->IsKeyPressed(key);
}

// Lengths are compared first, so a longer word that merely begins with a command does not match
// it.
bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

}  // namespace

std::string LegacyReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (what.empty()) return text;
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not expanded again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A null key, a missing database or a failed lookup gives an empty string, so callers need no test
// of their own.
std::string LegacyText(const char* key) {
    ITextDB* db = GetTextDB();
    CXAnsiString text;
    if (db && key && db->GetText(SNameID(key), text)) return text.c_str();
    return std::string();
}

// The entries point at the script manager's array, not at a copy. Without a manager or an array
// they are null and the count is 0.
SScriptResults GetScriptResults() {
    SScriptResults r;
    IScriptManager* sm = GetScriptManager();
    if (!sm) return r;
    r.entries = sm->GetTextArray();
    if (!r.entries) return r;
    // The count lies as raw bytes right behind the last record. The clamp keeps a bad one from
    // leading loops past the array: -3 becomes 0, and anything above kJournalSize becomes
    // kJournalSize.
    std::int32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const char*>(r.entries + CScriptManager::kJournalSize), sizeof(count));
    r.count = count < 0 ? 0 : count > CScriptManager::kJournalSize ? CScriptManager::kJournalSize : count;
    return r;
}

void ClearScriptResults() {
    SScriptResults r = GetScriptResults();
    if (!r.entries) return;
    // The array size covers only the records, so the count behind them has to be zeroed
    // separately.
    std::memset(r.entries, 0, sizeof(SJournalEntry) * CScriptManager::kJournalSize);
    const std::int32_t zero = 0;
    std::memcpy(reinterpret_cast<char*>(r.entries + CScriptManager::kJournalSize), &zero, sizeof(zero));
}

// ---------------------------------------------------------------------------------------------
// CMessageBox

CMessageBox::CMessageBox() { m_Name.SetText("CMessageBox"); }
CMessageBox::~CMessageBox() = default;

// The pointers must be cleared too, because NameText, ProcessMessages and Render test them to see
// whether a child exists.
void CMessageBox::Done() {
    XTRY
    if (m_pOK) RemoveControl(m_pOK);
    if (m_pCancel) RemoveControl(m_pCancel);
    if (m_pNameBox) RemoveControl(m_pNameBox);
    m_pOK = m_pCancel = nullptr;
    m_pNameBox = nullptr;
    XCATCH("CMessageBox::Done")
}

// Points into the name box's own text, so copy it before the text changes or the box is removed.
const char* CMessageBox::NameText() const { return m_pNameBox ? m_pNameBox->Text().c_str() : ""; }

void CMessageBox::Init(const RECT* rectIn, IUI* owner, std::uint32_t style) {
    XTRY
    RECT root{0, 0, 0, 0};
    if (owner && owner->m_pRoot) root = owner->m_pRoot->GetRect();
    CGroupControl::Init(owner);
    RECT rect = rectIn ? *rectIn : RECT{0, 0, 0, 0};
    m_uStyle = style;
    m_fFade = 0;
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    if (style & LBS_CENTRE_ROOT) {
        const int dx = ((root.right - root.left) - W) / 2;
        const int dy = ((root.bottom - root.top) - H) / 2 - root.top;
        rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    } else if (style & LBS_CENTRE_SCREEN) {
        int sw = 0, sh = 0;
        if (owner && owner->m_pGraphic) owner->m_pGraphic->GetScreenSize(&sw, &sh);
        // The offset is added to the rectangle as passed, so a box is centred only if its corner
        // starts at 0, 0. On a 1024 x 768 screen, with the root at 0, 0, a 300 x 150 box moves by
        // 362 and 309.
        const int dx = (sw - W) / 2 - root.left;
        const int dy = (sh - H) / 2 - root.top;
        rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    }
    m_Rect = rect;
    const bool both = (style & LBS_OK) && (style & LBS_CANCEL);
    // Two buttons of 36 with a gap of 36 take 108, and b is the left edge that centres them. At W
    // = 300 b is 96, so OK spans 96 to 132 and cancel 168 to 204. The division is unsigned: a box
    // narrower than its buttons would get a huge edge.
    const int b = static_cast<int>(static_cast<unsigned>(both ? W - 108 : W - 36) / 2u);
    SNameID texture("TEX_INT_UI1");
    if (style & LBS_OK) {
        m_pOK = new CMenuButton();
        m_pOK->Init(RECT{b, H - 43, b + 36, H - 18}, "", 0, LEGACY_BOX_OK);
        m_pOK->SetTexture(texture);
        m_pOK->SetKind(45);
        AddControl(m_pOK);
        // With a name box OK starts disabled; ProcessMessages enables it once the name has a
        // character.
        if (style & LBS_NAME) m_pOK->SetEnabled(false);
    }
    if (style & LBS_CANCEL) {
        m_pCancel = new CMenuButton();
        m_pCancel->Init(RECT{b + 72, H - 43, b + 108, H - 18}, "", 0, LEGACY_BOX_CANCEL);
        m_pCancel->SetTexture(m_pOK ? m_pOK->m_TextureKey : texture);
        m_pCancel->SetKind(46);
        AddControl(m_pCancel);
    }
    if (style & LBS_NAME) {
        // The framed name entry box: a plain text input would draw its highlight picture from
        // the whole atlas and its text below the field.
        auto* nameBox = new CTextInputBox();
        // The qualified call sets the rectangle and code through the button base, which the Init
        // taking only the owner does not receive. The top of 0 is a start value, as Render moves
        // the field under the lines.
        nameBox->CButton::Init(RECT{W / 2 - 50, 0, W / 2 + 50, 20}, "", 0, 0xF000);
        nameBox->Init(owner);
        m_pNameBox = nameBox;
        m_pNameBox->Text() = "";
        m_pNameBox->m_iMaxLength = 12;
        m_pNameBox->m_iRightMargin = 12;
        m_pNameBox->m_bEditable = true;
        m_pNameBox->m_bActive = true;
        m_pNameBox->SetTexture(m_pOK ? m_pOK->m_TextureKey : texture);
        AddControl(m_pNameBox);
    }
    XCATCH("CMessageBox::Init")
}

void CMessageBox::SetTitle(const char* text) {
    // A caller may pass the title's own buffer, and assigning a string from itself could release
    // the characters before they are copied. Null gives an empty title.
    if (text != m_Title.c_str()) m_Title = text ? text : "";
}

void CMessageBox::AddLine(std::string text) {
    if (m_iLineCount >= kMaxLines) {
        g_Log.Error("CMessageBox::AddLine: a sixth line refused (\"%.40s\")", text.c_str());
        return;
    }
    m_Lines[m_iLineCount++] = text.c_str();
}

void CMessageBox::ClearLines() {
    for (CXAnsiString& l : m_Lines) l = "";
    m_iLineCount = 0;
}

void CMessageBox::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (PressedKey(this, LEGACY_KEY_ENTER)) SetCommand(LEGACY_BOX_OK, 0);
    if (PressedKey(this, LEGACY_KEY_ESCAPE)) SetCommand(LEGACY_BOX_CANCEL, 0);
    if (m_pOK && m_pNameBox) m_pOK->SetEnabled(NameText()[0] != 0);
    XCATCH("CMessageBox::ProcessMessages")
}

void CMessageBox::OnCommand(std::uint32_t code, UICommandParam) {
    if (code == LEGACY_BOX_OK) {
        // Enter sends this code even while OK is disabled, so an empty name has to be refused here
        // as well. The box then stays open.
        if (m_pNameBox && NameText()[0] == 0) return;
        SetResult(1);
    } else if (code == LEGACY_BOX_CANCEL) {
        SetResult(2);
    }
}

void CMessageBox::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    DWORD c1 = 0xA12E5A7B, c2 = 0xCC000000;
    // A fade of exactly 0 means no fading, not an invisible box. Other values become an alpha byte
    // that masks the two panel colours bit by bit: 1.0 gives 255 and changes nothing, 0.5 gives
    // 0x80, which cuts both 0xA1 and 0xCC to 0x80. Frame and text keep their alpha.
    if (m_fFade != 0) {
        long a = std::lround(m_fFade * 255.0f);
        if (a > 255) a = 255;
        if (a < 0) a = 0;
        const DWORD mask = (static_cast<DWORD>(a) << 24) | 0xFFFFFFu;
        c1 &= mask;
        c2 &= mask;
    }
    const RECT& r = m_Rect;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom, W = R - L;
    const int th = g->TextHeight();
    g->FillRect(RECT{L, T, R, T + 9}, c1);
    g->FillRect(RECT{L, T + 9, R, T + 9 + th}, c2);
    g->FillRect(RECT{L, T + 9 + th, R, B}, c1);
    g->FillRect(r, 0x26FFFFFF);
    g->FillRect(RECT{L + 2, T + 2, R - 2, T + 3}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 2, B - 2, R - 2, B - 1}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 2, T + 2, L + 3, B - 2}, 0xFFFFFFFF);
    g->FillRect(RECT{R - 2, T + 2, R - 1, B - 1}, 0xFFFFFFFF);
    CGroupControl::Render();
    UI::SelectFont(g, "small");
    // The lines are centred on a point 85 above the bottom edge, so they must be measured in the
    // small font they are drawn with. Three lines of height 16 start at B - 109.
    int y = B - 85 - (g->TextHeight() * m_iLineCount) / 2;
    UI::SelectFont(g, "big");
    const char* title = m_Title.c_str();
    const int tx = L + (W - g->TextWidth(title)) / 2;
    g->DrawText(title, tx + 1, T + 10, 0xFF000000);
    g->DrawText(title, tx, T + 9, 0xFFFFFFFF);
    UI::SelectFont(g, "small");
    for (int i = 0; i < m_iLineCount && i < kMaxLines; ++i) {
        const char* line = m_Lines[i].c_str();
        const int lx = L + (W - g->TextWidth(line)) / 2;
        g->DrawText(line, lx + 1, y + 1, 0xA0000000);
        g->DrawText(line, lx, y, 0xFFFFFFFF);
        y += g->TextHeight();
    }
    if (m_pNameBox) {
        // After the loop y is the bottom of the last line, so the field follows the number of
        // lines and keeps its height.
        RECT nr = m_pNameBox->m_Rect;
        const int h = nr.bottom - nr.top;
        nr.top = y;
        nr.bottom = y + h;
        m_pNameBox->SetRect(nr);
    }
    // Drawn again last, so that the title and lines do not cover it.
    if (m_pOwner && m_pOwner->m_pHovered) m_pOwner->m_pHovered->Render();
    XCATCH("CMessageBox::Render")
}

// ---------------------------------------------------------------------------------------------
// CSimpleMessageBox

CSimpleMessageBox::CSimpleMessageBox(bool finishUI) : m_bFinishUI(finishUI) { m_Name.SetText("CSimpleMessageBox"); }

void CSimpleMessageBox::Init(const RECT* rectIn, IUI* owner) {
    XTRY
    const RECT rect = rectIn ? *rectIn : RECT{0, 0, 0, 0};
    CGroupControl::Init(rect, owner);
    // Set before the waiting records are read below, because one of them may clear it again.
    m_bReady = true;
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_pOK = new CMenuButton();
    const int x = (W - 105) / 2;
    m_pOK->Init(RECT{x, H - 32, x + 105, H - 7}, "", 0, LEGACY_BOX_OK);
    m_pOK->SetKind(94);
    m_pOK->SetTexture(SNameID("TEX_INT_UI1"));
    AddControl(m_pOK);
    m_pText = new CHTMLScrollWnd();
    m_pText->Init(RECT{7, 7, W - 7, H - 37}, owner);
    if (m_pText->m_pScroll && m_pText->m_pScroll->m_pFirst) {
        m_pText->m_pScroll->m_pFirst->SetKind(31);
        m_pText->m_pScroll->m_pSecond->SetKind(32);
    }
    AddControl(m_pText);
    if (owner) owner->m_pHovered = nullptr;
    // Needs m_pText: called any earlier, it would return without showing the waiting records.
    CViewScriptResults();
    XCATCH("CSimpleMessageBox::Init")
}

// While the box is not ready only the text gets messages, so links still work but Enter, Escape
// and the hidden OK do nothing. A link's script can unlock the box by leaving a kind 10 record.
void CSimpleMessageBox::ProcessMessages() {
    XTRY
    if (m_pOK) m_pOK->SetEnabled(m_bReady);
    if (m_bReady) {
        if (m_pOK) m_pOK->m_bVisible = 1;
        CGroupControl::ProcessMessages();
        if (PressedKey(this, LEGACY_KEY_ENTER) || PressedKey(this, LEGACY_KEY_ESCAPE)) SetCommand(LEGACY_BOX_OK, 0);
    } else {
        if (m_pText) m_pText->ProcessMessages();
        if (m_pOK) m_pOK->m_bVisible = 0;
    }
    XCATCH("CSimpleMessageBox::ProcessMessages")
}

void CSimpleMessageBox::AddPlain(const std::string& text) {
    if (m_pText) m_pText->AddText(text.c_str(), "", nullptr, -1, nullptr, true, true);
}

// Each command is tried as a built-in word, then as a text database key, then as a script call, so
// a built-in word hides a text of the same name. Nothing ends the loop early: commands after
// "exit" still run. OnCommand has tested m_pText before calling.
void CSimpleMessageBox::RunLink(const char* reference) {
    for (const std::string& cmd : SplitLinkCommands(reference)) {
        const std::string word = LinkCommandWord(cmd);
        if (SameNoCase(word, "exit")) {
            if (m_pOwner) m_pOwner->Finish(0);
        } else if (SameNoCase(word, "clear")) {
            m_pText->HTMLClear();
        } else if (SameNoCase(word, "delete")) {
            m_pText->DelBlock(m_pText->GetCurrentBlockId());
        } else if (SameNoCase(word, "close")) {
            m_pText->CollapseBlock(m_pText->GetCurrentBlockId(), true);
        } else if (ITextDB* db = GetTextDB(); db && word.size() < 64 && db->Exists(SNameID(word.c_str()))) {
            AddTextDBBlock(m_pText, word.c_str(), nullptr, true);
        } else {
            SLinkCall call;
            IScriptManager* sm = GetScriptManager();
            if (!sm || !ParseLinkCall(cmd, call)) continue;
            const std::string script = call.script.empty() ? std::string(sm->GetScriptName() ? sm->GetScriptName() : "") : call.script;
            sm->RunScriptProc(script.c_str(), call.proc.c_str(), call.args.c_str(), true, nullptr);
            // Shown before the next command runs, so the output of several scripts in one link
            // stays in order.
            CViewScriptResults();
        }
    }
}

void CSimpleMessageBox::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == LEGACY_BOX_OK) {
        if (m_bFinishUI) {
            if (m_pOwner) m_pOwner->Finish(1);
        } else {
            SetResult(1);
        }
    } else if (code == HTMLCMD_LINK && m_pText) {
        RunLink(reinterpret_cast<const char*>(param));
    }
    XCATCH("CSimpleMessageBox::OnCommand")
}

// Plays the waiting records in order and wipes them afterwards. The early return without a text
// window leaves them in place for a later call.
void CSimpleMessageBox::CViewScriptResults() {
    XTRY
    SScriptResults r = GetScriptResults();
    if (!r.entries || !m_pText) return;
    for (int i = 0; i < r.count; ++i) {
        // Working on a copy keeps the forced string ends at index 63 out of the manager's array.
        SJournalEntry e = r.entries[i];
        e.szScript[63] = e.szText[63] = e.szText2[63] = 0;
        const std::string count = std::to_string(e.iCount);
        switch (e.iKind) {
        case 2:
        case 3: AddTextDBBlock(m_pText, e.szText, e.szScript, true); break;
        case 4: AddPlain(LegacyText("INT_JOURNAL_UPDATED")); break;
        case 5:
            // The word ALL empties the window; other text names the one block to delete.
            if (std::strcmp(e.szText, "ALL") == 0) m_pText->HTMLClear();
            else m_pText->DelBlock(e.szText);
            break;
        case 6: m_pText->CollapseBlock(e.szText, true); break;
        case 7:
        case 8: {
            CXAnsiString text, name;
            ITextDB* db = GetTextDB();
            if (db) db->GetTextAndName(SNameID(e.szText), text, name);
            std::string n = name.c_str();
            if (n.empty()) n = text.c_str();
            // A count of 0 or 1 takes the single form. Kind 7 with count 3 picks
            // INT_PLAYER_GOT_OBJECT_MULTY and puts 3 in place of %OBJECTCOUNT.
            const bool multi = e.iCount > 1;
            const char* key = e.iKind == 7 ? (multi ? "INT_PLAYER_GOT_OBJECT_MULTY" : "INT_PLAYER_GOT_OBJECT")
                                           : (multi ? "INT_PLAYER_GAVE_OBJECT_MULTY" : "INT_PLAYER_GAVE_OBJECT");
            std::string t = LegacyText(key);
            t = LegacyReplaceAll(t, "%OBJECTNAME", n);
            t = LegacyReplaceAll(t, "%OBJECTID", e.szText);
            t = LegacyReplaceAll(t, "%OBJECTCOUNT", count);
            AddPlain(t);
            break;
        }
        case 9: AddPlain(LegacyReplaceAll(LegacyText("INT_PLAYER_ADD_BALANCE"), "%COUNT", count)); break;
        case 10:
            // Exactly 1 locks the box, and other counts unlock it. The button and keys follow at
            // the next ProcessMessages.
            if (e.iCount == 1) SetNotReady();
            else SetReady();
            break;
        case 11: {
            CWorld* world = g_WorldLinks.pWorld;
            CMech* mech = world ? world->FindMechByName(SNameID(e.szText2)) : nullptr;
            // Without the speaker in the world there is no name to put before the line, so the
            // record is dropped.
            if (!mech) break;
            CXAnsiString text(LegacyText(e.szText).c_str());
            if (IScriptManager* sm = GetScriptManager()) sm->UpdateStringWithNames(text);
            AddPlain(std::string(mech->displayName.GetText()) + ": <color=white>" + text.c_str() + "<color>");
            break;
        }
        default: break;
        }
    }
    ClearScriptResults();
    XCATCH("CSimpleMessageBox::CViewScriptResults")
}

void CSimpleMessageBox::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const RECT& r = m_Rect;
    g->FillRect(r, 0xA12E5A7B);
    if (m_pText) {
        const RECT h = m_pText->m_Rect;
        // The pane is five pieces that do not overlap, since its colour is translucent and an
        // overlap would show darker. They leave a 7 x 7 notch at the corners.
        g->FillRect(RECT{h.left + 7, h.top + 7, h.right - 7, h.bottom - 7}, 0x46000000);
        g->FillRect(RECT{h.left, h.top + 7, h.left + 7, h.bottom - 7}, 0x46000000);
        g->FillRect(RECT{h.right - 7, h.top + 7, h.right, h.bottom - 7}, 0x46000000);
        g->FillRect(RECT{h.left + 7, h.top, h.right - 7, h.top + 7}, 0x46000000);
        g->FillRect(RECT{h.left + 7, h.bottom - 7, h.right - 7, h.bottom}, 0x46000000);
    }
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, 0xFFACF0F4);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, 0xFFACF0F4);
    g->FillRect(RECT{r.left, r.top, r.right, r.top + 1}, 0xFFACF0F4);
    g->FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, 0xFFACF0F4);
    g->SetAlpha(1.0f);
    CGroupControl::Render();
    XCATCH("CSimpleMessageBox::Render")
}

// ---------------------------------------------------------------------------------------------
// CBoxUI

void CBoxUI::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CUI::Init(graphic, input);
    int sw = 1024, sh = 768;
    if (graphic) graphic->GetScreenSize(&sw, &sh);
    // A 1024 x 768 screen gives a box of 606 x 466 at 209, 151; larger screens stop at 800 x 600.
    int w = static_cast<int>((sw - 350) * 0.9), h = static_cast<int>((sh - 250) * 0.9);
    if (w > 800) w = 800;
    if (h > 600) h = 600;
    const int x = (sw - w) >> 1, y = (sh - h) >> 1;
    const RECT box{x, y, x + w, y + h};
    m_pBox = new CSimpleMessageBox(true);
    m_pBox->Init(&box, this);
    SetRootControl(m_pBox);
    XCATCH("CBoxUI::Init")
}

// Does nothing before Init, which creates the box, or with a null key.
void CBoxUI::SetParam(std::intptr_t value) {
    const char* key = reinterpret_cast<const char*>(value);
    if (m_pBox && m_pBox->m_pText && key) AddTextDBBlock(m_pBox->m_pText, key, nullptr, true);
}

void CBoxUI::OnCommand(std::uint32_t code, UICommandParam param) {
    // OK ends the box's UI with 1 (the toolkit's own handling of the code would end it with
    // the code itself).
    if (code == LEGACY_BOX_OK) {
        Finish(1);
        return;
    }
    CUI::OnCommand(code, param);
}

IInterface* CreateBoxUI() { return new CBoxUI(); }
