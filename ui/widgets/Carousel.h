#pragma once
// The horizontal carousel of the choice screens: a window of equally sized square item boxes
// between two arrows. The selection moves with OnLeft/OnRight and a press on a box; the
// arrows only scroll the window.
#include <cstdint>

#include "engine/NameID.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/StandardControls.h"

class CFrameUI;
class CImageButton;

constexpr std::uint32_t UICMD_CAROUSEL_LEFT = 0x4718;
constexpr std::uint32_t UICMD_CAROUSEL_RIGHT = 0x4719;

class CControlListItemUI : public CButton {
public:
    enum EDisplay { DISPLAY_NONE = 0, DISPLAY_PICTURE = 1, DISPLAY_MODEL = 2 };

    CControlListItemUI();
    ~CControlListItemUI() override;

    void Init(const RECT& rect, IUI* owner, std::uint16_t commandId);
    void SetModel(const SNameID& model);
    void SetPicture(const SNameID& texture, int width, int height);

    void Render() override;
    void OnMouseOver() override;
    // One frame of the model's turn: faster while selected; wraps at a full turn.
    void AdvanceAngle(float dt);

    SNameID m_Texture;
    RECT m_Dest{0, 0, 0, 0};
    RECT m_Source{0, 0, 0, 0};
    SNameID m_Model;
    std::int32_t m_iDisplay = DISPLAY_NONE;
    bool m_bSelected = false;
    float m_fAngle = 0.0f;  // radians
    CFrameUI* m_pFrame = nullptr;

private:
    void DrawModel();
    void DrawTexture();
    void DrawFleck();
    void DrawCaption();
};

class CControlListUI : public CGroupControl {
public:
    CControlListUI();
    ~CControlListUI() override;

    void Init(const RECT& rect, IUI* owner);
    void SetVisibleCount(int n);
    void AddItemControl(CControlListItemUI* item);
    void RefreshList();
    void OnLeft();
    void OnRight();
    void SetCurSelect(int i);
    int GetCurSelect();
    CControlListItemUI* GetCurrentItem();
    CControlListItemUI* GetItem(int i);
    void Clear();
    bool IsPointOverContol(int x, int y);

    void OnScrollLeft() override;
    void OnScrollRight() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    void OnMouseDown() override;
    void Render() override;
    void Done() override;
    void Move(int dx, int dy) override;

    CImageButton* m_pLeft = nullptr;
    CImageButton* m_pRight = nullptr;
    CFrameUI* m_pFrame = nullptr;
    RECT m_ItemArea{0, 0, 0, 0};
    std::int32_t m_iItemWidth = 0;
    std::int32_t m_iItemHeight = 0;
    std::int32_t m_iCurSel = -1;
    std::int32_t m_iSpacing = 0;
    std::int32_t m_iItemCount = 0;
    std::int32_t m_iVisibleCount = 0;
    std::int32_t m_iFirstShown = -1;
};
