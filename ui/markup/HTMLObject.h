#pragma once
// CHTMLObject: the mark-up text engine. Appended texts become named blocks, parsed into laid
// out segments (text runs, links, icons, images, objects) kept in a fixed store; the object
// scrolls them, collapses and deletes blocks, hit-tests and selects links, and draws them
// clipped to its rectangle.
//
// Texts come from files and from other players, so everything read from them is bounded: a
// text is cut at kMaxTextBytes, ids at 31 characters, link targets and prefixes at 255, the
// store never grows past kMaxSegments, word wrap always makes progress, and image names are
// plain file names inside "Data\Images\" (anything else is refused with a log line).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "platform/WinTypes.h"

class CFont;
class CTexture;

// A chat line from another player: colour tags stay, every other tag is dropped (a link or an
// image from the network would act on this machine); a '<' without its '>' goes too.
std::string FilterChatLine(const std::string& line);

// Tests and the fuzz target see every image path the engine is about to open.
void SetHTMLImageOpenHook(std::function<void(const std::string&)> hook);

enum EHTMLSegmentKind : std::int32_t {
    HTML_ICON = 1,
    HTML_TEXT = 2,
    HTML_IMAGE = 3,
    HTML_OBJECT = 4,
    HTML_LINK = 5,
    HTML_PARAGRAPH = 6,
};

struct SHTMLBlock {
    char szID[32];
    std::int32_t iFirst;
    std::int32_t iLast;
    std::int32_t iValue;
};

struct SHTMLSegment {
    std::string sRef;   // link target; "icon", "image", "object"; empty for text
    std::string sText;  // shown text, or the icon, image or object name
    char szBlockID[32];
    std::int32_t iKind;
    DWORD dwColor;
    RECT rect;  // x1 and y1 exclusive
    std::int32_t iFont;
    bool bVisible;
    bool bLineEnd;
    // x1 ends one letter "A" past the run, as spacing after it: drawing justifies the run to its
    // own width, not into that gap (spread over a run's few spaces, it showed as gaps two and
    // three spaces wide).
    bool bRunGap = false;
};

struct SHTMLImage {
    std::unique_ptr<CTexture> pTexture;  // made on first draw; null while none
    bool bTextureTried = false;
    int iWidth = 0;
    int iHeight = 0;
    std::uint64_t uLastUse = 0;
    std::string sName;
};

class CHTMLObject {
public:
    static constexpr int kMaxSegments = 4096;
    static constexpr int kAddTextLimit = 4076;  // AddText refuses while more are in use
    static constexpr int kMaxImages = 10;
    static constexpr std::size_t kMaxTextBytes = 256 * 1024;
    static constexpr std::size_t kMaxTargetBytes = 255;
    static constexpr int kMaxImageSide = 2048;
    static constexpr int kFallbackImageW = 200;
    static constexpr int kFallbackImageH = 150;

    CHTMLObject(int left, int top, int right, int bottom);
    virtual ~CHTMLObject();
    CHTMLObject(const CHTMLObject&) = delete;
    CHTMLObject& operator=(const CHTMLObject&) = delete;

    virtual int GetTextHeight(int font);
    virtual int GetTextWidth(int font, const char* text);
    virtual void RenderText(const RECT& rect, int font, const char* text, DWORD colour);
    virtual void RenderTextEx(int x, int y, int font, const char* text, int width, DWORD colour);
    virtual void RenderImage(const RECT& segment, const RECT& visible, const char* name);
    virtual void RenderObject(const RECT&, const RECT&, const char*) {}
    virtual void RenderModel(const RECT& segment, const RECT& visible, const char* key);
    virtual void RenderIcon(const RECT& rect, const char* name);
    virtual void GetObjectExtent(const char*, int* w, int* h) {
        *w = 0;
        *h = 0;
    }
    virtual void GetIconSize(const char* name, int* w, int* h);
    virtual void GetImageSize(const char* name, int* w, int* h);
    virtual void Render();
    virtual void OnFrame(std::uint32_t) {}

    // Set-up.
    void SetColours(DWORD hover, DWORD def, DWORD link, DWORD visited, DWORD pulsing, DWORD selection);
    void SetLinkModes(bool iconLinks, bool selectionHighlight, bool bottomAnchored);
    void SetLinkColour(const char* ref, DWORD colour);
    void SetTextScale(float scale) { m_fTextScale = scale; }
    void SetRect(const RECT& r);

    // Text.
    void Clear();
    void AddText(const char* prefix, const char* text, const char* id, bool newLine);
    int FindBlock(const char* id) const;
    void SetBlockValue(const char* id, int value);
    // The value of the block added last (ids may repeat; the newest is meant).
    void SetLastBlockValue(int value) {
        if (!m_Blocks.empty()) m_Blocks.back().iValue = value;
    }
    int GetBlockValue(const char* id) const;
    int GetBlockHeight(int block, bool visibleOnly) const;
    int GetBlockHeight(const char* id, bool visibleOnly) const;
    int GetBlockCount() const { return static_cast<int>(m_Blocks.size()); }
    const SHTMLBlock* GetBlock(int i) const;
    const char* GetCurrentBlockId() const { return m_szCurrentBlock; }
    int GetTextBottom() const;
    int GetTextTop() const;
    int GetSegmentCount() const { return m_iStrNum; }
    const SHTMLSegment& GetSegment(int i) const { return m_Segments[i]; }

    // Scrolling and blocks.
    int IsScroll(int delta);
    bool Scroll(int delta);
    bool ScrollToBlock(const char* id, int unused = 0, bool testOnly = false);
    void GetScrollInfo(bool byVisibleBlocks, int* pos, int* total, int* page) const;
    void DelBlock(const char* id, bool fromHere = false);
    void CollapseBlock(const char* id, bool collapse);
    void SetBlockCollapsed(int segment, bool collapse);
    void CollapseAll(bool collapse);
    void ReplaceTextInBlock(const char* id, const char* text);
    void MoveSegmentsUp(int index);
    void SkipLine();

    // Links.
    void SetMouseOverSegment(int x, int y);
    bool GetRefAt(int x, int y, std::string* ref, int* index);
    bool SelRef(std::string& ref, int index, int direction, int ordinal);

    // The image cache (by name, for the tests and the tool): null when absent.
    const SHTMLImage* FindCachedImage(const char* name) const;
    // Plain file names only: no separators, no drive, no "..", no leading dot.
    static bool IsPlainImageName(const char* name);

    // Colour slots (ARGB) and flags; the windows set them directly.
    DWORD m_NamedColours[9];
    DWORD m_dwDefaultColor, m_dwCurrentColor, m_dwPulseLinkColor, m_dwLinkColor, m_dwVisitedColor, m_dwHoverColor,
        m_dwSelectColor;
    int m_iSelected;
    char m_szCurrentBlock[32];
    bool m_bSelectHighlight;
    bool m_bBottomAnchored;
    float m_fTextScale;
    std::string m_sRefPrefix;
    int m_iMouseOver;
    bool m_bKeepCursor;
    bool m_bFullyVisibleOnly;
    RECT m_Rect;
    bool m_bIconLinks;
    float m_fAlpha;
    bool m_bFixedLinkColours;

protected:
    SHTMLImage* GetImageData(const char* name);
    CFont* FontOf(int font) const;
    void SetViewport(const RECT* r);

    int m_iStrNum;
    std::vector<SHTMLBlock> m_Blocks;
    std::vector<SHTMLSegment> m_Segments;  // kMaxSegments records, sized once
    SHTMLImage m_Images[kMaxImages];
    int m_iImageCount;
    std::uint64_t m_uImageClock;

    // Layout state.
    int m_iRightLimit;
    int m_iFloatBottom;
    int m_iIndent;
    int m_iWide;
    int m_iCursorX, m_iCursorY;
    // Parser state.
    int m_iFont;
    bool m_bRightAlign;
    std::string m_sRun;

    SNameID m_TexUI1, m_TexIcons, m_FrameSurface;
    CFont* m_pBigFont;
    CFont* m_pSmallFont;

private:
    struct SToken {
        std::string text;
        bool bTag;          // opened by '<'
        std::size_t uAfter;  // source offset just after the token (at its closing delimiter)
    };
    void Parser(const std::string& source);
    void Tokenize(const std::string& source, std::vector<SToken>& out) const;
    // Builds the open segment (index m_iStrNum) and adds it, wrapping when it passes the
    // right limit. False when the store is full.
    bool AddOpen();
    int Carrying(int n);
    void Alignment(int start);
    void SetSegmentColour(SHTMLSegment& s, DWORD colour);
    void ParseColour(const std::string& token, const std::string& value);
    void AddLink(const std::string& text, const std::string& target, bool pulsing);
    void AddImage(const std::string& keyword, const std::string& name);
    void AddObject(const std::string& name);
    void PlaceOnOwnLine(SHTMLSegment& o, int w, int h);
    bool HitSegment(const SHTMLSegment& s, int x, int y) const;
    int LastBlockHolding(int segment) const;
    DWORD PulseColour(DWORD colour) const;
    std::string ClipTarget(const std::string& t) const;
};
