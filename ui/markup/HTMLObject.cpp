/*
 * Turns marked-up text into positioned segments and then scrolls, collapses, hit-tests and draws
 * them. AddText opens a block, Parser cuts the text into tokens, and the tokens fill slots of
 * m_Segments at a shared cursor that moves between the left edge and m_iRightLimit; Carrying
 * breaks what is too wide into further slots. The slots below m_iStrNum are live, and blocks are
 * index ranges into them, so removing segments must shift both. Segment rectangles are in screen
 * pixels: scrolling and collapsing add offsets to them instead of laying the text out again. For
 * hover, SetMouseOverSegment has to run before each Render, which draws from the rectangles and
 * then forgets the hovered segment.
 */
#include "ui/markup/HTMLObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/BasePath.h"
#include "engine/Application.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "platform/d3dx8/D3DXTex.h"
#include "resources/ComplexObject.h"
#include "resources/Font.h"
#include "resources/FontManager.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/ModelView.h"

namespace {

// The index is shared with m_NamedColours, so the two lists must keep the same order: "orange" is
// entry 7 here and gives 0x00FFB83C there.
const char* const kColourNames[9] = {"red", "green", "blue", "white", "magenta", "cyan", "yellow", "orange", "violet"};

// A square cell of the icon sheet: x and y are its top left corner in pixels and size its side, on
// a sheet that RenderIcon measures as 1024 by 1024.
struct SIconCell {
    const char* name;
    int x, y, size;
};
// The sizes must agree with GetIconSize, which reserves the room during layout. RenderIcon centres
// the cell without scaling it, so a cell of another size would overlap its neighbours or leave a
// gap. Names are matched with their case.
const SIconCell kIcons[] = {
    {"BUY", 344, 5, 15},     {"SOLD", 344, 23, 15},  {"QUEST", 275, 54, 21},  {"QUEST2", 484, 320, 21},
    {"OK", 295, 54, 21},     {"TIMER", 315, 54, 21}, {"CANCEL", 335, 54, 21}, {"BLANK", 363, 25, 21},
    {"POINT", 216, 62, 13},  {"TICKET", 363, 47, 21}, {"SUBSCR", 363, 3, 21}, {"MINUS", 531, 45, 14},
    {"PLUS", 531, 0, 14},
};

// Changes ASCII letters only and works byte by byte, so text in other encodings passes unchanged
// and the result has the length of the input. Offsets found in the lowered copy therefore hold in
// the original too.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The first argument must already be in lower case. A token shorter than the word compares
// unequal, so it needs no length check.
bool Begins(const std::string& lower, const char* word) { return lower.compare(0, std::strlen(word), word) == 0; }

// The value of a tag: what follows the keyword and exactly one separator of any kind.
std::string ValueAfter(const std::string& token, std::size_t keyword) {
    // With keyword 4, "icon:BUY" gives "BUY", while "icon" and "icon:" both give an empty string.
    return token.size() > keyword + 1 ? token.substr(keyword + 1) : std::string();
}

// Cuts an id to 31 bytes; a null source gives an empty id.
void CopyID(char (&dst)[32], const char* src) {
    const char* text = src ? src : "";
    std::memset(dst, 0, sizeof(dst));  // terminated, the rest zero, as strncpy left it
    // strnlen stops at 31, so the last byte keeps the zero that memset wrote and the 32-byte
    // comparisons of ids meet a terminator.
    std::memcpy(dst, text, strnlen(text, sizeof(dst) - 1));
}

int CountSpaces(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), ' ')); }

// sRef has two uses: for a link it is the target, for an icon, image or object it is a fixed word
// written by the parser. Code that looks for link targets has to leave these words out.
bool IsIconRef(const std::string& r) { return r == "icon"; }
bool IsImageRef(const std::string& r) { return r == "image"; }

bool IEquals(const std::string& a, const char* b) { return Lower(a) == Lower(b); }

// Created at the first call, so the hook can be set during static initialisation elsewhere. One
// hook serves all CHTMLObject instances.
std::function<void(const std::string&)>& ImageOpenHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

// Removes markup from a chat line but keeps colour tags: "a<b>c<color:red>d" becomes
// "ac<color:red>d". A stray closing bracket is dropped without its neighbours.
std::string FilterChatLine(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '>') {
            ++i;
            continue;
        }
        if (c != '<') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t close = line.find('>', i + 1);
        // An opening bracket that is not closed drops the rest of the line. Tokenize would take
        // that rest as a tag, so it can't be passed on as text.
        if (close == std::string::npos) break;
        const std::string inner = line.substr(i + 1, close - i - 1);
        // The inner text must hold no second opening bracket. Tokenize ends a token at either
        // bracket, so "<color<a href=x>" would otherwise reach the parser as a colour tag followed
        // by a link.
        if (inner.find('<') == std::string::npos && Begins(Lower(inner), "color")) out += "<" + inner + ">";
        i = close + 1;
    }
    return out;
}

// Replaces the hook shared by all instances; an empty function switches it off. GetImageData calls
// it with the full path before it opens the file.
void SetHTMLImageOpenHook(std::function<void(const std::string&)> hook) { ImageOpenHook() = std::move(hook); }

// The segment store gets its full size here and is not resized later, which is what lets Parser
// and Carrying hold references to slots while further slots are filled. The cursor and limits
// start from the rectangle. m_iWide is three fifths of the width, the size from which an image no
// longer floats: 300 for a box of 500.
CHTMLObject::CHTMLObject(int left, int top, int right, int bottom)
    : m_NamedColours{0x00E41D30, 0x0000DD56, 0x00CA973B, 0x00FFFFFF, 0x00FF00FF, 0x0002FDFF, 0x00D2D360, 0x00FFB83C,
                     0x00EA00FF},
      m_dwDefaultColor(0xFFFFFF00),
      m_dwCurrentColor(0xFFFFFF00),
      m_dwPulseLinkColor(0xFF00FFFF),
      m_dwLinkColor(0xFF0000FF),
      m_dwVisitedColor(0xFFFF0000),
      m_dwHoverColor(0xFF00FF00),
      m_dwSelectColor(0xFFFF00FF),
      m_iSelected(-1),
      m_szCurrentBlock{},
      m_bSelectHighlight(false),
      m_bBottomAnchored(false),
      m_fTextScale(1.0f),
      m_iMouseOver(-1),
      m_bKeepCursor(false),
      m_bFullyVisibleOnly(false),
      m_Rect{left, top, right, bottom},
      m_bIconLinks(true),
      m_fAlpha(1.0f),
      m_bFixedLinkColours(true),
      m_iStrNum(0),
      m_Segments(kMaxSegments),
      m_iImageCount(0),
      m_uImageClock(0),
      m_iRightLimit(right),
      m_iFloatBottom(top),
      m_iIndent(0),
      m_iWide((right - left) * 3 / 5),
      m_iCursorX(left),
      m_iCursorY(top),
      m_iFont(0),
      m_bRightAlign(false),
      m_TexUI1("TEX_INT_UI1"),
      m_TexIcons("TEX_INT_UII"),
      m_FrameSurface("SUF_HTML_RAMKA"),
      m_pBigFont(nullptr),
      m_pSmallFont(nullptr) {
    XTRY
        if (g_pFontManager) {
            SNameID big("big"), small("small");
            m_pBigFont = g_pFontManager->GetFont(big);
            m_pSmallFont = g_pFontManager->GetFont(small);
        }
        // Each font falls back to the global one by itself. When that is null as well, the text
        // measures zero and RenderText draws nothing.
        if (!m_pBigFont) m_pBigFont = g_pFontBig;
        if (!m_pSmallFont) m_pSmallFont = g_pFontSmall;
        // The frame surface and the first atlas belong to the windows; the object only names them.
        Clear();
    XCATCH("CHTMLObject::CHTMLObject()")
}

CHTMLObject::~CHTMLObject() {}

// Moves neither the segments nor the cursor, so text already laid out keeps its place and its
// wrapping. To fit the text to the new box, call Clear after this and add the text again.
void CHTMLObject::SetRect(const RECT& r) {
    m_Rect = r;
    m_iWide = (r.right - r.left) * 3 / 5;
}

// ---------------------------------------------------------------------------------------------
// Metrics and set-up.

CFont* CHTMLObject::FontOf(int font) const { return font == 1 ? m_pBigFont : m_pSmallFont; }

// Font 1 is the big one and other numbers mean the small one. The height follows m_fTextScale, so
// a line measured before a paragraph tag resets the scale can differ from one measured after it.
int CHTMLObject::GetTextHeight(int font) {
    CFont* f = FontOf(font);
    return f ? f->GetLineHeight(m_fTextScale) : 0;
}

int CHTMLObject::GetTextWidth(int font, const char* text) {
    CFont* f = FontOf(font);
    return f && text ? f->GetTextWidth(text) : 0;
}

// Unknown names and null give 21. Both output pointers are written without a check, so neither may
// be null.
void CHTMLObject::GetIconSize(const char* name, int* w, int* h) {
    int s = 21;
    if (name) {
        if (!std::strcmp(name, "POINT")) s = 13;
        else if (!std::strcmp(name, "BUY") || !std::strcmp(name, "SOLD")) s = 15;
        else if (!std::strcmp(name, "PLUS") || !std::strcmp(name, "MINUS")) s = 14;
    }
    *w = s;
    *h = s;
}

// Colours are copied into segments when these are made, so existing text keeps its old ones. The
// hover and pulsing colours are also read at drawing time: a pulsing link made before a change of
// that colour no longer matches it in RenderText and stops pulsing.
void CHTMLObject::SetColours(DWORD hover, DWORD def, DWORD link, DWORD visited, DWORD pulsing, DWORD selection) {
    m_dwHoverColor = hover;
    m_dwDefaultColor = def;
    m_dwLinkColor = link;
    m_dwVisitedColor = visited;
    m_dwPulseLinkColor = pulsing;
    m_dwSelectColor = selection;
}

// iconLinks lets GetRefAt report icons and lets SelRef fold blocks through them,
// selectionHighlight makes SelRef paint the chosen link, and bottomAnchored selects the other set
// of limits in IsScroll.
void CHTMLObject::SetLinkModes(bool iconLinks, bool selectionHighlight, bool bottomAnchored) {
    m_bIconLinks = iconLinks;
    m_bSelectHighlight = selectionHighlight;
    m_bBottomAnchored = bottomAnchored;
}

// Paints the links to one target and puts the other segments that have a reference back to the
// plain link colour, including visited and pulsing ones. A null or empty ref matches nothing and
// so resets them all.
void CHTMLObject::SetLinkColour(const char* ref, DWORD colour) {
    const std::string r = ref ? ref : "";
    for (int i = 0; i < m_iStrNum; ++i) {
        SHTMLSegment& s = m_Segments[i];
        if (!s.sRef.empty()) s.dwColor = s.sRef == r ? colour : m_dwLinkColor;
    }
}

// ---------------------------------------------------------------------------------------------
// Blocks.

void CHTMLObject::Clear() {
    m_dwCurrentColor = m_dwDefaultColor;
    m_sRefPrefix.clear();
    m_Blocks.clear();
    m_iSelected = -1;
    m_iMouseOver = -1;
    // The slots keep their old strings and flags; a count of zero is what makes them free. Code
    // that fills a slot has to set the fields it relies on. The image cache is left alone, so text
    // added again finds its images there.
    m_iStrNum = 0;
    m_bKeepCursor = false;
    m_iRightLimit = m_Rect.right;
    m_iFloatBottom = m_Rect.top;
    m_iIndent = 0;
    m_iCursorX = m_Rect.left;
    m_iCursorY = m_Rect.top;
}

// The limit applies to prefix and target together: a long prefix leaves less room for the target.
std::string CHTMLObject::ClipTarget(const std::string& t) const {
    std::string r = m_sRefPrefix.empty() ? t : m_sRefPrefix + t;
    if (r.size() > kMaxTargetBytes) r.resize(kMaxTargetBytes);
    return r;
}

// Makes one block per call: the block is entered first, so that the parser can stamp its id on the
// segments, and its end is set after parsing. Null or empty text, or more than kAddTextLimit
// segments in use, adds nothing, though the prefix is stored even then. With newLine false the
// text goes on at the cursor of the previous call.
void CHTMLObject::AddText(const char* prefix, const char* text, const char* id, bool newLine) {
    XTRY
        m_sRefPrefix = prefix ? prefix : "";
        if (m_sRefPrefix.size() > kMaxTargetBytes) {
            g_Log.Error("CHTMLObject::AddText reference prefix of %zu bytes cut to %zu", m_sRefPrefix.size(),
                        kMaxTargetBytes);
            m_sRefPrefix.resize(kMaxTargetBytes);
        }
        if (!text || !*text || m_iStrNum > kAddTextLimit) return;
        if (m_Blocks.size() >= static_cast<std::size_t>(kMaxSegments)) {
            g_Log.Error("CHTMLObject::AddText too many blocks (%zu), text dropped", m_Blocks.size());
            return;
        }
        SHTMLBlock block{};
        if (id && *id) {
            // The id is logged but still used, cut to 31 characters by CopyID.
            if (std::strlen(id) >= 32) g_Log.Error("CHTMLObject::AddText Block ID '%.64s' exceed 32 symbols", id);
            CopyID(block.szID, id);
        } else {
            CopyID(block.szID, "EMPTY");
        }
        // With 12 segments in use the range starts as 12 to 11. First greater than last is how the
        // other methods recognise a block without segments, so this order must be kept.
        block.iFirst = m_iStrNum;
        block.iLast = m_iStrNum - 1;  // empty until the parser makes a segment
        block.iValue = 0;
        m_Blocks.push_back(block);
        CopyID(m_szCurrentBlock, block.szID);

        if (newLine) {
            m_dwCurrentColor = m_dwDefaultColor;
            // GetTextBottom counts visible segments only, so a new block follows directly under
            // the shown text even when a collapsed block precedes it. After SkipLine the cursor
            // already stands lower and must stay there.
            if (!m_bKeepCursor) m_iCursorY = GetTextBottom();
            m_iCursorX = m_Rect.left;
            m_iRightLimit = m_Rect.right;
        } else if (m_iStrNum > 0) {
            // Continues on the line of the last segment. Only y is set: x stays where the previous
            // text ended, and a right limit narrowed by an image stays in force.
            m_iCursorY = m_Segments[m_iStrNum - 1].rect.top;
        }

        std::string source = text;
        if (source.size() > kMaxTextBytes) {
            g_Log.Error("CHTMLObject::AddText text of %zu bytes cut to %zu", source.size(), kMaxTextBytes);
            // The cut is by bytes and may fall inside a tag, which Tokenize then takes as a tag
            // reaching to the end of the text.
            source.resize(kMaxTextBytes);
        }
        Parser(source);

        if (m_iStrNum > 0) {
            // The last line of a block counts as ended, which keeps Alignment from stretching it
            // to the full width.
            m_Segments[m_iStrNum - 1].bLineEnd = true;
            m_Blocks.back().iLast = m_iStrNum - 1;
        }
        m_bKeepCursor = false;
    XCATCH("CHTMLObject::AddText")
}

// Returns the first block with this id, or -1. The comparison takes in the terminator, so an id of
// 32 or more characters does not match the cut copy stored by AddText; ids have to be 31
// characters at most to be found again.
int CHTMLObject::FindBlock(const char* id) const {
    if (!id) return -1;
    for (std::size_t i = 0; i < m_Blocks.size(); ++i)
        if (!std::strncmp(m_Blocks[i].szID, id, 32)) return static_cast<int>(i);
    return -1;
}

// The pointer is good until blocks are added, deleted or cleared, since the blocks move in memory
// then.
const SHTMLBlock* CHTMLObject::GetBlock(int i) const {
    return i >= 0 && i < GetBlockCount() ? &m_Blocks[i] : nullptr;
}

void CHTMLObject::SetBlockValue(const char* id, int value) {
    const int b = FindBlock(id);
    if (b >= 0) m_Blocks[b].iValue = value;
}

// An unknown id reads as 0, the same as a block whose value was not set.
int CHTMLObject::GetBlockValue(const char* id) const {
    const int b = FindBlock(id);
    return b >= 0 ? m_Blocks[b].iValue : 0;
}

// Measures from the top of the first segment to the bottom of the last one, for example 100 to 148
// gives 48. A float that hangs below the last segment is not counted.
int CHTMLObject::GetBlockHeight(int block, bool visibleOnly) const {
    if (block < 0 || block >= GetBlockCount()) return 0;
    const SHTMLBlock& b = m_Blocks[block];
    if (b.iFirst > b.iLast || b.iLast >= m_iStrNum) return 0;
    int last = b.iLast;
    // Hidden segments at the end are stepped over, so a fully collapsed block has height 0.
    if (visibleOnly) {
        while (last >= b.iFirst && !m_Segments[last].bVisible) --last;
        if (last < b.iFirst) return 0;
    }
    return m_Segments[last].rect.bottom - m_Segments[b.iFirst].rect.top;
}

int CHTMLObject::GetBlockHeight(const char* id, bool visibleOnly) const {
    const int b = FindBlock(id);
    return b >= 0 ? GetBlockHeight(b, visibleOnly) : 0;
}

// Takes the maximum over the visible segments, not the last one, because an image can reach below
// the text beside it. Without visible segments it is the top of the box, where the first text
// belongs.
int CHTMLObject::GetTextBottom() const {
    int b = m_Rect.top;
    for (int i = 0; i < m_iStrNum; ++i)
        if (m_Segments[i].bVisible) b = std::max<int>(b, m_Segments[i].rect.bottom);
    return b;
}

// Starts from the bottom of the box, so the result is at most m_Rect.bottom and equals it when
// nothing is visible.
int CHTMLObject::GetTextTop() const {
    int t = m_Rect.bottom;
    for (int i = 0; i < m_iStrNum; ++i)
        if (m_Segments[i].bVisible) t = std::min<int>(t, m_Segments[i].rect.top);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Parser.

void CHTMLObject::Tokenize(const std::string& src, std::vector<SToken>& out) const {
    const std::size_t n = src.size();
    // A single character is text even when it is a bracket; the loop below would swallow it as a
    // separator.
    if (n == 1) {
        out.push_back({src, false, 1});
        return;
    }
    std::size_t i = 0;
    while (i < n) {
        // In a run of brackets the last one decides: after "><" a tag follows, after "<>" plain
        // text. "a<br>b" gives "a", the tag "br" and "b", with end offsets 1, 4 and 6. The offset
        // after a tag is that of its closing bracket, which the link case in Parser uses to read
        // on in the source.
        bool tag = false;
        while (i < n && (src[i] == '<' || src[i] == '>')) tag = src[i++] == '<';
        const std::size_t start = i;
        while (i < n && src[i] != '<' && src[i] != '>') ++i;
        if (i > start) out.push_back({src.substr(start, i - start), tag, i});
    }
}

// Commits the slot at m_iStrNum, which the caller has filled and which must lie inside the store.
// Text and links that pass the right limit go through Carrying, which returns the index of the
// last piece, hence the + 1. False means the store is now full.
bool CHTMLObject::AddOpen() {
    SHTMLSegment& s = m_Segments[m_iStrNum];
    CopyID(s.szBlockID, m_szCurrentBlock);
    s.bVisible = true;
    if (s.rect.right > m_iRightLimit && (s.iKind == HTML_TEXT || s.iKind == HTML_LINK)) {
        m_iStrNum = Carrying(m_iStrNum) + 1;
    } else {
        // Icons and paragraphs do not move the cursor here; their branches in Parser set it
        // themselves.
        if (s.iKind == HTML_TEXT || s.iKind == HTML_LINK) m_iCursorX = s.rect.right;
        ++m_iStrNum;
    }
    return m_iStrNum < kMaxSegments;
}

// Handles one token per round in the slot at m_iStrNum. Tags are recognised by how they begin, in
// lower case, so the order of the tests matters: "iconscale" has to come before "icon". An unknown
// tag is shown as text without its brackets.
void CHTMLObject::Parser(const std::string& source) {
    XTRY
        std::vector<SToken> tokens;
        Tokenize(source, tokens);
        // Font, colour, indent and alignment start afresh for each block, so a tag left open in
        // one text does not carry over into the next.
        m_iFont = 0;
        m_dwCurrentColor = m_dwDefaultColor;
        m_iIndent = 0;
        m_bRightAlign = false;
        m_sRun.clear();
        const int left = m_Rect.left, right = m_Rect.right;
        bool logged = false;
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            // Tested before the slot is referenced. Branches that add one segment rely on this
            // test alone; Carrying, which can add several, makes its own.
            if (m_iStrNum >= kMaxSegments) {
                if (!logged) g_Log.Error("CHTMLObject::Parser segment store full, rest of block '%s' dropped", m_szCurrentBlock);
                logged = true;
                break;
            }
            const std::string& tok = tokens[t].text;
            try {
                SHTMLSegment& o = m_Segments[m_iStrNum];
                // The slot may hold flags from text that was cleared or deleted, so they are set
                // again before a branch reads or changes them.
                o.bLineEnd = true;
                o.bRunGap = false;
                const std::string low = Lower(tok);
                const bool tag = tokens[t].bTag;
                auto textRun = [&]() {
                    o.sRef.clear();
                    o.iKind = HTML_TEXT;
                    o.iFont = m_iFont;
                    o.dwColor = m_dwCurrentColor;
                    CopyID(o.szBlockID, m_szCurrentBlock);
                    o.bVisible = true;
                    if (m_bRightAlign) {
                        // A right-aligned run is gathered in one open slot that is not counted
                        // yet. A change of colour or the closing tag commits it.
                        o.sText += tok;
                        // m_sRun holds the part of the run not yet placed. For "ab" in one colour
                        // and "cd" in another, "ab" starts at the right edge minus the width of
                        // "abcd"; then its two characters are erased and "cd" starts at the edge
                        // minus its own width, so the pieces join up.
                        o.rect.left = right - GetTextWidth(o.iFont, m_sRun.c_str());
                        m_sRun.erase(0, std::min(m_sRun.size(), o.sText.size()));
                        o.rect.top = m_iCursorY;
                        o.rect.bottom = m_iCursorY + GetTextHeight(o.iFont);
                        o.rect.right = right;
                        if (o.rect.right > m_iRightLimit) m_iStrNum = Carrying(m_iStrNum);  // the last piece stays open
                        else m_iCursorX = o.rect.right;
                        return;
                    }
                    o.sText = tok;
                    o.rect.left = m_iCursorX;
                    o.rect.top = m_iCursorY;
                    o.rect.bottom = m_iCursorY + GetTextHeight(o.iFont);
                    // The width of an "A" is added as a gap to the run that follows on the line.
                    // bRunGap records this, and Render takes the gap off again before it draws.
                    o.rect.right = o.rect.left + GetTextWidth(o.iFont, tok.c_str()) + GetTextWidth(o.iFont, "A");
                    o.bRunGap = true;
                    AddOpen();
                };
                if (!tag) {
                    textRun();
                } else if (Begins(low, "iconscale")) {
                    // The side equals the line height, so the icon fits the text line. Unlike the
                    // plain icon below it changes neither the right limit nor the indent.
                    const int h = GetTextHeight(m_iFont);
                    o.sRef = "icon";
                    o.sText = ValueAfter(tok, 9);
                    o.iKind = HTML_ICON;
                    o.iFont = m_iFont;
                    o.dwColor = m_dwCurrentColor;
                    o.rect = {left, m_iCursorY, left + h, m_iCursorY + h};
                    AddOpen();
                    m_iCursorX = left + h + 3;
                } else if (Begins(low, "icon")) {
                    int w = 0, h = 0;
                    o.sRef = "icon";
                    o.sText = ValueAfter(tok, 4);
                    GetIconSize(o.sText.c_str(), &w, &h);
                    o.iKind = HTML_ICON;
                    o.iFont = m_iFont;
                    o.dwColor = m_dwCurrentColor;
                    o.rect = {left, m_iCursorY, left + w, m_iCursorY + h};
                    // The icon's width becomes the indent, so wrapped lines and line breaks start
                    // beside the icon instead of under it. Carrying drops the indent once the text
                    // has passed below the floats.
                    m_iFloatBottom = m_iCursorY + h;
                    m_iRightLimit = right - w - 5;
                    AddOpen();
                    m_iCursorX = left + w + 3;
                    m_iIndent = w;
                } else if (Begins(low, "br")) {
                    // The line was ended on purpose, so Alignment must not stretch it. The next
                    // one starts at the indent, which keeps it clear of an icon or left image.
                    if (m_iStrNum > 0) m_Segments[m_iStrNum - 1].bLineEnd = true;
                    m_iCursorY += GetTextHeight(m_iFont);
                    m_iCursorX = left + m_iIndent;
                    m_bRightAlign = false;
                } else if (low == "p") {
                    o.sRef.clear();
                    o.sText.assign(1, ' ');  // (gcc 12 -Wrestrict on assigning a literal)
                    o.iKind = HTML_PARAGRAPH;
                    o.dwColor = m_dwDefaultColor;
                    o.iFont = m_iFont;
                    o.rect.left = m_iCursorX;
                    o.rect.right = m_iCursorX + 1;
                    o.rect.top = m_iCursorY;
                    // Opposite to a line break: the segment before the paragraph is marked as not
                    // ending its line.
                    if (m_iStrNum > 0) m_Segments[m_iStrNum - 1].bLineEnd = false;
                    // The paragraph is a blank segment one pixel wide and one and a half lines
                    // high, 22 pixels for a line height of 15. As a segment the gap counts in
                    // GetTextBottom and in scrolling. The height is taken before the text scale
                    // goes back to 1.
                    m_iCursorY += static_cast<int>(1.5 * GetTextHeight(m_iFont));
                    o.rect.bottom = m_iCursorY;
                    m_iCursorX = left;
                    m_fTextScale = 1.0f;
                    AddOpen();
                } else if (Begins(low, "color")) {
                    ParseColour(tok, ValueAfter(tok, 5));
                } else if (Begins(low, "font")) {
                    // "font" and "font:" return to font 0, and so does a value that is not a
                    // number.
                    if (tok.size() <= 5) {
                        m_iFont = 0;
                    } else {
                        const long v = std::strtol(ValueAfter(tok, 4).c_str(), nullptr, 10);
                        // Clamped before the cast because a long may not fit an int. FontOf treats
                        // whatever is not 1 as the small font.
                        m_iFont = static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
                    }
                } else if (Begins(low, "halign=right")) {
                    m_bRightAlign = true;
                    // The slot gathers by appending, so text left in it from earlier use has to go
                    // first.
                    o.sText.clear();
                    o.iFont = m_iFont;
                    m_sRun.clear();
                    // The look-ahead ends at the run's end, or at the next start of one, so that
                    // a text of many starts stays linear.
                    for (std::size_t j = t + 1; j < tokens.size(); ++j) {
                        const std::string l = Lower(tokens[j].text);
                        if (tokens[j].bTag && Begins(l, "/halign")) break;
                        if (tokens[j].bTag && Begins(l, "halign")) break;
                        // Font and colour tags add no visible text, so they are left out of the
                        // string that is measured.
                        if (tokens[j].bTag && (Begins(l, "font") || Begins(l, "color"))) continue;
                        m_sRun += tokens[j].text;
                    }
                    // The run moves down a line when it would overlap the text before it: with the
                    // limit at 400 and a run of 120, a cursor beyond 280 starts a new line.
                    if (m_iCursorX > m_iRightLimit - GetTextWidth(o.iFont, m_sRun.c_str())) {
                        m_iCursorY += GetTextHeight(m_iFont);
                        if (m_iStrNum > 0) m_Segments[m_iStrNum - 1].bLineEnd = true;
                    }
                } else if (Begins(low, "/halign")) {
                    m_bRightAlign = false;
                    // The slot is empty when no text came since the last colour change; it is then
                    // left free instead of being counted.
                    if (!o.sText.empty()) {
                        CopyID(o.szBlockID, m_szCurrentBlock);
                        o.bVisible = true;
                        ++m_iStrNum;
                    }
                    m_iCursorX = left;
                    m_iCursorY += GetTextHeight(m_iFont);
                    m_sRun.clear();
                } else if (Begins(low, "/a")) {
                    // closes a link whose text was taken with its opening tag
                } else if (Begins(low, "a href=") || Begins(low, "a link=")) {
                    // Both openings are seven characters long, so the target starts at offset 7 in
                    // either case; "a link=" makes a pulsing link.
                    const bool pulsing = Begins(low, "a link=");
                    const std::size_t after = tokens[t].uAfter;
                    // The link text is read from the source, not from the tokens. In "<a
                    // href=x>Go</a>" the tag token ends at 9, where the closing bracket is, so the
                    // text starts at 10 and runs to the next opening bracket at 12.
                    std::size_t start = after < source.size() && source[after] == '>' ? after + 1 : after;
                    start = std::min(start, source.size());
                    std::size_t end = source.find('<', start);
                    if (end == std::string::npos) end = source.size();
                    const std::string text = source.substr(start, end - start);
                    AddLink(text, tok.substr(7), pulsing);
                    // The link text and the closing tag are consumed; an empty text has no token.
                    if (!text.empty() && t + 1 < tokens.size() && !tokens[t + 1].bTag) ++t;
                    // Here the closing tag is passed over without a look at what it is, so a link
                    // has to be closed: after an unclosed one the next tag would be lost.
                    if (t + 1 < tokens.size()) ++t;
                } else if (Begins(low, "reference") || Begins(low, "link")) {
                    const std::string value = ValueAfter(tok, Begins(low, "reference") ? 9 : 4);
                    // Splits at the first equals sign: "Shop=a=b" gives the text "Shop" and the
                    // target "a=b", so a target may hold the sign and a text may not.
                    const std::size_t eq = value.find('=');
                    if (eq == std::string::npos) textRun();  // no target: shown as it is written
                    else AddLink(value.substr(0, eq), value.substr(eq + 1), Begins(low, "link"));
                } else if (Begins(low, "rimage") || Begins(low, "limage")) {
                    // The keyword is passed in lower case because AddImage compares it exactly,
                    // while the name comes from the token as written and keeps its case.
                    AddImage(low.substr(0, 6), ValueAfter(tok, 6));
                } else if (Begins(low, "image")) {
                    AddImage("image", ValueAfter(tok, 5));
                } else if (Begins(low, "object")) {
                    AddObject(ValueAfter(tok, 6));
                } else {
                    textRun();
                }
            } catch (...) {
                g_Log.Error("ERROR: Html::Parser() %.200s", tok.c_str());
                throw;
            }
        }
    XCATCH("CHTMLObject::Parser")
}

// Sets the colour for the text that follows. A bare colour tag, or a value that is neither a
// number nor a known name, returns to the default colour.
void CHTMLObject::ParseColour(const std::string& token, const std::string& rawValue) {
    DWORD colour = m_dwDefaultColor;
    if (token.size() > 5) {
        const std::string value = Lower(rawValue);
        bool done = false;
        // Six characters are tried as hexadecimal, so "ff8000" gives 0x00FF8000. "orange",
        // "yellow" and "violet" are six letters long too; strtoul stops at their first letter and
        // gives 0, which sends them on to the names. The value 000000 takes the same way and ends
        // as the default colour.
        if (value.size() == 6) {
            const unsigned long v = std::strtoul(value.c_str(), nullptr, 16);
            if (v != 0) {
                colour = static_cast<DWORD>(v);
                done = true;
            }
        }
        if (!done)
            for (int i = 0; i < 9; ++i)
                if (value == kColourNames[i]) colour = m_NamedColours[i];
    }
    if (m_bRightAlign && m_iStrNum < kMaxSegments) {
        SHTMLSegment& o = m_Segments[m_iStrNum];
        // A segment has one colour, so a change inside a right-aligned run commits the text
        // gathered so far and opens the next slot. An unchanged colour or an empty slot goes on
        // gathering.
        if (!o.sText.empty() && o.dwColor != colour) {
            CopyID(o.szBlockID, m_szCurrentBlock);
            o.bVisible = true;
            ++m_iStrNum;
            // The commit may have used the last slot, so the index is tested again before the next
            // one is touched.
            if (m_iStrNum < kMaxSegments) {
                m_Segments[m_iStrNum].sText.clear();
                m_Segments[m_iStrNum].bLineEnd = true;
            }
        }
    }
    m_dwCurrentColor = colour;
}

// Places a link at the cursor and commits it, wrapped when needed. The slot at m_iStrNum must be
// free. No gap is added to the width, unlike for plain text, so what follows joins directly to the
// link.
void CHTMLObject::AddLink(const std::string& text, const std::string& target, bool pulsing) {
    SHTMLSegment& o = m_Segments[m_iStrNum];
    o.sRef = ClipTarget(target);
    o.sText = text;
    o.iKind = HTML_LINK;
    // Without fixed link colours a link takes the colour of the text around it, and the pulsing
    // setting has no effect on it.
    o.dwColor = !m_bFixedLinkColours ? m_dwCurrentColor : pulsing ? m_dwPulseLinkColor : m_dwLinkColor;
    o.iFont = m_iFont;
    o.rect.left = m_iCursorX;
    o.rect.top = m_iCursorY;
    o.rect.bottom = m_iCursorY + GetTextHeight(m_iFont);
    o.rect.right = o.rect.left + GetTextWidth(m_iFont, text.c_str());
    CopyID(o.szBlockID, m_szCurrentBlock);
    o.bVisible = true;
    // A link that ends exactly at the limit is wrapped as well. Carrying returns the last piece,
    // so the next free slot is one further.
    if (o.rect.right < m_iRightLimit) {
        m_iCursorX = o.rect.right;
        ++m_iStrNum;
    } else {
        m_iStrNum = Carrying(m_iStrNum) + 1;
    }
}

// "rimage" and "limage" float at an edge while narrower than m_iWide; "image" and wide pictures
// take a line of their own. In a box from 0 to 500 an "rimage" 200 wide lies at 300 to 500 and the
// text beside it ends at 294; one 300 wide no longer floats.
void CHTMLObject::AddImage(const std::string& keyword, const std::string& name) {
    SHTMLSegment& o = m_Segments[m_iStrNum];
    int w = 0, h = 0;
    GetImageSize(name.c_str(), &w, &h);
    o.sRef = "image";
    o.sText = name;
    o.iKind = HTML_IMAGE;
    o.iFont = m_iFont;
    o.dwColor = m_dwCurrentColor;
    m_iRightLimit = m_Rect.right - w - 6;
    if (keyword != "image" && w < m_iWide) {
        o.rect.left = keyword == "rimage" ? m_Rect.right - w : m_Rect.left;
        o.rect.right = o.rect.left + w;
        o.rect.top = m_iCursorY;
        // The cursor keeps its y for a float, so the text goes on beside the picture instead of
        // under it.
        o.rect.bottom = m_iFloatBottom = m_iCursorY + h;
        if (keyword == "limage") {
            // Lines beside a left float start right of it, instead of over it.
            m_iRightLimit = m_Rect.right;
            m_iIndent = w + 6;
            m_iCursorX = std::max(m_iCursorX, m_Rect.left + w + 6);
        }
    } else {
        PlaceOnOwnLine(o, w, h);
    }
    CopyID(o.szBlockID, m_szCurrentBlock);
    o.bVisible = true;
    ++m_iStrNum;
}

// Too wide to float: centred on a line of its own below the current one.
void CHTMLObject::PlaceOnOwnLine(SHTMLSegment& o, int w, int h) {
        const int width = m_Rect.right - m_Rect.left;
        // A picture 400 wide in a box from 0 to 500 starts at 50. One wider than the box gets a
        // left edge outside it by the same rule.
        o.rect.left = m_Rect.left + (width / 2 - w / 2);
        o.rect.right = o.rect.left + w;
        o.rect.top = m_iCursorY + GetTextHeight(m_iFont);
        // The cursor moves to the bottom of the picture and the full width comes back, since
        // nothing stands beside the next line.
        o.rect.bottom = m_iCursorY = m_iFloatBottom = o.rect.top + h;
        m_iRightLimit = m_Rect.right;
        m_iCursorX = m_Rect.left;
}

// Like an image, but a narrow object floats at the right edge in every case; there is no form for
// the left.
void CHTMLObject::AddObject(const std::string& name) {
    SHTMLSegment& o = m_Segments[m_iStrNum];
    int w = 0, h = 0;
    GetObjectExtent(name.c_str(), &w, &h);
    o.sRef = "object";
    o.sText = name;
    o.iKind = HTML_OBJECT;
    o.iFont = m_iFont;
    o.dwColor = m_dwCurrentColor;
    m_iRightLimit = m_Rect.right - w - 6;
    if (w < m_iWide) {
        o.rect.left = m_Rect.right - w;
        o.rect.right = o.rect.left + w;
        o.rect.top = m_iCursorY;
        o.rect.bottom = m_iFloatBottom = m_iCursorY + h;
    } else {
        PlaceOnOwnLine(o, w, h);
    }
    CopyID(o.szBlockID, m_szCurrentBlock);
    o.bVisible = true;
    ++m_iStrNum;
}

// ---------------------------------------------------------------------------------------------
// Word wrap and justification.

int CHTMLObject::Carrying(int n) {
    XTRY
        bool fresh = false;  // the piece starts a line of its own
        // Each round cuts segment n to what fits on its line, puts the rest in slot n + 1 on the
        // next line and goes on with that, until the rest fits. The result is the index of the
        // last piece, which callers either leave open or count by adding one.
        for (;;) {
            SHTMLSegment& s = m_Segments[n];
            const int lineStart = m_Rect.left + m_iIndent;
            // Once a piece stands at the start of a line it can't gain room by moving down, which
            // decides below whether at least one character must be taken.
            if (!fresh) fresh = s.rect.left <= lineStart;
            m_iCursorX = lineStart;
            m_iCursorY = s.rect.bottom;
            // Finds how far down the pictures placed before this piece reach, with 8 pixels of
            // space below each that counts.
            int floatBottom = m_Segments[0].rect.bottom;
            for (int i = 0; i < n; ++i)
                if (m_Segments[i].rect.bottom > floatBottom && IsImageRef(m_Segments[i].sRef))
                    floatBottom = m_Segments[i].rect.bottom + 8;
            m_iFloatBottom = floatBottom;
            // From the height where the pictures end, the lines get the full width back and the
            // indent goes.
            if (s.rect.top >= floatBottom) {
                m_iRightLimit = m_Rect.right;
                m_iIndent = 0;
            }
            // The kept piece spans to the limit whatever its text measures, and it is marked as an
            // open line, so Alignment may spread it.
            s.rect.right = m_iRightLimit;
            s.bLineEnd = false;
            s.bRunGap = false;

            const std::string text = s.sText;
            const int len = static_cast<int>(text.size());
            if (len == 0) return n;  // nothing to carry (an empty link text)
            const int avail = s.rect.right - s.rect.left;
            int k = 0;
            const int full = GetTextWidth(s.iFont, text.c_str());
            if (avail > 0 && full > 0) {
                // First guess from the average character width: a text of 50 characters and 300
                // pixels has 6 pixels each, so 200 pixels give 33 characters. A guess that fits is
                // kept as it is, one that is too wide is searched downwards.
                const float a = static_cast<float>(full) / static_cast<float>(len);
                const float fit = static_cast<float>(avail) / a;
                k = fit >= static_cast<float>(len) ? len : static_cast<int>(fit);
                // The widest prefix of at most k characters that fits; widths grow with the
                // prefix, so a search finds what cutting one character at a time would.
                if (GetTextWidth(s.iFont, text.substr(0, k).c_str()) > avail) {
                    int lo = 0, hi = k - 1;
                    while (lo < hi) {
                        // The prefix of lo characters fits throughout, starting with the empty
                        // one. Rounding up is needed for progress: with lo 3 and hi 4, rounding
                        // down would test 3 again and again.
                        const int mid = (lo + hi + 1) / 2;
                        if (GetTextWidth(s.iFont, text.substr(0, mid).c_str()) <= avail) lo = mid;
                        else hi = mid - 1;
                    }
                    k = lo;
                }
            }
            // A line of its own always takes a character, so a box narrower than a letter
            // still moves through the text.
            if (k == 0 && fresh) k = 1;

            std::string keep, next;
            const std::string cand = text.substr(0, k);
            const std::size_t sp = cand.rfind(' ');
            // Breaks at the last space of the part that fits and drops that space: "buy the sw"
            // out of "buy the sword" keeps "buy the" and passes on "sword". A space at position 0
            // is no break, as it would keep nothing. Without a space the cut falls at the
            // character, and with k 0 the whole text moves to the next line.
            if (sp != std::string::npos && sp > 0) {
                keep = text.substr(0, sp);
                next = text.substr(sp + 1);
                if (s.rect.left == m_Rect.left && !keep.empty() && keep[0] == ' ') keep.erase(0, 1);
            } else {
                keep = cand;
                next = text.substr(k);
            }
            // With no slot left the rest of the text is dropped. Returning n keeps the callers' n
            // + 1 within the store size.
            if (n + 1 >= kMaxSegments) {
                g_Log.Error("CHTMLObject::Carrying segment store full, text cut");
                s.sText = keep;
                return n;
            }
            SHTMLSegment& p = m_Segments[n + 1];
            // The rest takes over target, kind and block, so a wrapped link lights up as one on
            // hover and counts as one in SelRef.
            p.sRef = s.sRef;
            p.iKind = s.iKind;
            p.dwColor = s.dwColor;
            CopyID(p.szBlockID, s.szBlockID);
            p.iFont = s.iFont;
            p.sText = next;
            s.sText = keep;
            ++n;
            p.rect.top = m_iCursorY;
            p.rect.left = m_iCursorX;
            // The cursor ends behind the rest, which is where the following text goes on if this
            // piece fits.
            m_iCursorX += GetTextWidth(p.iFont, p.sText.c_str());
            p.rect.right = m_iCursorX;
            p.bVisible = true;
            p.rect.bottom = m_iCursorY + GetTextHeight(p.iFont);
            p.bLineEnd = false;
            p.bRunGap = false;
            if (p.rect.right <= m_iRightLimit || p.sText.empty()) return n;
            // The rest is too wide even on a new line. Marking it fresh makes the next round take
            // at least one character, so the text gets shorter each time and the loop ends.
            fresh = true;
        }
    XCATCH("CHTMLObject::Carrying")
}

// Justifies the lines from segment start to the end of the store by widening spaces and the gaps
// between segments. Segments with the same top form a line; pictures and icons in it keep their
// place.
void CHTMLObject::Alignment(int start) {
    XTRY
        if (start < 0 || m_iStrNum - start < 2) return;
        int i = start;
        while (i < m_iStrNum) {
            SHTMLSegment& s = m_Segments[i];
            int last = i;
            while (last + 1 < m_iStrNum && m_Segments[last + 1].rect.top == s.rect.top) ++last;
            if (s.iFont < 0) s.iFont = 0;
            const bool sImage = IsImageRef(s.sRef), sIcon = IsIconRef(s.sRef);
            // The width to fill depends on what comes first: after a picture it is the space left
            // of it, otherwise from the first segment to the right edge, less the width of a
            // leading icon.
            float w = sImage ? s.rect.left - m_Rect.left : m_Rect.right - s.rect.left;
            if (sIcon) w -= s.rect.right - s.rect.left;
            int T = 0, S = 0, m = 0;
            for (int j = i; j <= last; ++j) {
                const SHTMLSegment& q = m_Segments[j];
                if (IsImageRef(q.sRef) || IsIconRef(q.sRef)) continue;
                T += GetTextWidth(q.iFont, q.sText.c_str());
                S += CountSpaces(q.sText);
                ++m;
            }
            // Counts the places that can take extra room: the spaces plus the joints between text
            // segments. With 400 pixels to fill, text of 340, two segments and 5 spaces there are
            // 6 places, and each gets 10 pixels.
            const int parts = m + S - 1;
            // Lines with a single text segment and lines that were ended on purpose keep their
            // natural width. The test for parts also prevents a division by zero.
            if (m != 1 && parts > 0 && !m_Segments[last].bLineEnd) {
                const float g = (w - T) / static_cast<float>(parts);
                // If each place would need 20 pixels more than a normal space, or beyond, the line
                // is left ragged.
                if (GetTextWidth(s.iFont, " ") + 20 > g) {
                    float x = (sImage || sIcon) && i + 1 <= last ? m_Segments[i + 1].rect.left : s.rect.left;
                    for (int j = i; j <= last; ++j) {
                        SHTMLSegment& q = m_Segments[j];
                        if (IsImageRef(q.sRef) || IsIconRef(q.sRef)) continue;
                        q.rect.left = static_cast<int>(x);
                        // The rectangle grows by the share of the spaces inside it. RenderText
                        // passes this width on to the font, so the rectangle alone carries the
                        // justification.
                        q.rect.right = q.rect.left + GetTextWidth(q.iFont, q.sText.c_str()) +
                                       static_cast<int>(CountSpaces(q.sText) * g);
                        // The extra "A" is no longer part of the width, so Render must not
                        // subtract it.
                        q.bRunGap = false;
                        x = q.rect.right + g;
                    }
                }
            }
            i = last + 1;
        }
    XCATCH("CHTMLObject::Alignment")
}

// ---------------------------------------------------------------------------------------------
// Collapse, delete, replace.

int CHTMLObject::LastBlockHolding(int segment) const {
    // Gives -1 when no block holds the segment. Blocks without segments match nothing, since their
    // first index is greater than their last.
    int found = -1;
    for (int b = 0; b < GetBlockCount(); ++b)
        if (m_Blocks[b].iFirst <= segment && segment <= m_Blocks[b].iLast) found = b;
    return found;
}

// Treats the block that holds segment p as a heading and hides or shows the block after it. For
// the last block there is none, so its own last segment is used.
void CHTMLObject::SetBlockCollapsed(int p, bool collapse) {
    const int b = LastBlockHolding(p);
    if (b < 0) return;
    int first, last;
    if (b + 1 < GetBlockCount()) {
        first = m_Blocks[b + 1].iFirst;
        last = m_Blocks[b + 1].iLast;
    } else {
        first = last = m_Blocks[b].iLast;
    }
    if (first > last || first < 0 || last >= m_iStrNum) return;
    // A range already in the asked state moves nothing: a second collapse would pull the text
    // below up by the block's height once more.
    bool change = false;
    for (int i = first; i <= last; ++i)
        if (m_Segments[i].bVisible == collapse) change = true;
    if (!change) return;
    int maxBottom = m_Segments[first].rect.bottom;
    for (int i = first; i <= last; ++i) {
        maxBottom = std::max<int>(maxBottom, m_Segments[i].rect.bottom);
        m_Segments[i].bVisible = !collapse;
    }
    // The text below moves by the height of the range: one from 100 to 160 pulls it up by 60, and
    // showing it pushes it down by the same 60. The hidden segments keep their rectangles and
    // Scroll moves them too, so both directions work out the same number.
    int d = m_Segments[first].rect.top - maxBottom;
    if (!collapse) d = -d;
    for (int i = last + 1; i < m_iStrNum; ++i) {
        m_Segments[i].rect.top += d;
        m_Segments[i].rect.bottom += d;
    }
}

void CHTMLObject::CollapseBlock(const char* id, bool collapse) {
    const int b = FindBlock(id);
    if (b < 0) return;
    const int f = m_Blocks[b].iFirst;
    if (f > m_Blocks[b].iLast || f >= m_iStrNum) return;
    SHTMLSegment& s = m_Segments[f];
    if (s.iKind == HTML_ICON) {
        // The icon's text is the state: MINUS is open, PLUS is collapsed. A block already in the
        // asked state is left alone. Without an icon in front, SetBlockCollapsed makes that check
        // by itself.
        if (collapse && s.sText == "MINUS") {
            s.sText = "PLUS";
            SetBlockCollapsed(f, true);
        } else if (!collapse && IEquals(s.sText, "PLUS")) {
            s.sText = "MINUS";
            SetBlockCollapsed(f, false);
        }
    } else {
        SetBlockCollapsed(f, collapse);
    }
}

void CHTMLObject::CollapseAll(bool collapse) {
    // Blocks are taken in pairs, heading and body, so headings must have even numbers. A block
    // added or deleted singly shifts the pairs after it.
    for (int b = 0; b < GetBlockCount(); b += 2)
        if (m_Blocks[b].iFirst <= m_Blocks[b].iLast) SetBlockCollapsed(m_Blocks[b].iFirst, collapse);
}

// Deletes the blocks with this id, one per round, until FindBlock finds none. Later text closes
// the gap.
void CHTMLObject::DelBlock(const char* id, bool) {
    XTRY
        if (!id || !*id || m_Blocks.empty() || m_iStrNum == 0) return;
        // The selection is an index, which would point to another segment after the move below.
        m_iSelected = -1;
        XTRY
            for (;;) {
                const int i = FindBlock(id);
                if (i < 0) break;
                XTRY
                    const int f = m_Blocks[i].iFirst, l = m_Blocks[i].iLast;
                    m_Blocks.erase(m_Blocks.begin() + i);
                    // After the erase, i equal to the count means the block was the last one.
                    // Nothing follows that would have to move, so the store is simply cut at its
                    // first segment.
                    if (i == GetBlockCount()) {
                        m_iStrNum = std::min(m_iStrNum, f);
                        continue;
                    }
                    if (l < f) continue;  // the block made no segments
                    const int gone = l - f + 1;
                    int D = 0;
                    // A collapsed block occupies no height: the text below it already sits
                    // where it belongs.
                    if (l + 1 < m_iStrNum && m_Segments[f].bVisible && m_Segments[l].bVisible)
                        D = m_Segments[l + 1].rect.top - m_Segments[f].rect.top;
                    for (int j = l + 1; j < m_iStrNum; ++j) {
                        SHTMLSegment& dst = m_Segments[j - gone];
                        // Goes upwards through the store, so a slot is read before a later one is
                        // moved into it.
                        dst = std::move(m_Segments[j]);
                        dst.rect.top -= D;
                        dst.rect.bottom -= D;
                    }
                    m_iStrNum -= gone;
                    // Deleting can leave the box partly empty while older text is scrolled out
                    // above. Scrolling back brings that down, as far as IsScroll allows.
                    Scroll(-D);
                    // After the erase, entry i is the block that followed the deleted one, so it
                    // and those after it shift by the number of removed segments.
                    for (int b = i; b < GetBlockCount(); ++b) {
                        m_Blocks[b].iFirst -= gone;
                        m_Blocks[b].iLast -= gone;
                    }
                XCATCH("DeleteBlock")
            }
        XCATCH("Delele all blocks")
    XCATCH("CHTMLObject::DelBlock")
}

// Writes new text into the block's existing segments without parsing or wrapping, and the number
// of segments stays the same. Each segment from start on gets the whole text, so this suits blocks
// with one text segment.
void CHTMLObject::ReplaceTextInBlock(const char* id, const char* text) {
    XTRY
        const int b = FindBlock(id);
        if (b < 0) return;
        const int f = m_Blocks[b].iFirst, l = m_Blocks[b].iLast;
        if (f > l || l >= m_iStrNum) return;
        std::string t = text ? text : "";
        if (t.size() > kMaxTextBytes) t.resize(kMaxTextBytes);
        int x = m_Rect.left, start = f;
        // A leading icon stays, and the text begins at its right edge.
        if (m_Segments[f].sRef == "icon") {
            x = m_Segments[f].rect.right;
            start = f + 1;
        }
        for (int i = start; i <= l; ++i) {
            SHTMLSegment& s = m_Segments[i];
            // One form of tag is understood here, written exactly so and at the very start:
            // "<reference:Go=shop>" gives the text "Go" and the target "shop".
            if (t.compare(0, 11, "<reference:") == 0) {
                const std::string v = t.substr(11);
                const std::size_t eq = v.find('=');
                if (eq == std::string::npos) {
                    s.sText = v;
                    s.sRef.clear();
                } else {
                    s.sText = v.substr(0, eq);
                    std::string r = v.substr(eq + 1);
                    // Takes off the closing bracket. The prefix of AddText is not put before this
                    // target.
                    if (!r.empty()) r.pop_back();
                    if (r.size() > kMaxTargetBytes) r.resize(kMaxTargetBytes);
                    s.sRef = r;
                }
            } else {
                s.sRef.clear();
                s.sText = t;
            }
            s.rect.left = x;
            s.rect.right = m_Rect.right;
            // Marked as an ended line, so the Alignment call below does not spread the new text.
            s.bLineEnd = true;
            s.bRunGap = false;
        }
        Alignment(start);
    XCATCH("CHTMLObject::ReplaceTextInBlock")
}

// Lifts the segments from index on above those before them, until their lowest edge meets the
// highest top. With earlier text starting at 100 and later text from 160 to 220, the move is -120
// and gives 40 to 100. Order and indexes in the store do not change.
void CHTMLObject::MoveSegmentsUp(int index) {
    if (index <= 0 || index >= m_iStrNum) return;
    int minTop = m_Segments[0].rect.top, maxBottom = m_Segments[index].rect.bottom;
    for (int i = 0; i < index; ++i) minTop = std::min<int>(minTop, m_Segments[i].rect.top);
    for (int i = index; i < m_iStrNum; ++i) maxBottom = std::max<int>(maxBottom, m_Segments[i].rect.bottom);
    const int d = minTop - maxBottom;
    for (int i = index; i < m_iStrNum; ++i) {
        m_Segments[i].rect.top += d;
        m_Segments[i].rect.bottom += d;
    }
}

void CHTMLObject::SkipLine() {
    m_iCursorY = GetTextHeight(0) + GetTextBottom();
    // Tells the next AddText with newLine to keep this cursor instead of going back to the bottom
    // of the text. It holds for one block.
    m_bKeepCursor = true;
}

// ---------------------------------------------------------------------------------------------
// Scrolling.

int CHTMLObject::IsScroll(int delta) {
    XTRY
        if (m_iStrNum == 0) return 0;
        // Returns how much of delta may be carried out, 0 for none; a positive delta moves the
        // text up. The sums are made in long long so that an extreme delta can't overflow.
        const long long B = GetTextBottom(), T = m_Segments[0].rect.top;
        const long long top = m_Rect.top, bottom = m_Rect.bottom;
        long long d = delta;
        if (m_bBottomAnchored && B > top && T <= top) {
            const int h = GetTextHeight(m_Segments[0].iFont);
            // The anchored text may be scrolled up until one line is left. With the top at 100,
            // the text's bottom at 160 and lines of 16, a delta of 80 is cut to 44, which leaves
            // the bottom at 116.
            if (B - d < top) d = B - top - h;
            else if (T - d >= top) d = T - top;
            // Covers the exact hit that the test above lets pass: a delta of 60 would put the
            // bottom right on the top edge, so one line is taken off and 44 results here too.
            if (B - d <= top && d > 0) d -= h;
            return static_cast<int>(d);
        }
        // Moves up only while text passes the lower edge, and stops when its end meets it: with
        // the edge at 300 and the text ending at 330, a delta of 50 becomes 30.
        if (d > 0 && B > bottom) return static_cast<int>(B - d < bottom ? B - bottom : d);
        // The mirror case: with the top at 100 and the text starting at 80, a delta of -50 becomes
        // -20.
        if (d < 0 && T < top) return static_cast<int>(T - d >= top ? T - top : d);
        return 0;
    XCATCH("CHTMLObject::IsScroll")
}

// Shifts hidden segments along with the visible ones, which keeps collapsed blocks in step with
// their surroundings. True means that something moved.
bool CHTMLObject::Scroll(int delta) {
    XTRY
        if (m_iStrNum == 0) return false;
        const int d = IsScroll(delta);
        if (d == 0) return false;
        for (int i = 0; i < m_iStrNum; ++i) {
            m_Segments[i].rect.top -= d;
            m_Segments[i].rect.bottom -= d;
        }
        return true;
    XCATCH("CHTMLObject::Scroll")
}

bool CHTMLObject::ScrollToBlock(const char* id, int, bool testOnly) {
    const int b = FindBlock(id);
    if (b < 0) return false;
    // With testOnly the answer is just whether the block exists, and nothing moves.
    if (testOnly) return true;
    if (m_iStrNum == 0 || m_Blocks[b].iFirst >= m_iStrNum || m_Blocks[b].iFirst > m_Blocks[b].iLast) return true;
    int d = m_Segments[m_Blocks[b].iFirst].rect.top - m_Rect.top;
    const int lastBottom = m_Segments[m_iStrNum - 1].rect.bottom;
    // Bringing the block to the top may leave empty space at the bottom. If the text reaches at
    // least to within 20 pixels of the lower edge, its end is set on that edge instead: in a box
    // from 0 to 300, a block at 250 in text ending at 400 moves by 100, not 250.
    if (lastBottom - d < m_Rect.bottom && lastBottom + 20 > m_Rect.bottom) d = lastBottom - m_Rect.bottom;
    int maxBottom = m_Rect.top;
    for (int i = 0; i < m_iStrNum; ++i) {
        m_Segments[i].rect.top -= d;
        m_Segments[i].rect.bottom -= d;
        maxBottom = std::max<int>(maxBottom, m_Segments[i].rect.bottom);
    }
    m_iCursorY = maxBottom;
    return true;
}

// pos is how far the first segment lies above the box, negative when it lies below the top. total
// is either the sum of the visible block heights or the span from the first segment to the last.
// Outputs passed as null are skipped.
void CHTMLObject::GetScrollInfo(bool byVisibleBlocks, int* pos, int* total, int* page) const {
    int p = 0, t = 0;
    if (m_iStrNum > 0) {
        p = m_Rect.top - m_Segments[0].rect.top;
        if (byVisibleBlocks) {
            for (int b = 0; b < GetBlockCount(); ++b) t += GetBlockHeight(b, true);
        } else {
            t = m_Segments[m_iStrNum - 1].rect.bottom - m_Segments[0].rect.top;
        }
    }
    if (pos) *pos = p;
    if (total) *total = t;
    if (page) *page = m_Rect.bottom - m_Rect.top;
}

// ---------------------------------------------------------------------------------------------
// Links.

bool CHTMLObject::HitSegment(const SHTMLSegment& s, int x, int y) const {
    const RECT& r = s.rect;
    // An ordinary rectangle excludes its right and bottom edges, so two that touch do not both
    // match. One with no width still matches one column: left and right 10 gives 10 to 10. Swapped
    // edges work as well, left 10 and right 5 give 6 to 10.
    return std::min<long>(r.left, r.right + 1) <= x && x <= std::max<long>(r.left, r.right - 1) &&
           std::min<long>(r.top, r.bottom + 1) <= y && y <= std::max<long>(r.top, r.bottom - 1);
}

// Remembers the first visible segment under the point that has a reference; images and icons don't
// count. Render clears it after drawing, so call this again for each frame.
void CHTMLObject::SetMouseOverSegment(int x, int y) {
    m_iMouseOver = -1;
    for (int i = 0; i < m_iStrNum; ++i) {
        const SHTMLSegment& s = m_Segments[i];
        if (!s.bVisible || s.sRef.empty() || IEquals(s.sRef, "image") || IEquals(s.sRef, "icon")) continue;
        if (HitSegment(s, x, y)) {
            m_iMouseOver = i;
            return;
        }
    }
}

// Finds the first visible link or icon under the point. For an icon only the index is set and ref
// stays as it was; handing that index to SelRef with an empty ref then folds the block.
bool CHTMLObject::GetRefAt(int x, int y, std::string* ref, int* index) {
    for (int i = 0; i < m_iStrNum; ++i) {
        const SHTMLSegment& s = m_Segments[i];
        if (!s.bVisible || !HitSegment(s, x, y)) continue;
        // Set for plain text under the point too, so the current block can change although the
        // result is false.
        CopyID(m_szCurrentBlock, s.szBlockID);
        if (IsIconRef(s.sRef) && m_bIconLinks) {
            if (index) *index = i;
            return true;
        }
        if (!s.sRef.empty() && !IsImageRef(s.sRef) && !IsIconRef(s.sRef)) {
            if (ref) *ref = s.sRef;
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

// Chooses a link by target, by index when ref is empty, or otherwise by its number from the start,
// or from the end with direction 1. Numbers begin at 1. The result is false when nothing was
// found, and also when, with fixed link colours, a segment of that target already had the visited
// colour. An icon folds its block and leaves ref unchanged.
bool CHTMLObject::SelRef(std::string& ref, int index, int direction, int ordinal) {
    XTRY
        if (m_iStrNum == 0) return false;
        int from, to, step;
        // Only this segment is looked at, so ordinal has to be 1 for it to be taken.
        if (ref.empty() && index >= 0 && index < m_iStrNum) {
            from = to = index;
            step = 1;
        } else if (direction == 1) {
            from = m_iStrNum - 1;
            to = 0;
            step = -1;
        } else {
            from = 0;
            to = m_iStrNum - 1;
            step = 1;
        }
        const std::string given = ref;
        int count = 0, prev = -1, chosen = -1;
        for (int i = from;; i += step) {
            const SHTMLSegment& s = m_Segments[i];
            // Without a target, links are candidates, and icons join them when an index was
            // passed, so counting through links skips the icons.
            const bool cand = s.bVisible && (given.empty() ? (s.iKind == HTML_LINK || (index != -1 && s.iKind == HTML_ICON))
                                                            : s.sRef == given);
            if (cand) {
                // Neighbouring candidates of one block count as one link, because Carrying splits
                // a wrapped link into such neighbours. With one link in segments 4 and 5 and the
                // next in 8, number 2 is segment 8.
                const bool cont = prev >= 0 && i == prev + step && !std::strncmp(s.szBlockID, m_Segments[prev].szBlockID, 32);
                if (!cont) ++count;
                prev = i;
                if (count > ordinal) break;
                if (count == ordinal) {
                    if (s.iKind == HTML_ICON && m_bIconLinks) {
                        CopyID(m_szCurrentBlock, s.szBlockID);
                        SHTMLSegment& icon = m_Segments[i];
                        if (icon.sText == "MINUS") {
                            icon.sText = "PLUS";
                            SetBlockCollapsed(i, true);
                        } else if (icon.sText == "PLUS") {
                            icon.sText = "MINUS";
                            SetBlockCollapsed(i, false);
                        }
                        return true;
                    }
                    if (!s.sRef.empty() && !IsImageRef(s.sRef) && !IsIconRef(s.sRef)) {
                        chosen = i;
                        break;
                    }
                }
            }
            if (i == to) break;
        }
        if (chosen < 0) return false;
        SHTMLSegment& c = m_Segments[chosen];
        CopyID(m_szCurrentBlock, c.szBlockID);
        if (given.empty()) ref = c.sRef;
        bool result = true;
        if (m_bFixedLinkColours) {
            for (int i = 0; i < m_iStrNum; ++i)
                if (m_Segments[i].sRef == c.sRef) {
                    if (m_Segments[i].dwColor == m_dwVisitedColor) result = false;
                    m_Segments[i].dwColor = m_dwVisitedColor;
                }
        }
        if (m_bSelectHighlight) {
            // Colours a segment and its direct neighbours with the same target, which covers a
            // link wrapped into up to three pieces when the middle one was chosen.
            auto paint = [&](int at, DWORD colour) {
                if (at < 0 || at >= m_iStrNum) return;
                const std::string r = m_Segments[at].sRef;
                m_Segments[at].dwColor = colour;
                for (int n : {at - 1, at + 1})
                    if (n >= 0 && n < m_iStrNum && m_Segments[n].sRef == r) m_Segments[n].dwColor = colour;
            };
            // The old selection is painted first. If the same link is chosen again, the second
            // call then leaves it in the selection colour.
            paint(m_iSelected, m_dwVisitedColor);
            paint(chosen, m_dwSelectColor);
        }
        m_iSelected = chosen;
        return result;
    XCATCH("CHTMLObject::SelRef")
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void CHTMLObject::SetViewport(const RECT* r) {
    if (!graph.m_lpDevice) return;
    // A null rectangle means the whole screen.
    D3DVIEWPORT8 vp{0, 0, static_cast<DWORD>(graph.m_iScreenWidth), static_cast<DWORD>(graph.m_iScreenHeight), 0.0f, 1.0f};
    if (r) {
        const LONG x = std::max<LONG>(0, r->left), y = std::max<LONG>(0, r->top);
        const LONG x1 = std::min<LONG>(r->right, graph.m_iScreenWidth), y1 = std::min<LONG>(r->bottom, graph.m_iScreenHeight);
        // A box completely off the screen leaves the viewport that was set before.
        if (x1 <= x || y1 <= y) return;
        vp = {static_cast<DWORD>(x), static_cast<DWORD>(y), static_cast<DWORD>(x1 - x), static_cast<DWORD>(y1 - y), 0.0f,
              1.0f};
    }
    graph.m_lpDevice->SetViewport(&vp);
}

// Draws the segments in store order. Text and icons that cross an edge of the box are cut by the
// viewport, while pictures and objects get a rectangle already reduced to the visible part.
void CHTMLObject::Render() {
    XTRY
        if (m_iStrNum > kMaxSegments) g_Log.Error("m_iStrNum<MAX_MHTLOBJECT");
        const int top = m_Rect.top, bottom = m_Rect.bottom;
        // The target of the hovered segment is compared with the others, so all pieces of a
        // wrapped link, and other links to the same target, light up together.
        const std::string hotRef = m_iMouseOver >= 0 && m_iMouseOver < m_iStrNum ? m_Segments[m_iMouseOver].sRef : "";
        for (int i = 0; i < m_iStrNum && i < kMaxSegments; ++i) {
            const SHTMLSegment& s = m_Segments[i];
            if (i == 0 || std::strncmp(s.szBlockID, m_Segments[i - 1].szBlockID, 32) != 0) CopyID(m_szCurrentBlock, s.szBlockID);
            const RECT& r = s.rect;
            const bool inView = s.bVisible && (m_bFullyVisibleOnly ? (r.bottom <= bottom && r.top >= top)
                                                                    : (r.top <= bottom && r.bottom >= top));
            if (s.iKind == HTML_ICON) {
                if (inView) RenderIcon(r, s.sText.c_str());
            } else if (s.iKind == HTML_IMAGE || s.iKind == HTML_OBJECT) {
                if (s.bVisible && r.top < bottom && r.bottom > top) {
                    RECT vis = r;
                    // Cuts the picture to the rows inside the box; the drawing methods work out
                    // from the two tops how many source rows to skip.
                    vis.top = std::max<LONG>(vis.top, top);
                    vis.bottom = std::min<LONG>(vis.bottom, bottom);
                    if (s.iKind == HTML_IMAGE) RenderImage(r, vis, s.sText.c_str());
                    else RenderObject(r, vis, s.sText.c_str());
                }
            } else if (inView) {
                const bool hot = i == m_iMouseOver || (!hotRef.empty() && s.sRef == hotRef);
                RECT run = r;
                // Removes the gap that the parser added, so that the font gets the width of the
                // text itself.
                if (s.bRunGap) run.right = std::max(run.left, run.right - GetTextWidth(s.iFont, "A"));
                if (hot && m_bFixedLinkColours) {
                    RenderText(run, s.iFont, s.sText.c_str(), m_dwHoverColor);
                } else if (hot) {
                    RenderText(run, s.iFont, s.sText.c_str(), s.dwColor);
                    // With fixed colours off there is no change of colour on hover; a second copy
                    // one pixel up and to the left makes the link look heavier instead.
                    const RECT up{run.left - 1, run.top - 1, run.right - 1, run.bottom - 1};
                    RenderText(up, s.iFont, s.sText.c_str(), s.dwColor);
                } else {
                    RenderText(run, s.iFont, s.sText.c_str(), s.dwColor);
                }
            }
        }
        // The hover lasts for one drawing. Without a new SetMouseOverSegment the next one shows no
        // hot link.
        m_iMouseOver = -1;
    XCATCH("CHTMLObject::Render")
}

// Flashes from white back to the given colour, one and a half times per unit of the frame timer.
// The top byte is kept.
DWORD CHTMLObject::PulseColour(DWORD colour) const {
    const double t = g_FrameTimer.GetTime() * 1.5;
    const double k = 1.0 - (t - std::floor(t)) * 0.75;
    // k falls from 1 to 0.25 over a cycle, but only its part above 0.8 counts, stretched to a
    // share from 1 to 0. A channel of 0 starts at 255, stands at 159 after a tenth of the cycle,
    // and is back to 0 after about 27 hundredths, where it rests until the next cycle.
    const double kk = std::max(k, 0.8);
    DWORD out = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        const int v = std::min(255, c + static_cast<int>((kk - 0.8) * 5.0 * (255 - c)));
        out |= static_cast<DWORD>(v) << shift;
    }
    return out;
}

void CHTMLObject::RenderText(const RECT& r, int font, const char* text, DWORD colour) {
    CFont* f = FontOf(font);
    if (!f || !text) return;
    SetViewport(&m_Rect);
    // The full 32 bits are compared. Text coloured 00FFFF by a tag has a zero top byte, so it does
    // not pulse while the pulsing colour is 0xFF00FFFF.
    if (colour == m_dwPulseLinkColor) colour = PulseColour(colour);
    const DWORD a = static_cast<DWORD>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24;
    const int width = r.right - r.left;
    // A black copy one pixel down and to the right goes first, as a shadow under the text.
    f->RenderTextWidth(text, static_cast<float>(r.left + 1), static_cast<float>(r.top + 1), width, a);
    // Opacity comes from m_fAlpha alone; the colour's own top byte is masked out, so named colours
    // with a zero there still show. An alpha of 0.5 gives 127 in the top byte.
    f->RenderTextWidth(text, static_cast<float>(r.left), static_cast<float>(r.top), width, a | (colour & 0x00FFFFFFu));
    // Back to the whole screen, so that later drawing is not cut to this box.
    SetViewport(nullptr);
}

// Draws one line at a free position inside the box, with no shadow and no pulsing. Font numbers
// other than 0 and 1 draw nothing, unlike in RenderText.
void CHTMLObject::RenderTextEx(int x, int y, int font, const char* text, int width, DWORD colour) {
    if ((font != 0 && font != 1) || !text) return;
    CFont* f = FontOf(font);
    if (!f) return;
    SetViewport(&m_Rect);
    const DWORD a = static_cast<DWORD>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24;
    f->RenderTextWidth(text, static_cast<float>(x), static_cast<float>(y), width, a | (colour & 0x00FFFFFFu));
    SetViewport(nullptr);
}

void CHTMLObject::RenderIcon(const RECT& r, const char* name) {
    XTRY
        if (!g_pTextureManager || !g_pModelManager || !g_pTexShaderManager || !name) return;
        CTexture* sheet = g_pTextureManager->GetTexture(m_TexIcons);
        if (!sheet || !sheet->m_lpTexture) return;
        const SIconCell* cell = nullptr;
        for (const SIconCell& c : kIcons)
            if (!std::strcmp(c.name, name)) cell = &c;
        // Leaves before the viewport is changed, so an unknown name needs no clean-up.
        if (!cell) return;
        SetViewport(&m_Rect);
        const int w = cell->size;
        // Centres the cell in the segment. With a segment of 16 and a cell of 21 the offset is
        // floor(-2.5), that is -3, so the icon overlaps both sides instead of shrinking.
        const int x = r.left + static_cast<int>(std::floor((r.right - w - r.left) / 2.0));
        const int y = r.top + static_cast<int>(std::floor((r.bottom - w - r.top) / 2.0));
        const DWORD a = static_cast<DWORD>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24;
        g_pTexShaderManager->SetTextureFactor(a | 0x00FFFFFFu, 3);
        const RECT dest{x, y, x + w, y + w};
        const RECT src{cell->x, cell->y, cell->x + w, cell->y + w};
        SMeshBuffer& quad = g_pModelManager->MakeScreenQuadEx(dest, false, POINT{1024, 1024}, &src);
        if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad))
            g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_ALPHA_EFFECT_FACTOR, mesh, {sheet, nullptr, nullptr, nullptr, nullptr}});
        SetViewport(nullptr);
    XCATCH("CHTMLObject::RenderIcon")
}

// Accepts a bare file name of less than 260 characters. Separators, a colon or two dots in a row
// could lead the joined path out of the image folder.
bool CHTMLObject::IsPlainImageName(const char* name) {
    if (!name || !*name || name[0] == '.' || std::strlen(name) >= 260) return false;
    if (std::strstr(name, "..")) return false;
    for (const char* p = name; *p; ++p) {
        // Taken as unsigned because, where char is signed, letters above 127 would be negative and
        // fail the test for control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// A pure lookup: it neither loads the file nor marks the entry as used, so it does not affect
// which entry is replaced next. The name must not be null.
const SHTMLImage* CHTMLObject::FindCachedImage(const char* name) const {
    for (int i = 0; i < m_iImageCount; ++i)
        if (m_Images[i].sName == name) return &m_Images[i];
    return nullptr;
}

// Returns the cache entry for a name, reading only the picture's size from the file; RenderImage
// loads the texture at the first draw. The entry may be given to another name by a later call, so
// don't keep the pointer.
SHTMLImage* CHTMLObject::GetImageData(const char* name) {
    XTRY
        if (!IsPlainImageName(name)) return nullptr;
        for (int i = 0; i < m_iImageCount; ++i)
            if (m_Images[i].sName == name) {
                m_Images[i].uLastUse = ++m_uImageClock;
                return &m_Images[i];
            }
        const std::string path = std::string(g_szBaseFolder) + "Data\\Images\\" + name;
        if (ImageOpenHook()) ImageOpenHook()(path);
        D3DXIMAGE_INFO info{};
        if (FAILED(D3DXGetImageInfoFromFileA(path.c_str(), &info))) return nullptr;
        // Refused and unreadable files get no entry, so a later call tries the file again.
        if (info.Width == 0 || info.Height == 0 || info.Width > static_cast<UINT>(kMaxImageSide) ||
            info.Height > static_cast<UINT>(kMaxImageSide)) {
            g_Log.Error("CHTMLObject::GetImageData image '%s' of %u x %u refused (at most %d x %d)", name, info.Width,
                        info.Height, kMaxImageSide, kMaxImageSide);
            return nullptr;
        }
        int slot = 0;
        if (m_iImageCount < kMaxImages) {
            slot = m_iImageCount++;
        } else {
            // Least recently used; uses are counted, so images asked in one frame still order.
            for (int i = 1; i < kMaxImages; ++i)
                if (m_Images[i].uLastUse < m_Images[slot].uLastUse) slot = i;
        }
        SHTMLImage& e = m_Images[slot];
        // The slot may have belonged to another picture. Without these resets the new name would
        // be drawn with the old texture, or not loaded because the old one had failed.
        e.pTexture.reset();
        e.bTextureTried = false;
        e.sName = name;
        e.iWidth = static_cast<int>(info.Width);
        e.iHeight = static_cast<int>(info.Height);
        e.uLastUse = ++m_uImageClock;
        return &e;
    XCATCH("CHTMLObject::GetImageData")
}

void CHTMLObject::GetImageSize(const char* name, int* w, int* h) {
    *w = kFallbackImageW;
    *h = kFallbackImageH;
    // The fallback size set above stands for a null name, for models, for refused names and for
    // files that can't be read, so layout has a size in each case.
    if (!name) return;
    if (g_pModelManager) {
        SNameID key(name);
        // The name belongs to a model, which RenderImage draws as a turning preview, so no file is
        // looked for.
        if (std::strlen(name) < 32 && g_pModelManager->HasID(key)) return;
    }
    if (!IsPlainImageName(name)) {
        g_Log.Error("CHTMLObject::GetImageSize image name '%.260s' refused: only a file name inside Data\\Images", name);
        return;
    }
    if (const SHTMLImage* img = GetImageData(name)) {
        *w = img->iWidth;
        *h = img->iHeight;
    }
}

// seg is the full rectangle of the picture and vis its part inside the box. A name known to the
// model manager is drawn as a model, others as files from the image folder.
void CHTMLObject::RenderImage(const RECT& seg, const RECT& vis, const char* name) {
    XTRY
        const int r = vis.top - seg.top;
        if (r < 0 || r >= vis.bottom - seg.top || !name) return;
        if (g_pModelManager && std::strlen(name) < 32) {
            SNameID key(name);
            if (g_pModelManager->HasID(key)) {
                RenderModel(seg, vis, name);
                return;
            }
        }
        if (!IsPlainImageName(name) || !g_pModelManager || !g_pTexShaderManager || !graph.m_lpDevice) return;
        SHTMLImage* img = GetImageData(name);
        if (!img) return;
        if (!img->pTexture && !img->bTextureTried) {
            // Set before the attempt, so a file that fails to load is tried once and not again at
            // every draw while the entry stays in the cache.
            img->bTextureTried = true;
            auto tex = std::make_unique<CTexture>();
            const std::string path = std::string(g_szBaseFolder) + "Data\\Images\\" + name;
            if (tex->LoadFromFile(1, path.c_str(), 32, 0, true)) img->pTexture = std::move(tex);
            else g_Log.Error("CHTMLObject::GetImageData can`t load image file='%s'", name);
        }
        if (!img->pTexture || !img->pTexture->m_lpTexture) return;
        const DWORD a = static_cast<DWORD>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24;
        g_pTexShaderManager->SetTextureFactor(a | 0x00FFFFFFu, 3);
        // For a picture from 80 to 180 in a box starting at 100, r is 20 and the source rows are
        // 20 to 100: the visible part stays at its original scale instead of being squeezed.
        const RECT src{0, r, vis.right - vis.left, r + (vis.bottom - vis.top)};
        SMeshBuffer& quad = g_pModelManager->MakeScreenQuadEx(vis, false, POINT{img->iWidth, img->iHeight}, &src);
        if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad))
            g_pTexShaderManager->RenderMesh(
                SShaderMesh{SHADER_ALPHA_EFFECT_FACTOR, mesh, {img->pTexture.get(), nullptr, nullptr, nullptr, nullptr}});
        // Back to opaque white, so the faded value does not stay set for what is drawn next.
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
    XCATCH("CHTMLObject::RenderImage")
}

namespace {

// The preview's world: scaled to frame the model, turned about the vertical axis, centred on
// its box and raised by 0.1. The device's list keeps a pointer to the world matrix, so it
// outlives the call.
void SetPreviewWorld(CComplexObject* object, SNameID& model, float angle) {
    float radius = g_pModelManager->GetRadius(model);
    const D3DXVECTOR3 size = object->GetMaxSize(), c = object->GetBoxCenter();
    // The zero in the list keeps the extent from becoming negative.
    const float extent = std::max({size.x, size.y, size.z, 0.0f}) * 0.75f;
    // Written as a negated comparison so that a NaN is replaced too; k is divided by a positive
    // number either way.
    if (!(radius > 0.0f)) radius = 1.0f;
    // The larger measure decides: a radius of 2 and sides of 1, 4 and 2 give an extent of 3 and a
    // scale of 0.8.
    const float k = 2.4f / std::max(radius, extent);
    static D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = k * std::cos(angle), m._12 = -k * std::sin(angle);
    m._21 = k * std::sin(angle), m._22 = k * std::cos(angle);
    m._33 = k;
    // Vectors are rows in Direct3D, so the box centre goes through the turned and scaled axes
    // first and is then subtracted. The model turns about its centre and not about its own origin.
    m._41 = -(c.x * m._11 + c.y * m._21);
    m._42 = -(c.x * m._12 + c.y * m._22);
    m._43 = -c.z * k + 0.1f;
    graph.SetWorldMatrix(&m, true);
}

// Light 0 from the upper front, light 1 pulsing from the direction of the mouse.
void SetPreviewLights(IDirect3DDevice8* device, const RECT& segment) {
    D3DLIGHT8 key{};
    key.Type = D3DLIGHT_DIRECTIONAL;
    key.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    key.Ambient = D3DCOLORVALUE{0.4f, 0.4f, 0.4f, 1.0f};
    // The length of (0.5, -2, -0.5), which brings the direction to length 1.
    const float n = std::sqrt(0.25f + 4.0f + 0.25f);
    key.Direction = D3DVECTOR{0.5f / n, -2.0f / n, -0.5f / n};
    device->SetLight(0, &key);
    device->LightEnable(0, TRUE);
    // Swings between 0.6 and 1.0, so the light dims but does not go out.
    const float a = 0.8f + 0.2f * static_cast<float>(std::sin(8.0 * g_FrameTimer.GetTime()));
    D3DLIGHT8 mouse{};
    mouse.Type = D3DLIGHT_DIRECTIONAL;
    mouse.Diffuse = D3DCOLORVALUE{0.25f * a, 0.5f * a, a, 1.0f};
    const float px = g_pApp ? static_cast<float>(g_pApp->m_iCursorX) : 0.0f;
    const float py = g_pApp ? static_cast<float>(g_pApp->m_iCursorY) : 0.0f;
    // Points from the mouse towards the middle of the segment, with a fixed depth of 100 pixels. y
    // is reversed because screen rows count downwards. A cursor 100 pixels to the right gives
    // (-100, 0, -100), light falling in at 45 degrees.
    D3DXVECTOR3 d(0.5f * static_cast<float>(segment.left + segment.right) - px,
                  py - 0.5f * static_cast<float>(segment.top + segment.bottom), -100.0f);
    D3DXVec3Normalize(&d, &d);
    mouse.Direction = D3DVECTOR{d.x, d.y, d.z};
    device->SetLight(1, &mouse);
    device->LightEnable(1, TRUE);
}

}  // namespace

// Draws the model into an offscreen target and then puts the visible rows of that on the screen
// like a picture. The device state is read before the first change and written back before the
// final quad, which has to be drawn with the state of the text.
void CHTMLObject::RenderModel(const RECT& seg, const RECT& vis, const char* key) {
    XTRY
        IDirect3DDevice8* device = graph.m_lpDevice;
        if (!key || !device || !g_pModelManager || !g_pTexShaderManager) return;
        SNameID id(key);
        // Asked for at every draw: while it loads, nothing shows.
        CComplexObject* object = g_pModelManager->GetModel(id);
        if (!object) return;
        const int r = vis.top - seg.top;
        // Ends here when no part is visible, before the target switch and the state changes.
        if (r < 0 || r >= vis.bottom - seg.top || vis.right <= vis.left) return;
        // The target switch and the clears come after the text drawn so far.
        FlushHeldDraws();
        CTexture* target = nullptr;
        IDirect3DSurface8 *colour = nullptr, *depth = nullptr;
        if (!GetModelViewTarget(target, colour, depth)) return;
        // Every device state the preview sets comes back as the text's drawing left it.
        D3DVIEWPORT8 viewport;
        D3DMATRIX world, view, projection;
        D3DLIGHT8 lights[2];
        BOOL lightOn[2] = {FALSE, FALSE};
        DWORD states[6] = {};
        static const D3DRENDERSTATETYPE kStates[6] = {D3DRS_LIGHTING, D3DRS_AMBIENT, D3DRS_FOGENABLE,
                                                      D3DRS_ZENABLE, D3DRS_NORMALIZENORMALS, D3DRS_CULLMODE};
        device->GetViewport(&viewport);
        device->GetTransform(D3DTS_WORLD, &world);
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &projection);
        for (int i = 0; i < 2; ++i) {
            device->GetLight(static_cast<DWORD>(i), &lights[i]);
            device->GetLightEnable(static_cast<DWORD>(i), &lightOn[i]);
        }
        for (int i = 0; i < 6; ++i) device->GetRenderState(kStates[i], &states[i]);
        // The matrix is kept in two forms: this pointer, known to the graphics object, and the
        // values read from the device above. Both are put back at the end.
        D3DXMATRIX* savedWorld = graph.GetWorldMatrix();
        // The camera 5 units out, turned 105 degrees down about x; the projection 54 by 40
        // degrees, the shape of the 200 x 150 segment.
        D3DXMATRIX camera;
        D3DXMatrixRotationX(&camera, 1.8325957f);
        camera._41 = camera._42 = 0.0f;
        camera._43 = 5.0f;
        device->SetTransform(D3DTS_VIEW, &camera);
        graph.SetProjection(1000.0f, 0.01f, 54.0f, 40.0f, false);
        SetPreviewLights(device, seg);
        constexpr double kTurn = 2.0 * 3.14159265358979323846;
        // The angle is reduced in double before it becomes a float; a long running time would
        // otherwise lose precision and the turning would jerk. One turn takes 2 / 0.15, about 13.3
        // units of the frame timer.
        const float angle = static_cast<float>(std::fmod(g_FrameTimer.GetTime() * 3.14159265358979323846 * 0.15, kTurn));
        SetPreviewWorld(object, id, angle);
        graph.PushRenderTarget(colour, depth);
        const D3DVIEWPORT8 whole{0, 0, 512, 512, 0.0f, 1.0f};
        // Set after the target switch, because switching targets resets the viewport in Direct3D
        // 8, and before the clear, which works inside the viewport.
        device->SetViewport(&whole);
        // Cleared to zero alpha, so the page shows through around the model when the target is
        // blended onto it.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        static D3DMATERIAL8 material = [] {
            D3DMATERIAL8 m{};
            m.Diffuse = m.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
            return m;
        }();
        graph.SetMaterial(&material);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        // The model is drawn at full strength; m_fAlpha is applied once, to the finished picture
        // below.
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
        object->Render(nullptr, 0, 0, false);
        graph.PopRenderTarget();
        // Has to follow the return to the old target, since that switch changes the viewport
        // again.
        device->SetViewport(&viewport);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        for (int i = 0; i < 2; ++i) {
            device->SetLight(static_cast<DWORD>(i), &lights[i]);
            device->LightEnable(static_cast<DWORD>(i), lightOn[i]);
        }
        for (int i = 0; i < 6; ++i) device->SetRenderState(kStates[i], states[i]);
        // First the graphics object gets its own matrix back, then the device the exact values it
        // had.
        if (savedWorld) graph.SetWorldMatrix(savedWorld, true);
        device->SetTransform(D3DTS_WORLD, &world);
        // The target is the whole 200 x 150 segment; the rows in view are drawn.
        const DWORD a = static_cast<DWORD>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24;
        g_pTexShaderManager->SetTextureFactor(a | 0x00FFFFFFu, 3);
        // As for pictures, the rows hidden above the box are skipped in the source, so a half
        // visible preview is cut and not squeezed.
        const RECT src{0, r, vis.right - vis.left, r + (vis.bottom - vis.top)};
        SMeshBuffer& quad = g_pModelManager->MakeScreenQuadEx(vis, false, POINT{200, 150}, &src);
        if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad))
            g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_ALPHA_EFFECT_FACTOR, mesh, {target, nullptr, nullptr, nullptr, nullptr}});
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
    XCATCH("CHTMLObject::RenderModel")
}
