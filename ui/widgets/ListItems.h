#pragma once
// The item controls the front-end screens put into their scrolling lists (opponent and result
// lines, profile names, lobby players, record lines) and the records list whose header line
// stays at the top. Items only draw: a click is the list's and the screen's to interpret.
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XString.h"
#include "ui/toolkit/Control.h"
#include "ui/widgets/ScrollList.h"

class CEnemyListItem : public CControl {
public:
    CEnemyListItem();

    void Init(const RECT& rect);
    void Render() override;
    void CalcRect() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    void DrawClan();
    void DrawStars();

    RECT m_ClanRect{0, 0, 0, 0};
    RECT m_TextRect{0, 0, 0, 0};
    RECT m_StarRect{0, 0, 0, 0};
    CXAnsiString m_TimeText;
    CXAnsiString m_Caption;
    SNameID m_ClanIcon;                 // empty (-1): no emblem
    RECT m_IconSource{0, 0, 0, 0};      // texels; its size is the drawn size
    POINT m_IconTexSize{0, 0};          // the whole emblem texture
    std::int32_t m_iStars = 0;
    // Both texts use the control's m_dwTextColor (0xFFFFD400 after construction).
};

class CPlayerListItem : public CControl {
public:
    CPlayerListItem();

    void Init(const RECT& rect);
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    // The name is the control's m_Text.
};

// A player line of the network lobby: a clan icon and three columns.
class CPlayerListItem2 : public CPlayerListItem {
public:
    CPlayerListItem2();

    void Render() override;
    // Name, configuration and state, each replacing the one before.
    void SetTexts(const char* name, const char* configuration, const char* state);

    std::int32_t m_iSpare = 0;
    CXAnsiString m_Text2;
    CXAnsiString m_Text3;
};

class CRecordListItem : public CControl {
public:
    CRecordListItem();

    void Init(const RECT& rect);
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    std::int32_t m_iValue = 0;       // the owner's, not drawn
    std::int32_t m_iPlaceWidth = 0;  // pixels of the place column
    std::int32_t m_iPlace = 0;       // below 1: ">"
    CXAnsiString m_NameText;
    CXAnsiString m_ValueText;
};

// A list whose item 0 is a header that never scrolls; the other lines scroll beneath it.
class CRecordsListUI : public CListUI {
public:
    CRecordsListUI();

    void Init(const RECT& rect, IUI* owner);
    void AddControl(IControl* item) override;
    void RefreshControls() override;
    void ProcessMessages() override;

    std::int32_t m_iHeaderGap = 0;

private:
    void MoveBarTo(int index);
};
