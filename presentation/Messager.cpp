/*
 * Keeps a log of messages and shows it as lines that flash in and fade out. AddMessage stores an
 * id and a time in a ring of records and the text as a block in the HTML window; the block's value
 * is the ring slot, through which RenderText finds the line's age and MessageLineLook its colours.
 * Init creates the window, the panel and the ring, and until it has run AddMessage does nothing.
 */
#include "presentation/Messager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Application.h"
#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "resources/Font.h"
#include "resources/FontManager.h"
#include "resources/GraphicInterface.h"
#include "resources/ResourceEngine.h"
#include "scene/ColorOps.h"
#include "script/TextDB.h"
#include "ui/markup/HtmlControl.h"

namespace {
CMessager* s_pMessager = nullptr;

CFont* SmallFont() {
    if (!g_pFontManager) return nullptr;
    SNameID small("small");
    return g_pFontManager->GetFont(small);
}
}  // namespace

CMessager* GetMessager() { return s_pMessager; }
// Keeps the pointer without owning it: the messager replaced here is not deleted, and a messager's
// destructor clears the pointer only if it is its own.
void SetMessager(CMessager* messager) { s_pMessager = messager; }

// False means the line has expired, and both outputs are then left unwritten. While paused the age
// is ignored, so even old lines show in their own colour at the full base alpha. The shadow is
// black with the text's alpha.
bool MessageLineLook(float age, bool paused, DWORD colour, float baseAlpha, DWORD* text, DWORD* shadow) {
    if (!paused && age > 20.0f) return false;
    float a = 255.0f * baseAlpha;
    // The factor falls from 1 at 18 seconds to 0 at 20, so the fade starts without a jump. At 19
    // with a base alpha of 1 the result is 127.5, cut to 127.
    if (!paused && age > 18.0f) a = 255.0f * baseAlpha * (20.0f - age) * 0.5f;
    const DWORD alpha = static_cast<DWORD>(std::clamp(a, 0.0f, 255.0f)) << 24;
    DWORD rgb = colour & 0x00FFFFFFu;
    // Black turns to white in the first half second, then white to the line's own colour in the
    // next: ages 0.25 and 0.75 both blend by 0.5.
    if (!paused && age < 0.5f) rgb = LerpColorOpaque(0x000000, 0xFFFFFF, std::max(0.0f, 2.0f * age)) & 0x00FFFFFFu;
    else if (!paused && age < 1.0f) rgb = LerpColorOpaque(0xFFFFFF, colour, 2.0f * age - 1.0f) & 0x00FFFFFFu;
    *text = alpha | rgb;
    *shadow = alpha;
    return true;
}

// ---- CMessageWindow ----

CMessageWindow::CMessageWindow(CMessager* owner, int left, int top, int right, int bottom)
    : CHTMLObject(left, top, right, bottom), m_pOwner(owner) {
    // Entry 1 is read from the member before the assignments below, so the current colour keeps
    // the value it already had.
    const DWORD palette[7] = {0xD0D0D0, m_dwCurrentColor, 0xC4635A, 0xA099EA, 0x8B8A9C, 0xFFFFFF, 0};
    m_dwDefaultColor = palette[0];
    m_dwCurrentColor = palette[1];
    m_dwPulseLinkColor = palette[2];
    m_dwLinkColor = palette[3];
    m_dwVisitedColor = palette[4];
    m_dwHoverColor = palette[5];
    m_dwSelectColor = palette[6];
    m_fAlpha = 1.0f;
}

void CMessageWindow::DrawLine(int x, int y, int width, const char* text, DWORD argb) {
    CFont* font = SmallFont();
    if (font) font->RenderTextWidth(text, static_cast<float>(x), static_cast<float>(y), width, argb);
}

void CMessageWindow::RenderText(const RECT& r, int, const char* text, DWORD colour) {
    XTRY
    if (!text || !m_pOwner) return;
    // The block's value is the ring slot set by AddMessage. Text without a record counts as age 0,
    // so it does not expire.
    const int block = FindBlock(m_szCurrentBlock);
    const SMessageRecord* record = block >= 0 ? m_pOwner->RecordAt(GetBlock(block)->iValue) : nullptr;
    const float now = m_pOwner->m_Clock ? m_pOwner->m_Clock() : 0.0f;
    const float age = record ? now - record->fTime : 0.0f;
    const bool paused = m_pOwner->m_IsPaused && m_pOwner->m_IsPaused();
    DWORD look = 0, shadow = 0;
    if (!MessageLineLook(age, paused, colour, m_fAlpha, &look, &shadow)) return;
    // Set only after the expiry check, so an expired line returns without leaving the viewport
    // changed.
    SetViewport(&m_Rect);
    const int width = r.right - r.left;
    DrawLine(r.left + 1, r.top + 1, width, text, shadow);
    DrawLine(r.left, r.top, width, text, look);
    SetViewport(nullptr);
    XCATCH("CMessageWindow::RenderText")
}

// ---- CMessager ----

CMessager::CMessager() {
    m_Clock = [] { return static_cast<float>(g_ResourceEngine.GetEngineTime()); };
    m_IsPaused = [] { return g_pApp && g_pApp->m_bPaused; };
    // Hidden until the race is paused.
    m_bDone = true;
}

CMessager::~CMessager() {
    // The panel goes with the control list; it does not own the window.
    ClearControls();
    delete m_pWindow;
    if (s_pMessager == this) s_pMessager = nullptr;
}

void CMessager::Init() {
    XTRY
    if (CFont* font = SmallFont()) m_iLineHeight = font->GetLineHeight(1.0f);
    const int h = m_iLineHeight;
    int W = graph.m_iScreenWidth;
    if (m_pGraphic) {
        int sh = 0;
        m_pGraphic->GetScreenSize(&W, &sh);
    }
    if (W <= 400) W = 1024;  // no screen yet: the window keeps a usable width
    ClearControls();
    delete m_pWindow;
    // With W at 1024 the window spans 200 to 824, while the control below reaches 840.
    m_pWindow = new CMessageWindow(this, 200, 12, W - 200, 8 * h + 12);
    m_pWindow->Clear();
    m_Ring.assign(static_cast<std::size_t>(kCapacity), SMessageRecord{});
    m_iCapacity = kCapacity;
    m_iOldest = m_iNext = 0;
    m_pControl = new CHtmlControl(200, 12, W - 184, 8 * h + 12, m_pWindow);
    m_pControl->m_bFramed = true;
    m_pControl->m_bInputRegistration = false;
    AddControl(m_pControl);
    XCATCH("CMessager::Init")
}

void CMessager::SetRingCapacity(int capacity) {
    // One slot stays empty to tell a full ring from an empty one, so 2 is the smallest capacity
    // that can hold a message.
    m_iCapacity = std::clamp(capacity, 2, kCapacity);
    m_Ring.assign(static_cast<std::size_t>(m_iCapacity), SMessageRecord{});
    ClearLog();
}

void CMessager::ClearLog() {
    if (m_pWindow) m_pWindow->Clear();
    m_iOldest = m_iNext = 0;
    m_fMapFade = 0;
}

int CMessager::MessageCount() const {
    // Equal indices mean empty. After a wrap, with capacity 10, oldest 8 and next 3, the count is
    // 3 + 10 - 8 = 5.
    return m_iNext >= m_iOldest ? m_iNext - m_iOldest : m_iNext + m_iCapacity - m_iOldest;
}

const SMessageRecord* CMessager::RecordAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Ring.size())) return nullptr;
    return &m_Ring[static_cast<std::size_t>(index)];
}

void CMessager::DropOldest() {
    if (m_iOldest == m_iNext) return;
    // The block has to go before m_iOldest moves on, since its id is read from the oldest record.
    if (m_pWindow) m_pWindow->DelBlock(m_Ring[static_cast<std::size_t>(m_iOldest)].szID);
    m_iOldest = (m_iOldest + 1) % m_iCapacity;
}

void CMessager::AddMessage(const char* id, int colour, const char* text) {
    XTRY
    if (!m_pWindow || m_Ring.empty()) return;
    std::string body;
    if (colour >= 0 && colour < 5) {
        char tag[32];
        std::snprintf(tag, sizeof(tag), "<color:%x>", static_cast<unsigned>(kColours[colour]));
        body = tag;
    }
    body += text ? text : "";
    if (body.size() > CHTMLObject::kMaxTextBytes) body.resize(CHTMLObject::kMaxTextBytes);
    // Room in the ring (it holds capacity - 1) and in the store: the oldest messages go.
    if ((m_iNext + 1) % m_iCapacity == m_iOldest) DropOldest();
    // Reckons one segment per byte plus 8, so 100 bytes ask for 108 unless half the limit is less.
    // The cap keeps a long text from claiming more than half the store plus 8.
    const int need = static_cast<int>(std::min<std::size_t>(body.size(), CHTMLObject::kAddTextLimit / 2)) + 8;
    while (MessageCount() > 0 && (m_pWindow->GetSegmentCount() + need > CHTMLObject::kAddTextLimit ||
                                  m_pWindow->GetBlockCount() >= CHTMLObject::kMaxSegments - 1))
        DropOldest();
    SMessageRecord& record = m_Ring[static_cast<std::size_t>(m_iNext)];
    // The copy below stops one byte short of the buffer, so this zero fill is what terminates a
    // long id. Without an id the counter supplies one in hex, which DropOldest needs to find the
    // block.
    std::memset(record.szID, 0, sizeof(record.szID));
    if (id && *id) std::strncpy(record.szID, id, sizeof(record.szID) - 1);
    else std::snprintf(record.szID, sizeof(record.szID), "%x", static_cast<unsigned>(m_uIdCounter++));
    record.fTime = m_Clock ? m_Clock() : 0.0f;
    const int index = m_iNext;
    m_iNext = (m_iNext + 1) % m_iCapacity;
    const int before = m_pWindow->GetBlockCount();
    m_pWindow->AddText(nullptr, body.c_str(), record.szID, true);
    // If AddText made no block, the last one belongs to an earlier message, and setting its value
    // would tie that message to the wrong record.
    if (m_pWindow->GetBlockCount() > before) m_pWindow->SetLastBlockValue(index);
    m_pWindow->SetLinkModes(true, false, true);
    XCATCH("CMessager::AddMessage")
}

void CMessager::UpdateState(bool expanded) {
    XTRY
    m_bDone = !expanded;
    if (!m_pWindow) return;
    // The collapsed height matches the one Init gives the window. The top stays put, and the
    // control's bottom follows the window's.
    const int height = expanded ? 384 : 8 * m_iLineHeight;
    RECT r = m_pWindow->m_Rect;
    r.bottom = r.top + height;
    m_pWindow->SetRect(r);
    if (m_pControl) m_pControl->m_Rect.bottom = r.bottom;
    if (!expanded) m_pWindow->Scroll(1000);
    XCATCH("CMessager::UpdateState")
}

void CMessager::OnNotify(int code) { OnCommand(code); }

// A link to a message still in the window scrolls to it. Otherwise its text is looked up and added
// under the link's own id, so following the link again scrolls instead of adding a copy.
void CMessager::OnCommand(int command) {
    XTRY
    if (command != HTMLCTRL_NOTIFY_LINK || !m_pControl || !m_pWindow) return;
    const char* link = m_pControl->m_LinkID.GetText();
    if (!*link) return;
    if (m_pWindow->FindBlock(link) >= 0) {
        m_pWindow->ScrollToBlock(link);
        return;
    }
    ITextDB* db = GetTextDB();
    CXAnsiString text, name;
    if (!db || !db->GetTextAndName(SNameID(link), text, name)) return;
    const std::string message = std::string("<p><color:0xD1D153>") + name.c_str() + "<color><p>" + text.c_str();
    AddMessage(link, -1, message.c_str());
    XCATCH("CMessager::OnCommand")
}

// Does not test m_bDone, so a caller that wants a hidden panel left idle must check that itself.
void CMessager::RunPanel(int x, int y) {
    XTRY
    if (!m_pControl) return;
    m_pControl->ProcessMessages(x, y);
    m_pControl->ProcessKeys();
    m_pControl->ProcessMouse();
    XCATCH("CMessager::RunPanel")
}
