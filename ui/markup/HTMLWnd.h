#pragma once
// CHTMLWnd: a mark-up text in a menu. A group control whose rectangle is the text's; it passes
// the mouse and keys to the text, plays the link sounds and reports activated links to its
// parent as commands (the parameter points at the link's reference during the call).
// AddTextDBBlock and AddLinkBlock compose entries for it from the text database.
#include <memory>

#include "ui/markup/HTMLObject.h"
#include "ui/toolkit/GroupControl.h"

constexpr std::uint32_t HTMLCMD_LINK = 4141;       // a link was activated
constexpr std::uint32_t HTMLCMD_LINK_RIGHT = 4142;  // the right button is held over a link

class CHTMLWnd : public CGroupControl {
public:
    CHTMLWnd();
    ~CHTMLWnd() override;

    void Render() override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;
    virtual void Init(const RECT& rect, IUI* owner);

    virtual void HTMLClear();
    // Both texts pass through the script manager's name substitution; the title is upper-cased
    // (code page 1251) with `upper`. An id already present scrolls to it and adds nothing.
    virtual void AddText(const char* text, const char* title, const char* id, int value, const char* prefix, bool upper,
                         bool scrollTo);
    // A line from another player or from the race's log, as its own block: only colour tags
    // act, no name substitution (a player's text must not expand the game's names), cut at
    // kMaxChatLine bytes; when the store is nearly full the oldest blocks go, not the new line.
    // The text then scrolls so the newest line is in view.
    void AddChatLine(const char* line, const char* id);
    static constexpr std::size_t kMaxChatLine = 1024;
    virtual bool ScrollToBlock(const char* id);
    virtual void DelBlock(const char* id);
    virtual void CollapseBlock(const char* id, bool collapse);
    virtual const char* GetCurrentBlockId();
    virtual void ScrollToTop();
    virtual void OnWheel(float delta);

    CHTMLObject* GetHTML() { return m_pHTML.get(); }
    // Tests and the tool give the window a text with other metrics; done before Init keeps it.
    void SetHTML(std::unique_ptr<CHTMLObject> html) { m_pHTML = std::move(html); }

protected:
    void Activate(const std::string& ref);

    bool m_bPressedOnLink;
    std::unique_ptr<CHTMLObject> m_pHTML;
};

// Title and text of a text-database key as a collapsible entry ("<icon:MINUS>" title).
void AddTextDBBlock(CHTMLWnd* wnd, const char* key, const char* prefix, bool scrollTo);
// preceding text + a link to target named by the key's text-database name.
void AddLinkBlock(CHTMLWnd* wnd, const char* preceding, const char* target, const char* key);
