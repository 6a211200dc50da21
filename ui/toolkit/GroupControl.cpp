/*
 * Runs a group's children: input, drawing, colours, visibility and moves go down to them, commands
 * go up through the parents to the UI root. Handlers may remove controls in the middle of a loop,
 * so the input, drawing, visibility and focus loops iterate over a copy of the list, recheck
 * membership and hold a walk guard. That guard shares one depth counter among all groups. The
 * owner's m_bMouseTaken flag tells controls lower down that the mouse is already used.
 */
#include "ui/toolkit/GroupControl.h"

#include <algorithm>

#include "engine/Log.h"
#include "ui/toolkit/UI.h"

namespace {
// One counter for all groups, because walks nest and a handler may remove a control from a
// different group. It has no locking, so all walks must run on one thread.
int s_iWalkDepth = 0;
// Controls in here are already out of their group's list, so this vector is their last owner.
std::vector<IControl*> s_PendingDeletes;
}  // namespace

CUIWalkGuard::CUIWalkGuard() { ++s_iWalkDepth; }

CUIWalkGuard::~CUIWalkGuard() {
    // With a group inside a group the depth reaches 2. The inner guard brings it to 1 and frees
    // nothing; the outer one brings it to 0 and empties the list.
    if (--s_iWalkDepth > 0) return;
    // The outermost walk is over: nobody holds a removed child any more.
    while (!s_PendingDeletes.empty()) {
        // The entry is popped before the delete and the list is read afresh each round, so a
        // destructor that itself changes the list does not upset the loop.
        IControl* c = s_PendingDeletes.back();
        s_PendingDeletes.pop_back();
        delete c;
    }
}

int UIPendingDeletes() { return static_cast<int>(s_PendingDeletes.size()); }

// Compares addresses without dereferencing the argument, so it can be asked about a control that
// has already been removed.
bool IGroupControl::Contains(const IControl* control) const {
    return std::find(m_Children.begin(), m_Children.end(), control) != m_Children.end();
}

IControl* IGroupControl::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Children.size())) return nullptr;
    return m_Children[static_cast<size_t>(index)];
}

CGroupControl::CGroupControl()
    : m_iResult(0), m_dwWindowColor3(0xFF000000), m_dwWindowColor2(0xFFFFFFFF), m_dwWindowColor1(0),
      m_iWindowState(2), m_iSpare(0), m_DragAnchor{0, 0} {
    m_Name.SetText("CGroupControl");
}

// Goes through RemoveControl so that the owner forgets each child before it is freed. If m_pOwner
// is set, it must still be alive at this point.
CGroupControl::~CGroupControl() {
    while (!m_Children.empty()) RemoveControl(m_Children.back());
    m_bVisible = 0;
}

// Starts with an empty rectangle at the origin: until that changes, AddControl shifts children by
// nothing and no mouse position falls on the group's own face.
void CGroupControl::Init(IUI* owner) {
    m_Name.SetText("CGroupControl");
    m_Rect = RECT{0, 0, 0, 0};
    m_pOwner = owner;
    m_bHovered = 0;
    m_fHoverTime = 0;
    InitDefaults();
}

void CGroupControl::Init(const RECT& rect, IUI* owner) {
    m_Name.SetText("CGroupControl");
    m_Rect = rect;
    m_pOwner = owner;
    InitDefaults();
}

void CGroupControl::SetColors(SControlColors colors) {
    CControl::SetColors(colors);
    for (IControl* c : std::vector<IControl*>(m_Children)) c->SetColors(colors);
}

void CGroupControl::SetTexture(const SNameID& key) {
    CControl::SetTexture(key);
    for (IControl* c : std::vector<IControl*>(m_Children)) c->SetTexture(key);
}

// Calls Show on the children without regard to their earlier state, so a child that was hidden
// individually is shown again too.
void CGroupControl::Show() {
    m_bVisible = 1;
    CUIWalkGuard walk;
    for (IControl* c : std::vector<IControl*>(m_Children))
        if (Contains(c)) c->Show();
}

void CGroupControl::Hide() {
    m_bVisible = 0;
    CUIWalkGuard walk;
    for (IControl* c : std::vector<IControl*>(m_Children))
        if (Contains(c)) c->Hide();
}

void CGroupControl::AddControl(IControl* control) {
    XTRY
    if (!control) return;
    control->m_pOwner = m_pOwner;
    control->SetParent(this);
    // The child arrives with coordinates relative to the group. In a group at (100, 50), a child
    // at (10, 10) ends up at (110, 60).
    control->Move(m_Rect.left, m_Rect.top);
    if (!Contains(control)) m_Children.push_back(control);
    XCATCH("CGroupControl::AddControl")
}

// Unlike AddControl, takes the rectangle as it stands, already in the group's coordinate system.
// There is no duplicate check: the control must not be a child yet, or the list would own it
// twice.
void CGroupControl::AttachControl(IControl* control) {
    if (!control) return;
    control->m_pOwner = m_pOwner;
    control->SetParent(this);
    m_Children.push_back(control);
}

// Removal destroys the control, at once or at the end of the outermost walk, so the caller must
// drop its pointer. A control that is not a child is left alone.
void CGroupControl::RemoveControl(IControl* control) {
    XTRY
    auto it = std::find(m_Children.begin(), m_Children.end(), control);
    if (it == m_Children.end()) return;
    m_Children.erase(it);
    // Has to come before the delete, while the control and its children can still be inspected.
    if (m_pOwner) m_pOwner->ForgetSubtree(control);
    if (s_iWalkDepth > 0) s_PendingDeletes.push_back(control);
    else delete control;
    XCATCH("CGroupControl::RemoveControl()")
}

void CGroupControl::KillOtherFocus(IControl* control) {
    CUIWalkGuard walk;
    for (IControl* c : std::vector<IControl*>(m_Children))
        if (c != control && Contains(c)) c->KillFocus();
}

void CGroupControl::KillAllFocus() {
    XTRY
    CUIWalkGuard walk;
    for (IControl* c : std::vector<IControl*>(m_Children))
        if (Contains(c)) c->KillFocus();
    XCATCH("CGroupControl::KillAllFocus()")
}

// Changes both drawing and mouse order. With children [A, B, C] and control A, mode 0 gives [B, C,
// A] and mode 2 gives [B, A, C]; modes 1 and 3 leave A at the head and still return true. False
// means an unknown control or mode.
bool CGroupControl::SetControlOrder(IControl* control, int mode) {
    auto it = std::find(m_Children.begin(), m_Children.end(), control);
    if (it == m_Children.end() || mode < 0 || mode > 3) return false;
    const size_t i = static_cast<size_t>(it - m_Children.begin());
    switch (mode) {
    case 0:
        m_Children.erase(it);
        m_Children.push_back(control);
        break;
    case 1:
        m_Children.erase(it);
        m_Children.insert(m_Children.begin(), control);
        break;
    case 2:
        if (i + 1 < m_Children.size()) std::swap(m_Children[i], m_Children[i + 1]);
        break;
    case 3:
        if (i > 0) std::swap(m_Children[i], m_Children[i - 1]);
        break;
    }
    return true;
}

void CGroupControl::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_bEnabled) return;
    CUIWalkGuard walk;
    const std::vector<IControl*> children(m_Children);
    bool childHovered = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        IControl* c = *it;
        // A child removed by a sibling's handler in this walk is skipped, not touched.
        if (c && Contains(c) && c->m_bVisible && c->m_bEnabled) {
            c->ProcessMessages();
            // The handler may just have removed this child. Reading it is still valid, because the
            // walk guard delays the delete until after this method.
            if (c->m_bHovered) childHovered = true;
        }
        if (m_pOwner && m_pOwner->m_iResult == static_cast<std::int32_t>(UICMD_STOP)) {
            m_pOwner->m_pHovered = nullptr;
            return;
        }
    }
    m_bHoverNotified = childHovered ? 1 : 0;
    // The group considers its own face only when no child has the mouse.
    if (childHovered || !m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    const bool inside = !m_pOwner->m_bMouseTaken && UIPointInRect(m_Rect, m.x, m.y);
    if (inside) {
        OnMouseOver();
        m_pOwner->m_bMouseTaken = true;  // the group's face hides what lies below it
    } else if (m_bHovered) OnMouseLeave();
    XCATCH("CGroupControl::ProcessMessages")
}

void CGroupControl::Render() {
    XTRY
    if (!m_bVisible) return;
    CUIWalkGuard walk;
    IControl* hoveredRoot = m_pOwner ? m_pOwner->m_pHovered : nullptr;
    IControl* late = nullptr;
    bool anyHovered = false;
    for (IControl* c : std::vector<IControl*>(m_Children)) {
        if (!Contains(c) || !c->m_bVisible) continue;
        // Noted before the skip below, so a hovered child that is left to the UI root still keeps
        // the group's own tooltip away.
        if (c->m_bHovered) anyHovered = true;
        if (c == hoveredRoot) continue;  // the UI root draws it last
        // The tooltip flag is a CControl field, hence the cast. A child of another kind is drawn
        // in its normal turn.
        auto* cc = dynamic_cast<CControl*>(c);
        if (cc && cc->m_bToolTipShown) {
            late = c;
            continue;
        }
        c->Render();
    }
    if (!anyHovered) RenderToolTip();
    if (late && Contains(late)) late->Render();
    XCATCH("CGroupControl::Render()")
}

void CGroupControl::OnCommand(std::uint32_t code, UICommandParam param) {
    // A box's commands reach the root and come back to the box: they end there.
    if (m_pOwner && m_pOwner->m_bInBoxCommand && m_pOwner->m_pMessageBox == this) return;
    // Each group hands the command to its parent; the topmost one, having no parent, gives it to
    // the UI root. With neither set, the command is dropped.
    if (m_pParent) m_pParent->OnCommand(code, param);
    else if (m_pOwner) m_pOwner->OnCommand(code, param);
}

void CGroupControl::Move(int dx, int dy) {
    CControl::Move(dx, dy);
    // Walks the live list without a guard, so a child's Move must not add or remove siblings.
    for (IControl* c : m_Children) c->Move(dx, dy);
}

// Takes absolute edges. Children are trimmed on the right and bottom but never moved or enlarged:
// with a new right edge of 250, a child reaching 300 is cut to 250, and one ending at 200 stays as
// it is.
void CGroupControl::Resize(int left, int top, int right, int bottom) {
    m_Rect = RECT{left, top, right, bottom};
    for (IControl* c : m_Children) {
        if (c->m_Rect.bottom > bottom) c->m_Rect.bottom = bottom;
        if (c->m_Rect.right > right) c->m_Rect.right = right;
    }
}

IInterface* CreateGroupControl() { return new CGroupControl(); }
