#pragma once
// CHtmlControl: a mark-up text in a screen rectangle inside the race, with a thin scroll strip
// at its right edge, an optional frame over a grid, dragging and wheel scrolling, links that
// report to the owning menu (99), and a one-line console that Return opens and closes (97:
// closed without a command, 98: a command entered).
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XString.h"
#include "ui/toolkit/BaseMenu.h"

class CHTMLObject;

constexpr int HTMLCTRL_NOTIFY_CLOSED = 97;
constexpr int HTMLCTRL_NOTIFY_COMMAND = 98;
constexpr int HTMLCTRL_NOTIFY_LINK = 99;

class CHtmlControl : public CBaseControl {
public:
    static constexpr int kStripWidth = 14;

    // Without a text object the control makes its own, 14 pixels narrower (the strip).
    CHtmlControl(int left, int top, int right, int bottom, CHTMLObject* text);
    ~CHtmlControl() override;

    void Render() override;
    void OnMouseDown() override;
    void OnMouseUp() override;
    void OnMouseUpOutside() override { StopDragging(); }
    void ProcessMouse() override;
    void ProcessKeys() override;

    void StopDragging() { m_bDragging = false; }
    void OpenConsole(const char* prompt, const char* tail, const char* blockId);
    void CloseConsole();
    void ProcessConsoleCommand(const char* command);
    CHTMLObject* GetText() { return m_pText; }

    // The thumb of the strip for (position, total, page): top and length; false when the text
    // has no height to show one for.
    bool ThumbOf(int* thumbTop, float* length, int* pos, int* total, int* page) const;

    bool m_bDragging = false;
    int m_iDragX = 0, m_iDragY = 0;
    SNameID m_ScrollTexture{"TEX_INT_PROK"};
    bool m_bOwnsText = false;
    SNameID m_LinkID;
    bool m_bLinkFound = false;
    bool m_bFramed = false;
    bool m_bStrip = true;
    CHTMLObject* m_pText = nullptr;
    CXAnsiString m_InputText;
    CXAnsiString m_LastCommand;
    bool m_bInputRegistration = true;
    bool m_bConsoleActive = false;
    bool m_bConsoleOpen = false;
    char m_szPromptBlock[32] = {};
    std::int32_t m_iMaxInput = 40;
    std::int32_t m_iPromptLength = 0;
    POINT m_DragStart{0, 0};
    CXAnsiString m_LastCommandUpper;  // trimmed and upper-cased, as processed

private:
    void ShowInput(bool cursor);
    static POINT Mouse();
};
