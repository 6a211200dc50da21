#pragma once
// The options screen's key binding list and its two value controls (slider and drop-down),
// each with a caption drawn to its left.
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XString.h"
#include "ui/toolkit/ChoiceControls.h"
#include "ui/toolkit/Control.h"

class CScrollBar;

// The names of input codes live with the game's input bindings, above the widgets; the game
// installs the look-up at start-up. Without one no code has a name.
using UIKeyNameFn = const char* (*)(int code);
void SetUIKeyNameHook(UIKeyNameFn fn);
// The code's name, or null when it has none.
const char* UIKeyName(int code);

struct SKeyBinding {
    std::uint16_t first;
    std::uint16_t second;
};

class COptionControlList : public CControl {
public:
    static constexpr int kMaxEntries = 40;
    static constexpr int kRowHeight = 27;
    static constexpr std::int32_t kScrollCommand = 600700;

    COptionControlList();
    ~COptionControlList() override;

    // Call after the entries are added: the scroll bar is sized from their count.
    void Init(const RECT& rect, IUI* owner);
    // False (nothing added) once the list holds 40 entries.
    bool AddItem(const SNameID& key, int valueIndex);
    void SetValues(const SKeyBinding values[kMaxEntries]);
    void GetValues(SKeyBinding values[kMaxEntries]) const;
    SNameID GetCurrentItemID() const;

    void Show() override;
    void Hide() override;
    void Move(int dx, int dy) override;
    void Render() override;
    void OnMouseLClick() override;
    void OnMouseLDblClick() override;
    void OnMouseUp() override;
    void ProcessMessages() override;

    int GetCount() const { return m_iCount; }
    int GetSelected() const { return m_iSelected; }
    int GetFirstShown() const { return m_iFirstShown; }
    bool IsWaiting() const { return m_bWaiting; }
    SKeyBinding GetBinding(int entry) const { return m_Bindings[entry]; }
    CScrollBar* GetScrollBar() const { return m_pScrollBar; }

    DWORD m_dwSelectionColor = 0x80FF0000;
    DWORD m_dwWaitingColor = 0x8000FF00;
    DWORD m_dwListTextColor = 0xFFFFFFFF;

private:
    void StartWaiting();
    void ProcessWaiting();
    void ScrollToSelection();
    int ScrollBarWidth() const;
    bool Valid(int entry) const { return entry >= 0 && entry < m_iCount; }

    CScrollBar* m_pScrollBar = nullptr;
    CXAnsiString m_Captions[kMaxEntries];
    SNameID m_Keys[kMaxEntries];
    SKeyBinding m_Bindings[kMaxEntries]{};
    std::int32_t m_ValueIndex[kMaxEntries]{};
    std::uint16_t m_uSavedCode = 0;
    std::int32_t m_iCount = 0;
    std::int32_t m_iFirstShown = 0;
    std::int32_t m_iVisibleRows = 0;
    std::int32_t m_iSelected = 0;
    bool m_bWaiting = false;
    double m_dBlinkStart = 0;
    bool m_bBlinkPhase = false;
};

class COptionTrackBar : public CTrackBar {
public:
    COptionTrackBar();
    void Init(int left, int top, int right, int bottom, int minimum, int maximum, int step);
    void SetCaption(const char* caption) { m_Caption = caption; }
    void Render() override;
    void SetPos(int p) override;
    RECT GetHitRect() override;

    CXAnsiString m_Caption;
    DWORD m_dwHoverCaptionColor = 0xFFFFD400;
    DWORD m_dwMinColor = 0xFFFF0000;
    DWORD m_dwMaxColor = 0xFF00FF00;
    POINT m_ThumbSource{23, 290};
    POINT m_ThumbActiveSource{3, 290};
    int m_iThumbSize = 20;
    int m_iTrackHeight = 13;
    bool m_bShowCells = true;
};

class COptionComboBox : public CComboBox {
public:
    void Init(const RECT& rect, const char* caption, std::uint16_t commandId);
    void Render() override;
    RECT GetHitRect() override;
    // Only the list's own command (an item chosen) goes on to the screen; the notifications
    // (hover, click, focus) stay here. Passing on nothing, the options' control type, the quick
    // race's laps and the records' table lists showed a choice that changed nothing.
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CXAnsiString m_Caption;
    DWORD m_dwHoverCaptionColor = 0xFFFFD400;
};
