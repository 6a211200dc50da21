#pragma once
// Passive containers of the front end: the framed translucent panel behind most groups, the
// message box body with its text buttons, a two-column table of text rows and a group that
// stacks its children with equal heights.
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XArray.h"
#include "engine/XString.h"
#include "ui/toolkit/GroupControl.h"

class CTextButton;

// Corner styles: 1 the small window corner (8 x 8), 2 the tiny corner (5 x 5), anything else
// the large rounded corner (19 x 21).
enum EFrameCorner { FRAME_TOP_LEFT = 0, FRAME_BOTTOM_LEFT = 1, FRAME_TOP_RIGHT = 2, FRAME_BOTTOM_RIGHT = 3 };

class CFrameUI : public CControl {
public:
    CFrameUI();

    void Init(const RECT& rect, IUI* owner);
    void Done() override { CControl::Done(); }
    void Render() override;
    void RenderBorder() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override {}  // a frame takes no input

    void RenderBorder2();
    void DrawFrame(int topLeft, int topRight, int bottomLeft, int bottomRight);
    void DrawHeader();
    void SetHeader(const char* text);
    void SetCornerStyle(int style);
    void SetTopLeftStyle(int style) { m_iCorners[FRAME_TOP_LEFT] = style; }
    void SetBottomLeftStyle(int style) { m_iCorners[FRAME_BOTTOM_LEFT] = style; }
    void SetTopRightStyle(int style) { m_iCorners[FRAME_TOP_RIGHT] = style; }
    void SetBottomRightStyle(int style) { m_iCorners[FRAME_BOTTOM_RIGHT] = style; }

    std::int32_t m_iCorners[4] = {0, 0, 0, 0};  // top-left, bottom-left, top-right, bottom-right
    std::int32_t m_iEdgeStyle = 0;              // 1: 8-pixel edges; else 4-pixel edges
    DWORD m_dwFillColour = 0x66121827;          // 0: no fill
    bool m_bHeader = false;
    CXAnsiString m_HeaderText;
    std::int32_t m_iHeaderHeight = 50;
    SNameID m_HeaderFont;

private:
    void Image(const RECT& dest, const RECT& source);
    SNameID m_Sheet;
};

// Button kinds of the message box: 0 OK; 1 OK, Cancel; 2 Yes, No; 3 Cancel; 4 Yes, No, Cancel.
class CDialogWindow : public CGroupControl {
public:
    CDialogWindow();

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    void CalcRect() override;

    CXAnsiString m_Message;
    std::int32_t m_iButtonKind = 0;
    RECT m_TextRect{0, 0, 0, 0};
    CFrameUI* m_pFrame = nullptr;
    CTextButton* m_pOK = nullptr;
    CTextButton* m_pCancel = nullptr;
    CTextButton* m_pYes = nullptr;
    CTextButton* m_pNo = nullptr;
};

struct SDataRow {
    CXAnsiString caption;
    CXAnsiString value;
    DWORD captionColour = 0xFFFFFFFF;
    DWORD valueColour = 0xFFFFFFFF;
};

class CDataTable : public CControl {
public:
    CDataTable();

    void Init(const RECT& rect) { m_Rect = rect; }
    void Render() override;
    void ProcessMessages() override;

    void AddLines(CXAnsiString caption, CXAnsiString value, DWORD captionColour, DWORD valueColour);
    void SetCaption(int index, const char* text);
    void SetValue(int index, const char* text);
    int GetLinesCount() const { return m_Rows.GetCount(); }

    CXArray<SDataRow> m_Rows{16, 8};
    float m_fSplit = 50.0f;  // per cent of the width taken by the caption column
};

class CListElements : public CGroupControl {
public:
    CListElements();

    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    void AddControl(IControl* control) override;
    void CalcRect() override { LayOut(); }
    // Places the children and returns their common height.
    int LayOut();

    std::int32_t m_iCount = 0;
    std::int32_t m_iGap = 5;
};

// Show or hide a control and its input together; nothing for no control.
void UIShowControl(IControl* control);
void UIHideControl(IControl* control);
