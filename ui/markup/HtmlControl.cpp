/*
 * Draws a scrollable text panel and drives its strip, its links and its one-line console. The
 * owning menu calls ProcessKeys and then ProcessMouse in a frame, and reports button events
 * through OnMouseDown and OnMouseUp. A press stores the drag points; ProcessMouse uses them to
 * drag the text, ProcessKeys to work the arrows and the thumb. The console line is the prompt
 * followed by the typed part, split at m_iPromptLength. Results are stored in members first and
 * then announced to the owner with OnNotify.
 */
#include "ui/markup/HtmlControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "resources/GraphicInterface.h"
#include "ui/markup/HTMLObject.h"

namespace {

// One counter for every panel: the console's cursor flickers frame by frame.
unsigned s_uCursorCounter = 0;

// Keeps at most 31 characters. strncpy writes no terminator when the source fills the buffer,
// hence the explicit one.
void CopyBlockId(char (&dest)[32], const char* id) {
    std::strncpy(dest, id ? id : "", sizeof(dest) - 1);
    dest[sizeof(dest) - 1] = '\0';
}

void TextCapture(bool on) {
    if (BaseMenuServices().textCapture) BaseMenuServices().textCapture(on);
}

// Unlike CBaseControl::IsInside this does not sort the edges, so a rectangle with swapped edges
// contains nothing.
bool InArea(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CHtmlControl::CHtmlControl(int left, int top, int right, int bottom, CHTMLObject* text)
    : CBaseControl(left, top, right, bottom) {
    m_Name = "CHtmlControl";
    if (!text) {
        text = new CHTMLObject(left, top, right - kStripWidth, bottom);
        // Decides whether the destructor deletes the text; one passed in stays the caller's and
        // keeps its own rectangle.
        m_bOwnsText = true;
    }
    m_pText = text;
}

CHtmlControl::~CHtmlControl() {
    // Otherwise the menu would go on holding a pointer to a deleted control.
    if (m_pOwner && m_pOwner->m_pTextInput == this) m_pOwner->m_pTextInput = nullptr;
    if (m_bOwnsText) delete m_pText;
}

POINT CHtmlControl::Mouse() { return g_pApp ? POINT{g_pApp->m_iCursorX, g_pApp->m_iCursorY} : POINT{0, 0}; }

void CHtmlControl::OnMouseDown() {
    m_bDragging = true;
    const POINT m = Mouse();
    m_iDragX = m.x, m_iDragY = m.y;
    // m_iDragX and m_iDragY follow the cursor later on; this point stays where the button went
    // down and tells which part of the strip a drag began on.
    m_DragStart = m;
}

void CHtmlControl::OnMouseUp() {
    XTRY
    m_bDragging = false;
    // A release while the console takes typing opens no link.
    if (m_bInputRegistration && m_bConsoleActive) return;
    const POINT m = Mouse();
    std::string ref;
    int index = -1;
    // A reference that is empty, as an icon's can be, does not count as a link.
    m_bLinkFound = m_pText && m_pText->GetRefAt(m.x, m.y, &ref, &index) && !ref.empty();
    // Set before the notification so that the owner can read it there, and emptied when the
    // release hit no link.
    m_LinkID.SetText(m_bLinkFound ? ref.c_str() : "");
    if (m_bLinkFound && m_pOwner) m_pOwner->OnNotify(HTMLCTRL_NOTIFY_LINK);
    XCATCH("CHtmlControl::OnMouseUp")
}

void CHtmlControl::ProcessMouse() {
    XTRY
    if (!m_pText) return;
    const POINT m = Mouse();
    m_pText->SetMouseOverSegment(m.x, m.y);
    const int stripLeft = m_Rect.right - kStripWidth;
    // Both the last point and the present one must lie left of the strip. A thumb drag updates
    // m_iDragY alone, so its m_iDragX stays inside the strip and it cannot turn into a text drag.
    if (m_bDragging && m.x < stripLeft && m_iDragX < stripLeft) {
        // The text follows the cursor: moving up from 100 to 90 scrolls down by 10.
        m_pText->Scroll(m_iDragY - m.y);
        // Moves the reference point, so the next frame scrolls by the new movement alone.
        m_iDragX = m.x, m_iDragY = m.y;
    }
    if (IsInside(m.x, m.y) && g_pInput) {
        float wheel[3] = {0, 0, 0};
        g_pInput->GetMousePos(wheel);
        // A wheel value of 120 scrolls by -12, and one below 10 does nothing. Converting an
        // infinite or undefined float to int has no defined result, hence the isfinite test.
        if (wheel[2] != 0.0f && std::isfinite(wheel[2])) m_pText->Scroll(static_cast<int>(std::trunc(wheel[2] * -0.1f)));
    }
    m_pText->OnFrame(0);
    XCATCH("CHtmlControl::ProcessMouse")
}

void CHtmlControl::OpenConsole(const char* prompt, const char* tail, const char* blockId) {
    XTRY
    CopyBlockId(m_szPromptBlock, blockId ? blockId : "CONSOLE COMMAND");
    if (m_bInputRegistration && m_pOwner) m_pOwner->m_pTextInput = this;
    TextCapture(true);
    m_bConsoleActive = m_bConsoleOpen = true;
    const std::string p = prompt ? prompt : "";
    // Measured before the tail is joined on, so the tail counts as typed text: it can be erased,
    // uses up m_iMaxInput and is part of the command. A prompt of 2 characters with a tail of 3
    // starts with 3 typed.
    m_iPromptLength = static_cast<std::int32_t>(p.size());
    m_InputText = (p + (tail ? tail : "")).c_str();
    if (!m_pText) return;
    // Without an id the control's own block is deleted and added anew; a caller's block keeps its
    // place and has its text replaced.
    if (!blockId) {
        m_pText->DelBlock(m_szPromptBlock);
        m_pText->AddText(nullptr, m_InputText.c_str(), m_szPromptBlock, true);
    } else {
        m_pText->ReplaceTextInBlock(m_szPromptBlock, m_InputText.c_str());
    }
    XCATCH("CHtmlControl::OpenConsole")
}

void CHtmlControl::CloseConsole() {
    TextCapture(false);
    // Another control may have taken over the text input since, and its registration must stay.
    if (m_bInputRegistration && m_pOwner && m_pOwner->m_pTextInput == this) m_pOwner->m_pTextInput = nullptr;
    if (m_bConsoleOpen) {
        // Lowered before the call, so a handler that closes the console again causes no second
        // notification.
        m_bConsoleOpen = false;
        if (m_pOwner) m_pOwner->OnNotify(HTMLCTRL_NOTIFY_CLOSED);
    }
}

void CHtmlControl::ProcessConsoleCommand(const char* command) {
    XTRY
    TextCapture(false);
    if (m_bInputRegistration && m_pOwner && m_pOwner->m_pTextInput == this) m_pOwner->m_pTextInput = nullptr;
    std::string c = command ? command : "";
    const auto first = c.find_first_not_of(" \t");
    const auto last = c.find_last_not_of(" \t");
    // A line of nothing but blanks has no first character and becomes empty.
    c = first == std::string::npos ? std::string() : c.substr(first, last - first + 1);
    for (char& ch : c) ch = static_cast<char>(platform::Cp1251ToUpper(static_cast<unsigned char>(ch)));
    // For "  go 5 " this holds "GO 5", while m_LastCommand keeps the line as typed. It is set even
    // when the console was not open, in which case no notification follows.
    m_LastCommandUpper = c.c_str();
    if (m_bConsoleOpen) {
        m_LastCommand = command ? command : "";
        m_bConsoleOpen = false;
        if (m_pOwner) m_pOwner->OnNotify(HTMLCTRL_NOTIFY_COMMAND);
    }
    // No console command is carried out ("GO ", "JUMP TO " and the rest are recognised by
    // nobody yet).
    XCATCH("CHtmlControl::ProcessConsoleCommand()")
}

void CHtmlControl::ShowInput(bool cursor) {
    if (!m_pText) return;
    std::string line = m_InputText.c_str();
    // The cursor is added to the shown copy only; in m_InputText it would end up in the command.
    if (cursor) line += "_";
    m_pText->ReplaceTextInBlock(m_szPromptBlock, line.c_str());
}

// The track is the height less 13 pixels at each end. With a track of 200, a total of 400, a page
// of 100 and position 100, the thumb is 50 long and starts 50 below the track's top. On false,
// pos, total and page are filled in but thumbTop and length are not.
bool CHtmlControl::ThumbOf(int* thumbTop, float* length, int* pos, int* total, int* page) const {
    int p = 0, t = 0, g = 0;
    if (m_pText) m_pText->GetScrollInfo(false, &p, &t, &g);
    // With total no smaller than page, the thumb cannot outgrow its track and t - g below is not
    // negative.
    t = std::max(t, g);
    p = std::max(p, 0);
    p = std::min(p, t - g);
    *pos = p, *total = t, *page = g;
    const int G = m_Rect.bottom - m_Rect.top - 26;
    // Also keeps the divisions below from dividing by zero, and rejects a control of 26 pixels or
    // less.
    if (t <= 0 || G <= 0) return false;
    *thumbTop = static_cast<int>(std::trunc(static_cast<double>(G) * p / t + m_Rect.top + 13));
    *length = static_cast<float>(static_cast<double>(G) * g / t);
    return true;
}

void CHtmlControl::ProcessKeys() {
    XTRY
    IInput* input = g_pInput;
    // With m_bInputRegistration off the key cannot open the console, but it still closes an active
    // one.
    if (input && input->IsKeyPressed(28) && (m_bInputRegistration || m_bConsoleActive)) {
        m_bConsoleActive = !m_bConsoleActive;
        if (m_bConsoleActive) {
            OpenConsole("\\\\", "", nullptr);
        } else {
            ShowInput(false);
            const char* typed = m_InputText.c_str();
            const std::size_t n = std::strlen(typed);
            // The test keeps the pointer inside the string should the line be shorter than its
            // prompt.
            ProcessConsoleCommand(static_cast<std::size_t>(m_iPromptLength) <= n ? typed + m_iPromptLength : "");
        }
    } else if (m_bConsoleActive) {
        // Every character typed in the frame, in order: the message pump hands over all that
        // are queued. The application's last character stands in when the input has none.
        std::string chars;
        if (SInputKeyEvents* events = input ? input->GetKeyEvents() : nullptr) {
            // The count is limited before it is used as an index into the fixed event array.
            const int n = std::clamp(events->iCount, 0, INPUT_MAX_EVENTS);
            for (int i = 0; i < n; ++i)
                if (events->aEvents[i].uKind == 0) chars.push_back(static_cast<char>(events->aEvents[i].iCode & 0xFF));
        }
        if (chars.empty() && g_pApp && g_pApp->m_cLastChar) chars.push_back(g_pApp->m_cLastChar);
        bool shown = false;
        for (const char ch : chars) {
            const unsigned char c = static_cast<unsigned char>(ch);
            // Counted anew for each character, since the one before may have changed the line.
            const int typed = static_cast<int>(std::strlen(m_InputText.c_str())) - m_iPromptLength;
            if (c == ':' || c == '<' || c == '>') {
                // Refused: a mark-up delimiter would turn the line into tags.
                shown = true;
            } else if (c == 8) {
                // Backspace stops at the prompt.
                if (typed > 0) {
                    std::string s = m_InputText.c_str();
                    s.pop_back();
                    m_InputText = s.c_str();
                }
                ShowInput(true);
                shown = true;
            } else if (c >= 32 && typed < m_iMaxInput) {
                // Other control characters below 32 are dropped, and so is a character past the
                // limit: at 40 typed, the 41st leaves the line as it is.
                std::string s = m_InputText.c_str();
                s.push_back(static_cast<char>(c));
                m_InputText = s.c_str();
                ShowInput(true);
                shown = true;
            }
        }
        if (!shown) {
            ++s_uCursorCounter;
            // On a frame without a shown change the cursor alternates, visible on even counts.
            ShowInput((s_uCursorCounter & 1u) == 0);
        }
        // Cleared so that the same character is not taken again in the next frame.
        if (g_pApp) g_pApp->m_cLastChar = 0;
    }
    // The strip: hovering an arrow scrolls a pixel a frame, ten while a drag holds it there.
    const POINT m = Mouse();
    const RECT& r = m_Rect;
    // Render draws the arrows and the thumb on these same rectangles; change both places together.
    const RECT up{r.right - 10, r.top, r.right + 1, r.top + 14};
    const RECT down{r.right - 10, r.bottom - 14, r.right + 1, r.bottom};
    if (m_pText) {
        // The fast step needs a drag that began on this arrow; one that merely passes over it
        // scrolls by 1.
        if (InArea(up, m)) m_pText->Scroll(m_bDragging && InArea(up, m_DragStart) ? -10 : -1);
        if (InArea(down, m)) m_pText->Scroll(m_bDragging && InArea(down, m_DragStart) ? 10 : 1);
    }
    int thumbTop = 0, pos = 0, total = 0, page = 0;
    float L = 0;
    if (m_bDragging && m_pText && ThumbOf(&thumbTop, &L, &pos, &total, &page)) {
        const int G = r.bottom - r.top - 26;
        const RECT thumb{r.right - 8, thumbTop, r.right - 1, thumbTop + static_cast<int>(std::trunc(L))};
        // Practically unbounded to the right, so the cursor may leave the strip sideways during a
        // drag; only its height is held to the track.
        const RECT band{0, r.top + 13, 1 << 30, r.top + 13 + G};
        // A thumb as long as its track has nowhere to go.
        if (InArea(thumb, m_DragStart) && InArea(band, m) && G - L > 0.5f) {
            const int dy = m.y - m_iDragY;
            // Scales cursor movement to text movement: with a total of 400, a page of 100, a track
            // of 200 and a thumb of 50, the factor is 300 / 150, and 5 pixels scroll by 10.
            m_pText->Scroll(static_cast<int>(std::trunc(dy * static_cast<double>(total - page) / (G - L))));
            m_iDragY = m.y;
        }
    }
    XCATCH("CHtmlControl::ProcessKeys")
}

void CHtmlControl::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (g && m_pText) {
        SNameID ui("TEX_INT_UI1");
        const POINT sheet{1024, 1024};
        g->SetAlpha(0.75f * std::clamp(m_pText->m_fAlpha, 0.0f, 1.0f));
        const RECT& r = m_Rect;
        // The unframed look takes its strip pieces 22 pixels further right in the sheet, so column
        // 108 becomes 130.
        const int o = m_bFramed ? 0 : 22;
        const POINT m = Mouse();
        auto piece = [&](const RECT& dest, const RECT& source) { g->DrawImageFlip(ui, dest, sheet, source, 24); };
        if (m_bStrip) {
            // One row of the sheet stretched over the whole strip, with the arrows drawn over its
            // ends.
            piece(RECT{r.right - 10, r.top + 12, r.right + 1, r.bottom - 12}, RECT{108 + o, 182, 108 + o + 11, 183});
            const RECT up{r.right - 10, r.top, r.right + 1, r.top + 14};
            const RECT down{r.right - 10, r.bottom - 14, r.right + 1, r.bottom};
            const int v = InArea(up, m) ? 153 : 167;
            piece(up, RECT{108 + o, v, 108 + o + 11, v + 14});
            const int vd = InArea(down, m) ? 153 : 167;
            piece(down, RECT{108 + o, vd + 14, 108 + o + 11, vd});  // mirrored vertically
            int thumbTop = 0, pos = 0, total = 0, page = 0;
            float L = 0;
            if (ThumbOf(&thumbTop, &L, &pos, &total, &page) && total >= page) {
                const RECT thumb{r.right - 8, thumbTop, r.right - 1, thumbTop + static_cast<int>(std::trunc(L))};
                const int row = InArea(thumb, m) ? 308 : 334;
                piece(thumb, RECT{121 + o, row, 121 + o + 7, row + 1});
            }
        }
        if (m_bFramed) {
            const RECT corner{108, 194, 116, 202};
            // Swapped source edges mirror the single corner image into the other three.
            const RECT flipV{108, 202, 116, 194}, flipH{116, 194, 108, 202}, flipHV{116, 202, 108, 194};
            piece(RECT{r.right - 4, r.top - 4, r.right + 4, r.top + 4}, corner);
            piece(RECT{r.right - 4, r.bottom - 4, r.right + 4, r.bottom + 4}, flipV);
            piece(RECT{r.left - 6, r.top - 4, r.left + 2, r.top + 4}, flipH);
            piece(RECT{r.left - 6, r.bottom - 4, r.left + 2, r.bottom + 4}, flipHV);
            piece(RECT{r.left + 2, r.top - 4, r.right - 2, r.top - 1}, RECT{218, 204, 219, 207});
            piece(RECT{r.left + 2, r.bottom + 1, r.right - 2, r.bottom + 4}, RECT{218, 207, 219, 204});
            piece(RECT{r.left - 6, r.top + 4, r.left - 3, r.bottom - 4}, RECT{114, 408, 117, 409});
            piece(RECT{r.right + 1, r.top + 4, r.right + 4, r.bottom - 4}, RECT{117, 408, 114, 409});
            SNameID grid("TEX_KT_SETKA");
            const RECT area{r.left - 2, r.top, r.right - 10, r.bottom};
            // The source is as large as the area while the sheet is 16 by 16, so the grid repeats
            // instead of stretching: 160 pixels show 10 cells.
            g->DrawImageFlip(grid, area, POINT{16, 16}, RECT{0, 0, area.right - area.left, area.bottom - area.top}, 24);
        }
        // Otherwise the panel's transparency would carry over into what is drawn next.
        g->SetAlpha(1.0f);
    }
    // Drawn last to lie over the grid, and also when there is no graphic interface for the frame.
    if (m_pText) m_pText->Render();
    XCATCH("CHtmlControl::Render")
}
