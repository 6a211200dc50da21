/*
 * Draws and lays out a tabbed menu, and runs the commands behind the links of a text window. The
 * menu's layout places buttons by which pages exist and picks the page whose frame has a square
 * corner; its rendering reads that choice. In the link menu a command list is split and run in
 * order, as window actions, database text blocks or script procedures. After each procedure its
 * journal records become text in the same window, and the record count is then zeroed. The text
 * window must be set before links or results can do anything.
 */
#include "legacy_menus/TabbedMenu.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/Log.h"
#include "legacy_menus/LinkCommands.h"
#include "resources/GraphicInterface.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"

namespace {
// The length test comes first, so a longer word that merely begins with b does not match.
bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}
}  // namespace

void DrawGlowFrame(IUI* ui, const RECT& r) {
    XTRY
    IGraphicInterface* g = ui ? ui->m_pGraphic : nullptr;
    if (!g) return;
    // Thirty cells a second over a cycle of 16: at 1.5 s t is 45, f is 13 and the cell is column
    // 1, row 3. The remainder is taken before the cast to int, so a long running time cannot
    // overflow it, and a time that is not finite shows cell 0.
    const double t = std::trunc(UIAppTime() * 30.0);
    const int f = std::isfinite(t) ? static_cast<int>(std::fmod(std::fabs(t), 16.0)) : 0;
    const RECT cell{f % 4, f / 4, f % 4 + 1, f / 4 + 1};
    SNameID sheet("TEX_INT_EFECTOR_SIDED_GLOW");
    const int half = (r.right - r.left) / 2;
    // Each horizontal edge is two overlapping strips. With a width of 400, half is 200, e 16 and m
    // 8: the strips run from left - 8 to left + 212 and from left + 192 to left + 412.
    const int e = half < 300 ? 16 : 48, m = half < 300 ? 8 : 24;
    const POINT flat{4, 4}, turned{-4, 4};
    for (int k = 0; k < 2; ++k) {
        const int x0 = r.left - m + k * half;
        const int x1 = x0 + static_cast<int>(1.25 * e + half);
        g->DrawImageFlip(sheet, RECT{x0, r.top - 16, x1, r.top + 16}, flat, cell, 38);
        g->DrawImageFlip(sheet, RECT{x0, r.bottom - 16, x1, r.bottom + 16}, flat, cell, 38);
    }
    const int h = r.bottom - r.top;
    // The side strips grow with the height: for h = 300, v is 36, so a strip starts 18 above the
    // top and is 345 long.
    const int v = static_cast<int>(h * 0.06666667 + 16);
    const int y0 = r.top - v / 2, y1 = y0 + static_cast<int>(1.25 * v + h);
    g->DrawImageFlip(sheet, RECT{r.left - 16, y0, r.left + 16, y1}, turned, cell, 38);
    g->DrawImageFlip(sheet, RECT{r.right - 16, y0, r.right + 16, y1}, turned, cell, 38);
    XCATCH("DrawGlowFrame")
}

// ---------------------------------------------------------------------------------------------

void CUIMenu::Render() {
    XTRY
    UISpare4();
    if (!m_pGraphic) return;
    IGraphicInterface* g = m_pGraphic;
    if (m_pMainWindow) g->FillRect(m_pMainWindow->m_Rect, 0xA12E5A7B);
    const RECT& b = m_TabBar;
    // A one-pixel outline, two pixels inside the bar. The right line runs one pixel lower than the
    // left one, to fill the corner where the bottom line stops short.
    g->FillRect(RECT{b.left + 2, b.top + 2, b.right - 2, b.top + 3}, 0xFFFFFFFF);
    g->FillRect(RECT{b.left + 2, b.bottom - 2, b.right - 2, b.bottom - 1}, 0xFFFFFFFF);
    g->FillRect(RECT{b.left + 2, b.top + 2, b.left + 3, b.bottom - 2}, 0xFFFFFFFF);
    g->FillRect(RECT{b.right - 2, b.top + 2, b.right - 1, b.bottom - 1}, 0xFFFFFFFF);
    // The texture key belongs to CControl, hence the cast; it also gives null when there is no
    // page, and then no frame is drawn.
    if (auto* page = dynamic_cast<CControl*>(m_pCurrentPage)) {
        const RECT c = page->m_Rect;
        SNameID tex = page->m_TextureKey;
        const RECT tl{c.left, c.top, c.left + 22, c.top + 22};
        // One corner sprite serves all four corners: the others are its source rectangle mirrored
        // in x, in y or in both.
        const RECT src = LegacySpriteSource(648, 0, tl);
        // This page gets a square top left corner made of fills, with the white left edge carried
        // up to the top, in place of the rounded sprite.
        if (m_pCurrentPage == m_pOtherPage) {
            g->FillRect(RECT{c.left + 12, c.top + 1, c.left + 22, c.top + 12}, 0x26FFFFFF);
            g->FillRect(RECT{c.left, c.top + 1, c.left + 12, c.top + 22}, 0x26FFFFFF);
            g->FillRect(RECT{c.left, c.top, c.left + 1, c.top + 22}, 0xFFFFFFFF);
        } else {
            g->DrawImage(tex, tl, src, 19);
        }
        g->DrawImage(tex, RECT{c.right - 22, c.top, c.right, c.top + 22}, LegacyMirrorX(src), 19);
        g->DrawImage(tex, RECT{c.right - 22, c.bottom - 22, c.right, c.bottom}, LegacyMirrorY(LegacyMirrorX(src)), 19);
        g->DrawImage(tex, RECT{c.left, c.bottom - 22, c.left + 22, c.bottom}, LegacyMirrorY(src), 19);
        g->FillRect(RECT{c.left, c.top + 22, c.left + 1, c.bottom - 22}, 0xFFFFFFFF);
        g->FillRect(RECT{c.right - 1, c.top + 22, c.right, c.bottom - 22}, 0xFFFFFFFF);
    }
    // Comes last, so that what the base draws lies over the backdrop and the frames.
    CUI::Render();
    XCATCH("CUIMenu::Render")
}

// Walks x to the right one step for each occupied slot. With the window's left at 0 and a step of
// 80, buttons 2, 1 and 0 share x = 10; if pages 2, 3 and 4 exist, button 3 goes to 90 and button 4
// to 170.
void CUIMenu::LayoutButtons() {
    XTRY
    int x = (m_pMainWindow ? m_pMainWindow->m_Rect.left : 0) + 10;
    int y = 0;
    // The row keeps the height of the first button found in this order; without any of them it is
    // 0.
    for (int i : {2, 3, 4, 1, 0})
        if (m_pPageButtons[i]) {
            y = m_pPageButtons[i]->m_Rect.top;
            break;
        }
    // Captures x and y by reference, so x has to be advanced before the call. A missing button is
    // skipped.
    auto place = [&](IControl* b) {
        if (b) b->SetRect(RECT{x, y, x + 70, y + 56});
    };
    place(m_pPageButtons[2]);
    place(m_pPageButtons[1]);
    place(m_pPageButtons[0]);
    if (m_pPages[3] || m_pPageButtons[3]) {
        // Without page 2, button 3 takes the first slot, and page 3 becomes the one Render draws
        // with the square corner.
        if (!m_pPages[2]) m_pOtherPage = m_pPages[3];
        else x += m_iButtonStep;
        place(m_pPageButtons[3]);
    }
    // The page, not the button, claims the slot: a page without a button leaves a gap of one step.
    for (int i : {4, 5, 6, 7})
        if (m_pPages[i]) {
            x += m_iButtonStep;
            place(m_pPageButtons[i]);
        }
    // Unlike its neighbours, button 8 depends on its own visibility and not on a page.
    if (m_pPageButtons[8] && m_pPageButtons[8]->m_bVisible) {
        x += m_iButtonStep;
        place(m_pPageButtons[8]);
    }
    if (m_pPages[9]) {
        x += m_iButtonStep;
        place(m_pPageButtons[9]);
    }
    if (m_pCloseButton) m_pCloseButton->SetRect(RECT{m_TabBar.right - 92, y, m_TabBar.right - 22, y + 56});
    XCATCH("CUIMenu::LayoutButtons")
}

void CUIMenu::SetBuilding(const char* name) {
    // Names are cut to 31 characters and a null becomes an empty string. The hook receives the
    // stored, possibly shortened copy.
    std::snprintf(m_szBuilding, sizeof(m_szBuilding), "%s", name ? name : "");
    MenuHookA(m_szBuilding);
}

void CUIMenu::RenderGlow() {
    DrawGlowFrame(this, m_TabBar);
    if (!m_bAutoHide && m_pBottomPanel) DrawGlowFrame(this, m_pBottomPanel->m_Rect);
}

void CUIMenu::ProcessMessages() {
    XTRY
    CUI::ProcessMessages();
    if (!m_bAutoHide || !m_pBottomPanel || !m_pRoot) return;
    const int RB = m_pRoot->m_Rect.bottom;
    RECT& p = m_pBottomPanel->m_Rect;
    const POINT mouse = GetMousePos();
    int dy = 0;
    // The zone that raises the panel is as high as the panel itself: with the root's bottom at 600
    // and a height of 90, it is y > 510. Each call covers a third of the remaining way, 90 giving
    // 30 and then 60 giving 20, so the panel slows down as it arrives. Integer division ends the
    // motion at two pixels or fewer.
    if (mouse.y > RB - (p.bottom - p.top)) {
        if (p.bottom > RB) dy = -((p.bottom - RB) / 3);
    } else if (p.top < RB) {
        dy = (RB - p.top) / 3;
    }
    if (dy) m_pBottomPanel->Move(0, dy);
    XCATCH("CUIMenu::ProcessMessages")
}

void CUIMenu::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == static_cast<std::uint32_t>(kClose)) {
        Finish(1000);
        return;
    }
    if (m_pCurrentPage) m_pCurrentPage->OnCommand(code, param);
    XCATCH("CUIMenu::ProcessMessages")
}

// ---------------------------------------------------------------------------------------------

void CGMenu::InitRect(const RECT& rect, IUI* owner) {
    // The rectangle is assigned after the base Init, so the caller's value is the one that stays.
    // m_pText is not touched here.
    CGroupControl::Init(owner);
    m_iSpare = -1;
    m_Rect = rect;
    m_pSavedBox = nullptr;
    m_pNamePrompt = nullptr;
}

void CGMenu::OnActivated() {
    // The flag is set only when the restart has run, so an activation with m_bAutoRun off does not
    // use up the single automatic restart.
    XTRY
    if (!m_bActivated && m_bAutoRun) {
        Restart();
        m_bActivated = true;
    }
    const int x = (m_Rect.left + m_Rect.right) / 2;
    m_CentreLine = RECT{x, m_Rect.top + 5, x, m_Rect.bottom};
    XCATCH("CGMenu::OnActivated")
}

void CGMenu::RenderFrame() {
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (g) {
        const RECT& r = m_Rect;
        // The strips leave the 22-pixel corners free.
        g->FillRect(RECT{r.left, r.top + 22, r.left + 12, r.bottom - 22}, 0x26FFFFFF);
        g->FillRect(RECT{r.right - 12, r.top + 22, r.right, r.bottom - 22}, 0x26FFFFFF);
        g->FillRect(RECT{r.left + 22, r.top + 1, r.right - 22, r.top + 12}, 0x26FFFFFF);
        g->FillRect(RECT{r.left + 22, r.bottom - 12, r.right - 22, r.bottom}, 0x26FFFFFF);
    }
    CGroupControl::Render();
}

// Needs m_pText, which OnCommand checks. The built-in words win over a text block of the same
// name, and a text block wins over a script call.
void CGMenu::RunLink(const char* reference) {
    const std::string all = reference ? reference : "";
    // The whole list has one limit here.
    if (all.size() > kLinkCommandMax) {
        g_Log.Error("CGMenu: a link list of %u characters refused", static_cast<unsigned>(all.size()));
        return;
    }
    std::string script;
    // Worked out once from the whole list, so every text block in it gets the same script name.
    if (!LinkScriptName(all, script)) return;
    for (const std::string& cmd : SplitLinkCommands(all.c_str())) {
        const std::string word = LinkCommandWord(cmd);
        ITextDB* db = GetTextDB();
        if (SameNoCase(word, "clear")) {
            m_pText->HTMLClear();
        } else if (SameNoCase(word, "delete")) {
            m_pText->DelBlock(m_pText->GetCurrentBlockId());
        } else if (SameNoCase(word, "close")) {
            m_pText->CollapseBlock(m_pText->GetCurrentBlockId(), true);
        } else if (SameNoCase(word, "restart")) {
            // Words of 31 characters or more are not looked up and fall through to the script
            // call.
            Restart();
        } else if (db && word.size() < 31 && db->Exists(SNameID(word.c_str()))) {
            AddTextDBBlock(m_pText, word.c_str(), script.empty() ? nullptr : script.c_str(), true);
        } else {
            SLinkCall call;
            IScriptManager* sm = GetScriptManager();
            // A command that cannot be parsed is skipped; the ones after it still run.
            if (!sm || !ParseLinkCall(cmd, call)) continue;
            // A call that names no script goes to the script manager's current one.
            const std::string name = call.script.empty() ? std::string(sm->GetScriptName() ? sm->GetScriptName() : "") : call.script;
            sm->RunScriptProc(name.c_str(), call.proc.c_str(), call.args.c_str(), true, nullptr);
            // Shown after each call, so the output keeps the order of the commands.
            ViewScriptResult();
            if (call.proc == "GetName" && m_pOwner) {
                // Kept so that OnCommand can put the earlier box back when the prompt closes.
                m_pSavedBox = m_pOwner->m_pMessageBox;
                m_pNamePrompt = new CMessageBox();
                const RECT r{0, 0, 250, 150};
                m_pNamePrompt->Init(&r, m_pOwner, LBS_OK | LBS_CANCEL | LBS_NAME | LBS_CENTRE_ROOT);
                CXAnsiString text, title;
                if (db) db->GetTextAndName(SNameID("INT_MENU_TEXT_01"), text, title);
                m_pNamePrompt->AddLine(text.GetBuffer() ? text.GetBuffer() : "");
                m_pNamePrompt->SetTitle(title.GetBuffer() ? title.GetBuffer() : "");
                AddControl(m_pNamePrompt);
                m_pOwner->SetMessageBox(m_pNamePrompt);
            }
        }
    }
}

void CGMenu::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == HTMLCMD_LINK && m_pText) RunLink(reinterpret_cast<const char*>(param));
    else if (code == UICMD_BOXCLOSED && m_pSavedBox && m_pOwner) {
        m_pOwner->SetMessageBox(m_pSavedBox);
        m_pSavedBox = nullptr;
    }
    XCATCH("CGMenu::OnCommand")
}

void CGMenu::ViewScriptResult() {
    XTRY
    SScriptResults r = GetScriptResults();
    // Leaving here does not reset the count, so the records remain for a later call.
    if (!r.entries || !m_pText) return;
    auto add = [&](const std::string& text) { m_pText->AddText(text.c_str(), "", nullptr, -1, nullptr, true, false); };
    std::string first;
    for (int i = 0; i < r.count; ++i) {
        // Works on a copy: the zero forced into the last character bounds the string reads without
        // changing the journal.
        SJournalEntry e = r.entries[i];
        e.szScript[63] = e.szText[63] = e.szText2[63] = 0;
        const std::string count = std::to_string(e.iCount);
        switch (e.iKind) {
        case 3:
            AddTextDBBlock(m_pText, e.szText, e.szScript, false);
            // Only the first added block is remembered, so the final scroll shows the start of the
            // new text and not its end.
            if (first.empty()) first = e.szText;
            break;
        case 4: add(LegacyText("INT_JOURNAL_UPDATED")); break;
        case 5:
            if (std::strcmp(e.szText, "ALL") == 0) m_pText->HTMLClear();
            else m_pText->DelBlock(e.szText);
            break;
        case 6: m_pText->CollapseBlock(e.szText, true); break;
        case 7:
        case 8: {
            // An object without a name is shown by its text. For kind 7 with a count of 3 the
            // "got" plural template is used and %OBJECTCOUNT becomes 3.
            CXAnsiString text, name;
            if (ITextDB* db = GetTextDB()) db->GetTextAndName(SNameID(e.szText), text, name);
            std::string n = name.GetBuffer() ? name.GetBuffer() : "";
            if (n.empty() && text.GetBuffer()) n = text.GetBuffer();
            const bool multi = e.iCount >= 2;
            const char* key = e.iKind == 7 ? (multi ? "INT_PLAYER_GOT_OBJECT_MULTY" : "INT_PLAYER_GOT_OBJECT")
                                           : (multi ? "INT_PLAYER_GAVE_OBJECT_MULTY" : "INT_PLAYER_GAVE_OBJECT");
            std::string t = LegacyText(key);
            t = LegacyReplaceAll(t, "%OBJECTNAME", n);
            t = LegacyReplaceAll(t, "%OBJECTID", e.szText);
            add(LegacyReplaceAll(t, "%OBJECTCOUNT", count));
            break;
        }
        case 9: add(LegacyReplaceAll(LegacyText("INT_PLAYER_ADD_BALANCE"), "%COUNT", count)); break;
        case 10:
            // A count of 1 makes the text window the owner's message box; any other count removes
            // the box.
            if (m_pOwner) m_pOwner->SetMessageBox(e.iCount == 1 ? m_pText : nullptr);
            break;
        case 12: {
            // The template's first "%s" takes the name; no other format reaches a formatter.
            std::string t = LegacyText(e.iCount == 0 ? "INT_KEY_ADD" : "INT_KEY_ADD_MULTY");
            CXAnsiString name;
            if (ITextDB* db = GetTextDB()) db->GetName(SNameID(e.szText), name);
            const std::size_t at = t.find("%s");
            if (at != std::string::npos) t.replace(at, 2, name.GetBuffer() ? name.GetBuffer() : "");
            add(t);
            break;
        }
        default: break;
        }
    }
    // The count goes to 0; the records stay as they are.
    if (IScriptManager* sm = GetScriptManager(); sm && sm->GetTextArray()) {
        // Without this reset the next call would show the same records again.
        const std::int32_t zero = 0;
        std::memcpy(reinterpret_cast<char*>(sm->GetTextArray() + CScriptManager::kJournalSize), &zero, sizeof(zero));
    }
    if (!first.empty()) m_pText->ScrollToBlock(first.c_str());
    XCATCH("CGMenu::ViewScriptResult")
}
