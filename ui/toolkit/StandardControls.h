#pragma once
// The plain controls: push, toggle and box buttons, labels, image frames, one-line edits,
// static captions and the progress bar's drawing.
#include <cstdint>

#include "ui/toolkit/Control.h"

constexpr int UI_EDIT_MAX_EVENTS = 100;

class CButton : public CControl {
public:
    CButton();
    void Init(const RECT& rect, const char* text, int kind, std::uint16_t commandId);

    void Render() override;
    void OnMouseLeave() override;
    void OnMouseLClick() override;
    void OnMouseDown() override;
    void OnMouseUp() override;
    void ProcessMessages() override;

    std::uint16_t m_uCommandId = 0xF000;
    std::int32_t m_bChecked = 0;
    std::int32_t m_iKind = 0;  // 0 push, 1 toggle, 2 small box
};

// The screens' labels: white text on nothing, so the frame behind them shows (the toolkit's own
// default is a grey box).
constexpr SControlColors kClearLabelColours{0, 0, 0, 0, 0, 0xFFFFFFFF};

class CLabel : public CControl {
public:
    void Init(const RECT& rect, const char* text);
    void Render() override;

    std::int32_t m_iFlag = 0;
    std::int32_t m_bFitWidth = 0;
};

class CImage : public CControl {
public:
    void Init(const RECT& rect, const char* text);
};

// A 32-bit key event: byte 0 zero for a typed character, byte 1 one when the key went down,
// the upper 16 bits the scan code or the character.
struct SUIKeyBuffer {
    std::uint32_t aEvents[UI_EDIT_MAX_EVENTS];
    std::int32_t iCount = 0;
    void Clear() { iCount = 0; }
    void Copy(const SUIKeyBuffer& other);
};

class CEdit : public CControl {
public:
    void Init(const RECT& rect, const char* text);

    void Render() override;
    void OnMouseLClick() override;
    void ProcessKeys() override;
    void ProcessMessages() override;
    virtual void RenderCaret();

    bool IsActive() const { return m_bHoverNotified != 0; }

    SUIKeyBuffer m_Keys;
    std::int32_t m_iEditFlag = 0;
    std::int32_t m_iTextHeightEdit = 0;
    std::int32_t m_iCaret = 0;
};

class CStaticText : public CControl {
public:
    void Init(const RECT& rect, const char* text);
    void Render() override { RenderText(); }
};

class CProgressBar : public CControl {
public:
    void Render() override;
    float m_fValue = 0;
};

// The free length of a bar between its end boxes.
int UIBarFreeLength(const RECT& rect);
