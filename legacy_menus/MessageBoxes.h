#pragma once
// The older menu set's modal boxes: CMessageBox (title, up to five lines, OK / cancel sprite
// buttons, an optional name box), CSimpleMessageBox (a scrolling mark-up text whose links run
// commands, and the results scripts leave) and CBoxUI, a UI root holding one simple box.
#include <cstdint>
#include <string>

#include "engine/XString.h"
#include "legacy_menus/HTMLScrollWnd.h"
#include "legacy_menus/MenuButton.h"
#include "ui/toolkit/UI.h"

class CTextInput;

constexpr std::uint32_t LEGACY_BOX_OK = 0xF001;
constexpr std::uint32_t LEGACY_BOX_CANCEL = 0xF002;
constexpr int LEGACY_KEY_ENTER = 28;
constexpr int LEGACY_KEY_ESCAPE = 1;

enum ELegacyBoxStyle : std::uint32_t {
    LBS_OK = 1,
    LBS_CANCEL = 2,
    LBS_NAME = 4,
    LBS_CENTRE_ROOT = 8,
    LBS_CENTRE_SCREEN = 16,
};

class CMessageBox : public CGroupControl {
public:
    static constexpr int kMaxLines = 5;

    CMessageBox();
    ~CMessageBox() override;

    void Done() override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    virtual void Init(const RECT* rect, IUI* owner, std::uint32_t style);
    virtual void SetTitle(const char* text);
    // A line beyond the fifth is refused (logged).
    virtual void AddLine(std::string text);
    virtual void ClearLines();

    const char* NameText() const;

    CMenuButton* m_pOK = nullptr;
    CMenuButton* m_pCancel = nullptr;
    CTextInput* m_pNameBox = nullptr;
    CXAnsiString m_Title;
    std::uint32_t m_uStyle = 0;
    CXAnsiString m_Lines[kMaxLines];
    std::int32_t m_iLineCount = 0;
    float m_fFade = 0;
};

class CSimpleMessageBox : public CGroupControl {
public:
    explicit CSimpleMessageBox(bool finishUI);

    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    virtual void Init(const RECT* rect, IUI* owner);
    virtual void SetNotReady() { m_bReady = false; }
    virtual void SetReady() { m_bReady = true; }

    // Shows what the last script run left in the script manager's results, once.
    void CViewScriptResults();

    CMenuButton* m_pOK = nullptr;
    bool m_bReady = true;
    bool m_bFinishUI = false;
    CHTMLScrollWnd* m_pText = nullptr;

private:
    void RunLink(const char* reference);
    void AddPlain(const std::string& text);
};

class CBoxUI : public CUI {
public:
    SNameID GetGUID() override { return MakeGUID("IGUID_CBoxUI"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IGraphicInterface* graphic, IInput* input) override;
    // The value is a text-database key (a C string).
    void SetParam(std::intptr_t value) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CSimpleMessageBox* m_pBox = nullptr;
};

IInterface* CreateBoxUI();

// The script results as the legacy windows read them: the records and their count (clamped to
// the array).
struct SScriptResults {
    struct SJournalEntry* entries = nullptr;
    int count = 0;
};
SScriptResults GetScriptResults();
void ClearScriptResults();
// "%NAME"-style template filling for the object texts of kinds 7 and 8.
std::string LegacyReplaceAll(std::string text, const std::string& what, const std::string& with);
std::string LegacyText(const char* key);
