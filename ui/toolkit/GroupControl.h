#pragma once
// IGroupControl / CGroupControl: a control that owns an ordered list of children. Processing
// walks from the tail (added last: gets the mouse first), drawing from the head (added last:
// drawn on top). A child removed during a walk is unlinked at once and deleted only when the
// outermost walk of the toolkit has ended, so no walk ever touches a freed child.
#include <vector>

#include "ui/toolkit/Control.h"

class IGroupControl : public CControl {
public:
    virtual void AddControl(IControl* control) = 0;
    virtual void AttachControl(IControl* control) = 0;
    virtual void RemoveControl(IControl* control) = 0;
    virtual void KillOtherFocus(IControl* control) = 0;
    virtual void KillAllFocus() = 0;
    virtual bool SetControlOrder(IControl* control, int mode) = 0;
    virtual void SetResult(std::int32_t value) = 0;
    virtual std::int32_t GetResult() = 0;
    virtual void Resize(int left, int top, int right, int bottom) = 0;

    bool Contains(const IControl* control) const;
    int GetCount() const { return static_cast<int>(m_Children.size()); }
    // The child at the 0-based index from the head, or null.
    IControl* GetChild(int index) const;

    std::vector<IControl*> m_Children;  // head first; owned
};

class CGroupControl : public IGroupControl {
public:
    CGroupControl();
    ~CGroupControl() override;

    SNameID GetGUID() override { return MakeGUID("IGroupControl"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IUI* owner);
    void Init(const RECT& rect, IUI* owner);
    void SetGroupRect(const RECT& rect) { m_Rect = rect; }

    void SetColors(SControlColors colors) override;
    void SetTexture(const SNameID& key) override;
    void Show() override;
    void Hide() override;
    void Render() override;
    void OnMouseOver() override { m_bHoverNotified = 1; }
    void OnMouseLeave() override { m_bHoverNotified = 0; }
    void OnMouseRClick() override {}
    void OnMouseLClick() override {}
    void OnMouseLDblClick() override {}
    void OnMouseDown() override {}
    void OnMouseUp() override {}
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Move(int dx, int dy) override;

    void AddControl(IControl* control) override;
    void AttachControl(IControl* control) override;
    void RemoveControl(IControl* control) override;
    void KillOtherFocus(IControl* control) override;
    void KillAllFocus() override;
    bool SetControlOrder(IControl* control, int mode) override;
    void SetResult(std::int32_t value) override { m_iResult = value; }
    std::int32_t GetResult() override { return m_iResult; }
    void Resize(int left, int top, int right, int bottom) override;

    std::int32_t m_iResult;
    DWORD m_dwWindowColor3;
    DWORD m_dwWindowColor2;
    DWORD m_dwWindowColor1;
    std::int32_t m_iWindowState;
    std::int32_t m_iSpare;
    POINT m_DragAnchor;
};

// Registry factory of "IGUID_IGroupControl".
IInterface* CreateGroupControl();

// Counts the walks over children in progress; removed children wait for the last to end.
class CUIWalkGuard {
public:
    CUIWalkGuard();
    ~CUIWalkGuard();
    CUIWalkGuard(const CUIWalkGuard&) = delete;
    CUIWalkGuard& operator=(const CUIWalkGuard&) = delete;
};
// Controls unlinked during a walk and not deleted yet (for tests).
int UIPendingDeletes();
