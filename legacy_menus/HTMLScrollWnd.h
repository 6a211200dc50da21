#pragma once
// CHTMLScrollWnd: the mark-up window with a vertical legacy scroll bar along its right edge
// and a thin frame; the bar and the text follow each other (wheel, arrows, track, drag).
#include "legacy_menus/MenuButton.h"
#include "ui/markup/HTMLWnd.h"

class CHTMLScrollWnd : public CHTMLWnd {
public:
    CHTMLScrollWnd();

    void Render() override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Init(const RECT& rect, IUI* owner) override;
    void OnWheel(float delta) override;
    void SetGroupRect(const RECT& rect);

    CScrollControl* m_pScroll = nullptr;
    bool m_bTopLine = true;
    bool m_bFrame = false;

private:
    void InsetText();
};
