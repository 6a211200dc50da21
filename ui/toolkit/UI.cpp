/*
 * Routes each frame's input and commands through the control tree and draws it. An open message
 * box comes first and shuts out the rest, then a dragged control, then a captured one, and last
 * the whole tree from the root. The pointers to hovered, dragged and box controls are plain
 * references into the tree, so ForgetSubtree has to run before such a control goes away. Finish
 * only records the result; the loop that polls IsDone does the leaving.
 */
#include "ui/toolkit/UI.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/GroupControl.h"

IUI::IUI()
    : m_pGraphic(nullptr), m_pInput(nullptr), m_pHovered(nullptr), m_bCapture(0), m_iUserValue(0), m_pRoot(nullptr),
      m_MousePos{0, 0}, m_bDone(0), m_iResult(0), m_pDrag(nullptr), m_iSpare(0), m_pMessageBox(nullptr),
      m_Rect{0, 0, 0, 0} {}

IUI::~IUI() = default;

void IUI::ForgetSubtree(const IControl* control) {
    if (!control) return;
    if (m_pHovered && m_pHovered->IsInSubtreeOf(control)) {
        m_pHovered = nullptr;
        // A capture without its control would be meaningless, so both end together.
        m_bCapture = 0;
    }
    if (m_pDrag && m_pDrag->IsInSubtreeOf(control)) m_pDrag = nullptr;
    if (m_pMessageBox && m_pMessageBox->IsInSubtreeOf(control)) m_pMessageBox = nullptr;
    if (m_pRoot == control) m_pRoot = nullptr;
}

CUI::CUI() = default;

CUI::~CUI() {
    IControl* root = m_pRoot;
    // Cleared before the delete, so that code reached from the controls' destructors finds no root
    // here.
    m_pRoot = nullptr;
    delete root;
}

void CUI::Init(IGraphicInterface* graphic, IInput* input) {
    m_pGraphic = graphic;
    m_pInput = input;
    m_bDone = 0;
    m_pHovered = nullptr;
    m_pRoot = nullptr;
    m_pDrag = nullptr;
    m_pMessageBox = nullptr;
    m_iSpare = 0;
    m_bCapture = 0;
}

void CUI::Finish(std::int32_t code) {
    m_bDone = 1;
    m_iResult = code;
}

POINT CUI::GetMousePos() {
    POINT p{0, 0};
    if (m_pInput) m_pInput->GetCursorPos(&p);
    return p;
}

void CUI::SetCapture(IControl* control) {
    m_bCapture = 1;
    if (control) control->m_bPressed = 1;
    // The captured control is also the hovered one; ProcessMessages needs both the flag and this
    // pointer to route to it.
    m_pHovered = control;
}

void CUI::ReleaseCapture(IControl* control) {
    m_bCapture = 0;
    if (control) control->m_bPressed = 0;
}

void CUI::SetMessageBox(IControl* box) {
    m_pMessageBox = box;
    // Dropping the hover also disables a running capture, since ProcessMessages tests the two
    // together.
    m_pHovered = nullptr;
}

void CUI::ProcessMessages() {
    XTRY
    // Every frame starts with the mouse free, the box's frames too.
    m_bMouseTaken = false;
    if (m_pMessageBox) {
        IControl* box = m_pMessageBox;
        auto* group = dynamic_cast<IGroupControl*>(box);
        // A box that is not a group reports 0 here, so it keeps receiving messages and is not
        // closed by this branch.
        const std::int32_t r = group ? group->GetResult() : 0;
        if (r != 0) {
            // The root hears the result while the box still exists, and UICMD_BOXCLOSED only after
            // the removal. If the handler opens another box, the comparison below leaves that one
            // in place.
            if (m_pRoot) m_pRoot->OnCommand(UICMD_BOXRESULT, r);
            // The handler may have dropped the box already.
            if (m_pMessageBox == box) {
                if (box->m_pParent) box->m_pParent->RemoveControl(box);
                else box->Hide();
                m_pMessageBox = nullptr;
            }
            if (m_pRoot) m_pRoot->OnCommand(UICMD_BOXCLOSED, r);
        } else {
            box->ProcessMessages();
        }
        return;
    }
    m_MousePos = GetMousePos();
    if (m_pDrag) {
        m_pDrag->ProcessMessages();
        return;
    }
    if (!m_pRoot) return;
    if (m_pHovered) {
        auto* c = dynamic_cast<CControl*>(m_pHovered);
        // The focus check precedes the capture test because handling the command may change
        // m_pHovered, which is then tested afresh.
        if (c && !c->CheckFocus()) m_pHovered->OnCommand(UICMD_KILLFOCUS, 0);
    }
    if (m_bCapture && m_pHovered) {
        m_pHovered->ProcessMessages();
        return;
    }
    m_pRoot->ProcessMessages();
    XCATCH("CUI::ProcessMessages()")
}

void CUI::Render() {
    XTRY
    if (m_pRoot) m_pRoot->Render();
    // Drawn a second time so that it lies above its neighbours; the dragged control comes last, on
    // top of both.
    if (m_pHovered) m_pHovered->Render();
    if (m_pDrag) m_pDrag->Render();
    XCATCH("CUI::Render()")
}

void CUI::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (code == UICMD_BOXRESULT && (param == 1 || param == 2) && m_pMessageBox) {
        if (auto* box = dynamic_cast<IGroupControl*>(m_pMessageBox)) box->SetResult(static_cast<std::int32_t>(param));
    }
    if (m_pMessageBox) {
        // A command that comes back up from the box while it handles one is dropped, which
        // prevents endless recursion. The catch resets the flag before rethrowing, or the box
        // would get no more commands after an exception.
        if (!m_bInBoxCommand) {
            m_bInBoxCommand = true;
            try {
                m_pMessageBox->OnCommand(code, param);
            } catch (...) {
                m_bInBoxCommand = false;
                throw;
            }
            m_bInBoxCommand = false;
        }
        return;
    }
    switch (code) {
    case UICMD_REDRAWHOVER:
        if (m_pHovered) m_pHovered->Render();
        break;
    case UICMD_CANCEL: Finish(UICMD_CANCEL); break;
    case UICMD_OK: Finish(UICMD_OK); break;
    default: break;
    }
    XCATCH("CUI::OnCommand()")
}

IInterface* CreateUI() { return new CUI(); }
