/*
 * Feeds entries into a CHTMLObject and turns the input over it into scrolling, selection and link
 * commands. Text enters through AddText, or through AddChatLine, which filters the line and makes
 * room for it first. ProcessMessages looks up the reference under the cursor or behind a key, lets
 * the text select it and ends in Activate. The text object comes from Init or SetHTML, and until
 * one exists the methods do nothing. The two free functions at the end build mark-up from the text
 * database and hand it to AddText.
 */
#include "ui/markup/HTMLWnd.h"

#include <cmath>
#include <string>

#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {

// Null becomes an empty string, and without a script manager the text comes back unchanged.
std::string WithNames(const char* text) {
    CXAnsiString s(text ? text : "");
    if (IScriptManager* sm = GetScriptManager()) sm->UpdateStringWithNames(s);
    return s.c_str();
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds 0 and 9 but not 10.
bool InRect(const RECT& r, const POINT& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CHTMLWnd::CHTMLWnd() : m_bPressedOnLink(false) {}

CHTMLWnd::~CHTMLWnd() {}

// May be called again: an existing text object, also one given by SetHTML, is kept, resized and
// emptied.
void CHTMLWnd::Init(const RECT& rect, IUI* owner) {
    XTRY
        if (!m_pHTML) m_pHTML = std::make_unique<CHTMLObject>(rect.left, rect.top, rect.right, rect.bottom);
        else m_pHTML->SetRect(rect);
        m_pHTML->SetColours(0x00FFFFFF, 0x00DDEAF2, 0x008CEEFF, 0x008B8A9C, 0x00C4635A, 0x00000000);
        m_pHTML->Clear();
        m_Rect = rect;
        // A null owner leaves the earlier one in place; ProcessMessages does nothing until there
        // is one.
        if (owner) m_pOwner = owner;
    XCATCH("CHTMLWnd::Init")
}

void CHTMLWnd::Render() {
    if (m_pHTML && m_bVisible) m_pHTML->Render();
}

void CHTMLWnd::Move(int dx, int dy) {
    CGroupControl::Move(dx, dy);
    // Reads m_Rect as the base class's Move left it, so the two calls must keep this order.
    if (m_pHTML) m_pHTML->SetRect(m_Rect);
}

void CHTMLWnd::HTMLClear() {
    XTRY
        if (m_pHTML) m_pHTML->Clear();
    XCATCH("CHTMLWnd::HTMLClear")
}

void CHTMLWnd::AddText(const char* text, const char* title, const char* id, int value, const char* prefix, bool upper,
                       bool scrollTo) {
    XTRY
        if (!m_pHTML) return;
        const std::string body = WithNames(text);
        std::string head = WithNames(title);
        // The whole title is converted, tags included. The cast to unsigned char keeps letters
        // above 127 from arriving as negative numbers.
        if (upper)
            for (char& c : head) c = static_cast<char>(platform::Cp1251ToUpper(static_cast<unsigned char>(c)));
        // Looked up before anything is written, so a repeated id scrolls even with scrollTo false.
        // A null or empty id skips the check, and such entries are added again on each call.
        if (id && *id && m_pHTML->FindBlock(id) >= 0) {
            m_pHTML->ScrollToBlock(id);
            return;
        }
        // Only an entry with a title is set off by a blank line; one without follows directly on
        // the text before it.
        if (m_pHTML->GetBlockCount() > 0 && !head.empty()) m_pHTML->SkipLine();
        if (!head.empty()) m_pHTML->AddText(nullptr, head.c_str(), id, true);
        if (!body.empty()) m_pHTML->AddText(prefix, body.c_str(), id, true);
        // -1 stands for no value, so -1 itself cannot be stored.
        if (value != -1) m_pHTML->SetBlockValue(id, value);
        if (scrollTo) m_pHTML->ScrollToBlock(id);
    XCATCH("CHTMLWnd::AddText")
}

void CHTMLWnd::AddChatLine(const char* line, const char* id) {
    XTRY
        if (!m_pHTML || !line) return;
        std::string text = FilterChatLine(line);
        // Cut after filtering, so the limit counts the bytes that are stored, not those received.
        if (text.size() > kMaxChatLine) text.resize(kMaxChatLine);
        if (text.empty()) return;
        // A line makes at most one segment per byte, plus its line breaks.
        const int need = static_cast<int>(text.size()) + 8;
        // Oldest blocks go until the worst case fits: a line of 100 bytes needs 108 segments, so
        // blocks are dropped while more than kAddTextLimit - 108 are in use, or while the block
        // count itself is at its limit.
        while (m_pHTML->GetBlockCount() > 0 &&
               (m_pHTML->GetSegmentCount() + need > CHTMLObject::kAddTextLimit ||
                m_pHTML->GetBlockCount() >= CHTMLObject::kMaxSegments - 1)) {
            // Copied, because DelBlock removes the block that holds this id.
            const std::string oldest = m_pHTML->GetBlock(0)->szID;
            const int before = m_pHTML->GetBlockCount();
            m_pHTML->DelBlock(oldest.c_str());
            if (m_pHTML->GetBlockCount() >= before) break;  // nothing could go
        }
        m_pHTML->AddText(nullptr, text.c_str(), id, true);
        m_pHTML->ScrollToBlock(id);
        m_pHTML->Scroll(100);
    XCATCH("CHTMLWnd::AddChatLine")
}

// Returns true whether or not the id was found.
bool CHTMLWnd::ScrollToBlock(const char* id) {
    if (m_pHTML) m_pHTML->ScrollToBlock(id);
    return true;
}

void CHTMLWnd::DelBlock(const char* id) {
    if (m_pHTML) m_pHTML->DelBlock(id);
}

void CHTMLWnd::CollapseBlock(const char* id, bool collapse) {
    if (m_pHTML) m_pHTML->CollapseBlock(id, collapse);
}

const char* CHTMLWnd::GetCurrentBlockId() { return m_pHTML ? m_pHTML->GetCurrentBlockId() : ""; }

void CHTMLWnd::ScrollToTop() {
    if (m_pHTML) m_pHTML->Scroll(-1000);
}

void CHTMLWnd::OnWheel(float delta) {
    // Sign turned and halved: a delta of 120 scrolls by -60, towards the top, and anything between
    // -2 and 2 truncates to 0.
    if (m_pHTML) m_pHTML->Scroll(static_cast<int>(std::trunc(delta * -0.5f)));
}

// Common end of a mouse click, key 57 and the digit keys. The right button sets its command
// directly and so makes no sound.
void CHTMLWnd::Activate(const std::string& ref) {
    UISound(EUISoundRequest::Play, SNameID("SND_I_LINK"));
    SetCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>(ref.c_str()));
}

void CHTMLWnd::ProcessMessages() {
    XTRY
        if (!m_pHTML || !m_pOwner || !m_pOwner->m_pInput) return;
        IInput* input = m_pOwner->m_pInput;
        POINT p{0, 0};
        input->GetCursorPos(&p);
        // Ends the whole method, so the keys below also work only while the cursor is over the
        // text.
        if (!InRect(m_Rect, p)) return;
        m_pHTML->SetMouseOverSegment(p.x, p.y);
        m_pHTML->OnFrame(0);
        std::string ref;
        int index = -1;
        // Tests the held state, so sliding onto a link with the button down counts as well. An
        // empty reference is accepted here because icons need the click too.
        if (input->IsKeyDown(257) && m_pHTML->GetRefAt(p.x, p.y, &ref, &index)) m_bPressedOnLink = true;
        // Drops what the lookup for the left button may have left, which would otherwise pass for
        // a link under the right one.
        ref.clear();
        if (input->IsKeyDown(258) && m_pHTML->GetRefAt(p.x, p.y, &ref, &index) && !ref.empty())
            SetCommand(HTMLCMD_LINK_RIGHT, reinterpret_cast<UICommandParam>(ref.c_str()));
        if (input->IsKeyReleased(257)) {
            ref.clear();
            // The link under the release is the one taken, even if the press was on another.
            if (m_bPressedOnLink && m_pHTML->GetRefAt(p.x, p.y, &ref, &index)) {
                std::string chosen = ref;
                // An icon hands back no reference: the selection then toggles its block.
                std::string sel = m_pHTML->GetSegment(index).sRef == "icon" ? std::string() : chosen;
                m_pHTML->SelRef(sel, index, 0, 1);
                // An icon plays its own sound and reports no link command.
                if (m_pHTML->GetSegment(index).iKind == HTML_ICON) UISound(EUISoundRequest::Play, SNameID("SND_I_ROLL"));
                else Activate(chosen);
            }
            m_bPressedOnLink = false;
        }
        // The mouse clicks above work without focus; the wheel and the keys need it.
        if (!CheckFocus()) return;
        float wheel[3] = {0, 0, 0};
        input->GetMousePos(wheel);
        if (wheel[2] != 0.0f) OnWheel(wheel[2]);
        if (input->IsKeyReleased(57)) {
            std::string r;
            if (m_pHTML->SelRef(r, -1, 1, 1) && !r.empty()) Activate(r);
        }
        // Digit n has key code n + 1: code 4 asks for n = 3. A digit that yields no reference lets
        // the loop go on, and the first that does ends it.
        for (int n = 1; n <= 9; ++n) {
            if (!input->IsKeyReleased(n + 1)) continue;
            std::string r;
            if (m_pHTML->SelRef(r, -1, 0, n) && !r.empty()) {
                Activate(r);
                break;
            }
        }
    XCATCH("CHTMLWnd::ProcessMessages")
}

void AddTextDBBlock(CHTMLWnd* wnd, const char* key, const char* prefix, bool scrollTo) {
    if (!wnd || !key) return;
    ITextDB* db = GetTextDB();
    if (!db) return;
    CXAnsiString text, name;
    db->GetTextAndName(SNameID(key), text, name);
    std::string title = name.c_str();
    // The icon is added only when there is a body to collapse: "Engine" becomes
    // "<color:0xffffff><icon:MINUS>Engine<color>", while a name without text stays plain.
    if (!title.empty() && !text.IsEmpty()) title = "<color:0xffffff><icon:MINUS>" + title + "<color>";
    // A prefix "A" is passed as "A#". A null prefix stays null, which differs from an empty one,
    // passed as "#".
    const std::string pre = prefix ? std::string(prefix) + "#" : std::string();
    wnd->AddText(text.c_str(), title.c_str(), SNameID(key).GetText(), -1, prefix ? pre.c_str() : nullptr, true, scrollTo);
}

void AddLinkBlock(CHTMLWnd* wnd, const char* preceding, const char* target, const char* key) {
    if (!wnd || !key) return;
    ITextDB* db = GetTextDB();
    if (!db) return;
    CXAnsiString name;
    db->GetName(SNameID(key), name);
    if (name.IsEmpty()) return;
    // With "See ", "shop" and the name "Garage" this gives "See <a href=shop>Garage</a>".
    const std::string text = std::string(preceding ? preceding : "") + "<a href=" + (target ? target : "") + ">" + name.c_str() + "</a>";
    // The key serves as block id, so a second link for the same key only scrolls to the first.
    wnd->AddText(text.c_str(), "", key, -1, nullptr, true, true);
}
