/*
 * Turns a frame's key events into edits of a one-line text and draws the result. ProcessMessages
 * packs the events into m_aKeys and calls ProcessKeys, which applies them in order to Text();
 * Render then shows the title, the text and the caret. Input and graphics both come from the
 * owner, and without them the matching half does nothing or skips its measuring. The boxed variant
 * replaces only the drawing and its right margin, so typing follows the same path in both.
 */
#include "ui/widgets/TextInput.h"

#include <algorithm>
#include <string>

#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/WinTime.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/UIHelpers.h"
#include "ui/widgets/Panels.h"

namespace {

// One value for every field: two fields holding Backspace in a frame share it.
DWORD g_dwBackspaceStart = 0;

// Removes one byte. The empty check is required, since pop_back on an empty string is undefined.
void DropLast(CXAnsiString& text) {
    std::string s = text.c_str();
    if (s.empty()) return;
    s.pop_back();
    text = s.c_str();
}

}  // namespace

void UIResetBackspaceRepeat() { g_dwBackspaceStart = 0; }

CTextInput::CTextInput() { m_Name.SetText("CTextInput"); }

// Mode 1 takes digits only, whatever m_bSpacesAllowed says. Other modes take codes from 32 up,
// with the space subject to that flag.
bool CTextInput::Accepts(unsigned c) const {
    if (m_iInputMode == 1) return c >= '0' && c <= '9';
    if (c < 32) return false;
    return c != ' ' || m_bSpacesAllowed;
}

void CTextInput::OnMouseLDblClick() {
    SetCommand(UICMD_DBLCLICK, 0);
    if (m_bEditable) Text() = "";
}

void CTextInput::ProcessMessages() {
    CControl::ProcessMessages();
    // Zeroed before the early return, so events of an earlier frame cannot be read as new ones.
    m_iKeyCount = 0;
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    SInputKeyEvents* events = input ? input->GetKeyEvents() : nullptr;
    if (!events) return;
    // The count comes from the input's buffer: never trusted beyond our own room.
    const int n = std::clamp(events->iCount, 0, UI_TEXT_INPUT_EVENTS);
    for (int i = 0; i < n; ++i) {
        const SInputKeyEvent& e = events->aEvents[i];
        // Packs kind in bits 0 to 7, down in 8 to 15 and the code in 16 to 31: kind 1, down 1,
        // code 14 becomes 0x000E0101. The 16-bit cast stops a negative code from spreading its
        // sign.
        m_aKeys[i] = std::uint32_t{e.uKind} | (std::uint32_t{e.uDown} << 8) |
                     (std::uint32_t{static_cast<std::uint16_t>(e.iCode)} << 16);
    }
    m_iKeyCount = n;
    if (m_iKeyCount > 0) ProcessKeys();
}

void CTextInput::ProcessKeys() {
    if (!m_bEditable || !TakesTyping()) return;
    IGraphicInterface* g = OwnerGraphic(this);
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    for (int i = 0; i < m_iKeyCount; ++i) {
        const std::uint32_t e = m_aKeys[i];
        // Releases are skipped, along with the repeat check at the end of the loop, which
        // therefore runs only for key-down events.
        if (((e >> 8) & 0xFF) == 0) continue;
        const unsigned code = e >> 16;
        // Kind 0 carries a character, other kinds a key code.
        if ((e & 0xFF) == 0) {
            const unsigned c = code & 0xFF;
            if (Accepts(c) && Text().GetLength() < m_iMaxLength) {
                // The longer text is built and measured first and stored only if it fits, so a
                // refused character leaves the field unchanged.
                std::string next = Text().c_str();
                next.push_back(static_cast<char>(c));
                // Measured in the field's own font: the one it is drawn in.
                int width = 0;
                if (g) {
                    g->SetFont(m_TextFont);
                    width = g->TextWidth(next.c_str());
                    UI::SelectFont(g, "FT_DEFAULT");
                }
                // A field 100 wide with margin 6 accepts text up to 93 pixels. Without graphics
                // the width counts as 0, leaving the length limit to decide.
                if (width < (m_Rect.right - m_Rect.left) - m_iRightMargin) Text() = next.c_str();
            }
        } else if (code == UI_KEY_BACKSPACE) {
            DropLast(Text());
        }
        const DWORD now = GetTickCount();
        if (!input) continue;
        if (input->IsKeyReleased(UI_KEY_BACKSPACE)) g_dwBackspaceStart = 0;
        // 0 means not repeating, so a tick count of 0 is stored as 1. The unsigned difference
        // below stays right when the counter wraps: from 0xFFFFFF00 to 0x40 is 320 ms, past the
        // 300 ms delay.
        if (input->IsKeyPressed(UI_KEY_BACKSPACE)) g_dwBackspaceStart = now ? now : 1;
        else if (input->IsKeyDown(UI_KEY_BACKSPACE) && g_dwBackspaceStart != 0 && now - g_dwBackspaceStart >= 300)
            DropLast(Text());
    }
}

void CTextInput::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    if (m_bEditable) {
        m_fBlinkTime += UIFrameTime();
        if (m_fBlinkTime > 0.5f) {
            m_bCaretPhase = !m_bCaretPhase;
            m_fBlinkTime = 0;
        }
    } else {
        // A field that cannot be edited shows no caret.
        m_bCaretPhase = false;
    }
    const RECT& r = m_Rect;
    const CXAnsiString& title = m_Texts[SLOT_TITLE];
    if (!title.IsEmpty()) {
        g->SetFont(m_TitleFont);
        g->DrawText(title.c_str(), r.left + 4, r.top + 3, m_dwShadowColour);
        // Keeps the text colour's low 24 bits and puts 0x90 in the top byte.
        g->DrawText(title.c_str(), r.left + 3, r.top + 2, (m_dwTextColour & 0x00FFFFFF) | 0x90000000);
        UI::SelectFont(g, "FT_DEFAULT");
    }
    if (!Text().IsEmpty()) {
        g->SetFont(m_TextFont);
        g->DrawText(Text().c_str(), r.left + 4, r.top + 17, m_dwShadowColour);
        g->DrawText(Text().c_str(), r.left + 3, r.top + 16, m_dwTextColour);
        UI::SelectFont(g, "FT_DEFAULT");
    }
    if (m_bCaretPhase && m_bActive) {
        const int w = g->TextWidth(Text().c_str());
        g->FillRect(RECT{r.left + w + 3, r.bottom - 3, r.left + w + 13, r.bottom - 1}, m_dwShadowColour);
        g->FillRect(RECT{r.left + w + 2, r.bottom - 4, r.left + w + 12, r.bottom - 2}, m_dwTextColour);
    }
    if (m_bActive && !m_bNoHighlight) {
        g->SetAlpha(1.0f);
        g->DrawImage(m_TextureKey, r, UI::SpriteWindow(821, 764, r), 19);
    }
    XCATCH("CTextInput::Render()")
}

// ---- CTextInputBox ----

CTextInputBox::CTextInputBox() {
    m_Name.SetText("CTextInputBox");
    // Room for the bar caret: a box 100 wide holds at most 87 pixels of text, which puts the caret
    // at 93.
    m_iRightMargin = 12;
}

// The frame is not added to a group, so the box deletes it itself.
CTextInputBox::~CTextInputBox() { delete m_pFrame; }

void CTextInputBox::Init(IUI* owner) {
    // A repeated Init reuses the frame instead of leaking it.
    if (!m_pFrame) m_pFrame = new CFrameUI();
    m_pOwner = owner;
    m_pFrame->Init(m_Rect, owner);
    m_pFrame->SetCornerStyle(2);
}

void CTextInputBox::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    m_fBoxBlink += UIFrameTime();
    if (m_fBoxBlink > 1.0f) {
        m_bBoxCaret = !m_bBoxCaret;
        m_fBoxBlink = 0;
    }
    // The font is chosen before measuring, so width and height match the text drawn below.
    g->SetFont(m_TextFont);
    const int w = g->TextWidth(Text().c_str()), h = g->TextHeight();
    const RECT& r = m_Rect;
    if (m_pFrame) {
        // Owner and rectangle are passed on at each draw, so the frame follows a box moved since
        // Init.
        m_pFrame->m_pOwner = m_pOwner;
        m_pFrame->SetRect(r);
        m_pFrame->Render();
    }
    const int y = r.top + ((r.bottom - r.top) - h) / 2;
    g->DrawText(Text().c_str(), r.left + 5, y + 1, 0xFF000000);
    g->DrawText(Text().c_str(), r.left + 4, y, 0xFFFFFFFF);
    UI::SelectFont(g, "FT_DEFAULT");
    if (m_bBoxCaret && (m_bActive || m_bHovered))
        g->FillRect(RECT{r.left + w + 6, r.top + 3, r.left + w + 7, r.bottom - 3}, 0xFFFFFFFF);
    XCATCH("CTextInputBox::Render()")
}
