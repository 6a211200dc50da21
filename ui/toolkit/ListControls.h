#pragma once
// The scrolling text list and the grid of text cells. Both have fixed capacities given at
// Init: what does not fit is refused with an error line.
#include <cstdint>
#include <vector>

#include "engine/XString.h"
#include "ui/toolkit/Control.h"

class CListBox : public CControl {
public:
    static constexpr int kMaxCapacity = 4096;

    CListBox();
    // Capacity in items (1..kMaxCapacity) and in characters per item (longer texts are cut).
    void Init(const RECT& rect, int capacity, int itemLength);

    void Render() override;
    void OnMouseLClick() override;
    void ProcessMessages() override;
    void OnScrollUp() override;
    void OnScrollDown() override;

    // False (and nothing added) when the list is full.
    bool AddString(const char* text);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    const char* GetItemText(int i) const;
    int GetCurSel() const { return m_iCurrent; }
    // Rows that fit in the rectangle (at least 1).
    int VisibleRows() const;
    int ItemHeight() const;

    std::vector<CXAnsiString> m_Items;
    std::int32_t m_iCapacity = 0;
    std::int32_t m_iItemLength = 0;
    std::int32_t m_iFirst = 0;
    std::int32_t m_iCurrent = -1;
    std::uint8_t m_bLocked = 0;
};

class CListCtrl : public CControl {
public:
    static constexpr int kMaxCells = 65536;
    static constexpr int kMaxColumns = 64;

    struct SCell {
        CXAnsiString text;
    };

    CListCtrl();
    // False (an empty 0 x 0 grid) when rows x columns is beyond kMaxCells or not positive.
    bool Init(const RECT& rect, int rows, int columns);

    void Render() override;
    void OnMouseLClick() override;
    void OnMouseLeave() override;
    void ProcessMessages() override;
    void OnScrollUp() override;
    void OnScrollDown() override;

    bool AddItem(int row, int column, const char* text);
    const char* GetItem(int row, int column) const;
    void SetColumnWidth(int column, float fraction);
    void ResetContent();
    int RowHeight() const;
    int ColumnLeft(int column) const;

    std::int32_t m_iRows = 0;
    std::int32_t m_iColumns = 0;
    std::vector<SCell> m_Cells;  // row-major
    std::vector<std::int32_t> m_ColumnWidths;
    std::int32_t m_iSelRow = -1;
    std::int32_t m_iSelColumn = -1;
    CXAnsiString m_SelText;
    std::int32_t m_iFirst = 0;
    std::int32_t m_iDefaultColumnWidth = 0;
    std::uint8_t m_bActive = 0;
};
