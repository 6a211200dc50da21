#pragma once
// IUI / CUI: the root of a control tree. Joins the tree to the 2D interface and the input,
// knows the hovered (and captured), dragged and message-box controls, and carries the done
// flag and result a modal loop waits for.
#include <cstdint>

#include "engine/IInterface.h"
#include "ui/toolkit/Control.h"

class IGraphicInterface;
class IInput;

class IUI : public IInterface {
public:
    IUI();
    ~IUI() override;

    virtual void Init(IGraphicInterface* graphic, IInput* input) = 0;
    virtual void UISpare1(std::int32_t) = 0;
    virtual void UISpare2() = 0;
    virtual void SetRect(const RECT& rect) = 0;
    virtual RECT GetRect() = 0;
    virtual void SetParam(std::intptr_t value) = 0;
    virtual void UISpare3(std::int32_t) = 0;
    virtual void Render() = 0;
    virtual void UISpare4() = 0;
    virtual void ProcessMessages() = 0;
    virtual bool IsDone() = 0;
    virtual std::int32_t GetResult() = 0;
    virtual void Finish(std::int32_t code) = 0;
    virtual void SetRootControl(IControl* control) = 0;
    virtual POINT GetMousePos() = 0;
    virtual void SetCapture(IControl* control) = 0;
    virtual void ReleaseCapture(IControl* control) = 0;
    virtual std::int32_t GetUserValue() = 0;
    virtual void OnCommand(std::uint32_t code, UICommandParam param) = 0;
    virtual void UISpare5(std::int32_t) = 0;
    virtual void SetMessageBox(IControl* box) = 0;

    // Clears every pointer of the root into the subtree of the control (hovered, capture,
    // drag, message box); called when the control is removed or deleted.
    void ForgetSubtree(const IControl* control);

    IGraphicInterface* m_pGraphic;
    IInput* m_pInput;
    IControl* m_pHovered;
    std::uint8_t m_bCapture;
    std::int32_t m_iUserValue;
    IControl* m_pRoot;
    POINT m_MousePos;
    std::uint8_t m_bDone;
    std::int32_t m_iResult;
    IControl* m_pDrag;
    std::int32_t m_iSpare;
    IControl* m_pMessageBox;
    RECT m_Rect;
    // Some control took the hover in this frame's walk; controls processed after it (lower in
    // the drawing order) treat the mouse as outside, so the control drawn on top wins.
    bool m_bMouseTaken = false;
    // The root is handing a command to the open box; the box does not send it up again.
    bool m_bInBoxCommand = false;
};

// The 2D interface a control draws through and the input it reads: its root's, or none before
// it joins a tree.
inline IGraphicInterface* OwnerGraphic(const IControl* c) { return c->m_pOwner ? c->m_pOwner->m_pGraphic : nullptr; }
inline IGraphicInterface* OwnerGraphic(const IControl& c) { return OwnerGraphic(&c); }
inline IGraphicInterface* OwnerGraphic(const IUI* ui) { return ui ? ui->m_pGraphic : nullptr; }
inline IInput* OwnerInput(const IControl* c) { return c->m_pOwner ? c->m_pOwner->m_pInput : nullptr; }

class CUI : public IUI {
public:
    CUI();
    ~CUI() override;

    SNameID GetGUID() override { return MakeGUID("IUI"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void UISpare1(std::int32_t) override {}
    void UISpare2() override {}
    void SetRect(const RECT& rect) override { m_Rect = rect; }
    RECT GetRect() override { return m_Rect; }
    void SetParam(std::intptr_t) override {}
    void UISpare3(std::int32_t) override {}
    void Render() override;
    void UISpare4() override {}
    void ProcessMessages() override;
    bool IsDone() override { return m_bDone != 0; }
    std::int32_t GetResult() override { return m_iResult; }
    void Finish(std::int32_t code) override;
    void SetRootControl(IControl* control) override { m_pRoot = control; }
    POINT GetMousePos() override;
    void SetCapture(IControl* control) override;
    void ReleaseCapture(IControl* control) override;
    std::int32_t GetUserValue() override { return m_iUserValue; }
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void UISpare5(std::int32_t) override {}
    void SetMessageBox(IControl* box) override;
};

// Registry factory of "IGUID_IUI".
IInterface* CreateUI();
