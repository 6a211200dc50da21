#pragma once
// The one-line text entry field: typed characters from the frame's key events, filtered
// (digits only, spaces or not), held to a maximum length and to the field's width measured in
// its text font; Backspace with its own repeat; a blinking caret. The name entry box draws
// the same field in a frame with a vertical bar as caret.
#include <cstdint>

#include "engine/NameID.h"
#include "engine/XString.h"
#include "ui/toolkit/StandardControls.h"

class CFrameUI;

constexpr int UI_TEXT_INPUT_EVENTS = 100;
constexpr int UI_KEY_BACKSPACE = 14;

class CTextInput : public CButton {
public:
    enum { SLOT_TITLE = 1, SLOT_TEXT = 2 };

    CTextInput();

    void Render() override;
    void OnMouseLDblClick() override;
    void ProcessKeys() override;
    void ProcessMessages() override;

    void SetInputMode(int mode) { m_iInputMode = mode; }
    CXAnsiString& Text() { return m_Texts[SLOT_TEXT]; }
    bool TakesTyping() const { return m_bActive || m_bHovered; }

    bool m_bActive = false;
    bool m_bEditable = false;
    bool m_bNoHighlight = false;
    bool m_bSpacesAllowed = false;
    bool m_bCaretPhase = false;
    float m_fBlinkTime = 0;
    std::int32_t m_iMaxLength = 10;
    std::int32_t m_iRightMargin = 6;
    CXAnsiString m_Texts[6];
    DWORD m_dwTextColour = 0xFFFFFFFF;
    DWORD m_dwShadowColour = 0xFF000000;
    std::int32_t m_iInputMode = 2;
    SNameID m_TextFont{"small"};
    SNameID m_TitleFont{"big"};
    std::uint32_t m_aKeys[UI_TEXT_INPUT_EVENTS]{};
    std::int32_t m_iKeyCount = 0;

protected:
    bool Accepts(unsigned c) const;
};

class CTextInputBox : public CTextInput {
public:
    CTextInputBox();
    ~CTextInputBox() override;

    void Init(IUI* owner);
    void Render() override;

    float m_fBoxBlink = 0;
    bool m_bBoxCaret = false;
    CFrameUI* m_pFrame = nullptr;
};

// The Backspace repeat start shared by every field (0: not repeating); tests reset it.
void UIResetBackspaceRepeat();
