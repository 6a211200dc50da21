/*
 * Declares two controls that keep the user's choice as an index and report it by a command. The
 * slider derives its value from the index, while the list looks its text up in the stored items.
 */
#pragma once
// The slider and the drop-down list. Their derived option controls draw the slider's groove
// and thumb and supply its value.
#include <cstdint>
#include <vector>

#include "engine/XString.h"
#include "ui/toolkit/Control.h"

class CTrackBar : public CControl {
public:
    void Init(int left, int top, int right, int bottom, int minimum, int maximum, int step);

    void Render() override;
    void OnMouseLeave() override;
    void OnMouseLClick() override;
    void OnMouseDown() override;
    void OnMouseUp() override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;

    virtual void ShowValue();
    virtual void SetPos(int p);
    // With minimum 10, maximum 35 and step 10 there are three positions, worth 10, 20 and 30; a
    // maximum that is not a whole number of steps away is not reached.
    virtual int GetValue() { return m_iMinimum + m_iPosition * m_iStep; }
    virtual void TrackMouse();

    std::int32_t m_iPosition = 0;
    std::int32_t m_iStepCount = 1;
    // 0 when there is only one position; TrackMouse then does nothing.
    double m_dPixelsPerStep = 0;
    RECT m_Groove{0, 0, 0, 0};
    RECT m_Thumb{0, 0, 0, 0};
    std::int32_t m_iMinimum = 0, m_iMaximum = 0, m_iStep = 1;
    std::int32_t m_iCommandId = 0xF000;
    std::uint8_t m_bTrackDragging = 0;
    // The font's text height, read in Render; the thumb is half as wide.
    std::int32_t m_iThumbHeight = 0;
};

class CComboBox : public CControl {
public:
    static constexpr int kMaxTextBytes = 65536;

    void Init(const RECT& rect, const char* text, std::uint16_t commandId);

    void Render() override;
    void OnMouseOver() override;
    void OnMouseLeave() override;
    void OnMouseLClick() override;
    void OnMouseUp() override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;

    const char* GetItemText(int i) const;
    void SetCurSel(int i);
    int GetCurSel() const { return m_iCurrent; }
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    void ResetContent();
    // False (and nothing added) once the item texts would pass their capacity.
    bool AddString(const char* text);
    void Open();
    void Close();

    std::uint8_t m_bDropped = 0;
    std::vector<CXAnsiString> m_Items;
    int m_iTextBytes = 0;
    // While the list is open this is the row under the mouse or reached by key, not yet a choice;
    // m_iSelAtOpen keeps the selection to return to.
    std::int32_t m_iCurrent = -1;
    std::int32_t m_iSelAtOpen = -1;
    RECT m_ClosedRect{0, 0, 0, 0};
    std::uint16_t m_uCommandId = 0xF000;
    RECT m_ListRect{0, 0, 0, 0};
    RECT m_ArrowBox{0, 0, 0, 0};
    // Set from the opening click until the list is closed by the mouse; it holds back the leave
    // and the button release.
    std::int32_t m_bOpenedByClick = 0;
    std::int32_t m_iItemHeight = 0;
};
